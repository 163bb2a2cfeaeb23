// The server window: start-up, the commands on the trigger list, runs and their balloons,
// the exit question with its countdown, closing, and the runs a service reports through the
// pipe.

#include "ServerFormsSupport.h"
#include "core/qzFormat.h"
#include "flow/FlowProject.h"
#include "platform/x11/X11HotKeys.h"
#include "server/FMainServer.h"
#include "server/FNewTrigger.h"
#include "server/FQuickRun.h"
#include "server/FSettings.h"
#include "server/FTriggerEdit.h"
#include "server/FlowServerClasses.h"
#include "server/HotKeys.h"
#include "server/TriggerKinds.h"
#include "server/qzPipes.h"
#include "stream/qzComponentStream.h"
#include "support/RecordingInteraction.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"
#include "ui/qzMsgBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A settings folder with a trigger list: "Nightly" (time, every minute), "Manual" (manual,
// not arming itself) and "Broken" (manual, a failing project, pausing on failure).
struct TWindowFixture {
    QString Folder;
    QString Project;
    QString Failing;
    // Writes the list to disk instead of handing it over: the local TFlowServerFile is gone when
    // the constructor returns, and the window reads OVServer.triggers from Folder. The order
    // Nightly 0, Manual 1, Broken 2 is what the tests' indexes rely on, so a new trigger belongs
    // at the end. sleepMs goes into the "ok" project alone; the failing one is written without it.
    explicit TWindowFixture(const QString& name, bool timerEnabled = false, int sleepMs = 0) {
        Folder = NewTestFolder(name);
        Project = WriteFormsProject(Folder, QStringLiteral("ok"), false, sleepMs);
        Failing = WriteFormsProject(Folder, QStringLiteral("failing"), true);
        TFlowServerFile list;
        list.SetFileName(Folder + QStringLiteral("/OVServer.triggers"));
        list.SetTimerEnabled(timerEnabled);
        auto* nightly = new TTimeTrigger(&list);
        nightly->SetDisplayName(QStringLiteral("Nightly"));
        nightly->SetDescription(QStringLiteral("backup"));
        nightly->SetEnabled(true);
        nightly->SetProjectName(Project);
        // The cast is unchecked and holds because the options of a time trigger are a
        // TRecurrencePeriod; the paste test casts back the same way to read the period type.
        static_cast<TRecurrencePeriod*>(nightly->Options())
            ->SetPeriodType(TRecurrencePeriod::ptMinutes);
        list.AddTrigger(nightly);
        auto* manual = new TManualTrigger(&list);
        manual->SetDisplayName(QStringLiteral("Manual"));
        manual->SetEnabled(true);
        // Manual stays unarmed after Start although it is enabled, which lets the tests tell
        // Enabled from Active. Broken keeps the default and does get armed.
        manual->SetAutoActivate(false);
        manual->SetProjectName(Project);
        list.AddTrigger(manual);
        auto* broken = new TManualTrigger(&list);
        broken->SetDisplayName(QStringLiteral("Broken"));
        broken->SetEnabled(true);
        broken->SetPauseOnFailure(true);
        broken->SetProjectName(Failing);
        list.AddTrigger(broken);
        // Has to come last: a trigger or setting changed after this call would not reach the
        // window.
        list.SaveToFile();
    }
    // Start has already run when the window is returned, so triggers are armed and a startup
    // trigger has fired. The hot key tests build the form themselves, without Start, to put in
    // their own key service first. The fixture must outlive the window, which works on files in
    // Folder.
    std::unique_ptr<TOrvaneFlowServerMainForm> Window(bool configureMode = false) {
        auto window = std::make_unique<TOrvaneFlowServerMainForm>(configureMode, Folder);
        window->Start();
        return window;
    }
};

// Top-level rows stand in the same order as the trigger list, so one index serves both. The cast
// is unchecked, and an index past the end gives null.
TTriggerNode* NodeAt(TOrvaneFlowServerMainForm* window, int index) {
    return static_cast<TTriggerNode*>(window->Tree()->topLevelItem(index));
}

// The commands work on the current row, so this comes before triggering an action or checking
// whether it is enabled.
void Select(TOrvaneFlowServerMainForm* window, int index) {
    window->Tree()->setCurrentItem(window->Tree()->topLevelItem(index));
}

// Runs goes up when a run ends, not when it starts. LiveCount spans the threads of all triggers,
// so this also waits until no thread is left that could still touch the window or the project
// files. A false result means the time ran out; callers assert on it.
bool RunsEnded(TTriggerNode* node, int runs) {
    return WaitUntil([&] { return node->Runs >= runs && TTriggerThread::LiveCount() == 0; }, 20000);
}

