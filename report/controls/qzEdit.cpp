/*
 * Joins the widgets of an edit panel (check box, label, line editor, lookup text and button) to a
 * TEditCore that holds the text and its rules. The line editor copies its text and selection into
 * the core before a key or focus change is handled there, and copies the result back afterwards.
 * The button opens a file dialog or fills the shared drop-down form with a calendar, months or a
 * list, depending on the input type. Choices made there end in Select, which updates the core,
 * shows the text, notifies and closes the drop-down.
 */
#include "qzEdit.h"

#include "qzCalendar.h"
#include "qzDropDownForm3.h"
#include "qzListBox.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor EditFocusColor(0xFF, 0xFF, 0xE1);
const QColor EditReadOnlyColor(0xF0, 0xF0, 0xF0);
const QColor EditLabelColor(0xD7, 0xE4, 0xF2);

// Sets both Base and Window because a line edit paints its background with the first and a label
// with the second; the two text roles follow the same split.
void SetBackground(QWidget* w, const QColor& back, const QColor& text = Qt::black) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

TEditEditor::TEditEditor(TqzCustomEdit* panel, TEditCore& core)
    : QLineEdit(panel), m_panel(panel), m_core(core) {
    setFrame(false);
}

// The text goes first because the selection refers to positions in it. With nothing selected, the
// start is the caret and the length is 0.
void TEditEditor::ToCore() {
    m_core.ChangeText(text());
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    m_core.SetSelection(start, int(selectedText().size()));
}

void TEditEditor::FromCore() {
    // Setting equal text again would clear the line editor's undo history, so it is skipped.
    if (text() != m_core.Text())
        setText(m_core.Text());
    // The caret stands at the end of the selection, as the core's selection counts from start.
    setSelection(m_core.SelStart() + m_core.SelLength(), -m_core.SelLength());
}

// Sorts keys in three groups: caret and most Ctrl keys go to QLineEdit, F5 and Ctrl+Space act on
// the panel, and the rest are translated for the core's TypeKey. While a drop-down is open, its
// form sees each key before this method does.
void TEditEditor::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Moving the caret is the line editor's own business.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End ||
        (mods & Qt::ControlModifier && key != Qt::Key_Space && key != Qt::Key_Minus)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_F5) {
        m_panel->ButtonClick();
        return;
    }
    if (key == Qt::Key_Space && (mods & Qt::ControlModifier) && m_core.CheckVisible) {
        m_panel->m_check->toggle();
        return;
    }
    // QLineEdit may have moved the caret or pasted text on its own since the last exchange, so the
    // core must catch up before it works on the key.
    ToCore();
    int editKey = vkOther;
    QChar ch;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editKey = vkEnter;
        break;
    case Qt::Key_Delete:
        editKey = vkDelete;
        break;
    case Qt::Key_Up:
        editKey = vkUp;
        break;
    case Qt::Key_Down:
        editKey = vkDown;
        break;
    case Qt::Key_Backspace:
        ch = KeyBackspace;
        break;
    case Qt::Key_Escape:
        ch = KeyEscape;
        break;
    default:
        // Keys that bring no printable character, such as a function key, mean nothing to the core
        // and go back to QLineEdit.
        if (!event->text().isEmpty() && event->text()[0].isPrint())
            ch = event->text()[0];
        else {
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    const QString before = m_core.Text();
    try {
        m_core.TypeKey(editKey, ch, mods);
    } catch (const Exception& e) {
        // A faulty expression stays for the user to mend.
        ShowError(e.Message());
        // Leaves before FromCore, so the line editor keeps its text and the focus does not move
        // on.
        return;
    }
    FromCore();
    // Only a character or Backspace that really changed the text refreshes the list. Delete, Up,
    // Down and Enter leave ch null and so never open it.
    if (!ch.isNull() && ch != KeyEscape && m_core.Text() != before)
        m_panel->RefreshQuickSelect();
    // An Enter that the core reports as used for evaluating keeps the focus here; any other Enter
    // moves on.
    if (editKey == vkEnter && !m_core.EnterEvaluated())
        m_panel->focusNextChild();
}

