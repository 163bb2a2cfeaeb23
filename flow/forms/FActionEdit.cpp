/*
 * Implements the settings page pair common to action editors, and the lookup that finds an editor
 * for an action. CreateActionEditor makes the form and sets its action; the caller then runs
 * PrepareEdit or PrepareNew, and the first show fills the lists and loads the action. OK
 * validates, saves and accepts, and an exception on that path restores the action from a snapshot
 * and keeps the dialog open. The virtual steps are called from here, so derived editors take part
 * without handling the buttons themselves.
 */
#include "FActionEdit.h"

#include "FEditVariable.h"
#include "FExprSelect.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowExprEnvironment.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"
#include "ui/ImageList.h"
#include "ui/qzDialogButtons.h"
#include "ui/qzEditorChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The static is created on the first call, so registrations made during static initialisation work
// in whatever order they run. The reference lets RegisterActionEditor insert into the one shared
// table.
QHash<QByteArray, const QMetaObject*>& EditorRegistry() {
    static QHash<QByteArray, const QMetaObject*> registry;
    return registry;
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TActionEditForm::TActionEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ActionEditForm"));
    setWindowTitle(QStringLiteral("Action"));
    resize(520, 460);

    auto* layout = new QVBoxLayout(this);
    // The two pages added below take indexes 0 and 1. PrepareEdit depends on this: an editor's own
    // first page gets index 2.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // General page.
    tbGeneral = new QWidget();
    // The page is created without a parent; addTab hands it to the tab widget, which then owns it
    // and its controls.
    tbGeneral->setObjectName(QStringLiteral("tbGeneral"));
    auto* general = new QVBoxLayout(tbGeneral);
    auto* header = new QHBoxLayout();
    Image1 = new QLabel(tbGeneral);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(20, 20);
    header->addWidget(Image1);
    header->addWidget(Heading(QStringLiteral("Action description"), tbGeneral), 1);
    general->addLayout(header);
    auto* form = new QFormLayout();
    eName = new QLineEdit(tbGeneral);
    eName->setObjectName(QStringLiteral("eName"));
    form->addRow(QStringLiteral("Name:"), eName);
    eDescription = new QLineEdit(tbGeneral);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    form->addRow(QStringLiteral("Description:"), eDescription);
    eComment = new QPlainTextEdit(tbGeneral);
    eComment->setObjectName(QStringLiteral("eComment"));
    eComment->setTabChangesFocus(true); // Tab moves on, as in every other field
    form->addRow(QStringLiteral("Comment:"), eComment);
    eHelp = new QPlainTextEdit(tbGeneral);
    eHelp->setObjectName(QStringLiteral("eHelp"));
    eHelp->setReadOnly(true);
    form->addRow(QStringLiteral("Help"), eHelp);
    general->addLayout(form);
    PageControl1->addTab(tbGeneral, QStringLiteral("General"));

    // Runtime page.
    tbRuntime = new QWidget();
    tbRuntime->setObjectName(QStringLiteral("tbRuntime"));
    auto* runtime = new QVBoxLayout(tbRuntime);
    runtime->addWidget(Heading(QStringLiteral("Execute condition"), tbRuntime));
    auto* condition = new QFormLayout();
    auto* conditionRow = new QHBoxLayout();
    eExecuteCondition = new QLineEdit(tbRuntime);
    eExecuteCondition->setObjectName(QStringLiteral("eExecuteCondition"));
    btnExecuteCondition = new QPushButton(QStringLiteral("..."), tbRuntime);
    btnExecuteCondition->setObjectName(QStringLiteral("btnExecuteCondition"));
    btnExecuteCondition->setFixedWidth(30);
    conditionRow->addWidget(eExecuteCondition, 1);
    conditionRow->addWidget(btnExecuteCondition);
    condition->addRow(QStringLiteral("Expression:"), conditionRow);
    eExecuteResultVariable = new QComboBox(tbRuntime);
    eExecuteResultVariable->setObjectName(QStringLiteral("eExecuteResultVariable"));
    // Needed for the Delete key, which eventFilter turns into an empty selection.
    eExecuteResultVariable->installEventFilter(this);
    condition->addRow(QStringLiteral("Action result:"), eExecuteResultVariable);
    runtime->addLayout(condition);
    runtime->addWidget(Heading(QStringLiteral("Runtime options"), tbRuntime));
    eEnabled = new QCheckBox(QStringLiteral("Enabled"), tbRuntime);
    eEnabled->setObjectName(QStringLiteral("eEnabled"));
    eIgnoreFailure = new QCheckBox(QStringLiteral("Ignore failure"), tbRuntime);
    eIgnoreFailure->setObjectName(QStringLiteral("eIgnoreFailure"));
    runtime->addWidget(eEnabled);
    runtime->addWidget(eIgnoreFailure);
    runtime->addStretch(1);
    PageControl1->addTab(tbRuntime, QStringLiteral("Runtime"));

    // Bottom panel.
    auto* bottom = new QHBoxLayout();
    BitBtn1 = new QPushButton(QStringLiteral("Add variable"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a dialog are auto-default, so this one must opt out to keep Enter from
    // triggering it.
    BitBtn1->setAutoDefault(false);
    bottom->addWidget(BitBtn1);
    bottom->addStretch(1);
    // Sets btnOk and btnCancel, so it has to come before the connection to btnOk below.
    AddOkCancelButtons(this, bottom, btnOk, btnCancel);
    layout->addLayout(bottom);

    connect(btnOk, &QPushButton::clicked, this, &TActionEditForm::btnOkClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TActionEditForm::BitBtn1Click);
    connect(btnExecuteCondition, &QPushButton::clicked, this,
            &TActionEditForm::btnExecuteConditionClick);

    // The texts a user may want to fill with %Name% references; the name is an identifier.
    AttachEditorsPopup(eExecuteCondition);
    AttachEditorsPopup(eDescription);
    AttachEditorsPopup(eComment);

    TranslateForm(this);
}

TActionEditForm::~TActionEditForm() = default;

// Null while no action is set, so callers test the result before using it.
TFlowProject* TActionEditForm::Project() const {
    return m_action ? m_action->GetProject() : nullptr;
}

// Loads the action on the first show only. Hiding and showing the form again must not overwrite
// what the user has typed, so the flag is set before loading starts, and a failed load is not
// repeated either.
void TActionEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Exceptions must not escape into Qt's event delivery. EAbort ends the load silently; other
    // errors are shown and the form stays open.
    try {
        FormShow();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

bool TActionEditForm::eventFilter(QObject* watched, QEvent* event) {
    // Delete on the result-variable list means "no result variable".
    if (watched == eExecuteResultVariable && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // With index -1 currentText is empty, and SaveToAction stores that as the result variable.
        eExecuteResultVariable->setCurrentIndex(-1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Lists are filled before loading, because SelectComboItem can select only items that are already
// there. Reversing the two calls would leave the result variable unselected. Both are virtual, so
// a derived editor's lists and fields follow the same order.
void TActionEditForm::FormShow() {
    if (!m_action)
        return;
    // An editor keeps its own caption; one that kept the base's generic "Action" is titled
    // with the kind of action it edits.
    if (windowTitle().isEmpty() || windowTitle() == QLatin1String("Action"))
        setWindowTitle(m_action->GetCaption());
    Image1->setPixmap(GetActionImages()->Pixmap(m_action->GetImageIndex()));
    eHelp->setPlainText(m_action->GetHint());
    FillVariableLists();
    LoadFromAction();
}

// The remembered name lets ValidateInput accept an unchanged name. With three or more tabs index 2
// is shown; with just General and Runtime the form opens on General. Pages of a derived editor
// must therefore exist before this call.
void TActionEditForm::PrepareEdit() {
    m_openingName = m_action ? m_action->DisplayName() : QString();
    PageControl1->setCurrentIndex(PageControl1->count() >= 3 ? 2 : 0);
    QWidget* page = PageControl1->currentWidget();
    // The first control of the page in tab order that takes the focus.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if (w->focusPolicy() & Qt::TabFocus) {
            w->setFocus();
            break;
        }
    }
}

// The proposed name goes only into the field, not into the action. It survives the first show
// because LoadFromAction leaves eName alone when the action has no display name. With the opening
// name cleared, ValidateInput looks up whatever name is entered.
void TActionEditForm::PrepareNew() {
    m_openingName.clear();
    if (m_action)
        eName->setText(ProposeActionName(m_action));
    PageControl1->setCurrentIndex(0);
    eName->setFocus();
}

// Clearing first means the caller gets an empty list, not its old contents, when there is no
// project.
void TActionEditForm::GetVariableNames(QStringList& names, int flags, bool separator) {
    names.clear();
    if (TFlowProject* project = Project())
        project->GetVariableNames(names, nullptr, flags, separator);
}

// Reports a problem by raising, so returning normally means the input passed. An unchanged name
// skips the lookup, which would otherwise find the edited action itself and report it as a
// duplicate.
void TActionEditForm::ValidateInput() {
    CheckEditText(eName, QStringLiteral("Enter name."));
    const QString name = eName->text();
    CheckValidName(name);
    if (name == m_openingName)
        return;
    TFlowProject* project = Project();
    if (project && project->ActionByName(name)) {
        // Focus moves before the message, so the user is back in the name field once it closes.
        eName->setFocus();
        ShowErrorAbort(TranslateText(QStringLiteral("Action with this name already exists.")));
    }
}

// Needs an action and filled lists; FormShow provides both. A stored result variable missing from
// the list shows as no selection.
void TActionEditForm::LoadFromAction() {
    if (!m_action->DisplayName().isEmpty())
        eName->setText(m_action->DisplayName());
    eDescription->setText(m_action->Description());
    eEnabled->setChecked(m_action->Enabled());
    eIgnoreFailure->setChecked(m_action->IgnoreFailure());
    eExecuteCondition->setText(m_action->ExecuteCondition());
    SelectComboItem(eExecuteResultVariable, m_action->ExecuteResultVariable());
    eComment->setPlainText(m_action->Comment().join(QLatin1Char('\n')));
}

void TActionEditForm::SaveToAction() {
    m_action->SetDisplayName(eName->text());
    m_action->SetDescription(eDescription->text());
    m_action->SetEnabled(eEnabled->isChecked());
    m_action->SetIgnoreFailure(eIgnoreFailure->isChecked());
    m_action->SetExecuteCondition(eExecuteCondition->text());
    m_action->SetExecuteResultVariable(eExecuteResultVariable->currentText());
    const QString comment = eComment->toPlainText();
    // Splitting an empty string gives a list with one empty line, so an empty comment is stored as
    // an empty list instead. "a\nb" becomes the two lines "a" and "b", which LoadFromAction joins
    // again.
    m_action->SetComment(comment.isEmpty() ? QStringList() : comment.split(QLatin1Char('\n')));
}

// Clearing the combo loses the selection, so it is kept as text and looked up again. A variable
// that has moved in the list stays selected; one that is gone leaves nothing selected.
void TActionEditForm::FillVariableLists() {
    QStringList names;
    GetVariableNames(names, 1, false);
    const QString current = eExecuteResultVariable->currentText();
    eExecuteResultVariable->clear();
    eExecuteResultVariable->addItems(names);
    SelectComboItem(eExecuteResultVariable, current);
}

// The steps leave by exception, so accept is reached only when both have succeeded. SaveToAction
// writes property by property and may fail halfway, which is why the snapshot is taken before
// anything else.
void TActionEditForm::btnOkClick() {
    // A failure while saving puts the action back as it was: the editor stays open and
    // the action keeps its settings.
    const auto before = SnapshotProperties(m_action);
    try {
        ValidateInput();
        SaveToAction();
        accept();
    } catch (const EAbort&) {
        // Nothing is shown here: EAbort stands for an error already reported, such as the
        // duplicate name in ValidateInput.
        RestoreProperties(m_action, before);
    } catch (const Exception& e) {
        RestoreProperties(m_action, before);
        ShowError(e.Message());
    }
}

void TActionEditForm::BitBtn1Click() {
    TFlowProject* project = Project();
    if (!project)
        return;
    AddProjectVariable(project, this);
    // Refilling offers a newly added variable at once and keeps the current choice. The call is
    // virtual, so lists of derived editors are refreshed too.
    FillVariableLists();
}

// The dialog starts from the field's text and changes the local copy; the field is written only
// when the selection succeeds. The returned kind is not used.
void TActionEditForm::btnExecuteConditionClick() {
    QString text = eExecuteCondition->text();
    int kind = 0;
    if (SelectExpression(4, text, kind, Project(), FlowExprEnvironment(), this))
        eExecuteCondition->setText(text);
}

// A caption "Read file (text)" becomes "Readfiletext". If the project already has Readfiletext1,
// the loop goes on and returns Readfiletext2.
QString ProposeActionName(const TFlowAction* action) {
    QString base = action->GetCaption();
    base.remove(QLatin1Char(' '));
    base.remove(QLatin1Char('('));
    base.remove(QLatin1Char(')'));
    base.remove(QLatin1Char('/'));
    TFlowProject* project = nullptr;
    try {
        project = action->GetProject();
    } catch (const Exception&) {
        // A new action not yet placed: every number is free.
    }
    // Has no upper limit, but ends because a project holds a finite number of actions.
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!project || !project->ActionByName(name))
            return name;
    }
}

// MatchFixedString compares whole texts without regard to case, and findText gives -1 for no
// match, so unknown text clears the selection just as empty text does.
void SelectComboItem(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(text.isEmpty() ? -1 : combo->findText(text, Qt::MatchFixedString));
}

// Covers the declared properties, inherited ones included, that can be both read and written,
// since only those can be put back. Dynamic properties and state without a property are not
// captured. A null object gives an empty snapshot.
QHash<QByteArray, QVariant> SnapshotProperties(const QObject* object) {
    QHash<QByteArray, QVariant> values;
    if (!object)
        return values;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.isReadable() && p.isWritable())
            values.insert(p.name(), p.read(object));
    }
    return values;
}

