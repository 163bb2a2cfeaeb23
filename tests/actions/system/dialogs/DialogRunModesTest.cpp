// The dialog actions outside the console: unattended runs never wait and leave the variables
// alone; a window run with no way to show a window fails with a message; the value list of
// Select and Check list; the actions' stored form.

#include "DialogTestSupport.h"
#include "actions/system/dialogs/ActionCheckList.h"
#include "actions/system/dialogs/ActionInput.h"
#include "actions/system/dialogs/ActionMessage.h"
#include "actions/system/dialogs/ActionPromptForFile.h"
#include "actions/system/dialogs/ActionSelect.h"
#include "actions/system/dialogs/DialogActionSupport.h"
#include "core/qzInteraction.h"
#include "startup/EngineStartup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <chrono>
#include <future>
#include <thread>

using namespace SystemTypes;

namespace {

// Adds one of each dialog action, each assigning to V, and a Message asking Yes/No.
void AddEveryDialog(TFlowProject& project) {
    // The text refers to V, so the logged line also shows which value V had when this action ran.
    Add<TMessageAction>(&project, QStringLiteral("Msg1"), [](TMessageAction* a) {
        a->SetMsg(QStringLiteral("Shall I, %V%?"));
        a->SetButtons(mbbYesNo);
        a->SetAssignToVar(QStringLiteral("V"));
    });
    Add<TInputAction>(&project, QStringLiteral("In1"),
                      [](TInputAction* a) { a->SetAssignToVar(QStringLiteral("V")); });
    Add<TSelectAction>(&project, QStringLiteral("Sel1"), [](TSelectAction* a) {
        a->SetValues({QStringLiteral("a")});
        a->SetAssignToVar(QStringLiteral("V"));
    });
    Add<TPromptForFileOrFolderAction>(
        &project, QStringLiteral("File1"),
        [](TPromptForFileOrFolderAction* a) { a->SetAssignToVar(QStringLiteral("V")); });
    Add<TCheckListAction>(&project, QStringLiteral("Check1"), [](TCheckListAction* a) {
        a->SetValues({QStringLiteral("a")});
        a->SetAssignToVar(QStringLiteral("V"));
    });
}

// The parameter is the run mode, so the same test covers each unattended mode.
class DialogRunModes : public ::testing::TestWithParam<TProjectRunMode> {};

TEST_P(DialogRunModes, UnattendedRunNeverWaitsAndOnlyLogsTheMessage) {
    // Collects what the unattended service would print. The callback holds a reference to it, so
    // it has to outlive that service.
    QStringList shown;
    auto previous = SetInteraction(
        std::make_unique<TUnattendedInteraction>([&shown](const QString& line) { shown << line; }));
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("kept")));
    AddEveryDialog(project);
    project.SetRunMode(GetParam());
    // Run away from the test's thread, so that a run that waits for an answer shows as a
    // time-out here instead of hanging the test; this thread serves the run's calls into
    // the main thread meanwhile.
    std::packaged_task<TRunResult()> task([&project] { return RunProject(project); });
    // Taken before the task is moved into the thread, because a moved-from task has no future to
    // give.
    std::future<TRunResult> result = task.get_future();
    std::thread runner(std::move(task));
    // A wait of zero seconds just asks whether the result is there, so WaitUntil can go on
    // handling events between the checks.
    const bool ended = WaitUntil(
        [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000);
    if (!ended) {
        // Destroying a thread that is still joinable ends the whole program, and FAIL leaves the
        // function at once. Detaching first lets the time-out be reported as a normal test
        // failure.
        runner.detach();
        FAIL() << "the run waits for an answer";
    }
    runner.join();
    // Put back after the join, when the run can no longer be using the service that is replaced
    // here.
    SetInteraction(std::move(previous));
    EXPECT_EQ(result.get(), rrSuccess);
    // All five actions assign to V, so the old value shows that none of them wrote an answer.
    EXPECT_EQ(project.FindVariable(QStringLiteral("V"))->GetValue().ToString(),
              QStringLiteral("kept"));
    // The message leaves its expanded text in the log; the other four dialogs leave no line.
    EXPECT_EQ(ActionLines(project), QStringList{"2|Msg1: Shall I, kept?"});
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

// The last argument names the tests after the mode, where googletest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(Modes, DialogRunModes, ::testing::Values(rmRemote, rmService),
                         [](const auto& info) {
                             return info.param == rmRemote ? std::string("Remote")
                                                           : std::string("Service");
                         });

// A stand-in for the run-time forms that cannot show a window, as in a program without a
// display.
class TNoDisplayForms : public IDialogActionForms {
public:
    bool CanShow() const override { return false; }
    bool ShowInput(const QString&, QString&) override { return Shown(); }
    bool ShowSelect(const QString&, const QStringList&, QString&) override { return Shown(); }
    bool ShowCheckList(const QString&, const QStringList&, QString&) override { return Shown(); }
    bool BrowseForFolder(QString&) override { return Shown(); }
    bool PromptForFile(const QString&, bool, bool, QString&) override { return Shown(); }
    // Static, because the object itself is handed over to SetDialogActionForms and the test keeps
    // no pointer to it.
    static inline int Calls = 0;

private:
    // Answers as if the user had confirmed. An action that skipped CanShow would therefore be
    // noticed by the count, and it would go on as after a real answer.
    static bool Shown() {
        ++Calls;
        return true;
    }
};