void TEditEditor::focusInEvent(QFocusEvent* event) {
    // The base class goes first because it may select the whole text when the focus comes by Tab,
    // and ToCore has to pick up that selection.
    QLineEdit::focusInEvent(event);
    ToCore();
    m_core.Enter();
    m_panel->UpdateColors();
}

void TEditEditor::focusOutEvent(QFocusEvent* event) {
    // Exit works on the core's text, so the typed text goes in before it and the outcome is shown
    // after it.
    ToCore();
    m_core.Exit();
    FromCore();
    QLineEdit::focusOutEvent(event);
    m_panel->UpdateColors();
}

// ---------------------------------------------------------------------------------------

TqzCustomEdit::TqzCustomEdit(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    m_check = new QCheckBox(this);
    m_check->setFixedWidth(20);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) { m_core.Checked = on; });
    m_label = new QLabel(this);
    m_label->setFixedWidth(m_labelWidth);
    m_label->setIndent(2);
    m_edit = new TEditEditor(this, m_core);
    m_lookup = new QLabel(this);
    m_button = new QToolButton(this);
    m_button->setFixedWidth(20);
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, &TqzCustomEdit::ButtonClick);
    // Giving the panel the focus puts it in the line editor, which is also the widget UpdateColors
    // asks about focus.
    setFocusProxy(m_edit);
    // Lets the core push its text and lookup caption to the widgets when it changes them without a
    // call from this panel.
    m_core.OnRefresh = [this] {
        m_edit->FromCore();
        m_lookup->setText(m_core.LookupCaption);
        m_lookup->setToolTip(m_core.LookupCaption);
    };
    resize(169, 20);
    Relayout();
    SetCheckVisible(false);
    SetLookupVisible(false);
    SetButtonVisible(false);
    UpdateColors();
}

TqzCustomEdit::~TqzCustomEdit() {
    // The drop-down's handlers captured this panel, so its form must be closed while the panel
    // still exists.
    CloseDropDown();
    // The editor works on the core, which goes before the base class deletes the children.
    delete m_edit;
}

void TqzCustomEdit::Relayout() {
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so the same children are placed again.
    delete layout();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addWidget(m_check);
    if (m_labelPosition == lpLeft)
        row->addWidget(m_label);
    // The line editor takes the spare width only while the lookup text is hidden; otherwise it
    // keeps its own width and the lookup text stretches.
    row->addWidget(m_edit, m_lookup->isHidden() ? 1 : 0);
    row->addWidget(m_lookup, 1);
    row->addWidget(m_button);
    if (m_labelPosition == lpLeft) {
        setLayout(row);
        setFixedHeight(20);
        return;
    }
    // With the label on top, its 20 pixels and the row below it make up the fixed height of 40.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_label->setFixedHeight(20);
    column->addWidget(m_label);
    column->addLayout(row);
    setFixedHeight(40);
}

void TqzCustomEdit::SetInputType(TInputType type) {
    m_core.SetInputType(type);
    m_edit->setAlignment(type == itInteger || type == itFloat || type == itCurrency
                             ? Qt::AlignRight
                             : Qt::AlignLeft);
}

void TqzCustomEdit::SetLabelCaption(const QString& caption) {
    m_core.LabelCaption = caption;
    m_label->setText(caption);
    m_label->setToolTip(StripAmpersands(caption));
}

void TqzCustomEdit::SetLabelWidth(int width) {
    m_labelWidth = width;
    if (width > 0)
        m_label->setFixedWidth(width);
    else
        m_label->setMinimumWidth(0);
}

void TqzCustomEdit::SetLabelPosition(TLabelPosition position) {
    m_labelPosition = position;
    Relayout();
}

void TqzCustomEdit::SetEditWidth(int width) {
    // The width is remembered even while the lookup text is hidden, and SetLookupVisible applies
    // it when the text appears.
    m_editWidth = width;
    if (!m_lookup->isHidden())
        m_edit->setFixedWidth(width);
}

