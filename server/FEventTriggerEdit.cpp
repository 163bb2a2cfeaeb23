/*
 * Builds the edit forms of the trigger kinds and carries settings between their widgets and the
 * trigger being edited. A constructor adds the kind's own tab, where it has one, to the tabs of
 * TTriggerEditForm; LoadFromTrigger then fills the widgets, ValidateInput checks them and
 * SaveToTrigger writes them back. The load and save overrides run the base version first and skip
 * the kind's own settings when Trigger is null. Combos for variables share the helpers at the top,
 * which keep a chosen name even if the project lacks it. RegisterEventTriggerEditors ties each
 * form to its trigger class and has to run before a form is looked up.
 */
#include "FEventTriggerEdit.h"

#include "EventTriggers.h"
#include "FSettings.h"
#include "FileTrigger.h"
#include "HotKeys.h"
#include "TapiTrigger.h"
#include "TcpIpTrigger.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/forms/DMFlow.h"
#include "platform/telephony/qzTapi.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11HotKeys.h"
#include "ui/qzEditorChecks.h"
#include "ui/qzWindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The combo is not editable, so a name can be shown only if it is one of the items. That is why
// the two functions below add a missing name as an item of its own.
QComboBox* VariableList(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

// Fills the list with the variables of the trigger's project, keeping the chosen name (also
// one the project does not have).
void FillVariableList(QComboBox* combo, TFlowTrigger* trigger) {
    // Read before clear(), which would lose it.
    const QString chosen = combo->currentText();
    QStringList names;
    if (trigger)
        trigger->ListProjectVariables(names);
    combo->clear();
    // The blank first entry lets the user choose no variable, and it is where an empty choice
    // lands.
    combo->addItem(QString());
    combo->addItems(names);
    if (!chosen.isEmpty() && combo->findText(chosen) < 0)
        combo->addItem(chosen);
    // With variables A and B and the chosen name Total, the items are blank, A, B, Total and the
    // index is 3. With B chosen it is 2, and with nothing chosen findText matches the blank entry
    // at 0.
    combo->setCurrentIndex(qMax(0, combo->findText(chosen)));
}

// Shows the name stored in a trigger. FillVariableList keeps whatever is current, so the name is
// first made the only item and selected, and then the full list is built around it. An empty name
// gives index -1, thus an empty current text, and ends on the blank entry.
void ChooseVariable(QComboBox* combo, TFlowTrigger* trigger, const QString& name) {
    combo->clear();
    if (!name.isEmpty())
        combo->addItem(name);
    combo->setCurrentIndex(combo->findText(name));
    FillVariableList(combo, trigger);
}

QPushButton* BrowseButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(30);
    // In a dialog a push button may otherwise become the default one, and Enter in a field would
    // open the file or folder choice.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---------------------------------------------------------------- no tab of their own

TManualTriggerEditor::TManualTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("ManualTriggerEditor"));
    setWindowTitle(QStringLiteral("Manual trigger"));
    eAutoActivate->setEnabled(false);
    TranslateForm(this);
}

// Like the manual and TCP/IP editors, this one greys out eAutoActivate; the shut-down editor
// leaves it usable.
TStartupTriggerEditor::TStartupTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("StartupTriggerEditor"));
    setWindowTitle(QStringLiteral("Startup trigger"));
    eAutoActivate->setEnabled(false);
    TranslateForm(this);
}

TShutdownTriggerEditor::TShutdownTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("ShutdownTriggerEditor"));
    setWindowTitle(QStringLiteral("Shutdown trigger"));
    TranslateForm(this);
}

// ---------------------------------------------------------------- file