TEST(ServerWindow, Start_BuildsTheTree_ArmsTriggersThatArmThemselves) {
    // Declared first so that it is destroyed last: a message box raised while the window goes down
    // still meets the recorder and not a real dialog. It keeps the texts in shown and replies with
    // answer.
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-start"));
    auto window = f.Window();
    ASSERT_EQ(window->Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(NodeAt(window.get(), 0)->text(0), QStringLiteral("Nightly - backup"));
    // Successful runs over ended runs; the same cell reads "Running" while a run is under way.
    EXPECT_EQ(NodeAt(window.get(), 0)->text(1), QStringLiteral("0/0"));
    EXPECT_TRUE(window->TriggerList()->GetTrigger(0)->Active());
    EXPECT_FALSE(window->TriggerList()->GetTrigger(1)->Active());
    // Timer disabled in the list with an armed time trigger: the warning shows, nothing polls.
    EXPECT_FALSE(window->Timer()->isActive());
    EXPECT_FALSE(window->ErrorsPanel()->isHidden());
    EXPECT_EQ(window->acClose->text(), QStringLiteral("Close"));
    // The timer warning belongs in the panel. Start must not raise a message box, which would
    // block an unattended start.
    EXPECT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
}

TEST(ServerWindow, ServiceWindowMode_ArmsNothing_NoTimerNoWarning) {
    TInstalledRecorder boxes;
    // The list is saved with its timer enabled, so the idle timer checked below comes from the
    // window's mode and not from the file.
    TWindowFixture f(QStringLiteral("window-configure"), true);
    auto window = f.Window(true);
    ASSERT_EQ(window->Tree()->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(window->TriggerList()->GetTrigger(i)->Active()) << i;
    EXPECT_FALSE(window->Timer()->isActive());
    EXPECT_TRUE(window->ErrorsPanel()->isHidden());
    EXPECT_EQ(window->acClose->text(), QStringLiteral("Exit"));
    Select(window.get(), 1);
    // The enabled states are recomputed here for the new selection. Editing stays possible in this
    // mode while running by hand does not.
    window->UpdateActions();
    EXPECT_FALSE(window->acExecute->isEnabled());
    EXPECT_TRUE(window->acEditTrigger->isEnabled());
}

TEST(ServerWindow, TimerTick_FiresDueTimeTriggers_RunShowsUnderItsTrigger) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-tick"), true);
    auto window = f.Window();
    EXPECT_TRUE(window->Timer()->isActive());
    EXPECT_TRUE(window->ErrorsPanel()->isHidden());
    // Called directly, so the test does not wait for a real interval to pass. Nightly has never
    // run and is due at once.
    window->TimerTick();
    EXPECT_TRUE(window->StatusPanel()->text().startsWith(QStringLiteral("Last check ")));
    TTriggerNode* nightly = NodeAt(window.get(), 0);
    // The run works on its own thread; its row, counters and balloon are complete only after this
    // wait.
    ASSERT_TRUE(RunsEnded(nightly, 1));
    EXPECT_EQ(nightly->text(1), QStringLiteral("1/1"));
    ASSERT_EQ(nightly->childCount(), 1);
    const QString line = static_cast<TTriggerNode*>(nightly->child(0))->Text;
    EXPECT_TRUE(line.contains(QStringLiteral(" triggered by OrvaneFlow server, started ")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(", finished "))) << line.toStdString();
    EXPECT_EQ(window->LastBalloon.Title, QStringLiteral("Success"));
    EXPECT_EQ(window->LastBalloon.Text, QStringLiteral("Nightly executed successfuly"));
    // Just fired: not due again at the next tick; the manual triggers never are.
    window->TimerTick();
    // Gives a run started by mistake time to show up. The rows are counted and not Runs, because a
    // row appears as soon as a run starts, while Runs would still be unchanged.
    QTest::qWait(200);
    EXPECT_EQ(nightly->childCount(), 1);
    EXPECT_EQ(NodeAt(window.get(), 1)->childCount(), 0);
    EXPECT_TRUE(window->Timer()->isActive());
}

TEST(ServerWindow, Execute_RunsByHand_FailedRunPausesItsTrigger) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-execute"));
    auto window = f.Window();
    // Manual is not armed, yet it can be run: Execute does not depend on Active.
    Select(window.get(), 1);
    window->acExecute->trigger();
    TTriggerNode* manual = NodeAt(window.get(), 1);
    ASSERT_TRUE(RunsEnded(manual, 1));
    EXPECT_TRUE(static_cast<TTriggerNode*>(manual->child(0))
                    ->Text.contains(QStringLiteral("triggered by OrvaneFlow server (manually)")));

    TTriggerNode* broken = NodeAt(window.get(), 2);
    // Checked before the run, so that the inactive state at the end can be put down to the
    // failure.
    EXPECT_TRUE(broken->Trigger->Active());
    Select(window.get(), 2);
    window->acExecute->trigger();
    ASSERT_TRUE(RunsEnded(broken, 1));
    // A failed run is counted but is no success: 0 of 1.
    EXPECT_EQ(broken->text(1), QStringLiteral("0/1"));
    // The states seen in these tests are 0 for success, 1 for failure, 2 for a stopped run and 5
    // for one still running.
    EXPECT_EQ(static_cast<TTriggerNode*>(broken->child(0))->State, 1);
    EXPECT_EQ(window->LastBalloon.Title, QStringLiteral("Error"));
    EXPECT_EQ(window->LastBalloon.Text, QStringLiteral("Error on Broken"));
    EXPECT_TRUE(window->LastBalloon.Error);
    // The effect of SetPauseOnFailure in the fixture: the trigger is disarmed by its first failed
    // run.
    EXPECT_FALSE(broken->Trigger->Active());
    // A failing run is reported by balloon alone. A message box here would hold up the server
    // until somebody answered it.
    EXPECT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
}

