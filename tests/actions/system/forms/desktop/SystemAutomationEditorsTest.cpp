// The editors of the process, system, service and GUI-automation actions: each loads its
// action, refuses bad input with its message (staying open) and saves good input back.

#include "actions/system/forms/desktop/SystemAutomationEditors.h"
#include "actions/system/desktop/ActionExitWindows.h"
#include "actions/system/desktop/ActionKeyboard.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/SystemEditors.h"
#include "flow/FlowRegistry.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

// Rows for the shared check in EditorCases.h. What is typed and what is stored may differ:
// "Restart" is the caption picked, "sdtRestart" the stored value as text, and a box set with
// "True" reads back as "true". Placeholders such as %Dir% are stored unexpanded. An empty After
// compares no stored value. Messages are given exactly, so "Select variable" and "Select
// variable." are not interchangeable. KeysNoChecks shows that the keyboard editor accepts an empty
// text.
const TEditorCase Cases[] = {
    {"ShellNoString",
     "TShellExecuteAction",
     {},
     {{"Parameters", "-x"}},
     "Enter execute string.",
     {}},
    {"ShellSaved",
     "TShellExecuteAction",
     {},
     {{"ExecuteString", "%Dir%a.odt"}, {"Parameters", "-x"}},
     nullptr,
     {{"ExecuteString", "%Dir%a.odt"}, {"Parameters", "-x"}}},
    {"KillNoName",
     "TKillTaskAction",
     {{"TaskName", "old"}},
     {{"TaskName", ""}},
     "Enter task name.",
     {{"TaskName", "old"}}},
    {"KillTyped",
     "TKillTaskAction",
     {},
     {{"TaskName", "notepad.exe"}},
     nullptr,
     {{"TaskName", "notepad.exe"}}},
    {"VersionNoFile",
     "TReadVersionAction",
     {},
     {{"AssignToVar", "Result"}},
     "Enter file name.",
     {}},
    {"VersionNoVariable",
     "TReadVersionAction",
     {},
     {{"FileName", "a.exe"}},
     "Select variable.",
     {}},
    {"VersionSaved",
     "TReadVersionAction",
     {},
     {{"FileName", "a.exe"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"FileName", "a.exe"}, {"AssignToVar", "Result"}}},
    {"ExitNoAction", "TExitWindowsAction", {}, {{"ShutDownType", ""}}, "Select action.", {}},
    {"ExitRestart",
     "TExitWindowsAction",
     {},
     {{"ShutDownType", "Restart"}},
     nullptr,
     {{"ShutDownType", "sdtRestart"}, {"InactivityTime", "0"}}},
    {"MapNoDrive", "TMapNetworkDriveAction", {}, {{"Folder", "\\\\s\\x"}}, "Enter drive.", {}},
    {"MapNoFolder", "TMapNetworkDriveAction", {}, {{"Drive", "Z"}}, "Enter folder.", {}},
    {"MapSaved",
     "TMapNetworkDriveAction",
     {{"Password", "old"}},
     {{"Drive", "Z"},
      {"Folder", "\\\\s\\x"},
      {"Reconnect", "True"},
      {"UserName", "bob"},
      {"Password", "pw"}},
     nullptr,
     {{"Drive", "Z"},
      {"Folder", "\\\\s\\x"},
      {"Reconnect", "true"},
      {"UserName", "bob"},
      {"Password", "pw"}}},
    {"BalloonNoMessage", "TAddBallonMessageAction", {}, {}, "Enter message.", {}},
    {"BalloonSaved",
     "TAddBallonMessageAction",
     {},
     {{"Msg", "Done %V%"}},
     nullptr,
     {{"Msg", "Done %V%"}}},
    {"ServiceNoService",
     "TServiceAction",
     {},
     {{"Operation", "Stop"}, {"AssignToVar", "Result"}},
     "Enter service.",
     {}},
    {"ServiceNoOperation",
     "TServiceAction",
     {},
     {{"ServiceName", "cups"}, {"Operation", ""}, {"AssignToVar", "Result"}},
     "Select operation.",
     {}},
    {"ServiceNoVariable",
     "TServiceAction",
     {},
     {{"ServiceName", "cups"}, {"Operation", "Query"}},
     "Select variable.",
     {}},
    {"ServiceSaved",
     "TServiceAction",
     {},
     {{"ServiceName", "cups"}, {"Operation", "Query"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"ServiceName", "cups"}, {"Operation", "soQuery"}, {"AssignToVar", "Result"}}},
    {"FindNoText",
     "TFindWindowAction",
     {},
     {{"AssignToVar", "Result"}},
     "Define window to find",
     {}},
    {"FindNoVariable", "TFindWindowAction", {}, {{"SearchText", "Editor"}}, "Select variable", {}},
    {"FindSaved",
     "TFindWindowAction",
     {},
     {{"SearchText", "Editor"}, {"PartialSearch", "True"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"SearchText", "Editor"}, {"PartialSearch", "true"}, {"AssignToVar", "Result"}}},
    {"MoveEmpty", "TMouseMoveAction", {}, {{"X", ""}}, "Enter number.", {}},
    {"MoveSaved",
     "TMouseMoveAction",
     {{"X", 5}},
     {{"X", "640"}, {"Y", "12"}},
     nullptr,
     {{"X", "640"}, {"Y", "12"}}},
    {"ClickSaved",
     "TMouseClickAction",
     {{"Button", 1}},
     {{"Button", "Middle"}},
     nullptr,
     {{"Button", "mbMiddle"}}},
    {"KeysNoChecks", "TKeyboardAction", {{"Text", "x"}}, {{"Text", ""}}, nullptr, {{"Text", ""}}},
};

