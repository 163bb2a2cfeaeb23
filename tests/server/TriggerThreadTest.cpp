// Firing triggers: run numbers, the start and finish hooks on the main thread, pausing after
// a run, and the disposal of threads that do not run.

#include "ServerTestSupport.h"
#include "flow/FlowProject.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Thread objects freed from other threads are freed by the main thread's event loop.
bool AllThreadsFreed() {
    // Objects given to deleteLater are freed only when their event is delivered, so each call
    // delivers those events before it counts. The count covers the whole class, so a thread left
    // over from another fixture would keep the answer false.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return TTriggerThread::LiveCount() == 0;
}

// A list with one manual trigger whose hooks write to Events. A complete run adds two entries,
// start and finish, so the tests measure progress by the size of Events. The hooks hold a pointer
// to the fixture, which must outlive the runs it started.
struct TFiringFixture {
    TFlowServerFile List;
    TManualTrigger* Trigger = nullptr;
    QStringList Events;
    TRunResult FinishedResult = rrSuccess;
    QString FinishedError;

    explicit TFiringFixture(const QString& folderName, bool failing = false) {
        const QString folder = NewTestFolder(folderName);
        List.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
        Trigger = new TManualTrigger(&List);
        Trigger->SetDisplayName(folderName);
        Trigger->SetProjectName(WriteTestProject(folder, QStringLiteral("project"), failing));
        List.AddTrigger(Trigger);
        List.OnTriggerStart = [this](TTriggerThread* thread) {
            Events << QStringLiteral("start %1 main=%2")
                          .arg(thread->RunNumber())
                          .arg(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
        // The result and the error are copied here because the thread object may already be freed
        // when the test looks at them.
        List.OnTriggerFinish = [this](TTriggerThread* thread) {
            FinishedResult = thread->RunResult();
            FinishedError = thread->ErrorMessage();
            Events << QStringLiteral("finish main=%1")
                          .arg(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    }
};

} // namespace

TEST(TriggerThread, FireNumbersRunsAndReportsOnTheMainThread) {
    TFiringFixture f(QStringLiteral("numbers"));
    const int before = RunCounter();
    const int runsBefore = HistoryRowsOf(f.Trigger->ProjectName());
    // The runs go one after the other: waiting for 2 * i entries lets run i finish before the next
    // one starts, which fixes the order of Events. With a counter of 7 before, the runs get the
    // numbers 8 and 9.
    for (int i = 1; i <= 2; ++i) {
        TTriggerThread* thread = f.Trigger->CreateThread();
        f.Trigger->Fire(thread);
        // Read before WaitUntil lets the event loop run, since the thread object may be freed from
        // then on.
        EXPECT_EQ(thread->RunNumber(), before + i);
        ASSERT_TRUE(WaitUntil([&f, i]() { return f.Events.size() == 2 * i; }, 20000));
    }
    EXPECT_EQ(f.Events, (QStringList{QStringLiteral("start %1 main=1").arg(before + 1),
                                     QStringLiteral("finish main=1"),
                                     QStringLiteral("start %1 main=1").arg(before + 2),
                                     QStringLiteral("finish main=1")}));
    EXPECT_TRUE(f.Trigger->HasLastExecuted());
    EXPECT_TRUE(WaitUntil(AllThreadsFreed));
    EXPECT_EQ(HistoryRowsOf(f.Trigger->ProjectName()), runsBefore + 2);
}

TEST(TriggerThread, PauseAfterExecutionDeactivatesWhateverTheResult) {
    for (bool failing : {false, true}) {
        TFiringFixture f(QStringLiteral("pauseafter%1").arg(failing), failing);
        f.Trigger->SetPauseAfterExecution(true);
        // The trigger must be active first, or finding it inactive afterwards would prove nothing.
        f.Trigger->SetActive(true);
        TTriggerThread* thread = f.Trigger->CreateThread();
        f.Trigger->Fire(thread);
        ASSERT_TRUE(WaitUntil([&f]() { return f.Events.size() == 2; }, 20000));
        EXPECT_FALSE(f.Trigger->Active()) << failing;
        EXPECT_EQ(f.FinishedResult, failing ? rrError : rrSuccess);
    }
}

TEST(TriggerThread, FailingActionEndsWithError_PausesOnlyATriggerWithPauseOnFailure) {
    // The trigger is paused only when the run fails and PauseOnFailure is set. Each of the other
    // two rows takes away one of these conditions and expects the trigger to stay active.
    struct {
        bool Failing;
        bool PauseOnFailure;
        bool ActiveAfter;
    } const cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        TFiringFixture f(QStringLiteral("failing"), c.Failing);
        f.Trigger->SetPauseOnFailure(c.PauseOnFailure);
        f.Trigger->SetActive(true);
        TTriggerThread* thread = f.Trigger->CreateThread();
        EXPECT_EQ(f.Trigger->FireAndWait(thread), c.Failing ? rrError : rrSuccess);
        // After FireAndWait the thread still belongs to the caller, who gives it up with Cancel.
        thread->Cancel();
        EXPECT_EQ(f.Trigger->Active(), c.ActiveAfter)
            << "failing " << c.Failing << " pause " << c.PauseOnFailure;
        // Nothing waits for events here, so both hooks must have been called by the time these
        // calls return.
        EXPECT_EQ(f.Events.size(), 2);
    }
}

TEST(TriggerThread, FireAndWaitRunsOnceAndCancelFreesWithoutRunningAgain) {
    TFiringFixture f(QStringLiteral("syncrun"));
    const int counter = RunCounter();
    const int runsBefore = HistoryRowsOf(f.Trigger->ProjectName());
    TTriggerThread* thread = f.Trigger->CreateThread();
    thread->SetSuffix(QStringLiteral(" (Client)"));
    EXPECT_EQ(f.Trigger->FireAndWait(thread), rrSuccess);
    // A run that is waited for takes no number from the run counter, unlike one started with Fire,
    // but it still gets its row in the history.
    EXPECT_EQ(thread->RunNumber(), 0);
    // The suffix is appended as it is, so it has to bring its own leading space.
    EXPECT_EQ(thread->Project()->TriggeredBy(), QStringLiteral("OrvaneFlow server (Client)"));
    thread->Execute(); // a second call does nothing
    thread->Cancel();
    EXPECT_TRUE(WaitUntil(AllThreadsFreed));
    EXPECT_EQ(RunCounter(), counter);
    EXPECT_EQ(HistoryRowsOf(f.Trigger->ProjectName()), runsBefore + 1);
}

TEST(TriggerThread, ProjectThatCannotBeLoadedMakesNoThread) {
    TFiringFixture f(QStringLiteral("noproject"));
    f.Trigger->SetProjectName(f.Trigger->ProjectName() + QStringLiteral(".gone"));
    // The project is loaded while the thread is being made, so the failure reaches the caller
    // before anything is fired. No thread object may remain and no hook may be called.
    EXPECT_THROW(f.Trigger->CreateThread(), Exception);
    EXPECT_EQ(TTriggerThread::LiveCount(), 0);
    EXPECT_TRUE(f.Events.isEmpty());
}

TEST(TriggerThread, LastExecutionThatCannotBeWrittenEndsTheFiringAsFailed) {
    TFiringFixture f(QStringLiteral("nodatabase"));
    // The database file's place is taken by a folder.
    QDir().mkpath(QFileInfo(f.List.FileName()).absolutePath() + QStringLiteral("/OVLog.sqlite"));
    const int runsBefore = HistoryRowsOf(f.Trigger->ProjectName());
    TTriggerThread* thread = f.Trigger->CreateThread();
    EXPECT_THROW(f.Trigger->Fire(thread), Exception);
    // Both hooks have already run when the exception arrives, so a listener that counts starts and
    // finishes stays in balance. The project itself is not run, as the unchanged history count
    // shows.
    ASSERT_EQ(f.Events.size(), 2);
    EXPECT_EQ(f.FinishedResult, rrError);
    EXPECT_FALSE(f.FinishedError.isEmpty());
    EXPECT_TRUE(WaitUntil(AllThreadsFreed));
    EXPECT_EQ(HistoryRowsOf(f.Trigger->ProjectName()), runsBefore);
}