TEST(ServerWindow, RunRows_ShowTheirWholeText_NamesFillTheList) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-columns"));
    auto window = f.Window();
    // Narrow on purpose, so that the run's long text, and not the window's width, decides how wide
    // the first column must be.
    window->resize(420, 300);
    window->show();
    Select(window.get(), 1);
    window->acExecute->trigger();
    TTriggerNode* manual = NodeAt(window.get(), 1);
    ASSERT_TRUE(RunsEnded(manual, 1));
    // A collapsed row would leave the run's text out of the column's size; the short wait then
    // lets the event loop carry out the layout.
    manual->setExpanded(true);
    QTest::qWait(50);
    QTreeWidget* tree = window->Tree();
    const QString run = static_cast<TTriggerNode*>(manual->child(0))->text(0);
    // A run's row sits two levels in, behind its picture.
    EXPECT_GE(tree->columnWidth(0), tree->fontMetrics().horizontalAdvance(run) +
                                        2 * tree->indentation() + tree->iconSize().width())
        << run.toStdString();
    EXPECT_GE(tree->columnWidth(1), tree->header()->sectionSizeHint(1));
    // The opposite case: with far more room than the texts need, the columns together must still
    // reach across the whole viewport.
    window->resize(2000, 300);
    QTest::qWait(50);
    EXPECT_GE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());
}

TEST(ServerWindow, Stop_AbortsTheRun_NoBalloon) {
    TInstalledRecorder boxes;
    // The project sleeps for 5000 ms, long enough for the checks and the stop to happen while it
    // is still running.
    TWindowFixture f(QStringLiteral("window-stop"), false, 5000);
    auto window = f.Window();
    Select(window.get(), 1);
    window->acExecute->trigger();
    TTriggerNode* manual = NodeAt(window.get(), 1);
    // No wait is needed here: the row is added while the action is being handled, before the
    // thread has done any work.
    ASSERT_EQ(manual->childCount(), 1);
    EXPECT_EQ(manual->text(1), QStringLiteral("Running"));
    // Stop works on the run's own row. With that row current, the trigger's edit command is
    // disabled.
    window->Tree()->setCurrentItem(manual->child(0));
    window->UpdateActions();
    EXPECT_TRUE(window->acStop->isEnabled());
    EXPECT_FALSE(window->acEditTrigger->isEnabled());
    const int balloons = window->BalloonCount;
    auto* run = static_cast<TTriggerNode*>(manual->child(0));
    // Stopping before the project is busy would test a run that never got going. Thread is checked
    // first because the row can exist without one.
    ASSERT_TRUE(WaitUntil([&] { return run->Thread && run->Thread->Project()->Busy(); }));
    window->acStop->trigger();
    ASSERT_TRUE(RunsEnded(manual, 1));
    EXPECT_EQ(static_cast<TTriggerNode*>(manual->child(0))->State, 2);
    EXPECT_EQ(window->BalloonCount, balloons);
    // A run stopped here counts as ended but not as a success. Runs reported through the pipe
    // differ: there, status 1 is counted as a success.
    EXPECT_EQ(manual->text(1), QStringLiteral("0/1"));
}

TEST(ServerWindow, Delete_AsksFirst_NoKeepsItArmed_YesRemovesIt) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-delete"));
    auto window = f.Window();
    Select(window.get(), 0);
    // The reply is set before the action, since the question is asked and answered inside
    // trigger().
    boxes.service->answer = mrNo;
    window->acDeleteTrigger->trigger();
    EXPECT_EQ(boxes.service->shown,
              QStringList{QStringLiteral("Question? Delete trigger Nightly?")});
    EXPECT_EQ(window->TriggerList()->Count(), 3);
    EXPECT_TRUE(window->TriggerList()->GetTrigger(0)->Active());
    // A refused deletion must leave no trace, or closing the window would ask to save a list that
    // has not changed.
    EXPECT_FALSE(window->TriggerList()->Modified());
    boxes.service->answer = mrYes;
    window->acDeleteTrigger->trigger();
    EXPECT_EQ(window->TriggerList()->Count(), 2);
    EXPECT_EQ(window->Tree()->topLevelItemCount(), 2);
    // The later triggers move up by one, so index 0, which was Nightly, is now Manual.
    EXPECT_EQ(window->TriggerList()->GetTrigger(0)->DisplayName(), QStringLiteral("Manual"));
    EXPECT_TRUE(window->TriggerList()->Modified());
    EXPECT_TRUE(window->acSave->isEnabled());
    // No armed time trigger is left: no warning.
    EXPECT_TRUE(window->ErrorsPanel()->isHidden());
}

TEST(ServerWindow, DeletingARunningTrigger_IsRefused) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-delete-running"), false, 1500);
    auto window = f.Window();
    Select(window.get(), 1);
    window->acExecute->trigger();
    // Yes would let a deletion through if the question were asked, so the unchanged count below
    // shows that the running trigger is refused before any question.
    boxes.service->answer = mrYes;
    window->acDeleteTrigger->trigger();
    EXPECT_EQ(boxes.service->shown,
              QStringList{QStringLiteral("Error: Trigger Manual is running. Stop it first.")});
    EXPECT_EQ(window->TriggerList()->Count(), 3);
    // Lets the run end by itself before the window and its fixture are torn down.
    ASSERT_TRUE(RunsEnded(NodeAt(window.get(), 1), 1));
}