// Serves two kinds of test: the table rows, which go to the shared check, and the single tests,
// which build their editor with Open and then reach into the concrete form.
class SystemAutomationEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    // Open creates actions by class name and asks for their editors, so both registrations have to
    // come first.
    static void SetUpTestSuite() {
        RegisterSystemActions();
        RegisterSystemEditors();
    }

    // The editor of a new action of the class, in a project with the variable "Result".
    TActionEditForm* Open(const char* className,
                          const std::vector<std::pair<const char*, QVariant>>& before = {}) {
        // Each call starts from a new project, so nothing carries over from an earlier editor in
        // the same test. Pointers from an earlier call must not be used after this.
        m_project = std::make_unique<TFlowProject>();
        m_project->Variables()->Add()->SetVariableName(QStringLiteral("Result"));
        m_action =
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(className), nullptr));
        EXPECT_NE(m_action, nullptr) << className;
        m_action->SetDisplayName(QStringLiteral("Edited1"));
        m_project->AddAction(m_action);
        // The values are set before the editor is made and prepared, so the controls show them
        // when Open returns.
        for (const auto& [name, value] : before)
            EXPECT_TRUE(m_action->setProperty(name, value)) << name;
        m_editor.reset(CreateActionEditor(m_action));
        m_editor->PrepareEdit();
        m_editor->show();
        // The form stays owned by m_editor: callers must not delete it, and the next Open destroys
        // it.
        return m_editor.get();
    }

    // Declared before m_editor, so at the end of a test the editor is destroyed first, while the
    // project still exists.
    std::unique_ptr<TFlowProject> m_project;
    // A plain pointer for reading back what the editor saved; the fixture does not delete through
    // it.
    TFlowAction* m_action = nullptr;
    std::unique_ptr<TActionEditForm> m_editor;
};

// Takes nothing from Open or the members; the row alone describes the run.
TEST_P(SystemAutomationEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// Names each run after its row, for instance ShellSaved, so a single row can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Editors, SystemAutomationEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SystemAutomationEditors, CaptionsOfEveryEditor) {
    const struct {
        const char* Class;
        const char* Caption;
    } kinds[] = {
        {"TShellExecuteAction", "Shell execute action"},
        {"TKillTaskAction", "Kill task action"},
        {"TReadVersionAction", "Read version action"},
        {"TExitWindowsAction", "Exit windows action"},
        {"TMapNetworkDriveAction", "Map network drive action"},
        {"TAddBallonMessageAction", "Add ballon message action"},
        {"TServiceAction", "Service action"},
        {"TFindWindowAction", "Find window action"},
        {"TMouseMoveAction", "Mouse move action"},
        {"TMouseClickAction", "Mouse click action"},
        {"TKeyboardAction", "Keyboard action"},
    };
    // EXPECT_EQ lets the loop go on, so one run reports all wrong captions, each with its class.
    for (const auto& k : kinds)
        EXPECT_EQ(Open(k.Class)->windowTitle(), QString::fromUtf8(k.Caption)) << k.Class;
}

TEST_F(SystemAutomationEditors, ExitWindows_InactivityOnlyWhileTheBoxIsChecked) {
    TInteractionScope boxes;
    // The concrete type is needed to reach the check box and the time edit as members.
    auto* form = static_cast<TEditorExitWindowsForm*>(Open("TExitWindowsAction"));
    // A new action has an inactivity time of 0, which loads as an unchecked box with an empty
    // edit.
    EXPECT_FALSE(form->cbInactivity->isChecked());
    EXPECT_EQ(form->eInactivityTime->text(), QString()) << "0 shows as no time";
    const struct {
        bool Checked;
        QString Time;
        QString Message; // empty: accepted
        // Compared for accepted rows alone. Refused rows carry -1 as a filler, because they are
        // checked against the time stored beforehand.
        int Stored;
    } cases[] = {
        {true, "", "Error: Enter inactivity time.", -1},
        {true, "ten", "Error: Enter number.", -1},
        {true, "10", "", 10},
        {false, "ten", "", 0},
    };
    for (const auto& c : cases) {
        // Every row starts with 3 stored. A refusal is proved by the 3 still being there, and the
        // unchecked row by the 3 becoming 0, although its edit holds "ten": with the box off the
        // text is not checked.
        auto* f = static_cast<TEditorExitWindowsForm*>(
            Open("TExitWindowsAction", {{"InactivityTime", 3}}));
        EXPECT_TRUE(f->cbInactivity->isChecked());
        EXPECT_EQ(f->eInactivityTime->text(), "3");
        // The scope outlives the rows, so without this the second refusal would be compared with
        // two messages.
        boxes->Messages.clear();
        f->cbInactivity->setChecked(c.Checked);
        f->eInactivityTime->setText(c.Time);
        f->btnOk->click();
        if (c.Message.isEmpty()) {
            EXPECT_EQ(f->result(), QDialog::Accepted) << boxes->Messages.join('|').toStdString();
            EXPECT_EQ(m_action->property("InactivityTime").toInt(), c.Stored);
        } else {
            EXPECT_EQ(boxes->Messages, QStringList{c.Message});
            EXPECT_EQ(m_action->property("InactivityTime").toInt(), 3);
        }
    }
}