void TqzCustomEdit::SetLookupVisible(bool visible) {
    m_lookup->setVisible(visible);
    if (visible)
        m_edit->setFixedWidth(m_editWidth);
    else {
        // setFixedWidth pinned both limits, so both must be released before the editor can stretch
        // again.
        m_edit->setMinimumWidth(0);
        m_edit->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Must follow setVisible, because Relayout reads the lookup's hidden state to share out the
    // width.
    Relayout();
}

void TqzCustomEdit::SetLookupCaption(const QString& caption) {
    m_core.LookupCaption = caption;
    m_lookup->setText(caption);
    m_lookup->setToolTip(caption);
}

void TqzCustomEdit::SetButtonVisible(bool visible) {
    m_button->setVisible(visible);
}

void TqzCustomEdit::SetCheckVisible(bool visible) {
    m_core.CheckVisible = visible;
    m_check->setVisible(visible);
}

void TqzCustomEdit::SetReadOnly(bool readOnly) {
    m_core.ReadOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    UpdateColors();
}

void TqzCustomEdit::SetText(const QString& text) {
    m_core.ChangeText(text);
    m_edit->FromCore();
}

// Returns the core's status, where 0 means no error. For any other value the label's hint becomes
// the error text and UpdateColors turns the label red, unless the edit is read-only.
int TqzCustomEdit::Validate(bool silent) {
    const int status = m_core.Validate(silent);
    UpdateColors();
    m_label->setToolTip(status ? m_core.ErrorText() : StripAmpersands(m_core.LabelCaption));
    return status;
}

void TqzCustomEdit::UpdateColors() {
    SetBackground(m_edit, m_core.ReadOnly ? EditReadOnlyColor : QColor(Qt::white));
    if (m_core.Status() != 0 && !m_core.ReadOnly)
        SetBackground(m_label, Qt::red, Qt::yellow);
    else
        SetBackground(m_label, EditLabelColor);
    SetBackground(m_lookup, EditLabelColor);
    // Comes last so that it replaces the white set above. A read-only edit keeps its grey even
    // with the focus.
    if (m_edit->hasFocus() && !m_core.ReadOnly)
        SetBackground(m_edit, EditFocusColor);
}

// True also when there was nothing to compute; false means that an Exception was shown, and then
// the line editor is not refreshed.
bool TqzCustomEdit::Evaluate() {
    try {
        const bool computed = m_core.Evaluate();
        if (computed)
            m_edit->FromCore();
        return true;
    } catch (const Exception& e) {
        ShowError(e.Message());
        return false;
    }
}

void TqzCustomEdit::SetLink(TqzCustomEdit* target) {
    m_core.SetLink(target ? &target->m_core : nullptr);
    m_link = target;
}

// The core and the line editor already hold the new text when OnSelect runs. Closing only
// schedules the form's deletion, so a drop-down handler that called this may still use its list
// afterwards.
void TqzCustomEdit::Select(const QString& text) {
    m_core.ChangeText(text);
    m_core.SelectAll();
    m_edit->FromCore();
    if (m_core.OnSelect)
        m_core.OnSelect();
    CloseDropDown();
}

QWidget* TqzCustomEdit::DropDownForm() const {
    TDropDownForm3* form = ::DropDownForm();
    // The form is shared by the whole library, so it counts as this panel's only if the panel is
    // its owner. That keeps CloseDropDown from closing another control's drop-down.
    return form && form->DropDownControl == this ? form : nullptr;
}

void TqzCustomEdit::CloseDropDown() {
    if (DropDownForm())
        CloseDropDownForm();
}

void TqzCustomEdit::ButtonClick() {
    if (m_core.ReadOnly)
        return;
    m_core.UpdateLinkedState();
    const TInputType type = m_core.InputType();
    if (type == itFile || type == itFolder) {
        // The current text is the starting value, so a handler that leaves it alone selects the
        // same text again.
        QString chosen = m_core.Text();
        if (type == itFile) {
            if (OnChooseFile)
                OnChooseFile(chosen);
            else
                chosen = QFileDialog::getOpenFileName(this, QString(), chosen);
        } else {
            if (OnChooseFolder)
                OnChooseFolder(chosen);
            else
                chosen = QFileDialog::getExistingDirectory(this, m_core.LabelCaption, chosen);
        }
        // A cancelled dialog returns an empty string, which leaves the text as it was.
        if (!chosen.isEmpty())
            Select(chosen);
        return;
    }
    if (type == itDate) {
        DropDownCalendar();
    } else if (type == itMonth) {
        DropDownMonths();
    } else if (type == itTime) {
        // Builds 48 lines, one for each half hour from 00 00 to 23 30, with the format settings'
        // separator between hour and minute.
        QStringList lines;
        const QChar sep = FormatSettings().TimeSeparator;
        for (int h = 0; h < 24; ++h)
            for (const char* m : {"00", "30"})
                lines << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) + sep +
                             QLatin1String(m);
        TDateTime t;
        // Text that cannot be read as a time falls back to the core's clock for choosing the
        // current line.
        int hour, min, sec, ms;
        DecodeTime(static_cast<TTimeValidator&>(m_core.Validator()).TryRead(m_core.Text(), t)
                       ? t
                       : m_core.Clock(),
                   hour, min, sec, ms);
        DropDownList(lines, 2 * hour + (min > 30 ? 1 : 0));
    } else if (!m_core.AllowedValues.isEmpty()) {
        // A negative index, meaning no current item, becomes the first line.
        DropDownList(m_core.CaptionList(), std::max(m_core.ItemIndex(), 0));
    } else {
        return;
    }
    // The branches above only build the form; showing it here lets ShowDropDownForm correct its
    // place once its size is known.
    ShowDropDownForm();
}