TEST(ServerWindow, StartupTrigger_FiresOnceAtStart_NotOnEditOrDelete) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-startup"));
    {
        // Reopens the file the fixture has saved and adds a fourth trigger, at index 3. This has
        // to be finished before the window is made, because the window reads the list when it
        // starts.
        TFlowServerFile list;
        list.SetFileName(f.Folder + QStringLiteral("/OVServer.triggers"));
        list.LoadFromFile();
        auto* startup = new TStartupTrigger(&list);
        startup->SetDisplayName(QStringLiteral("AtStart"));
        startup->SetEnabled(true);
        startup->SetProjectName(f.Project);
        list.AddTrigger(startup);
        list.SaveToFile();
    }
    auto window = f.Window();
    TTriggerNode* node = NodeAt(window.get(), 3);
    // Nothing has been selected or executed yet, so this run can only come from Start.
    ASSERT_TRUE(RunsEnded(node, 1));
    Select(window.get(), 3);
    // WhenModalOpens must be set up before the action: trigger() does not return until the dialog
    // is closed, and it is the callback that closes it.
    WhenModalOpens([](QWidget* editor) { static_cast<TTriggerEditForm*>(editor)->btnOk->click(); });
    window->acEditTrigger->trigger();
    // Declining leaves the trigger in the list, having passed through the delete command once.
    // Neither this nor the accepted edit may fire it again.
    boxes.service->answer = mrNo;
    window->acDeleteTrigger->trigger();
    QTest::qWait(300);
    // Still the one run from the start. The row count would also reveal a second run that had
    // begun but not ended.
    EXPECT_EQ(node->Runs, 1);
    EXPECT_EQ(node->childCount(), 1);
    EXPECT_EQ(TTriggerThread::LiveCount(), 0);
}

TEST(ServerWindow, NewTrigger_ChooseKindThenEdit_AddsAndArmsIt_CancelAddsNothing) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-new"));
    auto window = f.Window();
    const QString project = f.Project;
    // Two dialogs follow one another, so the callbacks are nested: the one for the editor is set
    // up inside the chooser's, before its OK is clicked. Set up later, the editor would open with
    // nobody to close it.
    WhenModalOpens([project](QWidget* chooser) {
        auto* form = static_cast<TNewTriggerForm*>(chooser);
        // The text picks the kind; the editor's title below confirms that the manual kind was
        // taken.
        form->Edit1->setText(QStringLiteral("manual"));
        WhenModalOpens([project](QWidget* editor) {
            auto* e = static_cast<TTriggerEditForm*>(editor);
            EXPECT_EQ(e->windowTitle(), QStringLiteral("New Manual trigger"));
            EXPECT_TRUE(e->eEnabled->isChecked());
            e->eName->setText(QStringLiteral("Added"));
            e->eProject->setText(project);
            e->btnOk->click();
        });
        form->btnOk->click();
    });
    window->acNewTrigger->trigger();
    ASSERT_EQ(window->TriggerList()->Count(), 4);
    TFlowTrigger* added = window->TriggerList()->GetTrigger(3);
    EXPECT_EQ(added->DisplayName(), QStringLiteral("Added"));
    // The new trigger is armed straight away, without a restart and before the list is saved.
    EXPECT_TRUE(added->Active());
    EXPECT_EQ(NodeAt(window.get(), 3)->Trigger, added);
    EXPECT_TRUE(window->TriggerList()->Modified());

    WhenModalOpens([](QWidget* chooser) {
        // Giving up in the second dialog, after a kind has been chosen, must also drop the new
        // trigger: list and tree both stay at 4.
        WhenModalOpens([](QWidget* editor) { static_cast<QDialog*>(editor)->reject(); });
        static_cast<TNewTriggerForm*>(chooser)->btnOk->click();
    });
    window->acNewTrigger->trigger();
    EXPECT_EQ(window->TriggerList()->Count(), 4);
    EXPECT_EQ(window->Tree()->topLevelItemCount(), 4);
}

TEST(ServerWindow, CopyPaste_AddsRenamedUnarmedCopies_CutRemoves) {
    // A service that keeps what is put on the clipboard and shows nothing.
    QStringList shown;
    // Replaces the recorder the other tests use, since this one needs a clipboard that gives back
    // what was put on it. The former service is kept and put back at the end.
    auto previous = SetInteraction(
        std::make_unique<TUnattendedInteraction>([&shown](const QString& line) { shown << line; }));
    TWindowFixture f(QStringLiteral("window-paste"));
    auto window = f.Window();
    window->show();
    window->Tree()->setFocus();
    // The clipboard commands are triggered only after the tree really has the focus, which can
    // arrive later than setFocus().
    ASSERT_TRUE(WaitUntil([&] { return window->Tree()->hasFocus(); }));
    Select(window.get(), 0);
    window->acCopy->trigger();
    window->acPaste->trigger();
    // One copy is pasted twice: 3 triggers become 5, and the second copy takes the number 2
    // because Nightly1 is already there.
    window->acPaste->trigger();
    ASSERT_EQ(window->TriggerList()->Count(), 5);
    EXPECT_EQ(window->TriggerList()->GetTrigger(3)->DisplayName(), QStringLiteral("Nightly1"));
    EXPECT_EQ(window->TriggerList()->GetTrigger(4)->DisplayName(), QStringLiteral("Nightly2"));
    // The copy has to keep its class and its options, not just its name.
    auto* copy = qobject_cast<TTimeTrigger*>(window->TriggerList()->GetTrigger(4));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<TRecurrencePeriod*>(copy->Options())->PeriodType(),
              TRecurrencePeriod::ptMinutes);
    // Nightly itself is armed, so this shows that a paste does not carry the armed state over.
    // Otherwise both triggers would fire at the same times.
    EXPECT_FALSE(copy->Active());
    // Something else on the clipboard is passed over.
    Interaction().SetClipboardText(QStringLiteral("object TFlowProject\r\nend\r\n"));
    window->acPaste->trigger();
    Interaction().SetClipboardText(QStringLiteral("not a component"));
    window->acPaste->trigger();
    EXPECT_EQ(window->TriggerList()->Count(), 5);
    Select(window.get(), 1);
    // Cut goes through without a question, unlike Delete, because the trigger is still on the
    // clipboard as text. That takes the count from 5 to 4.
    window->acCut->trigger();
    EXPECT_EQ(window->TriggerList()->Count(), 4);
    EXPECT_TRUE(Interaction().ClipboardText().startsWith(QStringLiteral("object TManualTrigger")));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    // The service being replaced writes into the local list shown, so it is swapped out while that
    // list still exists.
    SetInteraction(std::move(previous));
}