TEST(DialogWindowMode, NoDisplayFailsEachDialogWithAMessage) {
    const QString message =
        QStringLiteral("The dialog cannot be shown: this program has no display.");
    // No forms installed and forms that cannot show a window must end in the same message.
    for (bool installed : {false, true}) {
        SetDialogActionForms(installed ? std::make_unique<TNoDisplayForms>() : nullptr);
        TNoDisplayForms::Calls = 0;
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("kept")));
        AddEveryDialog(project);
        // Without this the first failure would end the run and the other four would not be tried.
        // It is also why the run as a whole succeeds.
        for (TFlowAction* a : project.GetActionList())
            a->SetIgnoreFailure(true); // each one fails in turn
        project.SetRunMode(rmGUI);
        EXPECT_EQ(RunProject(project), rrSuccess);
        QStringList expected;
        // The order in which AddEveryDialog adds the actions, with one line for each failure.
        for (const char* name : {"Msg1", "In1", "Sel1", "File1", "Check1"})
            expected << QStringLiteral("4|%1: %2").arg(QString::fromLatin1(name), message);
        EXPECT_EQ(ActionLines(project), expected) << installed;
        EXPECT_EQ(TNoDisplayForms::Calls, 0);
        EXPECT_EQ(project.FindVariable(QStringLiteral("V"))->GetValue().ToString(),
                  QStringLiteral("kept"));
    }
    SetDialogActionForms(nullptr);
}

TEST(DialogValues, OneReferenceMayExpandIntoSeveralValues) {
    TFlowProject project;
    // Mixes both kinds of line break and ends with one. On its own it gives three values, so the
    // break at the end adds no empty fourth.
    AddVariable(project, QStringLiteral("Names"), Variant(QStringLiteral("x\r\ny\nz\r\n")));
    auto* select = Add<TSelectAction>(&project, QStringLiteral("Sel1"));
    EXPECT_EQ(ExpandedValues(select, {QStringLiteral("%Names%")}), (QStringList{"x", "y", "z"}));
    // Between "z" and "last" come two empty values: one from the break that ends the variable's
    // text and one from the empty entry itself.
    EXPECT_EQ(ExpandedValues(select, {QStringLiteral("first"), QStringLiteral("%Names%"), QString(),
                                      QStringLiteral("last")}),
              (QStringList{"first", "x", "y", "z", "", "", "last"})); // the value's own break too
    // No entries give no values, not a single empty one.
    EXPECT_TRUE(ExpandedValues(select, {}).isEmpty());
}

TEST(DialogValues, CheckedValuesMatchIgnoringCaseAndKeepListOrder) {
    // "b" and "B" differ just in case, which shows what happens with duplicates: the "b" in the
    // text checks the first match at index 1 and leaves index 3 unchecked, while "C" finds "c".
    const QStringList values{"a", "b", "c", "B"};
    EXPECT_EQ(CheckedByText(values, QStringLiteral("b;C;")),
              (QList<bool>{false, true, true, false}));
    // Names that are not in the list and empty parts between the separators are skipped without an
    // effect on the rest.
    EXPECT_EQ(CheckedByText(values, QStringLiteral("zz;;a")),
              (QList<bool>{true, false, false, false}));
    // Each checked value is followed by its own semicolon, the last one too. This is the form
    // CheckedByText reads, so a stored answer can check the list again.
    EXPECT_EQ(CheckedValuesText(values, {true, false, true, false}), QStringLiteral("a;c;"));
    EXPECT_EQ(CheckedValuesText(values, {false, false, false, false}), QString());
}

TEST(DialogStoring, PropertiesAreWrittenAndReadBackByName) {
    StartEngine(TEngineHost::Console);
    TFlowProject project;
    Add<TMessageAction>(&project, QStringLiteral("Msg1"), [](TMessageAction* a) {
        a->SetMsg(QStringLiteral("line 1\r\nline 2"));
        a->SetButtons(mbbYesNo);
    });
    Add<TSelectAction>(&project, QStringLiteral("Sel1"), [](TSelectAction* a) {
        a->SetValues({QStringLiteral("a"), QStringLiteral("b")});
    });
    // Has no values on purpose: an empty list must not be written, so the count of
    // "Values.Strings" below stays at one.
    Add<TSelectAction>(&project, QStringLiteral("Sel2"));
    Add<TPromptForFileOrFolderAction>(&project, QStringLiteral("File1"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    project.SaveToStream(buffer);
    const QString text = QString::fromUtf8(buffer.data());
    EXPECT_TRUE(text.contains(QStringLiteral("Buttons = mbbYesNo"))) << text.toStdString();
    // The test does not set this property, so finding it shows that untouched values are written
    // as well.
    EXPECT_TRUE(text.contains(QStringLiteral("NoDialog = False"))) << text.toStdString();
    // A new prompt asks for a file with every file offered.
    EXPECT_TRUE(text.contains(QStringLiteral("PromptForFile = True")));
    EXPECT_TRUE(text.contains(QStringLiteral("Filter = 'All files (*.*)|*.*'")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Values.Strings")), 1) << text.toStdString();

    // A second project, so what is checked below can come just from the saved text.
    TFlowProject loaded;
    loaded.LoadFromStrings(text.split(QLatin1Char('\n')));
    auto* msg = qobject_cast<TMessageAction*>(loaded.ActionByName(QStringLiteral("Msg1")));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Buttons(), mbbYesNo);
    // The line break inside the message survives, although the saved text was itself cut at its
    // line ends for loading.
    EXPECT_EQ(msg->Msg(), QStringLiteral("line 1\r\nline 2"));
    auto* sel = qobject_cast<TSelectAction*>(loaded.ActionByName(QStringLiteral("Sel1")));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->Values(), (QStringList{"a", "b"}));
}

} // namespace
