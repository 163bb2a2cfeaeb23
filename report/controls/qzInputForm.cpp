/*
 * Takes a report's input form from text to stored variables. TInputForm parses the text into a
 * tree of controls and moves values between them and the variables; TInputFormDialog builds a
 * matching tree of widgets and copies values between widgets and controls. ShowReportInputForm
 * ties the two together: variables go into the controls before the dialog is built, because its
 * constructor copies controls to widgets, and on OK the way back is widgets, controls, checks,
 * variables. Widgets are found by lower-cased control name, so the names are what links the two
 * trees.
 */
#include "qzInputForm.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "qzCalendar.h"
#include "qzDropDownForm3.h"
#include "qzEditLookup.h"
#include "qzLookupForm.h"
#include "report/OrvaneReportsClasses.h"
#include "report/qzReport.h"
#include "stream/qzComponentStream.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Form texts name the lookup label as a component reference (LookupLabel = Label2); the
// control keeps the name.
QStringList QuoteComponentReferences(const QStringList& lines) {
    // Turns LookupLabel = Label2 into LookupLabel = 'Label2'. A value that is already quoted does
    // not match, since the name must begin with a letter or underscore, and passes unchanged.
    static const QRegularExpression reference(
        QStringLiteral("^(\\s*LookupLabel\\s*=\\s*)([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = reference.match(line);
        result << (m.hasMatch()
                       ? m.captured(1) + QLatin1Char('\'') + m.captured(2) + QLatin1Char('\'')
                       : line);
    }
    return result;
}

// Depth-first: a child is added before its own children, which gives the parents-first order of
// Controls(). The starting control itself is not added.
void Collect(ToqControl* control, QList<ToqControl*>& list) {
    for (ToqControl* child : control->Controls()) {
        list << child;
        Collect(child, list);
    }
}

} // namespace

TInputForm::TInputForm(const QStringList& formText) : m_form(std::make_unique<TForm>()) {
    RegisterOrvaneReportCtrls();
    ReadComponentFromStrings(m_form.get(), QuoteComponentReferences(formText),
                             [this](const QString& message) {
                                 // Returning true lets the reader go on, so one bad property does
                                 // not cost the rest of the form.
                                 m_problems << message;
                                 return true;
                             });
}

TInputForm::~TInputForm() = default;

QList<ToqControl*> TInputForm::Controls() const {
    QList<ToqControl*> list;
    Collect(m_form.get(), list);
    return list;
}

// The cast to the interface is the test: controls that do not implement it drop out, and the order
// of Controls() is kept.
QList<IOrvaneEditor*> TInputForm::Editors() const {
    QList<IOrvaneEditor*> editors;
    for (ToqControl* control : Controls())
        if (auto* editor = dynamic_cast<IOrvaneEditor*>(control))
            editors << editor;
    return editors;
}

// Ignores case. Of several controls with one name the first in Controls() order wins.
ToqControl* TInputForm::FindControl(const QString& name) const {
    for (ToqControl* control : Controls())
        if (control->Name().compare(name, Qt::CaseInsensitive) == 0)
            return control;
    return nullptr;
}

// No names are matched here: each variable is offered to each editor, so picking out the right one
// is left to the editor. SaveToVariables works the same way.
void TInputForm::LoadFromVariables(TqzrVariables& variables) {
    for (int i = 0; i < variables.Count(); ++i)
        for (IOrvaneEditor* editor : Editors())
            editor->LoadFromVariable(*variables.Items(i));
}

QStringList TInputForm::UnboundControls(const TqzrVariables& variables) const {
    QStringList unbound;
    for (ToqControl* control : Controls()) {
        auto* editor = dynamic_cast<IOrvaneEditor*>(control);
        // An editor without a variable name is not reported; only a name that the report lacks
        // counts as unbound.
        if (!editor || editor->VariableName().isEmpty())
            continue;
        if (!variables.FindVariable(editor->VariableName()))
            unbound << QStringLiteral("%1 (%2)").arg(control->Name(), editor->VariableName());
    }
    return unbound;
}