TEST(ServerWindow, MoveUpDown_ReordersListAndTree_EnablesByPosition) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-move"));
    auto window = f.Window();
    Select(window.get(), 0);
    window->UpdateActions();
    EXPECT_FALSE(window->acMoveUp->isEnabled());
    EXPECT_TRUE(window->acMoveDown->isEnabled());
    window->acMoveDown->trigger();
    // The second move works without selecting again, so the selection must follow the moved
    // trigger: Nightly goes from 0 to 1 to 2.
    window->acMoveDown->trigger();
    QStringList order;
    // Each entry joins the name from the list with the name from the tree row at the same index,
    // so a move that reaches only one of the two shows up as an unequal pair.
    for (int i = 0; i < 3; ++i)
        order << window->TriggerList()->GetTrigger(i)->DisplayName() + "/" +
                     NodeAt(window.get(), i)->Trigger->DisplayName();
    EXPECT_EQ(order, (QStringList{"Manual/Manual", "Broken/Broken", "Nightly/Nightly"}));
    // UpdateActions is not called here: the moves must have refreshed the states themselves.
    EXPECT_TRUE(window->acMoveUp->isEnabled());
    EXPECT_FALSE(window->acMoveDown->isEnabled());
    window->acSave->trigger();
    // Reads the file into a fresh list to show that the new order was stored and is not just held
    // in memory.
    TFlowServerFile reread;
    reread.SetFileName(window->TriggerList()->FileName());
    reread.LoadFromFile();
    EXPECT_EQ(reread.GetTrigger(2)->DisplayName(), QStringLiteral("Nightly"));
}

TEST(ServerWindow, StatusCellClick_TogglesEnabled) {
    TWindowFixture f(QStringLiteral("window-toggle"));
    auto window = f.Window();
    window->show();
    // The cell's rectangle is worked out from the laid-out view, so the window has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTreeWidget* tree = window->Tree();
    // Row 1 is Manual and column 1 is the status cell.
    const QRect cell = tree->visualRect(tree->model()->index(1, 1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(window->TriggerList()->GetTrigger(1)->Enabled());
    EXPECT_TRUE(window->TriggerList()->Modified());
    const QRect name = tree->visualRect(tree->model()->index(1, 0));
    // A click on the name in column 0 may select the row but must leave Enabled as it is.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, name.center());
    EXPECT_FALSE(window->TriggerList()->GetTrigger(1)->Enabled());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(window->TriggerList()->GetTrigger(1)->Enabled());
}

TEST(ServerWindow, Settings_StoresWhatTheDialogHolds_BadPortStopsThere) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-settings"));
    auto window = f.Window();
    WhenModalOpens([](QWidget* dialog) {
        auto* form = static_cast<TSettingsForm*>(dialog);
        // The dialog shows the interval in seconds while the list holds milliseconds: 3 entered
        // here is read back as 3000 below.
        EXPECT_EQ(form->eTimerInterval->text(), QStringLiteral("10"));
        EXPECT_EQ(form->ePort->text(), QStringLiteral("4700"));
        form->eTimerInterval->setText(QStringLiteral("3"));
        form->cbTimerEnabled->setChecked(true);
        form->ePassword->setText(QStringLiteral("secret"));
        form->ePort->setText(QStringLiteral("4711"));
        form->eHotkey->setText(QStringLiteral("Ctrl+Alt+Q"));
        form->btnOk->click();
    });
    window->acSettings->trigger();
    TFlowServerFile* list = window->TriggerList();
    EXPECT_EQ(list->TimerInterval(), 3000);
    EXPECT_TRUE(list->TimerEnabled());
    EXPECT_EQ(list->Password(), QStringLiteral("secret"));
    EXPECT_EQ(list->Port(), 4711);
    EXPECT_EQ(list->HotKey(), QStringLiteral("Ctrl+Alt+Q"));
    EXPECT_TRUE(list->Modified());
    // The fixture's timer was off. The new settings take effect when the dialog is accepted,
    // without a restart, and the warning goes away with them.
    EXPECT_TRUE(window->Timer()->isActive());
    EXPECT_EQ(window->Timer()->interval(), 3000);
    EXPECT_TRUE(window->ErrorsPanel()->isHidden());

    // A bad number keeps the dialog open on that field with every edit in place; the
    // corrected dialog then stores all of them.
    struct TCase {
        const char* interval;
        const char* port;
        const char* badField;
    } cases[] = {{"5", "port", "ePort"}, {"five", "4712", "eTimerInterval"}};
    // One field is wrong in each case: "5" with "port", then "five" with "4712". The cursor must
    // land on the wrong one, whichever comes first in the dialog.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.badField);
        // The recorder gathers texts over the whole test, so it is emptied to let each case count
        // its own messages.
        boxes.service->shown.clear();
        bool stayedOpen = false;
        QString focused;
        QStringList kept;
        WhenModalOpens([&](QWidget* dialog) {
            auto* form = static_cast<TSettingsForm*>(dialog);
            form->eTimerInterval->setText(QString::fromLatin1(c.interval));
            form->ePort->setText(QString::fromLatin1(c.port));
            form->cbTimerEnabled->setChecked(false);
            form->ePassword->setText(QStringLiteral("other"));
            form->eHotkey->setText(QStringLiteral("Ctrl+Alt+W"));
            // This OK must fail. What the dialog looks like right afterwards is noted here and
            // checked later, once the dialog has closed.
            form->btnOk->click();
            stayedOpen = form->isVisible();
            focused = form->focusWidget() ? form->focusWidget()->objectName() : QString();
            kept = {form->eTimerInterval->text(), form->ePort->text(),
                    form->cbTimerEnabled->isChecked() ? "on" : "off", form->ePassword->text(),
                    form->eHotkey->text()};
            // Corrects the numbers alone. The other three edits are left from the first attempt,
            // so the values stored at the end prove that they survived it.
            form->eTimerInterval->setText(QStringLiteral("5"));
            form->ePort->setText(QStringLiteral("4712"));
            form->btnOk->click();
        });
        window->acSettings->trigger();
        // Exactly one message: the failed OK raised it, and the corrected OK raised none.
        ASSERT_EQ(boxes.service->shown.size(), 1);
        EXPECT_EQ(boxes.service->shown.first(), QStringLiteral("Error: Enter number."));
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(focused, QString::fromLatin1(c.badField));
        EXPECT_EQ(kept, (QStringList{QString::fromLatin1(c.interval), QString::fromLatin1(c.port),
                                     "off", "other", "Ctrl+Alt+W"}));
        EXPECT_EQ(list->TimerInterval(), 5000);
        EXPECT_EQ(list->Port(), 4712);
        EXPECT_FALSE(list->TimerEnabled());
        EXPECT_EQ(list->Password(), QStringLiteral("other"));
        EXPECT_EQ(list->HotKey(), QStringLiteral("Ctrl+Alt+W"));
    }
}

