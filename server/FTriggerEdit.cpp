/*
 * Builds and runs the dialog that edits one trigger, and picks the dialog class from a registry
 * keyed by the trigger's class name. The first show loads the trigger's values into the controls.
 * OK checks the input, writes it to the trigger and closes the dialog; an exception on the way
 * puts the stored values back. Opening a tab behind Runtime already writes the project to the
 * trigger, so leaving without OK has to undo that. Derived editors take part through the virtual
 * load, check, save and list steps.
 */
#include "FTriggerEdit.h"

#include "FlowServerClasses.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "flow/forms/DMFlow.h"
#include "flow/forms/FActionEdit.h"
#include "flow/qzFlowUtils.h"
#include "ui/ImageList.h"
#include "ui/qzEditorChecks.h"
#include "ui/qzWindowUtils.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The function-local static is built on the first call, so registration works no matter how early
// it happens.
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

QCheckBox* CheckBox(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The trigger's stored values and those of its sub-objects (a time trigger's rule), to put
// them back when an OK click fails halfway.
struct TTriggerSnapshot {
    QHash<QByteArray, QVariant> Own;
    // Keyed by the name of the property that holds the sub-object, not by the object, which may
    // have been replaced by the time the values go back.
    QHash<QByteArray, QHash<QByteArray, QVariant>> Parts;
};

// Restoring goes through declared properties, so a setting without Q_PROPERTY is not put back. A
// null trigger gives an empty snapshot.
TTriggerSnapshot TakeSnapshot(const QObject* trigger) {
    TTriggerSnapshot snapshot;
    if (!trigger)
        return snapshot;
    snapshot.Own = SnapshotProperties(trigger);
    const QMetaObject* meta = trigger->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.metaType().flags() & QMetaType::PointerToQObject)
            snapshot.Parts.insert(p.name(), SnapshotProperties(p.read(trigger).value<QObject*>()));
    }
    return snapshot;
}

// Only values that changed are written, in declaration order: writing a time trigger's
// recurrence makes a new rule, which then gets its old values.
void RestoreChanged(QObject* object, const QHash<QByteArray, QVariant>& values) {
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        const auto it = values.find(p.name());
        // A property without a saved value is left alone. If only Enabled differs from its saved
        // value, only Enabled is written.
        if (it != values.end() && p.read(object) != it.value())
            p.write(object, it.value());
    }
}

// The trigger's own values must go back first. For a time trigger that may create a new rule, so
// the second step asks the trigger for each sub-object again; a pointer kept since the snapshot
// could refer to a replaced rule.
void RestoreSnapshot(QObject* trigger, const TTriggerSnapshot& snapshot) {
    if (!trigger)
        return;
    RestoreChanged(trigger, snapshot.Own);
    for (auto it = snapshot.Parts.begin(); it != snapshot.Parts.end(); ++it)
        RestoreChanged(trigger->property(it.key().constData()).value<QObject*>(), it.value());
}

} // namespace

