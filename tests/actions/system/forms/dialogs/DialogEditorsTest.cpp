// The editors of the dialog, clipboard and translation actions: each loads its action, refuses
// bad input with its message (staying open) and saves good input back.

#include "flow/forms/FormsTestSupport.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/dialogs/DialogActionEditors.h"
#include "actions/system/forms/SystemEditors.h"
#include "flow/FlowRegistry.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <utility>
#include <vector>

namespace {

// Must stand above Cases: objects of one source file are initialised from top to bottom, and the
// rows copy this list.
const QStringList Abc{"a", "b", "c"};

// The rows also fix how texts are converted. A memo's "\n" is stored as "\r\n". A list typed as
// "x\n%List%\n" becomes two values, shown as "x|%List%", so the last line break adds no empty
// value. The variable typed as "result" is saved as "Result". PromptSaved also lists properties
// nobody typed, such as Filter, to show that saving keeps their defaults.
const TEditorCase Cases[] = {
    {"MessageNoText",
     "TMessageAction",
     {{"Msg", "old"}},
     {{"Msg", ""}},
     "Enter message.",
     {{"Msg", "old"}}},
    {"MessageSaved",
     "TMessageAction",
     {{"Buttons", 2}},
     {{"Msg", "Hi %V%\nthere"},
      {"Buttons", "OK Cancel"},
      {"AssignToVar", "result"},
      {"NoDialog", "True"}},
     nullptr,
     {{"Msg", "Hi %V%\r\nthere"},
      {"Buttons", "mbbOKCancel"},
      {"AssignToVar", "Result"},
      {"NoDialog", "true"}}},
    {"InputNoPrompt",
     "TInputAction",
     {},
     {{"Prompt", ""}, {"AssignToVar", "Result"}},
     "Enter prompt string.",
     {}},
    {"InputNoVariable", "TInputAction", {}, {{"Prompt", "Name"}}, "Select variable.", {}},
    {"SelectNoValues",
     "TSelectAction",
     {},
     {{"Prompt", "P"}, {"AssignToVar", "Result"}},
     "Enter values.",
     {}},
    {"SelectSaved",
     "TSelectAction",
     {{"Values", Abc}},
     {{"Prompt", "P"}, {"Values", "x\n%List%\n"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"Values", "x|%List%"}, {"Prompt", "P"}}},
    {"CheckListNoVariable",
     "TCheckListAction",
     {{"Values", Abc}},
     {{"Prompt", "P"}},
     "Select variable.",
     {{"Values", "a|b|c"}}},
    {"PromptNoFilter", "TPromptForFileOrFolderAction", {}, {{"Filter", ""}}, "Enter filter.", {}},
    {"PromptNoVariable", "TPromptForFileOrFolderAction", {}, {}, "Select variable", {}},
    {"PromptSaved",
     "TPromptForFileOrFolderAction",
     {},
     {{"InitialDir", "%ProjectDir%"}, {"Multiselect", "True"}, {"AssignToVar", "Total"}},
     nullptr,
     {{"InitialDir", "%ProjectDir%"},
      {"Multiselect", "true"},
      {"SaveDialog", "false"},
      {"Filter", "All files (*.*)|*.*"},
      {"PromptForFile", "true"}}},
    {"GetClipboardNoVariable", "TGetClipboardAction", {}, {}, "Select variable", {}},
    {"SetClipboardNoText", "TSetClipboardAction", {}, {}, "Enter text.", {}},
    {"SetClipboardSaved",
     "TSetClipboardAction",
     {},
     {{"Text", "one\ntwo"}},
     nullptr,
     {{"Text", "one\r\ntwo"}}},
    {"TranslateNoText", "TTranslateAction", {}, {}, "Enter text.", {}},
};

// Holds no state of its own; tests that need an editor outside the table build a TEditing.
class DialogEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    // CreateComponent and CreateActionEditor are used by the tests, so the actions and editors are
    // registered before the first one runs.
    static void SetUpTestSuite() {
        RegisterSystemActions();
        RegisterSystemEditors();
    }
};

// The editor of a new action of that class in a project with the variables Result and Total.
struct TEditing {
    // Declared before the editor, so the editor is destroyed first and the project outlives it.
    TFlowProject project;
    TFlowAction* action = nullptr;
    std::unique_ptr<TActionEditForm> editor;
    explicit TEditing(const char* cls) {
        project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
        project.Variables()->Add()->SetVariableName(QStringLiteral("Total"));
        action = static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(cls), nullptr));
        // A constructor cannot use ASSERT_NE, so an unknown class leaves action null for the test
        // to check.
        if (!action)
            return;
        action->SetDisplayName(QStringLiteral("Edited1"));
        project.AddAction(action);
    }
    // Separate from the constructor so that a test can set properties in between and have them
    // loaded. Returns null when the editor is not a TFieldsEditForm. The form belongs to this
    // object, and another Open replaces it.
    TFieldsEditForm* Open() {
        editor.reset(CreateActionEditor(action));
        auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
        if (form) {
            form->PrepareEdit();
            form->show();
        }
        return form;
    }
};