// Stands in for the system's hot keys. Taken holds what other programs own and is filled by the
// test; Registered shows what the window holds at the moment.
class TFakeHotKeys : public IHotKeyService {
public:
    QList<quint32> Taken;
    QList<quint32> Registered;
    bool IsFree(quint32 value) override { return !Taken.contains(value); }
    // Accepts any value, even one in Taken, so a taken key stays out of Registered only if the
    // window asks IsFree first.
    bool Register(quint32 value) override {
        Registered << value;
        return true;
    }
    void Unregister(quint32 value) override { Registered.removeAll(value); }
};

TEST(ServerWindow, QuickRunHotKey_RegisteredWhenFree_CheckKnowsItsOwn) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-hotkey"));
    // The window keeps a pointer to this service and gives its key back when it is destroyed, so
    // the service is declared before the window to outlive it.
    TFakeHotKeys keys;
    keys.Taken << HotKeyValueOfText(QStringLiteral("Ctrl+Alt+T"));
    auto window = std::make_unique<TOrvaneFlowServerMainForm>(false, f.Folder);
    window->SetHotKeyService(&keys);
    // Written in lower case on purpose: it must give the same key value as "Ctrl+Alt+R" below.
    window->TriggerList()->SetHotKey(QStringLiteral("ctrl+alt+r"));
    window->RegisterQuickRunHotKey();
    const quint32 own = HotKeyValueOfText(QStringLiteral("Ctrl+Alt+R"));
    EXPECT_EQ(keys.Registered, QList<quint32>{own});
    EXPECT_EQ(window->TriggerList()->HotKeyVar(), own);
    window->TriggerList()->SetHotKey(QStringLiteral("Ctrl+Alt+T"));
    // Changing to a taken key first lets the old one go. Nothing is registered then, and HotKeyVar
    // is 0, the value for no key.
    window->RegisterQuickRunHotKey();
    EXPECT_TRUE(keys.Registered.isEmpty());
    EXPECT_EQ(window->TriggerList()->HotKeyVar(), 0u);
    // Registers the key again, so that the window holds Ctrl+Alt+R itself when the dialog checks
    // it below.
    window->TriggerList()->SetHotKey(QStringLiteral("Ctrl+Alt+R"));
    window->RegisterQuickRunHotKey();

    QStringList shown;
    WhenModalOpens([&shown, &boxes](QWidget* dialog) {
        auto* form = static_cast<TSettingsForm*>(dialog);
        // In order: the window's own key, one owned by others, a free one, and modifiers without a
        // character. The four expected messages follow the same order.
        const char* texts[] = {"Ctrl+Alt+R", "Ctrl+Alt+T", "Ctrl+Alt+U", "Ctrl+Alt"};
        for (const char* text : texts) {
            form->eHotkey->setText(QString::fromLatin1(text));
            form->btnCheck->click();
        }
        // Copied while the dialog is still open, then rejected so that the last text tried is not
        // stored as the hot key.
        shown = boxes.service->shown;
        form->reject();
    });
    window->acSettings->trigger();
    EXPECT_EQ(shown, (QStringList{
                         "Info: This hotkey is available.", "Error: This hotkey is NOT available.",
                         "Info: This hotkey is available.",
                         "Error: Unknown hotkey. Use any combination of Ctrl, Alt, Shift or Win "
                         "with character. Example (Ctrl+Alt+S)."}));
}