TEST_F(SystemAutomationEditors, KillTask_ListsTheRunningProgramsSortedWithDuplicates) {
    // Two processes of a name no other process has.
    const QString name = QStringLiteral("OfTwin%1").arg(QCoreApplication::applicationPid());
    // A copy of sleep under the unique name gives processes that do nothing but can be told from
    // the rest.
    const QString program = NewTestFolder("twins") + "/" + name;
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), program));
    // Starting the copy needs the execute permission, so it is set whatever the copying carried
    // over.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->start(program, {"60"});
        // Both programs must be running before the editor is opened, or the list could miss one.
        ASSERT_TRUE(p->waitForStarted());
    }
    auto* form = dynamic_cast<TFieldsEditForm*>(Open("TKillTaskAction"));
    // The list is already filled, so the programs can go now; killing them before the checks means
    // a failed assertion below does not leave them sleeping.
    first.kill();
    second.kill();
    auto* combo = form->Control<QComboBox>("TaskName");
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // Two entries, because processes of the same name are not merged.
    EXPECT_EQ(items.count(name), 2);
    // The test program itself is running too, so it has to be in the list.
    EXPECT_TRUE(items.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    QStringList sorted = items;
    // The sort must be stable: names that differ only in case count as equal here and keep the
    // order the list gave them. A plain sort might swap "Foo" and "foo" and fail a list that is in
    // order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(items, sorted);
    // Nothing is preselected, since the new action has no task name.
    EXPECT_EQ(combo->currentText(), QString());
    // Lets the killed programs finish before their QProcess objects are destroyed, which would
    // otherwise find them still running.
    first.waitForFinished();
    second.waitForFinished();
}

TEST_F(SystemAutomationEditors, MapDrive_PasswordMaskedAndDriveOneLetter) {
    auto* form = dynamic_cast<TFieldsEditForm*>(Open("TMapNetworkDriveAction"));
    // Looks at the echo mode, which hides the password on screen; the MapSaved row shows that the
    // plain text is what gets stored.
    EXPECT_EQ(form->Control<QLineEdit>("Password")->echoMode(), QLineEdit::Password);
    // The edit itself limits the drive to a single character, so "Z:" cannot be typed in full.
    EXPECT_EQ(form->Control<QLineEdit>("Drive")->maxLength(), 1);
}

TEST_F(SystemAutomationEditors, Keyboard_MenuEntriesInsertTheirKeysAtTheCaret) {
    auto* form = static_cast<TEditorKeyboardForm*>(Open("TKeyboardAction", {{"Text", "ab"}}));
    auto* text = form->Control<QLineEdit>("Text");
    ASSERT_NE(form->btnSpecialChars, nullptr);
    EXPECT_EQ(form->btnSpecialChars->text(), "...");
    // Every entry, submenus included, by caption.
    QMap<QString, QAction*> entries;
    // A std::function and not auto, because the lambda has to call itself for the submenus.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                collect(a->menu());
            else if (!a->isSeparator())
                entries[a->text()] = a;
        }
    };
    collect(form->KeyMenu);
    EXPECT_EQ(entries.size(), 9 + 12 + 8);
    const struct {
        const char* Entry;
        const char* Inserts;
    } cases[] = {{"Page down", "{PGDN}"},
                 {"+", "{+}"},
                 {"F12", "{F12}"},
                 {"Backspace", "{BKSP}"},
                 {"Caps lock", "{CAPSLOCK}"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(entries.contains(c.Entry)) << c.Entry;
        // setText moves the caret to the end, so the text must be set before the caret. With the
        // caret at 1, "F12" turns "ab" into "a{F12}b".
        text->setText("ab");
        text->setCursorPosition(1);
        entries[c.Entry]->trigger();
        EXPECT_EQ(text->text(), QString("a%1b").arg(c.Inserts)) << c.Entry;
    }
    // A selection is replaced.
    text->setText("abc");
    // Selects "ab", two characters from position 0, so that "Enter" leaves "{ENTER}c".
    text->setSelection(0, 2);
    entries["Enter"]->trigger();
    EXPECT_EQ(text->text(), "{ENTER}c");
    form->btnOk->click();
    // The key names are saved as written in the edit, braces included.
    EXPECT_EQ(static_cast<TKeyboardAction*>(m_action)->Text(), "{ENTER}c");
}

} // namespace