// Values go back through the property setters in the hash's arbitrary order, so the result relies
// on setters that do not depend on one another.
void RestoreProperties(QObject* object, const QHash<QByteArray, QVariant>& values) {
    if (!object)
        return;
    for (auto it = values.begin(); it != values.end(); ++it)
        object->setProperty(it.key().constData(), it.value());
}

// Registering the same class name again replaces the earlier editor.
void RegisterActionEditor(const char* actionClassName, const QMetaObject* editorClass) {
    EditorRegistry().insert(QByteArray(actionClassName), editorClass);
}

// The registry is searched for the exact class name, not for base classes, so a subclass of a
// registered action needs its own entry or its own GetEditorClass.
const QMetaObject* FindEditorClass(const TFlowAction* action) {
    if (!action)
        return nullptr;
    if (const QMetaObject* own = action->GetEditorClass())
        return own;
    return EditorRegistry().value(QByteArray(action->metaObject()->className()), nullptr);
}

TActionEditForm* CreateActionEditor(TFlowAction* action, QWidget* parent) {
    const QMetaObject* meta = FindEditorClass(action);
    if (!meta)
        return nullptr;
    // newInstance finds only constructors marked Q_INVOKABLE that accept this argument, and
    // returns null otherwise. An editor class without one yields no form here.
    QObject* object = meta->newInstance(Q_ARG(QWidget*, parent));
    auto* form = qobject_cast<TActionEditForm*>(object);
    if (!form) {
        // Reached for a null object or for one of another class; deleting null does nothing.
        delete object;
        return nullptr;
    }
    form->SetAction(action);
    return form;
}