TEST(ServerWindow, QuickRunHotKey_PressOnTheDisplayOpensQuickRun_TakenKeyIsNotRegistered) {
    TInstalledRecorder boxes;
    // Hot keys are grabbed from an X server, so the test starts a display of its own, before
    // either of the two key services is created.
    TXvfbDisplay xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty())
        << "Xvfb did not start (tools/install-deps.sh installs it)";
    TWindowFixture f(QStringLiteral("window-x11-hotkey"));
    TX11HotKeyService keys;
    TX11HotKeys other; // another program holding Ctrl+Alt+T
    ASSERT_TRUE(other.Register(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+T"))));
    auto window = std::make_unique<TOrvaneFlowServerMainForm>(false, f.Folder);
    window->SetHotKeyService(&keys);
    window->TriggerList()->SetHotKey(QStringLiteral("Ctrl+Alt+T"));
    // The other client already holds Ctrl+Alt+T, so the real service must come to the same result
    // as the fake one: no key, value 0.
    window->RegisterQuickRunHotKey();
    EXPECT_EQ(window->TriggerList()->HotKeyVar(), 0u);
    window->TriggerList()->SetHotKey(QStringLiteral("Ctrl+Alt+Q"));
    window->RegisterQuickRunHotKey();
    EXPECT_EQ(window->TriggerList()->HotKeyVar(), HotKeyValueOfText(QStringLiteral("Ctrl+Alt+Q")));
    // Now ours: another program cannot have it.
    EXPECT_FALSE(keys.IsFree(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+Q"))));
    EXPECT_TRUE(keys.IsFree(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+U"))));

    // The window opens the quick run form by itself and the test gets no pointer to it, so the
    // form is looked for among the application's top-level widgets.
    auto quickRunShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TQuickRunForm*>(w) && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    // Makes sure that a form found later was opened by the key press.
    ASSERT_EQ(quickRunShown(), nullptr);
    // Sends real key presses to the display, first the key the window failed to get and then its
    // own. execute() waits for the tool to end; the press itself reaches the window later, through
    // the event loop.
    QProcess::execute(
        QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("ctrl+alt+t"), QStringLiteral("ctrl+alt+q")});
    ASSERT_TRUE(WaitUntil([&] { return quickRunShown() != nullptr; }, 5000));
    QWidget* form = quickRunShown();
    EXPECT_EQ(static_cast<TQuickRunForm*>(form)->TriggerList, window->TriggerList());
    form->close();
    window.reset(); // lets the key go
    TX11HotKeys after;
    // A new client can get the key only if the destroyed window has really released it.
    EXPECT_TRUE(after.Register(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+Q"))));
}

// ---------------------------------------------------------------- ending

TEST(ServerWindow, ExitQuestion_CountsDownAndAnswersYesByItself) {
    TInstalledRecorder boxes;
    // The run lasts 3000 ms and the countdown 2 s, so the project is still running when the
    // question answers itself.
    TWindowFixture f(QStringLiteral("window-exit"), false, 3000);
    auto window = f.Window();
    window->ExitQuestionSeconds = 2;
    EXPECT_TRUE(window->CanEndSession()); // nothing runs: no question
    Select(window.get(), 1);
    window->acExecute->trigger();
    QStringList seen;
    // No button is clicked here: the callback just reads the box, and the countdown has to close
    // it.
    WhenModalOpens([&seen](QWidget* dialog) {
        auto* box = static_cast<TqzMessageBox*>(dialog);
        seen << box->windowTitle() << box->Text() << box->TimerLabel()->text();
        // At 1100 ms one second has been counted off, so the label has gone from "2 s" to "1 s".
        // With box as the context, the call is dropped if the box is gone by then.
        QTimer::singleShot(1100, box, [&seen, box]() { seen << box->TimerLabel()->text(); });
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(window->CanEndSession());
    // The limit lies below the full 2 s to allow for timer tolerance, yet is high enough to show
    // that the box did not answer at once.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(seen,
              (QStringList{"Question", "Projects are still running. Exit anyway?", "2 s", "1 s"}));
    EXPECT_FALSE(window->Timer()->isActive());
    ASSERT_TRUE(RunsEnded(NodeAt(window.get(), 1), 1));
}

TEST(ServerWindow, ExitQuestion_NoKeepsRunning_ExitStopsRunsAndDisarms) {
    TInstalledRecorder boxes;
    // The 10000 ms run gives the time limit further down its meaning: StopAll has to return well
    // before the project would have ended by itself.
    TWindowFixture f(QStringLiteral("window-exit-no"), true, 10000);
    auto window = f.Window();
    Select(window.get(), 1);
    window->acExecute->trigger();
    WhenModalOpens([](QWidget* dialog) {
        static_cast<TqzMessageBox*>(dialog)->Button(4)->click(); // No
    });
    EXPECT_FALSE(window->CanEndSession());
    // Declining leaves the server as it was: it keeps polling and the run goes on.
    EXPECT_TRUE(window->Timer()->isActive());
    TTriggerNode* manual = NodeAt(window.get(), 1);
    EXPECT_EQ(manual->State, 5);

    QElapsedTimer clock;
    clock.start();
    window->StopAll();
    // Less than the project's sleep, so the run was cut short and not waited out.
    EXPECT_LT(clock.elapsed(), 8000);
    // Checked without RunsEnded: by the time StopAll returns, the stopped run has already been
    // counted and its row updated.
    EXPECT_EQ(manual->Runs, 1);
    EXPECT_EQ(static_cast<TTriggerNode*>(manual->child(0))->State, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(window->TriggerList()->GetTrigger(i)->Active()) << i;
    // StopAll disarms the triggers but leaves Enabled alone. That setting belongs to the saved
    // list, and the triggers would otherwise stay off after the next start.
    EXPECT_TRUE(window->TriggerList()->GetTrigger(0)->Enabled());
}

TEST(ServerWindow, Close_CancelInSaveChangesKeepsTheWindow_TrayModeHides) {
    TInstalledRecorder boxes;
    TWindowFixture f(QStringLiteral("window-close"));
    auto window = f.Window();
    window->show();
    // Marks the list as changed without an edit, which is enough to bring up the question on
    // closing.
    window->TriggerList()->SetModified(true);
    boxes.service->answer = mrCancel;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(boxes.service->shown, QStringList{QStringLiteral("Question? Save changes?")});
    boxes.service->answer = mrYes;
    window->close();
    EXPECT_FALSE(window->isVisible()); // hidden to the tray, still running
    // Yes has saved the list before the window was hidden.
    EXPECT_FALSE(window->TriggerList()->Modified());
    EXPECT_TRUE(window->TriggerList()->GetTrigger(0)->Active());
}

// ---------------------------------------------------------------- the pipe

TEST(ServerWindow, PipeMessages_ShowTheServicesRuns) {
    TInstalledRecorder boxes;
    // Set before the window opens its pipe, so that the window and SendPipeMessage meet in a
    // folder belonging to this test.
    qputenv("ORVANEFLOW_PIPE_DIR", NewTestFolder(QStringLiteral("pipe-window")).toUtf8());
    TWindowFixture f(QStringLiteral("window-pipe"));
    // The mode that shows the service's runs: it arms nothing, so the rows and counts below can
    // only come from pipe messages.
    auto window = f.Window(true);
    ASSERT_NE(window->PipeServer(), nullptr);
    ASSERT_TRUE(window->PipeServer()->IsOpen());
    // Plays the part of the service. The result says whether the message could be delivered, which
    // the last send uses to show that the pipe is closed.
    auto send = [](int kind, const char* trigger, int run, int status, bool remote = false,
                   const char* extra = "") {
        TPipeMessage m;
        m.Kind = kind;
        m.TriggerName = QString::fromLatin1(trigger);
        m.Text = QStringLiteral("Backup project");
        m.RunNumber = run;
        m.Status = status;
        m.Remote = remote;
        m.Message = QString::fromLatin1(extra);
        return SendPipeMessage(QString::fromLatin1(PipeName), m.ToBytes());
    };
    TTriggerNode* nightly = NodeAt(window.get(), 0);
    ASSERT_TRUE(send(TPipeMessage::pmRunStarted, "Nightly", 7, 0, true));
    // Sending returns before the window has handled the message, so its effect has to be waited
    // for.
    ASSERT_TRUE(WaitUntil([&] { return nightly->childCount() == 1; }));
    auto* run = static_cast<TTriggerNode*>(nightly->child(0));
    EXPECT_EQ(run->NodeKind, TTriggerNode::nkPipeRun);
    EXPECT_EQ(run->State, 5);
    EXPECT_TRUE(run->Text.startsWith(
        QStringLiteral("Backup project triggered by Backup project (remote), started ")))
        << run->Text.toStdString();
    EXPECT_EQ(nightly->text(1), QStringLiteral("Running"));
    // A notice, a trigger named in another case, a finish of a run never started.
    ASSERT_TRUE(send(TPipeMessage::pmNotice, "Nightly", 7, 0));
    ASSERT_TRUE(send(TPipeMessage::pmRunStarted, "NIGHTLY", 8, 0));
    ASSERT_TRUE(send(TPipeMessage::pmRunFinished, "Nightly", 99, 0));
    // Of the three messages just sent, the finish is the last and the one that raises Runs, so
    // waiting for it gives the earlier two time to be handled as well.
    ASSERT_TRUE(WaitUntil([&] { return nightly->Runs == 1; }));
    // Neither the notice nor "NIGHTLY" has added a row: trigger names are matched with regard to
    // case. The unknown run 99 is counted as ended, but not as a success, and raises no balloon.
    EXPECT_EQ(nightly->childCount(), 1);
    EXPECT_EQ(nightly->Successes, 0);
    EXPECT_EQ(window->BalloonCount, 0);
    // Status 1 (stopped) counts as a success.
    ASSERT_TRUE(send(TPipeMessage::pmRunFinished, "Nightly", 7, 1, false, "3 files"));
    ASSERT_TRUE(WaitUntil([&] { return nightly->Runs == 2; }));
    EXPECT_EQ(nightly->Successes, 1);
    // Run number 7 leads back to the row made by the start message, which is updated in place.
    EXPECT_EQ(run->State, 0);
    EXPECT_TRUE(run->Text.contains(QStringLiteral(", finished ")));
    EXPECT_EQ(window->LastBalloon.Title, QStringLiteral("Success"));
    // The service's extra message follows the standard sentence on a line of its own.
    EXPECT_EQ(window->LastBalloon.Text,
              QStringLiteral("Backup project executed successfuly\r\n3 files"));
    // Two runs have ended, 99 and 7, and only 7 was a success.
    EXPECT_EQ(nightly->text(1), QStringLiteral("1/2"));
    // Closing the service window ends the pipe.
    window->close();
    EXPECT_FALSE(window->PipeServer()->IsOpen());
    EXPECT_FALSE(send(TPipeMessage::pmRunStarted, "Nightly", 9, 0));
    // The variable belongs to the process, so it is removed to keep later tests from using this
    // folder.
    qunsetenv("ORVANEFLOW_PIPE_DIR");
}

} // namespace