// The failed name is cleared first so that it speaks for this run only. An EAbort from an editor
// records the control's name and is rethrown, which skips the remaining controls and the message
// about unbound ones. An exception of another type passes through with the name left empty.
void TInputForm::ValidateInput(const TqzrVariables& variables) {
    m_failed.clear();
    for (ToqControl* control : Controls()) {
        auto* editor = dynamic_cast<IOrvaneEditor*>(control);
        if (!editor)
            continue;
        try {
            editor->ValidateInput();
        } catch (const EAbort&) {
            m_failed = control->Name();
            throw;
        }
    }
    const QStringList unbound = UnboundControls(variables);
    // This is a notice and not a failure: the method returns normally and the caller can go on to
    // save.
    if (!unbound.isEmpty())
        ShowError(QStringLiteral("These controls are bound to variables the report does not "
                                 "have; their values are not used: %1.")
                      .arg(unbound.join(QStringLiteral(", "))));
}

void TInputForm::SaveToVariables(TqzrVariables& variables) {
    for (int i = 0; i < variables.Count(); ++i)
        for (IOrvaneEditor* editor : Editors())
            editor->SaveToVariable(*variables.Items(i));
}

// ---------------------------------------------------------------------------------------
// The window

TInputFormDialog::TInputFormDialog(TInputForm& form, QWidget* parent)
    : QDialog(parent), m_form(form) {
    TForm* root = form.Form();
    setWindowTitle(root->Caption());
    auto* area = new QWidget(this);
    // The client size wins when the form has one, else the outer size stands in. The lower limits
    // keep a window without sizes visible: client width 0 and width 60 give 100.
    const int width = root->ClientWidth() > 0 ? root->ClientWidth() : root->Width();
    const int height = root->ClientHeight() > 0 ? root->ClientHeight() : root->Height();
    area->setFixedSize(qMax(width, 100), qMax(height, 40));
    // Calls itself with each new widget as the next parent, so controls inside a panel become
    // children of its frame and their Left and Top count from that frame. The root gets no widget
    // of its own; the area takes its place.
    std::function<void(ToqControl*, QWidget*)> build = [&](ToqControl* parentControl,
                                                           QWidget* parentWidget) {
        for (ToqControl* c : parentControl->Controls()) {
            QWidget* w = nullptr;
            if (auto* label = qobject_cast<ToqLabel*>(c)) {
                w = new QLabel(label->Caption(), parentWidget);
            } else if (auto* panel = qobject_cast<ToqPanel*>(c)) {
                auto* frame = new QFrame(parentWidget);
                frame->setFrameShape(QFrame::Panel);
                frame->setFrameShadow(QFrame::Raised);
                w = frame;
                Q_UNUSED(panel);
            } else if (auto* edit = qobject_cast<ToqEdit*>(c)) {
                auto* line = new QLineEdit(parentWidget);
                // Indexed by the edit's Alignment value, so the order is fixed: 0 left, 1 right, 2
                // centre.
                const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
                line->setAlignment(align[edit->Alignment()] | Qt::AlignVCenter);
                // One filter serves both Ctrl+F and the button that follows the edit.
                line->installEventFilter(this);
                // Only an edit with a lookup label passes its text on at each change; the others
                // wait for WidgetsToControls.
                if (!edit->LookupLabel().isEmpty())
                    connect(line, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
                        edit->SetText(text);
                        UpdateLookupLabel(*edit);
                    });
                if (edit->ButtonVisible()) {
                    auto* button = new QToolButton(parentWidget);
                    button->setText(QStringLiteral("..."));
                    // Keeps the keyboard focus in the edit when the button is clicked.
                    button->setFocusPolicy(Qt::NoFocus);
                    connect(button, &QToolButton::clicked, this, [this, edit] {
                        WidgetsToControls();
                        EditButtonClick(*edit);
                    });
                    m_buttons.insert(line, button);
                }
                w = line;
            } else if (auto* combo = qobject_cast<ToqComboBox*>(c)) {
                auto* box = new QComboBox(parentWidget);
                box->addItems(combo->Items());
                box->setEditable(combo->Style() != ToqComboBox::csDropDownList);
                w = box;
            } else if (auto* list = qobject_cast<ToqListBox*>(c)) {
                auto* lw = new QListWidget(parentWidget);
                lw->addItems(list->Items());
                w = lw;
            } else if (auto* check = qobject_cast<ToqCheckBox*>(c)) {
                w = new QCheckBox(check->Caption(), parentWidget);
            }
            if (!w)
                continue;
            w->setObjectName(c->Name());
            w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
            // Needs the geometry set just above, from which the button's place is computed. A
            // widget without a button is left alone.
            PlaceButton(w);
            m_widgets.insert(c->Name().toLower(), w);
            build(c, w);
        }
    };
    build(root, area);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TInputFormDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TInputFormDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area);
    layout->addWidget(buttons);
    // Ties the window to its layout's size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Has to come after the build, when the widgets exist. Setting the texts can already fire
    // textChanged, but Report is still null here, so UpdateLookupLabel returns at once; showEvent
    // fills the labels later.
    ControlsToWidgets();
}