TFileTriggerEditor::TFileTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    // The object names equal the member names, so a widget can be found by name from outside the
    // class; changing one breaks such a lookup.
    setObjectName(QStringLiteral("FileTriggerEditor"));
    setWindowTitle(QStringLiteral("File trigger"));
    QWidget* page = AddKindTab(QStringLiteral("File"));
    page->setObjectName(QStringLiteral("tbFile"));
    auto* grid = new QGridLayout(page);
    rbFile = new QRadioButton(QStringLiteral("File"), page);
    rbFile->setObjectName(QStringLiteral("rbFile"));
    eFile = new QLineEdit(page);
    eFile->setObjectName(QStringLiteral("eFile"));
    btnFile = BrowseButton("btnFile", page);
    rbFolder = new QRadioButton(QStringLiteral("Folder"), page);
    rbFolder->setObjectName(QStringLiteral("rbFolder"));
    eFolder = new QLineEdit(page);
    eFolder->setObjectName(QStringLiteral("eFolder"));
    btnFolder = BrowseButton("btnFolder", page);
    cbSubFolders = new QCheckBox(QStringLiteral("Monitor subfolders"), page);
    cbSubFolders->setObjectName(QStringLiteral("cbSubFolders"));
    eMask = new QLineEdit(page);
    eMask->setObjectName(QStringLiteral("eMask"));
    eAssignToVar = VariableList("eAssignToVar", page);
    grid->addWidget(rbFile, 0, 0);
    grid->addWidget(eFile, 0, 1);
    grid->addWidget(btnFile, 0, 2);
    grid->addWidget(rbFolder, 1, 0);
    grid->addWidget(eFolder, 1, 1);
    grid->addWidget(btnFolder, 1, 2);
    grid->addWidget(cbSubFolders, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Filter:"), page), 3, 0);
    grid->addWidget(eMask, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Assign to:"), page), 4, 0);
    grid->addWidget(eAssignToVar, 4, 1);
    grid->setRowStretch(5, 1);
    AttachEditorsPopup(eFile);
    AttachEditorsPopup(eFolder);
    // Checked before the signal is connected, so RadioChange is not called by it; the explicit
    // call at the end of the constructor sets the first state.
    rbFile->setChecked(true);
    // One connection is enough: both buttons have the same parent and exclude each other, so
    // choosing either of them toggles rbFile.
    connect(rbFile, &QRadioButton::toggled, this, &TFileTriggerEditor::RadioChange);
    connect(btnFile, &QPushButton::clicked, this, [this]() {
        // The dialog opens at the present text. Cancelling gives an empty string, and the field
        // then keeps what it had.
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), eFile->text(), TranslateText(QStringLiteral("All files (*.*)")));
        if (!file.isEmpty())
            eFile->setText(file);
    });
    connect(btnFolder, &QPushButton::clicked, this, [this]() {
        const QString folder = SelectFolder(eFolder->text());
        if (!folder.isEmpty())
            eFolder->setText(folder);
    });
    RadioChange();
    TranslateForm(this);
}

// Enables the fields of the chosen mode. The text of the other mode stays in its disabled field,
// so switching back and forth loses nothing while the form is open. The filter is left usable in
// both modes.
void TFileTriggerEditor::RadioChange() {
    const bool file = rbFile->isChecked();
    eFile->setEnabled(file);
    btnFile->setEnabled(file);
    eFolder->setEnabled(!file);
    btnFolder->setEnabled(!file);
    cbSubFolders->setEnabled(!file);
}

void TFileTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    // The cast gives null for no trigger as well as for one of another kind; in both cases only
    // the base settings have been loaded.
    auto* trigger = qobject_cast<TFileTrigger*>(Trigger);
    if (!trigger)
        return;
    (trigger->MonitorFolder() ? rbFolder : rbFile)->setChecked(true);
    (trigger->MonitorFolder() ? eFolder : eFile)->setText(trigger->FileName());
    // The trigger has a single file name, which went into the field of its mode; the other field
    // is not touched.
    cbSubFolders->setChecked(trigger->SubFolders());
    eMask->setText(trigger->Mask());
    ChooseVariable(eAssignToVar, Trigger, trigger->AssignToVar());
    // Needed when the right button was checked already: setChecked then emits no signal, so the
    // slot would not run.
    RadioChange();
}

void TFileTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    auto* trigger = qobject_cast<TFileTrigger*>(Trigger);
    if (!trigger)
        return;
    trigger->SetMonitorFolder(rbFolder->isChecked());
    // Takes the text of the chosen mode only; what stands in the disabled field is dropped on
    // saving.
    trigger->SetFileName(rbFolder->isChecked() ? eFolder->text() : eFile->text());
    trigger->SetSubFolders(cbSubFolders->isChecked());
    trigger->SetMask(eMask->text());
    trigger->SetAssignToVar(eAssignToVar->currentText());
}

