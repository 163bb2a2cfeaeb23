/*
 * Builds the editing forms for the message, input, choice, file prompt, clipboard and translation
 * actions. Each constructor hands a caption and a heading to TFileActionEditForm and then adds its
 * rows from top to bottom. Where a value sits in widgets that the ready-made rows don't offer, as
 * with the file or folder radio buttons and the two language lists, the form overrides
 * LoadFromAction and SaveToAction, calls the base version first and then moves that value between
 * widget and action property itself. RegisterDialogActionEditors ties the forms to their action
 * classes by name.
 */
#include "DialogActionEditors.h"

#include "actions/system/dialogs/ActionTranslate.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace {

const QString AssignTo = QStringLiteral("Assign to:");

} // namespace

// ---------------------------------------------------------------- dialogs

TEditorMessageForm::TEditorMessageForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Message action"), QStringLiteral("Message"), parent) {
    AddMemo("Msg", QStringLiteral("Message:"), true, QStringLiteral("Enter message."));
    TEditField& buttons =
        AddChoice("Buttons", QStringLiteral("Message type:"),
                  {QStringLiteral("OK"), QStringLiteral("OK Cancel"), QStringLiteral("Yes No")});
    // AddChoice returns the field it made, whose Control has a general widget type. The
    // static_cast is unchecked, so it holds as long as a choice row is backed by a QComboBox.
    // Index 0 makes a new form start on "OK".
    static_cast<QComboBox*>(buttons.Control)->setCurrentIndex(0);
    AddVariableList("AssignToVar", QStringLiteral("Assign result to:"));
    AddCheck("NoDialog", QStringLiteral("Don't show dialog (message is sent to messages window)"));
}

TEditorInputForm::TEditorInputForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Input action"), QStringLiteral("Input"), parent) {
    AddText("Prompt", QStringLiteral("Prompt:"), true, QStringLiteral("Enter prompt string."));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable."));
}

TEditorSelectForm::TEditorSelectForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Select action"), QStringLiteral("Select"), parent) {
    AddText("Prompt", QStringLiteral("Prompt:"), true, QStringLiteral("Enter prompt string."));
    AddMemo("Values", QStringLiteral("Values:"), true, QStringLiteral("Enter values."));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable."));
}

TEditorCheckListForm::TEditorCheckListForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Check list action"), QStringLiteral("Check list"),
                          parent) {
    AddText("Prompt", QStringLiteral("Prompt:"), true, QStringLiteral("Enter prompt string."));
    AddMemo("Values", QStringLiteral("Values:"), true, QStringLiteral("Enter values."));
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable."));
}

TEditorPromptForFileForm::TEditorPromptForFileForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Prompt for file or folder action"),
                          QStringLiteral("Prompt for"), parent) {
    // Both radio buttons are children of this one widget. Qt makes radio buttons with the same
    // parent exclusive, so checking one clears the other without a button group.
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
    TFileActionEditForm::LoadFromAction();
    // One boolean property stands for both buttons. An action without that property yields an
    // invalid QVariant, which reads as false and selects the folder button.
    const bool forFile = Action()->property("PromptForFile").toBool();
    // Both calls are needed: Qt ignores setChecked(false) on the checked button of an exclusive
    // group. If rbFile is on and forFile is false, the first call changes nothing and the second
    // turns rbFolder on, which clears rbFile.
    rbFile->setChecked(forFile);
    rbFolder->setChecked(!forFile);
}

void TEditorPromptForFileForm::SaveToAction() {
    TFileActionEditForm::SaveToAction();
    // Reading rbFile alone is enough, because the buttons exclude each other and loading always
    // checks one of them.
    Action()->setProperty("PromptForFile", rbFile->isChecked());
}

// ---------------------------------------------------------------- clipboard and translation

TGetClipboardEditor::TGetClipboardEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Get clipboard action"), QStringLiteral("Clipboard"),
                          parent) {
    AddVariableList("AssignToVar", AssignTo, QStringLiteral("Select variable"));
}

TSetClipboardEditor::TSetClipboardEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Set clipboard action"), QStringLiteral("Clipboard"),
                          parent) {
    AddMemo("Text", QStringLiteral("Text:"), true, QStringLiteral("Enter text."));
}

namespace {

// Makes an unparented list of the languages; the caller places it in a row. The object name is set
// here because the list isn't created through one of the named field helpers.
QComboBox* LanguageList(const char* name) {
    auto* combo = new QComboBox();
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(TranslateLanguages());
    // A QComboBox selects its first entry when items are added to an empty list. Resetting to -1
    // keeps an unset language from looking like a chosen one.
    combo->setCurrentIndex(-1);
    return combo;
}

// The entry whose code equals the stored one exactly (case counts); none when no code does.
void SelectLanguage(QComboBox* combo, const QString& code) {
    int index = -1;
    // The entry's code is what stands before its first "=", so "en=English" matches "en" but not
    // "EN". The loop stops at the first match, and an entry without "=" is compared whole.
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (combo->itemText(i).section(QLatin1Char('='), 0, 0) == code)
            index = i;
    combo->setCurrentIndex(index);
}

// The reverse of SelectLanguage: "en=English" gives "en". With nothing selected it returns a null
// string, so SaveToAction then stores an empty language.
QString SelectedLanguage(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? QString()
                                     : combo->currentText().section(QLatin1Char('='), 0, 0);
}

} // namespace

TTranslateEditor::TTranslateEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Translate action"), QStringLiteral("Message"), parent) {
    AddMemo("Text", QStringLiteral("Text:"), true, QStringLiteral("Enter text."));
    eFromLang = LanguageList("eFromLang");
    AddWidgetRow(QStringLiteral("Translate from:"), eFromLang);
    eToLang = LanguageList("eToLang");
    AddWidgetRow(QStringLiteral("Translate to:"), eToLang);
    AddVariableList("AssignToVar", QStringLiteral("Assign result to:"));
}

void TTranslateEditor::LoadFromAction() {
    TFileActionEditForm::LoadFromAction();
    // The base call has already filled the Text and AssignToVar rows; the two lists were added as
    // bare widgets and are set from their properties here.
    SelectLanguage(eFromLang, Action()->property("FromLang").toString());
    SelectLanguage(eToLang, Action()->property("ToLang").toString());
}

void TTranslateEditor::SaveToAction() {
    TFileActionEditForm::SaveToAction();
    Action()->setProperty("FromLang", SelectedLanguage(eFromLang));
    Action()->setProperty("ToLang", SelectedLanguage(eToLang));
}

void RegisterDialogActionEditors() {
    // Maps an action's class name to the meta-object of its editor. The names are plain strings
    // that the compiler can't check, so renaming an action class means changing its entry here
    // too. A new editor in this group needs a line of its own.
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