TInputFormDialog::~TInputFormDialog() = default;

// The "..." button: as high and wide as the edit is high, 8 pixels right of it, shown while
// the edit is.
void TInputFormDialog::PlaceButton(QWidget* line) {
    QToolButton* button = m_buttons.value(line);
    if (!button)
        return;
    // QRect::right() is left + width - 1, hence the extra 1. An edit at left 10, 100 wide and 21
    // high, ends at 109; its button starts at 118 and is 21 by 21.
    const QRect r = line->geometry();
    button->setGeometry(r.right() + 1 + 8, r.top(), r.height(), r.height());
    // Asks isHidden and not isVisible: before the dialog is shown its edits are not visible yet,
    // but they are not hidden either, and their buttons must appear with them.
    button->setVisible(!line->isHidden());
}

QToolButton* TInputFormDialog::ButtonOf(const QString& editName) const {
    return m_buttons.value(WidgetOf(editName));
}

// Leaves the label alone when there is no such QLabel, no Report, or an earlier failure for this
// edit. The lookup object is made on first use and kept under the edit's name, so later keystrokes
// reuse it.
void TInputFormDialog::UpdateLookupLabel(ToqEdit& edit) {
    auto* label = qobject_cast<QLabel*>(WidgetOf(edit.LookupLabel()));
    if (!label || !Report || m_failedLookups.contains(edit.Name()))
        return;
    std::unique_ptr<TEditLookup>& lookup = m_lookups[edit.Name()];
    if (!lookup)
        lookup = std::make_unique<TEditLookup>(edit, *Report);
    try {
        label->setText(lookup->LabelText(edit.Text()));
    } catch (const Exception& e) {
        // Said once; a broken lookup is not reported again at every key.
        m_failedLookups << edit.Name();
        label->clear();
        ShowError(e.Message());
    }
}

void TInputFormDialog::UpdateLookupLabels() {
    for (ToqControl* c : m_form.Controls())
        if (auto* edit = qobject_cast<ToqEdit*>(c); edit && !edit->LookupLabel().isEmpty())
            UpdateLookupLabel(*edit);
}

void TInputFormDialog::showEvent(QShowEvent* event) {
    // The caller sets Report after construction, so this is the first point where lookups can
    // work. Running before the base handler fills the labels ahead of the first paint.
    UpdateLookupLabels();
    QDialog::showEvent(event);
}

// The date type is tested first, so a date edit opens the calendar even if it also has a lookup
// table. With neither a date type nor a table and a report, a click does nothing.
void TInputFormDialog::EditButtonClick(ToqEdit& edit) {
    auto* line = static_cast<QLineEdit*>(WidgetOf(edit.Name()));
    if (edit.InputType() == ToqEdit::itDate) {
        TDateTime date = 0;
        // Text that is no date starts the calendar from 0 and raises no error.
        if (!TryStrToDate(line->text().trimmed(), date))
            date = 0;
        DropDownCalendar(line, date, [line](TDateTime chosen) {
            line->setText(DateToStr(chosen));
            line->setFocus();
            line->selectAll();
        });
        ShowDropDownForm();
    } else if (!edit.LookupTable().isEmpty() && Report) {
        FindRecord(edit);
    }
}

