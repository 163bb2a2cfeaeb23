/*
 * Builds the editors of the message, input, select, check list, file prompt, clipboard and
 * translation actions. A constructor sets the window caption and adds rows through the Add calls
 * of TFieldsEditForm. Only the file prompt and translate forms override the load and save steps,
 * because their radio buttons and language lists are plain widgets put in with AddWidgetRow, which
 * is given no property name. Those overrides run the base step first, then carry the remaining
 * values between the widgets and the properties of Action(). RegisterDialogActionEditors ties each
 * form to the class name of its action.
 */
#include "DialogActionEditors.h"

#include "actions/system/ActionTranslate.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace {

const QString AssignTo = QStringLiteral("Assign to:");

} // namespace

// ---------------------------------------------------------------- dialogs

TEditorMessageForm::TEditorMessageForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Message action")));
    AddNote(QStringLiteral("Message"));
    AddMemo("Msg", QStringLiteral("Message:"), true, QStringLiteral("Enter message."));
    TEditField& buttons =
        AddChoice("Buttons", QStringLiteral("Message type:"),
                  {QStringLiteral("OK"), QStringLiteral("OK Cancel"), QStringLiteral("Yes No")});
    // Starts the list at its first entry, "OK". The cast is unchecked, so it relies on AddChoice
    // having made a QComboBox as the field's control.
    static_cast<QComboBox*>(buttons.Control)->setCurrentIndex(0);
    AddVariableList("AssignToVar", QStringLiteral("Assign result to:"));
    AddCheck("NoDialog", QStringLiteral("Don't show dialog (message is sent to messages window)"));
}

TEditorInputForm::TEditorInputForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Input action")));
    AddNote(QStringLiteral("Input"));
    AddText("Prompt", QStringLiteral("Prompt:"), true, QStringLiteral("Enter prompt string."));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable."));
}

TEditorSelectForm::TEditorSelectForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Select action")));
    AddNote(QStringLiteral("Select"));
    AddText("Prompt", QStringLiteral("Prompt:"), true, QStringLiteral("Enter prompt string."));
    AddMemo("Values", QStringLiteral("Values:"), true, QStringLiteral("Enter values."));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable."));
}

// Has the same three fields, under the same names, as TEditorSelectForm; only the caption and the
// note differ.
TEditorCheckListForm::TEditorCheckListForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Check list action")));
    AddNote(QStringLiteral("Check list"));
    AddText("Prompt", QStringLiteral("Prompt:"), true, QStringLiteral("Enter prompt string."));
    AddMemo("Values", QStringLiteral("Values:"), true, QStringLiteral("Enter values."));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable."));
}

TEditorPromptForFileForm::TEditorPromptForFileForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Prompt for file or folder action")));
    AddNote(QStringLiteral("Prompt for"));
    // Both radio buttons get this row as their parent, and Qt makes radio buttons with a common
    // parent exclude each other. Giving them separate parents would let both be checked at once.
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    rbFile = new QRadioButton(TranslateText(QStringLiteral("Prompt for file")), row);
    rbFile->setObjectName(QStringLiteral("rbFile"));
    rbFolder = new QRadioButton(TranslateText(QStringLiteral("Prompt for folder")), row);
    rbFolder->setObjectName(QStringLiteral("rbFolder"));
    layout->addWidget(rbFile);
    layout->addWidget(rbFolder);
    layout->addStretch(1);
    AddWidgetRow(QString(), row);
    AddText("Filter", QStringLiteral("Filter:"), true, QStringLiteral("Enter filter."));
    AddFolder("InitialDir", QStringLiteral("Initial dir:"));
    AddCheck("Multiselect", QStringLiteral("Multiselect"));
    AddCheck("SaveDialog", QStringLiteral("Save dialog"));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable"));
}