// The shared drop-down form below the panel, its left edge at the panel's.
static TDropDownForm3* NewDropDown(TqzCustomEdit* panel, QWidget* control) {
    // This closes any drop-down already open, whichever control owns it. SetControl then hands the
    // control to the form, which deletes it along with itself.
    TDropDownForm3* form = CreateDropDownForm();
    form->DropDownControl = panel;
    form->SetControl(control);
    form->move(panel->mapToGlobal(QPoint(0, panel->height())));
    return form;
}

void TqzCustomEdit::DropDownCalendar() {
    TDateTime d = 0;
    // The reset makes sure that 0 goes to the calendar for unreadable text, even if the failed
    // read wrote to d.
    if (!static_cast<TDateValidator&>(m_core.Validator()).TryRead(m_core.Text(), d))
        d = 0;
    const QString mask = m_core.DisplayMask();
    ::DropDownCalendar(this, d,
                       [this, mask](TDateTime date) { Select(FormatDateTime(mask, date)); });
}

void TqzCustomEdit::DropDownMonths() {
    auto* months = new TqzMonths;
    TDateTime d;
    if (static_cast<TMonthValidator&>(m_core.Validator()).TryRead(m_core.Text(), d))
        months->Model().ChangeDate(d);
    // Taken by value, as the handlers run long after this method has returned.
    const QString mask = m_core.DisplayMask();
    TDropDownForm3* form = NewDropDown(this, months);
    form->OnDropDownClick = [this, months, mask](QObject*, QMouseEvent& e, bool& close, bool&) {
        // The press may have hit any widget of the form, so its position goes through global
        // coordinates to reach the months control.
        const TDateTime month =
            months->Model().MonthAtPos(months->mapFromGlobal(e.globalPosition().toPoint()));
        if (month > 0) {
            months->Model().ChangeDate(month);
            Select(FormatDateTime(mask, month));
            return;
        }
        // A press beside the months is still used up, but the form stays open.
        close = false;
    };
    form->OnDropDownKey = [this, months, mask](QKeyEvent& e, bool& close, bool& handled) {
        TMonthsModel& m = months->Model();
        handled = true;
        switch (e.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Select(FormatDateTime(mask, m.Date()));
            close = true;
            return;
        case Qt::Key_Space:
            m.JumpToThisMonth();
            break;
        case Qt::Key_PageUp:
            m.NextYear();
            break;
        case Qt::Key_PageDown:
            m.PriorYear();
            break;
        case Qt::Key_Up:
            m.PriorMonth();
            break;
        case Qt::Key_Down:
            m.NextMonth();
            break;
        default:
            // Other keys travel on to the line editor, so typing goes on while the months are
            // open.
            handled = false;
        }
        months->update();
    };
}