// The order of the tabs matters: General gets index 0 and Runtime index 1, and PageChanged takes a
// higher index for a kind's tab.
TTriggerEditForm::TTriggerEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TriggerEditForm"));
    setWindowTitle(QStringLiteral("Trigger"));
    resize(520, 460);

    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    tbGeneral = new QWidget();
    tbGeneral->setObjectName(QStringLiteral("tbGeneral"));
    auto* general = new QVBoxLayout(tbGeneral);
    auto* form = new QFormLayout();
    eName = new QLineEdit(tbGeneral);
    eName->setObjectName(QStringLiteral("eName"));
    form->addRow(QStringLiteral("Name:"), eName);
    eDescription = new QLineEdit(tbGeneral);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    form->addRow(QStringLiteral("Description:"), eDescription);
    eComment = new QPlainTextEdit(tbGeneral);
    eComment->setObjectName(QStringLiteral("eComment"));
    form->addRow(QStringLiteral("Comment:"), eComment);
    general->addLayout(form);
    auto* header = new QHBoxLayout();
    Image1 = new QLabel(tbGeneral);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(24, 24);
    header->addWidget(Image1);
    header->addWidget(Heading(QStringLiteral("Trigger description"), tbGeneral), 1);
    general->addLayout(header);
    general->addWidget(Heading(QStringLiteral("Help"), tbGeneral));
    eHelp = new QPlainTextEdit(tbGeneral);
    eHelp->setObjectName(QStringLiteral("eHelp"));
    eHelp->setReadOnly(true);
    general->addWidget(eHelp);
    PageControl1->addTab(tbGeneral, QStringLiteral("General"));

    tbRuntime = new QWidget();
    tbRuntime->setObjectName(QStringLiteral("tbRuntime"));
    auto* runtime = new QVBoxLayout(tbRuntime);
    runtime->addWidget(Heading(QStringLiteral("Runtime options"), tbRuntime));
    eEnabled = CheckBox("eEnabled", "Enabled", tbRuntime);
    eAutoActivate = CheckBox("eAutoActivate", "Auto activate", tbRuntime);
    ePauseOnFailure = CheckBox("ePauseOnFailure", "Pause on failure", tbRuntime);
    ePauseAfterExecution = CheckBox("ePauseAfterExecution", "Pause after execution", tbRuntime);
    for (QCheckBox* box : {eEnabled, eAutoActivate, ePauseOnFailure, ePauseAfterExecution})
        runtime->addWidget(box);
    auto* projectRow = new QHBoxLayout();
    auto* projectLabel = new QLabel(QStringLiteral("Project:"), tbRuntime);
    eProject = new QLineEdit(tbRuntime);
    eProject->setObjectName(QStringLiteral("eProject"));
    projectLabel->setBuddy(eProject);
    btnProject = new QPushButton(QStringLiteral("..."), tbRuntime);
    btnProject->setObjectName(QStringLiteral("btnProject"));
    btnProject->setFixedWidth(30);
    // Qt makes push buttons in a dialog auto-default, so a focused one would take the Enter key.
    // Switching that off here and for the menu and Cancel buttons leaves Enter to OK.
    btnProject->setAutoDefault(false);
    btnProjectMenu = new QPushButton(QStringLiteral(">"), tbRuntime);
    btnProjectMenu->setObjectName(QStringLiteral("btnProjectMenu"));
    btnProjectMenu->setFixedWidth(30);
    btnProjectMenu->setAutoDefault(false);
    mnuProject = new QMenu(this);
    mnuProject->setObjectName(QStringLiteral("mnuProject"));
    QAction* editProject = mnuProject->addAction(QStringLiteral("Edit project"));
    editProject->setObjectName(QStringLiteral("mnuEditProject"));
    QAction* newProject = mnuProject->addAction(QStringLiteral("New project"));
    newProject->setObjectName(QStringLiteral("mnuNewProject"));
    btnProjectMenu->setMenu(mnuProject);
    projectRow->addWidget(projectLabel);
    projectRow->addWidget(eProject, 1);
    projectRow->addWidget(btnProject);
    projectRow->addWidget(btnProjectMenu);
    runtime->addLayout(projectRow);
    eEnableRemoteExecution =
        CheckBox("eEnableRemoteExecution", "Enable remote execution", tbRuntime);
    runtime->addWidget(eEnableRemoteExecution);
    runtime->addStretch(1);
    PageControl1->addTab(tbRuntime, QStringLiteral("Runtime"));

    auto* bottom = new QHBoxLayout();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    connect(btnOk, &QPushButton::clicked, this, &TTriggerEditForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnProject, &QPushButton::clicked, this, &TTriggerEditForm::btnProjectClick);
    connect(editProject, &QAction::triggered, this, &TTriggerEditForm::EditProjectClick);
    connect(newProject, &QAction::triggered, this, &TTriggerEditForm::NewProjectClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TTriggerEditForm::PageChanged);

    // Runs last so that the controls above exist. Those of a derived editor do not yet, as its
    // constructor body runs after this one.
    TranslateForm(this);
}