void TEditorPromptForFileForm::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    // Both buttons are set because a checked button of an exclusive pair can't be unchecked
    // directly, only by checking the other. With false stored while rbFile is checked, the first
    // call changes nothing and the second, checking rbFolder, clears rbFile. A property that isn't
    // set reads as false and so shows the folder choice.
    const bool forFile = Action()->property("PromptForFile").toBool();
    rbFile->setChecked(forFile);
    rbFolder->setChecked(!forFile);
}

void TEditorPromptForFileForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    // One button is enough to store the choice, as the two exclude each other: false stands for a
    // folder.
    Action()->setProperty("PromptForFile", rbFile->isChecked());
}

// ---------------------------------------------------------------- clipboard and translation

TGetClipboardEditor::TGetClipboardEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Get clipboard action")));
    AddNote(QStringLiteral("Clipboard"));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable"));
}

TSetClipboardEditor::TSetClipboardEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Set clipboard action")));
    AddNote(QStringLiteral("Clipboard"));
    AddMemo("Text", QStringLiteral("Text:"), true, QStringLiteral("Enter text."));
}

namespace {

// Makes a list of the TranslateLanguages entries, whose text begins with a code that ends at the
// first "=". The object name is the only thing that differs between the two lists of the translate
// form.
QComboBox* LanguageList(const char* name) {
    auto* combo = new QComboBox();
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(TranslateLanguages());
    // A combo box selects its first entry when entries are added to an empty one; this takes that
    // choice back, so that no language appears chosen until one is loaded or picked.
    combo->setCurrentIndex(-1);
    return combo;
}

// The entry whose code equals the stored one exactly (case counts); none when no code does.
void SelectLanguage(QComboBox* combo, const QString& code) {
    // The loop stops at the first match because index is then no longer negative. For an entry
    // such as "en=English" the part before "=" is "en", which a stored "en" selects and a stored
    // "EN" doesn't. Without a match index stays -1, which clears any earlier selection.
    int index = -1;
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (combo->itemText(i).section(QLatin1Char('='), 0, 0) == code)
            index = i;
    combo->setCurrentIndex(index);
}

// The reverse of SelectLanguage, cutting at the same "=" so that a saved code is found again on
// the next load. With nothing selected the result is an empty string, and SaveToAction stores
// that.
QString SelectedLanguage(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? QString()
                                     : combo->currentText().section(QLatin1Char('='), 0, 0);
}

} // namespace

TTranslateEditor::TTranslateEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Translate action")));
    AddNote(QStringLiteral("Message"));
    AddMemo("Text", QStringLiteral("Text:"), true, QStringLiteral("Enter text."));
    eFromLang = LanguageList("eFromLang");
    AddWidgetRow(QStringLiteral("Translate from:"), eFromLang);
    eToLang = LanguageList("eToLang");
    AddWidgetRow(QStringLiteral("Translate to:"), eToLang);
    AddVariableList("AssignToVar", QStringLiteral("Assign result to:"));
}

void TTranslateEditor::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    SelectLanguage(eFromLang, Action()->property("FromLang").toString());
    SelectLanguage(eToLang, Action()->property("ToLang").toString());
}

void TTranslateEditor::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    Action()->setProperty("FromLang", SelectedLanguage(eFromLang));
    Action()->setProperty("ToLang", SelectedLanguage(eToLang));
}

// Adds one table row per form of this file; a new form here needs its own row. The action is given
// as text, which the compiler doesn't check against a class, while the meta object names the form
// class without creating a form.
void RegisterDialogActionEditors() {
    static const struct {
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TMessageAction", &TEditorMessageForm::staticMetaObject},
        {"TInputAction", &TEditorInputForm::staticMetaObject},
        {"TSelectAction", &TEditorSelectForm::staticMetaObject},
        {"TPromptForFileOrFolderAction", &TEditorPromptForFileForm::staticMetaObject},
        {"TCheckListAction", &TEditorCheckListForm::staticMetaObject},
        {"TGetClipboardAction", &TGetClipboardEditor::staticMetaObject},
        {"TSetClipboardAction", &TSetClipboardEditor::staticMetaObject},
        {"TTranslateAction", &TTranslateEditor::staticMetaObject},
    };
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
}