// Fills the list again from the trigger's project. The user's present choice survives, as
// FillVariableList puts it back.
void TFileTriggerEditor::FillVariableLists() {
    TTriggerEditForm::FillVariableLists();
    FillVariableList(eAssignToVar, Trigger);
}

// ---------------------------------------------------------------- TCP/IP

TTcpIpTriggerEditor::TTcpIpTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("TcpIpTriggerEditor"));
    setWindowTitle(QStringLiteral("TCP/IP trigger"));
    QWidget* page = AddKindTab(QStringLiteral("TCP/IP"));
    page->setObjectName(QStringLiteral("tbTcpIp"));
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("TCP/IP Settings"), page);
    auto* form = new QFormLayout(box);
    // The default shows until LoadFromTrigger puts the trigger's own port in its place.
    ePort = new QLineEdit(QStringLiteral("47112"), box);
    ePort->setObjectName(QStringLiteral("ePort"));
    form->addRow(QStringLiteral("Port:"), ePort);
    eAssignToVar = VariableList("eAssignToVar", box);
    form->addRow(QStringLiteral("Assign to:"), eAssignToVar);
    eAnswer = new QCheckBox(QStringLiteral("Answer"), box);
    eAnswer->setObjectName(QStringLiteral("eAnswer"));
    form->addRow(eAnswer);
    lblAnswer = new QLabel(QStringLiteral("Answer:"), box);
    eAnswerText = new QLineEdit(box);
    eAnswerText->setObjectName(QStringLiteral("eAnswerText"));
    form->addRow(lblAnswer, eAnswerText);
    AttachEditorsPopup(eAnswerText);
    layout->addWidget(box);
    layout->addStretch(1);
    eAutoActivate->setEnabled(false);
    connect(eAnswer, &QCheckBox::toggled, this, &TTcpIpTriggerEditor::AnswerChange);
    AnswerChange();
    TranslateForm(this);
}

// Only enables or disables; the answer text is kept, loaded and saved even while the box is off,
// so it is there again when the box is checked.
void TTcpIpTriggerEditor::AnswerChange() {
    lblAnswer->setEnabled(eAnswer->isChecked());
    eAnswerText->setEnabled(eAnswer->isChecked());
}

// Has to pass before SaveToTrigger, which turns the text into a number without a check of its own.
void TTcpIpTriggerEditor::ValidateInput() {
    TTriggerEditForm::ValidateInput();
    CheckEditNumber(ePort);
}

void TTcpIpTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    auto* trigger = qobject_cast<TTcpIpTrigger*>(Trigger);
    if (!trigger)
        return;
    ePort->setText(QString::number(trigger->Port()));
    ChooseVariable(eAssignToVar, Trigger, trigger->AssignToVar());
    eAnswer->setChecked(trigger->Answer());
    eAnswerText->setText(trigger->AnswerVar());
    // setChecked emits toggled only if the state changes, so the answer field is brought in line
    // explicitly.
    AnswerChange();
}

void TTcpIpTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    auto* trigger = qobject_cast<TTcpIpTrigger*>(Trigger);
    if (!trigger)
        return;
    // Spaces around the number are accepted: " 8080 " is stored as 8080. Text that is no integer
    // would become 0, which is why ValidateInput comes first.
    trigger->SetPort(ePort->text().trimmed().toInt());
    trigger->SetAssignToVar(eAssignToVar->currentText());
    trigger->SetAnswer(eAnswer->isChecked());
    trigger->SetAnswerVar(eAnswerText->text());
}

void TTcpIpTriggerEditor::FillVariableLists() {
    TTriggerEditForm::FillVariableLists();
    FillVariableList(eAssignToVar, Trigger);
}

// ---------------------------------------------------------------- hot key

THotKeyTriggerEditor::THotKeyTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("HotKeyTriggerEditor"));
    setWindowTitle(QStringLiteral("Hot key trigger"));
    QWidget* page = AddKindTab(QStringLiteral("Hot key"));
    page->setObjectName(QStringLiteral("tbHotKey"));
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Hot Key:"), page));
    eHotKey = new QLineEdit(page);
    eHotKey->setObjectName(QStringLiteral("eHotKey"));
    row->addWidget(eHotKey, 1);
    btnCheck = new QPushButton(QStringLiteral("Check"), page);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnCheck->setAutoDefault(false);
    row->addWidget(btnCheck);
    layout->addLayout(row);
    layout->addWidget(new QLabel(
        QStringLiteral("Use Ctrl, Alt, Shift, Win and key. Example: Ctrl+Alt+H."), page));
    layout->addStretch(1);
    connect(btnCheck, &QPushButton::clicked, this, &THotKeyTriggerEditor::btnCheckClick);
    TranslateForm(this);
}