TTriggerEditForm::~TTriggerEditForm() = default;

// The tab widget takes ownership of the page; the caller still has to give it a layout.
QWidget* TTriggerEditForm::AddKindTab(const QString& caption) {
    auto* page = new QWidget();
    PageControl1->addTab(page, caption);
    return page;
}

// Qt can send further show events, for example after the window was hidden. m_shown keeps the
// loading to the first one; a second run would overwrite what the user has typed.
void TTriggerEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    CenterWindow(this);
    try {
        FormShow();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TTriggerEditForm::FormShow() {
    if (!Trigger)
        return;
    const QString kind = Trigger->GetKindName();
    // The kind name goes in after the translation, so the text looked up is the fixed pattern and
    // a language can place %s where it needs it.
    setWindowTitle(TranslateText(IsNew ? QStringLiteral("New %s") : QStringLiteral("Edit %s"))
                       .replace(QStringLiteral("%s"), kind));
    Image1->setPixmap(
        DataModuleFlow()->ImagesTriggers()->Icon(Trigger->GetImageIndex()).pixmap(Image1->size()));
    eHelp->setPlainText(Trigger->GetKindDescription());
    LoadFromTrigger();
    if (IsNew) {
        PageControl1->setCurrentWidget(tbGeneral);
        eName->setFocus();
    } else {
        PageControl1->setCurrentWidget(tbRuntime);
        eProject->setFocus();
    }
}

void TTriggerEditForm::ValidateInput() {
    CheckEditText(eName, QStringLiteral("Enter name."));
    const QString name = eName->text();
    try {
        CheckValidName(name);
    } catch (const EAbort&) {
        // Without the rethrow the OK click would go on and save the refused name.
        eName->setFocus();
        throw;
    }
    // The search ignores case while this comparison does not: changing only the case of a
    // name finds the trigger itself and is refused.
    if (name != NameBeforeEdit && TriggerList && TriggerList->FindTrigger(name)) {
        eName->setFocus();
        ShowErrorAbort(TranslateText(QStringLiteral("Trigger with this name already exists.")));
    }
    CheckEditText(eProject, QStringLiteral("Enter project."));
}

void TTriggerEditForm::LoadFromTrigger() {
    // Taken before a kind's tab can write another project to the trigger; reject compares with it.
    m_projectAtLoad = Trigger->ProjectName();
    eName->setText(Trigger->DisplayName());
    eDescription->setText(Trigger->Description());
    eEnabled->setChecked(Trigger->Enabled());
    eAutoActivate->setChecked(Trigger->AutoActivate());
    ePauseOnFailure->setChecked(Trigger->PauseOnFailure());
    ePauseAfterExecution->setChecked(Trigger->PauseAfterExecution());
    eComment->setPlainText(Trigger->Comment().join(QLatin1Char('\n')));
    eProject->setText(Trigger->ProjectName());
    eEnableRemoteExecution->setChecked(Trigger->EnableRemoteExecution());
}

void TTriggerEditForm::SaveToTrigger() {
    Trigger->SetDisplayName(eName->text());
    Trigger->SetDescription(eDescription->text());
    Trigger->SetEnabled(eEnabled->isChecked());
    Trigger->SetAutoActivate(eAutoActivate->isChecked());
    Trigger->SetPauseOnFailure(ePauseOnFailure->isChecked());
    Trigger->SetPauseAfterExecution(ePauseAfterExecution->isChecked());
    const QString comment = eComment->toPlainText();
    // Splitting an empty string would give one empty line, so an empty comment becomes an empty
    // list. Text with the lines a and b gives two entries, which LoadFromTrigger joins again with
    // the same separator.
    Trigger->SetComment(comment.isEmpty() ? QStringList() : comment.split(QLatin1Char('\n')));
    Trigger->SetProjectName(eProject->text());
    Trigger->SetEnableRemoteExecution(eEnableRemoteExecution->isChecked());
}

// The base form has no variable lists; PageChanged calls the override when a kind's tab opens.
void TTriggerEditForm::FillVariableLists() {}

void TTriggerEditForm::btnOkClick() {
    // A failure while saving puts the trigger back as it was: the editor stays open and the
    // trigger keeps its settings.
    const TTriggerSnapshot before = TakeSnapshot(Trigger);
    // The dialog closes only after both steps went through. The snapshot dates from this click and
    // may hold a project set by a kind's tab; a later Cancel still returns to the loaded one.
    try {
        ValidateInput();
        SaveToTrigger();
        accept();
    } catch (const EAbort&) {
        RestoreSnapshot(Trigger, before);
    } catch (const Exception& e) {
        RestoreSnapshot(Trigger, before);
        ShowError(e.Message());
    }
}

// QDialog also comes here on Escape and when the window is closed, so both undo the project change
// as Cancel does. With project A loaded and B set by opening a kind's tab, A is written back.
void TTriggerEditForm::reject() {
    if (Trigger && Trigger->ProjectName() != m_projectAtLoad)
        Trigger->SetProjectName(m_projectAtLoad);
    QDialog::reject();
}

// Changes only the field; the trigger gets the path when a kind's tab opens or on OK. A cancelled
// file dialog returns an empty string and keeps the field.
void TTriggerEditForm::btnProjectClick() {
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), eProject->text(),
        TranslateText(QStringLiteral("OrvanFlow projects (*.ovproj)")));
    if (!file.isEmpty())
        eProject->setText(file);
}