// The shared check builds what it needs from the row; TEditing is for the tests below.
TEST_P(DialogEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Editors, DialogEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DialogEditors, EveryActionHasItsEditorCaptionAndHeading) {
    const struct {
        const char* Class;
        const char* Caption;
        const char* Heading;
    } kinds[] = {
        {"TMessageAction", "Message action", "Message"},
        {"TInputAction", "Input action", "Input"},
        {"TSelectAction", "Select action", "Select"},
        {"TCheckListAction", "Check list action", "Check list"},
        {"TPromptForFileOrFolderAction", "Prompt for file or folder action", "Prompt for"},
        {"TGetClipboardAction", "Get clipboard action", "Clipboard"},
        {"TSetClipboardAction", "Set clipboard action", "Clipboard"},
        {"TTranslateAction", "Translate action", "Message"},
    };
    for (const auto& k : kinds) {
        // A new project and action for each class, destroyed at the end of the pass.
        TEditing e(k.Class);
        ASSERT_NE(e.action, nullptr) << k.Class;
        TFieldsEditForm* form = e.Open();
        ASSERT_NE(form, nullptr) << k.Class;
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(k.Caption)) << k.Class;
        // The heading is found by its object name, so renaming that label in a form breaks this
        // test.
        auto* heading = form->findChild<QLabel*>(QStringLiteral("lHeading"));
        ASSERT_NE(heading, nullptr) << k.Class;
        EXPECT_EQ(heading->text(), QString::fromUtf8(k.Heading)) << k.Class;
    }
}

TEST_F(DialogEditors, Message_TypeListStartsAtOkAndFollowsButtons) {
    TEditing e("TMessageAction");
    // Set before Open, because the list takes its position from the action: 2 selects the third of
    // the three entries.
    e.action->setProperty("Buttons", 2);
    TFieldsEditForm* form = e.Open();
    auto* type = form->Control<QComboBox>("Buttons");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->currentIndex(), 2);
    EXPECT_EQ(type->count(), 3);
    auto* memo = form->Control<QPlainTextEdit>("Msg");
    ASSERT_NE(memo, nullptr);
    // Without wrapping, a line seen in the memo is a line of the message.
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // A form without an action, to show that the list starts at its first entry and not at -1, no
    // selection.
    TEditorMessageForm fresh;
    EXPECT_EQ(fresh.Control<QComboBox>("Buttons")->currentIndex(), 0);
}

TEST_F(DialogEditors, PromptFor_RadioButtonsFollowPromptForFile) {
    TInteractionScope boxes;
    TEditing e("TPromptForFileOrFolderAction");
    e.action->setProperty("PromptForFile", false);
    // Without a variable OK would be refused, as the PromptNoVariable row shows, and the radio
    // buttons would not be saved.
    e.action->setProperty("AssignToVar", QStringLiteral("Result"));
    auto* form = dynamic_cast<TEditorPromptForFileForm*>(e.Open());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->rbFile->isChecked());
    EXPECT_TRUE(form->rbFolder->isChecked());
    // The buttons exclude each other, so checking this one is enough to leave the folder choice.
    form->rbFile->setChecked(true);
    form->btnOk->click();
    EXPECT_EQ(form->result(), QDialog::Accepted) << boxes->Messages.join('|').toStdString();
    EXPECT_TRUE(e.action->property("PromptForFile").toBool());
}

TEST_F(DialogEditors, Translate_LanguageListsMatchTheCodeExactly) {
    TInteractionScope boxes;
    TEditing e("TTranslateAction");
    // An empty text would be refused, as in TranslateNoText, and the languages would not be saved.
    e.action->setProperty("Text", QStringLiteral("Hello"));
    e.action->setProperty("FromLang", QStringLiteral("zh-TW"));
    e.action->setProperty("ToLang", QStringLiteral("DE")); // case counts: no entry
    auto* form = dynamic_cast<TTranslateEditor*>(e.Open());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->eFromLang->count(), 35);
    EXPECT_FALSE(form->eFromLang->isEditable());
    // Entries have the form code=name; the stored code "zh-TW" selects the one that begins with
    // it.
    EXPECT_EQ(form->eFromLang->currentText(), QStringLiteral("zh-TW=Chinese trad."));
    EXPECT_EQ(form->eToLang->currentIndex(), -1);
    form->btnOk->click();
    EXPECT_EQ(form->result(), QDialog::Accepted) << boxes->Messages.join('|').toStdString();
    EXPECT_EQ(e.action->property("FromLang").toString(), QStringLiteral("zh-TW"));
    // Saving with nothing selected stores an empty code, so the unmatched "DE" is gone after OK.
    EXPECT_EQ(e.action->property("ToLang").toString(), QString());
    form->eToLang->setCurrentIndex(form->eToLang->findText(QStringLiteral("de=German")));
    // Saves directly, since OK has already closed the form. The part before the equals sign is
    // stored: "de=German" gives "de".
    form->SaveToAction();
    EXPECT_EQ(e.action->property("ToLang").toString(), QStringLiteral("de"));
}

} // namespace