// Tells the state of the typed key without changing the trigger. Text that gives no key value is
// answered as Unknown before the display is asked; for other text HotKeyIsFree decides between
// Free and Taken. A display that cannot be reached raises EX11Error, which is shown in place of a
// state.
void THotKeyTriggerEditor::btnCheckClick() {
    const quint32 value = HotKeyValueOfText(eHotKey->text());
    if (value == 0) {
        ShowHotKeyState(THotKeyState::Unknown);
        return;
    }
    try {
        ShowHotKeyState(HotKeyIsFree(value) ? THotKeyState::Free : THotKeyState::Taken);
    } catch (const EX11Error& e) {
        ShowError(e.Message());
    }
}

// Looks at the text alone. Whether the key is free is told by the Check button, and again when the
// armed trigger tries to register it.
void THotKeyTriggerEditor::ValidateInput() {
    TTriggerEditForm::ValidateInput();
    CheckEditText(eHotKey, QStringLiteral("Enter hot key."));
}

void THotKeyTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    if (auto* trigger = qobject_cast<THotKeyTrigger*>(Trigger))
        eHotKey->setText(trigger->HotKey());
}

void THotKeyTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    // The text is stored as typed; THotKeyTrigger turns it into a key value in UpdateWatch.
    if (auto* trigger = qobject_cast<THotKeyTrigger*>(Trigger))
        trigger->SetHotKey(eHotKey->text());
}

// ---------------------------------------------------------------- clipboard, inserted drive

TAssignToVarTriggerEditor::TAssignToVarTriggerEditor(const QString& tab, QWidget* parent)
    : TTriggerEditForm(parent) {
    // TranslateForm is not called here but left to the derived constructors, which first set the
    // window title, so that the title and this tab are handled in one call.
    QWidget* page = AddKindTab(tab);
    auto* form = new QFormLayout(page);
    eAssignToVar = VariableList("eAssignToVar", page);
    form->addRow(QStringLiteral("Assign to:"), eAssignToVar);
}

void TAssignToVarTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    // Reaches the variable through the Qt property instead of a cast, so one form serves both
    // TCopyToClipboardTrigger and TInsertDriveTrigger, which share no class declaring it. The
    // string has to match their Q_PROPERTY: with another name, property() would give an empty
    // value.
    if (Trigger)
        ChooseVariable(eAssignToVar, Trigger, Trigger->property("AssignToVar").toString());
}

void TAssignToVarTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    // Here too the name must match: for an undeclared one, setProperty would add a dynamic
    // property to the object and leave the trigger's variable as it was.
    if (Trigger)
        Trigger->setProperty("AssignToVar", eAssignToVar->currentText());
}

void TAssignToVarTriggerEditor::FillVariableLists() {
    TTriggerEditForm::FillVariableLists();
    FillVariableList(eAssignToVar, Trigger);
}

TCopyToClipboardTriggerEditor::TCopyToClipboardTriggerEditor(QWidget* parent)
    : TAssignToVarTriggerEditor(QStringLiteral("Clipboard"), parent) {
    setObjectName(QStringLiteral("CopyToClipboardTriggerEditor"));
    setWindowTitle(QStringLiteral("Copy to clipboard trigger"));
    TranslateForm(this);
}

TInsertDriveTriggerEditor::TInsertDriveTriggerEditor(QWidget* parent)
    : TAssignToVarTriggerEditor(QStringLiteral("Drive"), parent) {
    setObjectName(QStringLiteral("InsertDriveTriggerEditor"));
    setWindowTitle(QStringLiteral("Insert drive trigger"));
    TranslateForm(this);
}

// ---------------------------------------------------------------- telephone