void TTriggerEditForm::EditProjectClick() {
    StartDesigner(eProject->text());
}

void TTriggerEditForm::NewProjectClick() {
    StartDesigner(QString());
}

void TTriggerEditForm::PageChanged(int index) {
    if (!Trigger || index <= PageControl1->indexOf(tbRuntime))
        return;
    // The kind's variable lists show the variables of the project chosen now.
    Trigger->SetProjectName(eProject->text());
    try {
        FillVariableLists();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

// Registering a class name again replaces its editor. Only the pointer is kept, so the meta-object
// must outlive its use here, as a class's staticMetaObject does.
void RegisterTriggerEditor(const char* triggerClassName, const QMetaObject* editorClass) {
    EditorRegistry().insert(QByteArray(triggerClassName), editorClass);
}

// IsNew, NameBeforeEdit and TriggerList are left to the caller, who must set them before showing
// the form. The lookup takes the exact class name: a subclass of a registered trigger does not
// inherit its editor.
TTriggerEditForm* CreateTriggerEditor(TFlowTrigger* trigger, QWidget* parent) {
    const QMetaObject* meta =
        trigger ? EditorRegistry().value(QByteArray(trigger->metaObject()->className()), nullptr)
                : nullptr;
    TTriggerEditForm* form = nullptr;
    if (meta) {
        // newInstance needs a Q_INVOKABLE constructor that takes a QWidget pointer and returns
        // null without one. That case, like an object of a foreign class, ends in the base form.
        QObject* object = meta->newInstance(Q_ARG(QWidget*, parent));
        form = qobject_cast<TTriggerEditForm*>(object);
        if (!form)
            delete object;
    }
    if (!form)
        form = new TTriggerEditForm(parent);
    form->Trigger = trigger;
    return form;
}

QString DesignerProgram() {
    return GetExePath() + QStringLiteral("OrvaneFlow");
}

// The path is one list element, so spaces do not split it.
bool StartDesigner(const QString& projectFile) {
    QStringList arguments;
    if (!projectFile.isEmpty())
        arguments << projectFile;
    // A designer that cannot be started is not reported.
    return QProcess::startDetached(DesignerProgram(), arguments, GetExePath());
}
