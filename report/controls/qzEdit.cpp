#include "qzEdit.h"

#include "qzCalendar.h"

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

void TEditEditor::ToCore() {
    m_core.ChangeText(text());
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    m_core.SetSelection(start, int(selectedText().size()));
}

void TEditEditor::FromCore() {
    if (text() != m_core.Text())
        setText(m_core.Text());
    // The caret stands at the end of the selection, as the core's selection counts from start.
    setSelection(m_core.SelStart() + m_core.SelLength(), -m_core.SelLength());
}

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
        if (!event->text().isEmpty() && event->text()[0].isPrint())
            ch = event->text()[0];
        else {
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    m_core.TypeKey(editKey, ch, mods);
    FromCore();
    if (editKey == vkEnter)
        m_panel->focusNextChild();
}

void TEditEditor::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    ToCore();
    m_core.Enter();
    m_panel->UpdateColors();
}

void TEditEditor::focusOutEvent(QFocusEvent* event) {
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
    setFocusProxy(m_edit);
    resize(169, 20);
    Relayout();
    SetCheckVisible(false);
    SetLookupVisible(false);
    SetButtonVisible(false);
    UpdateColors();
}

TqzCustomEdit::~TqzCustomEdit() {
    delete m_dropDown;
    // The editor works on the core, which goes before the base class deletes the children.
    delete m_edit;
}

void TqzCustomEdit::Relayout() {
    delete layout();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addWidget(m_check);
    if (m_labelPosition == lpLeft)
        row->addWidget(m_label);
    row->addWidget(m_edit, m_lookup->isHidden() ? 1 : 0);
    row->addWidget(m_lookup, 1);
    row->addWidget(m_button);
    if (m_labelPosition == lpLeft) {
        setLayout(row);
        setFixedHeight(20);
        return;
    }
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
    m_editWidth = width;
    if (!m_lookup->isHidden())
        m_edit->setFixedWidth(width);
}

void TqzCustomEdit::SetLookupVisible(bool visible) {
    m_lookup->setVisible(visible);
    if (visible)
        m_edit->setFixedWidth(m_editWidth);
    else {
        m_edit->setMinimumWidth(0);
        m_edit->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    Relayout();
}

void TqzCustomEdit::SetLookupCaption(const QString& caption) {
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
    if (m_edit->hasFocus() && !m_core.ReadOnly)
        SetBackground(m_edit, EditFocusColor);
}

void TqzCustomEdit::Select(const QString& text) {
    m_core.ChangeText(text);
    m_core.SelectAll();
    m_edit->FromCore();
    CloseDropDown();
}

void TqzCustomEdit::CloseDropDown() {
    if (m_dropDown) {
        m_dropDown->deleteLater();
        m_dropDown = nullptr;
    }
}

void TqzCustomEdit::ButtonClick() {
    if (m_core.ReadOnly)
        return;
    CloseDropDown();
    const TInputType type = m_core.InputType();
    if (type == itFile || type == itFolder) {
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
        if (!chosen.isEmpty()) {
            m_core.ChangeText(chosen);
            m_edit->FromCore();
        }
        return;
    }
    // The shared drop-down form: a popup at the panel's bottom left edge.
    auto* form = new QFrame(this, Qt::Popup);
    form->setFrameShape(QFrame::Box);
    auto* box = new QVBoxLayout(form);
    box->setContentsMargins(1, 1, 1, 1);
    const QString mask = m_core.DisplayMask();
    if (type == itDate) {
        auto* cal = new TqzCalendar(form);
        TDateTime d;
        if (static_cast<TDateValidator&>(m_core.Validator()).TryRead(m_core.Text(), d))
            cal->Model().SetDate(d);
        cal->Model().OnDateSelect = [this, cal, mask] {
            Select(FormatDateTime(mask, cal->Model().Date()));
        };
        box->addWidget(cal);
        cal->setFocus();
    } else if (type == itMonth) {
        auto* months = new TqzMonths(form);
        TDateTime d;
        if (static_cast<TMonthValidator&>(m_core.Validator()).TryRead(m_core.Text(), d))
            months->Model().ChangeDate(d);
        months->OnSelectMonth = [this, months, mask] {
            Select(FormatDateTime(mask, months->Model().Date()));
        };
        box->addWidget(months);
        months->setFocus();
    } else {
        QStringList lines;
        int current = 0;
        if (type == itTime) {
            const QChar sep = FormatSettings().TimeSeparator;
            for (int h = 0; h < 24; ++h)
                for (const char* m : {"00", "30"})
                    lines << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) + sep +
                                 QLatin1String(m);
            TDateTime t;
            int hour, min, sec, ms;
            DecodeTime(static_cast<TTimeValidator&>(m_core.Validator()).TryRead(m_core.Text(), t)
                           ? t
                           : m_core.Clock(),
                       hour, min, sec, ms);
            current = 2 * hour + (min > 30 ? 1 : 0);
        } else {
            if (m_core.AllowedValues.isEmpty()) {
                delete form;
                return;
            }
            lines = m_core.CaptionList();
            current = std::max(m_core.ItemIndex(), 0);
        }
        auto* list = new QListWidget(form);
        list->addItems(lines);
        list->setCurrentRow(current);
        list->setFixedWidth(width());
        list->setFixedHeight(list->sizeHintForRow(0) * std::min<int>(int(lines.size()), 7) + 4);
        list->scrollToItem(list->item(current), QAbstractItemView::PositionAtTop);
        connect(list, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { Select(item->text()); });
        connect(list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { Select(item->text()); });
        box->addWidget(list);
        list->setFocus();
    }
    m_dropDown = form;
    form->move(mapToGlobal(QPoint(0, height())));
    form->show();
}