TTapiTriggerEditor::TTapiTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("TapiTriggerEditor"));
    setWindowTitle(QStringLiteral("Tapi trigger"));
    QWidget* page = AddKindTab(QStringLiteral("Tapi"));
    page->setObjectName(QStringLiteral("tbTapi"));
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout();
    eDevice = new QComboBox(page);
    eDevice->setObjectName(QStringLiteral("eDevice"));
    form->addRow(QStringLiteral("Device:"), eDevice);
    eAction = VariableList("eAction", page);
    form->addRow(QStringLiteral("Action:"), eAction);
    eNumber = VariableList("eNumber", page);
    form->addRow(QStringLiteral("Number:"), eNumber);
    layout->addLayout(form);
    // The order matters: caption i belongs to option bit 1 << i, in loading as in saving. Moving a
    // caption without the bit it stands for would change the meaning of stored options.
    static const char* const captions[5] = {
        "Trigger on incoming call", "Trigger on answer incoming call", "Trigger on dialing",
        "Trigger on connected when dialing", "Trigger on disconnect"};
    for (int i = 0; i < 5; ++i) {
        cbOptions[i] = new QCheckBox(QString::fromLatin1(captions[i]), page);
        cbOptions[i]->setObjectName(QStringLiteral("cbOption%1").arg(i));
        layout->addWidget(cbOptions[i]);
    }
    layout->addStretch(1);
    // A computer without line devices gives an empty list; one whose telephony cannot be
    // reached says so, and the list stays empty.
    try {
        // Used only to read the device names and gone at the end of the block. Initialize has to
        // come before ListDevices, and as the combo is filled last, an exception leaves it empty.
        TqzTapi tapi;
        tapi.Initialize();
        QStringList devices;
        tapi.ListDevices(devices);
        eDevice->addItems(devices);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    TranslateForm(this);
}

void TTapiTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    auto* trigger = qobject_cast<TTapiTrigger*>(Trigger);
    if (!trigger)
        return;
    // A device stored in the trigger may be absent on this computer. It is added to the list, so
    // that opening and saving the form does not replace it with another one.
    if (eDevice->findText(trigger->Device()) < 0 && !trigger->Device().isEmpty())
        eDevice->addItem(trigger->Device());
    // For an empty device findText normally gives -1, so nothing is selected and saving writes an
    // empty name again, not the first device of the list.
    eDevice->setCurrentIndex(eDevice->findText(trigger->Device()));
    ChooseVariable(eAction, Trigger, trigger->ActionVar());
    ChooseVariable(eNumber, Trigger, trigger->NumberVar());
    // Options with the value 5 check boxes 0 and 2, since 5 is 1 + 4; the other three are cleared.
    for (int i = 0; i < 5; ++i)
        cbOptions[i]->setChecked(
            trigger->Options().testFlag(TTapiTrigger::TTapiTriggerOption(1 << i)));
}

void TTapiTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    auto* trigger = qobject_cast<TTapiTrigger*>(Trigger);
    if (!trigger)
        return;
    trigger->SetDevice(eDevice->currentText());
    trigger->SetActionVar(eAction->currentText());
    trigger->SetNumberVar(eNumber->currentText());
    // Built from nothing, so an unchecked box clears its bit. Boxes 0 and 4 alone give 1 | 16 =
    // 17, and no checked box gives an empty set.
    TTapiTrigger::TTapiTriggerOptions options;
    for (int i = 0; i < 5; ++i)
        if (cbOptions[i]->isChecked())
            options |= TTapiTrigger::TTapiTriggerOption(1 << i);
    trigger->SetOptions(options);
}

// Both lists offer the same project variables, and each keeps its own choice.
void TTapiTriggerEditor::FillVariableLists() {
    TTriggerEditForm::FillVariableLists();
    FillVariableList(eAction, Trigger);
    FillVariableList(eNumber, Trigger);
}

// The key is the trigger's class name as text, so renaming a class needs the same change here; the
// compiler does not notice a mismatch. Meta-objects are handed over, not forms, so no window is
// built by registering.
void RegisterEventTriggerEditors() {
    RegisterTriggerEditor("TManualTrigger", &TManualTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TStartupTrigger", &TStartupTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TShutdownTrigger", &TShutdownTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TFileTrigger", &TFileTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TTcpIpTrigger", &TTcpIpTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("THotKeyTrigger", &THotKeyTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TCopyToClipboardTrigger",
                          &TCopyToClipboardTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TInsertDriveTrigger", &TInsertDriveTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TTapiTrigger", &TTapiTriggerEditor::staticMetaObject);
}