// Narrows the suggestions after each typed change: no match closes the drop-down, an open list is
// refilled in place, and otherwise a new list opens.
void TqzCustomEdit::RefreshQuickSelect() {
    if (m_core.AllowedValues.isEmpty() || m_core.DropDownStyle != ddsDropDown || m_core.ReadOnly)
        return;
    const QStringList items = m_core.QuickSelectItems();
    if (items.isEmpty()) {
        CloseDropDown();
        return;
    }
    if (QWidget* form = DropDownForm()) {
        if (auto* list = form->findChild<TqzListBox*>()) {
            list->clear();
            list->addItems(items);
            list->setCurrentRow(0);
            // Shows at most 7 rows plus 2 pixels: with 18 pixel rows, 3 items give 56 and 10 items
            // give 128. Longer lists scroll.
            list->setFixedHeight(list->sizeHintForRow(0) * std::min<int>(int(items.size()), 7) + 2);
            form->adjustSize();
            return;
        }
    }
    DropDownList(items, 0);
    ShowDropDownForm();
}

// Expects at least one line, since the height comes from the first row; RefreshQuickSelect returns
// earlier when it has none.
void TqzCustomEdit::DropDownList(const QStringList& lines, int current) {
    auto* list = new TqzListBox;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->HintForLongStrings = true;
    list->addItems(lines);
    if (m_core.AllowedValuesSorted)
        list->sortItems();
    list->setCurrentRow(current);
    list->setFixedWidth(width());
    list->setFixedHeight(list->sizeHintForRow(0) * std::min<int>(int(lines.size()), 7) + 2);
    connect(list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Select(item->text()); });
    TDropDownForm3* form = NewDropDown(this, list);
    list->scrollToItem(list->item(current), QAbstractItemView::PositionAtTop);
    form->OnDropDownClick = [this, list](QObject*, QMouseEvent& e, bool& close, bool& handled) {
        QListWidgetItem* item =
            list->itemAt(list->viewport()->mapFromGlobal(e.globalPosition().toPoint()));
        if (item) {
            // Both flags stay true here, so the press is used up and never reaches the list
            // itself.
            Select(item->text());
            return;
        }
        // On no line (the scroll bar): the list scrolls and stays open.
        close = false;
        handled = false;
    };
    form->OnDropDownKey = [this, list](QKeyEvent& e, bool& close, bool& handled) {
        // Whole rows that fit, so a 128 pixel viewport with 18 pixel rows pages by 7. The minimum
        // of 1 keeps the page keys moving in a very low list.
        const int page = std::max(1, list->viewport()->height() / list->sizeHintForRow(0));
        const int row = list->currentRow();
        handled = true;
        switch (e.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a current row Enter is not used up and reaches the line editor as an
            // ordinary Enter.
            handled = row >= 0;
            if (row >= 0) {
                Select(list->item(row)->text());
                close = true;
            }
            return;
        case Qt::Key_PageUp:
            list->setCurrentRow(std::max(0, row - page));
            break;
        case Qt::Key_PageDown:
            list->setCurrentRow(std::min(list->count() - 1, row + page));
            break;
        case Qt::Key_Up:
            // Row moves stop at the first and last line instead of wrapping round; from no row at
            // all (-1) this gives row 0.
            list->setCurrentRow(std::max(0, row - 1));
            break;
        case Qt::Key_Down:
            list->setCurrentRow(std::min(list->count() - 1, row + 1));
            break;
        default:
            // Characters pass on to the line editor, whose key handling then calls
            // RefreshQuickSelect to narrow this same list.
            handled = false;
        }
    };
}