void TInputFormDialog::FindRecord(ToqEdit& edit) {
    // LookupRecord gets the form and not the widgets, so typed text must be in the controls first.
    // Only a true result copies the controls back; otherwise the widgets keep what they show.
    WidgetsToControls();
    try {
        if (LookupRecord(&m_form, edit, *Report, this)) {
            ControlsToWidgets();
            auto* line = static_cast<QLineEdit*>(WidgetOf(edit.Name()));
            line->setFocus();
            line->selectAll();
        }
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

// Lower-cased like the keys stored by the constructor; an unknown name gives nullptr.
QWidget* TInputFormDialog::WidgetOf(const QString& controlName) const {
    return m_widgets.value(controlName.toLower());
}

// The static casts rely on the constructor's pairing of control class and widget class. A change
// to that pairing has to be made here and in WidgetsToControls as well.
void TInputFormDialog::ControlsToWidgets() {
    for (ToqControl* c : m_form.Controls()) {
        QWidget* w = WidgetOf(c->Name());
        if (auto* edit = qobject_cast<ToqEdit*>(c))
            static_cast<QLineEdit*>(w)->setText(edit->Text());
        else if (auto* combo = qobject_cast<ToqComboBox*>(c)) {
            auto* box = static_cast<QComboBox*>(w);
            box->setCurrentIndex(combo->ItemIndex());
            // Index -1 shows no item, so the control's free text goes into the field. This follows
            // setCurrentIndex, which can overwrite the edit text.
            if (box->isEditable() && combo->ItemIndex() < 0)
                box->setEditText(combo->Text());
        } else if (auto* list = qobject_cast<ToqListBox*>(c))
            static_cast<QListWidget*>(w)->setCurrentRow(list->ItemIndex());
        else if (auto* check = qobject_cast<ToqCheckBox*>(c))
            static_cast<QCheckBox*>(w)->setChecked(check->Checked());
    }
}

void TInputFormDialog::WidgetsToControls() {
    for (ToqControl* c : m_form.Controls()) {
        QWidget* w = WidgetOf(c->Name());
        if (auto* edit = qobject_cast<ToqEdit*>(c))
            edit->SetText(static_cast<QLineEdit*>(w)->text());
        else if (auto* combo = qobject_cast<ToqComboBox*>(c)) {
            auto* box = static_cast<QComboBox*>(w);
            // A typed text that is no item leaves nothing selected.
            const int typed =
                box->isEditable() ? box->findText(box->currentText()) : box->currentIndex();
            // With the items A and B, a typed "B" gives index 1, while "C" gives -1 and is passed
            // on as text only.
            combo->SetItemIndex(typed);
            combo->SetText(box->currentText());
        } else if (auto* list = qobject_cast<ToqListBox*>(c))
            list->SetItemIndex(static_cast<QListWidget*>(w)->currentRow());
        else if (auto* check = qobject_cast<ToqCheckBox*>(c))
            check->SetChecked(static_cast<QCheckBox*>(w)->isChecked());
    }
}

bool TInputFormDialog::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+F in an edit with a lookup query opens "Find record".
    if (event->type() == QEvent::KeyPress && Report &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F &&
        (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        // The constructor gave the widget its control's name, which leads back from the watched
        // edit to the control.
        auto* edit = qobject_cast<ToqEdit*>(m_form.FindControl(watched->objectName()));
        if (edit && !edit->LookupTable().isEmpty()) {
            FindRecord(*edit);
            // The key is used up here and does not reach the edit.
            return true;
        }
    }
    // The "..." button follows its edit's place and visibility.
    if (auto* w = qobject_cast<QWidget*>(watched); w && m_buttons.contains(w)) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
            PlaceButton(w);
    }
    return QDialog::eventFilter(watched, event);
}

// Checks come before the first write, so a failed check leaves the variables untouched and the
// window open. Without Variables, OK only fills the controls and closes.
void TInputFormDialog::accept() {
    WidgetsToControls();
    try {
        if (Variables) {
            m_form.ValidateInput(*Variables);
            m_form.SaveToVariables(*Variables);
        }
    } catch (const EAbort&) {
        // The control has already shown its error, so this only puts the focus where the input
        // must be corrected.
        if (QWidget* w = WidgetOf(m_form.FailedControl()))
            w->setFocus();
        return;
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    QDialog::accept();
}

// Widgets need a QApplication, not merely a core or GUI application object. The offscreen and
// minimal platforms run one too, but show nothing to a user, so a modal form there would wait
// forever.
bool HasDisplay() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool ShowReportInputForm(TOrvaneReport& report, QWidget* parent) {
    // A form text of nothing but blanks counts as no form.
    if (report.InputForm().join(QString()).trimmed().isEmpty() || !HasDisplay())
        return true;
    // Declared before the dialog, which keeps a reference to it, and so destroyed after it.
    TInputForm form(report.InputForm());
    form.LoadFromVariables(*report.Variables());
    TInputFormDialog dialog(form, parent);
    // Both pointers must be set before exec: showEvent needs Report and accept needs Variables.
    dialog.Variables = report.Variables();
    dialog.Report = &report;
    return dialog.exec() == QDialog::Accepted;
}
