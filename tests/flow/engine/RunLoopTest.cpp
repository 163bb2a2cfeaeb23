// The run loop and the run wrapper: results, statuses, messages and closing lines, in both
// the synchronous and the threaded mode.

#include "TestActions.h"
#include "flow/ProjectThread.h"
#include "flow/actions/ActionErrors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <new>
#include <stdexcept>

namespace {

// Turns the kept messages into "type|text" strings, so that one comparison checks their number,
// order, type and wording. The type is the enum's integer: a message logged as mtActionExecuted by
// B with the text "done" comes out as "3|B: done".
QStringList Lines(const TFlowProject& project) {
    QStringList lines;
    for (const TFlowMessage& m : project.Messages())
        lines << QStringLiteral("%1|%2").arg(int(m.Type)).arg(m.Text);
    return lines;
}

// The parameter picks the mode: false runs the project synchronously, true in a thread of its own.
// A TEST_P body therefore runs twice and has to hold in both modes.
class RunLoop : public ::testing::TestWithParam<bool> {
protected:
    bool Threaded() const { return GetParam(); }

    // Prepares and runs the project to its end in the mode under test.
    TRunResult RunToEnd(TFlowProject& project) {
        // The mode is set before the run is prepared and started, so it applies to the whole run.
        project.SetSynchronous(!Threaded());
        project.PrepareRun();
        project.Start();
        // In threaded mode Start can return while actions are still running, so statuses, counters
        // and messages may be read only after this wait. A timeout is recorded as a failure but
        // does not end the test, and the result is still returned.
        EXPECT_TRUE(WaitUntil([&] { return !project.Busy(); }, 10000));
        return project.LastResult();
    }
};

// The name generator replaces gtest's numeric suffixes, so a failing test shows its mode in its
// name.
INSTANTIATE_TEST_SUITE_P(Modes, RunLoop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Threaded" : "Synchronous"; });

TEST_P(RunLoop, Run_EmptyProject_Succeeds) {
    TFlowProject project;
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    // Even a run without actions writes its closing line, which carries type 0 on success.
    EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
}

TEST_P(RunLoop, Run_ActionsSucceed_StatusesAndClosingLine) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    auto* group = Add<TTestContainer>(&project, "Group1");
    auto* b = Add<TTestAction>(group, "B");
    // Only B logs something itself. The expected list has no line for A or Group1, which shows
    // that a wrapper adds no message when its action succeeds.
    b->Work = [](TTestAction* self) {
        self->GetProject()->Log(self, QStringLiteral("done"), mtActionExecuted);
    };
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(a->Status(), asSuccess);
    EXPECT_EQ(group->Status(), asSuccess);
    EXPECT_EQ(b->Status(), asSuccess);
    EXPECT_EQ(Lines(project), (QStringList{"3|B: done", "0|Project: Succesfully executed."}));
}

// The exception rises from A through Group1 to the run loop. Each wrapper it passes marks its
// action as failed and logs the text, innermost first. The closing line names A, where the failure
// began, and not the container around it.
TEST_P(RunLoop, Run_FailureWithoutIgnore_EndsInErrorAndLogsEveryWrapper) {
    TFlowProject project;
    auto* group = Add<TTestContainer>(&project, "Group1");
    auto* a = Add<TTestAction>(group, "A");
    a->Work = [](TTestAction*) { throw Exception(QStringLiteral("boom")); };
    auto* after = Add<TTestAction>(&project, "After");
    EXPECT_EQ(RunToEnd(project), rrError);
    // After a threaded run the thread object may already be gone. The fallback then makes the
    // comparison hold, so the message is checked only while the object still exists.
    EXPECT_EQ(project.RunThread() ? project.RunThread()->ErrorMessage() : QStringLiteral("boom"),
              QStringLiteral("boom"));
    EXPECT_EQ(a->Status(), asError);
    EXPECT_EQ(group->Status(), asError);
    // The run ended before reaching this action, so it keeps asNotRun. A disabled action that the
    // loop does reach gets asSkipped instead.
    EXPECT_EQ(after->Status(), asNotRun);
    EXPECT_EQ(after->Runs, 0);
    EXPECT_EQ(Lines(project),
              (QStringList{"4|A: boom", "4|Group1: boom", "1|Project: Error on A"}));
}

// IgnoreFailure stops only the spread of the failure. The action still ends as asError and its
// error line is still logged, but B runs and the run as a whole succeeds.
TEST_P(RunLoop, Run_IgnoreFailure_ContinuesWithNextAction) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    a->SetIgnoreFailure(true);
    a->Work = [](TTestAction*) { throw Exception(QStringLiteral("boom")); };
    auto* b = Add<TTestAction>(&project, "B");
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(a->Status(), asError);
    EXPECT_EQ(b->Status(), asSuccess);
    EXPECT_EQ(Lines(project), (QStringList{"4|A: boom", "0|Project: Succesfully executed."}));
}

// Exceptions that are not the system's own fail the action like its own do: status, action
// error with the text, IgnoreFailure, and the run's error.
TEST_P(RunLoop, Run_ForeignException_IsAnActionFailure) {
    // Each case throws a type from outside the Exception family. The runtime_error keeps its own
    // text, while the int carries none and gets a general one. For bad_alloc a fixed text is
    // expected, because what() differs between standard libraries.
    struct Case {
        std::function<void()> raise;
        const char* text;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "Out of memory"},
        {[] { throw std::runtime_error("disk gone"); }, "disk gone"},
        {[] { throw 42; }, "Unknown error"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        {
            // Without IgnoreFailure the failure must pass through a container, so the text is
            // expected twice, once for each wrapper. The inner block gives this half its own
            // project, which keeps its messages and statuses apart from the next half.
            TFlowProject project;
            auto* group = Add<TTestContainer>(&project, "Group1");
            auto* a = Add<TTestAction>(group, "A");
            // Capturing the case by reference is enough here, since RunToEnd waits for the run
            // before the loop moves on to the next case.
            a->Work = [&c](TTestAction*) { c.raise(); };
            auto* after = Add<TTestAction>(&project, "After");
            EXPECT_EQ(RunToEnd(project), rrError) << c.text;
            // The object of a threaded run may have freed itself by now, so its message can be
            // compared only if it is still there.
            if (project.RunThread()) {
                EXPECT_EQ(project.RunThread()->ErrorMessage(), text);
            }
            EXPECT_EQ(a->Status(), asError);
            EXPECT_EQ(group->Status(), asError);
            EXPECT_EQ(after->Runs, 0);
            EXPECT_EQ(Lines(project),
                      (QStringList{"4|A: " + text, "4|Group1: " + text, "1|Project: Error on A"}));
        }
        {
            // The same exception with IgnoreFailure set: one error line for A, then B runs and the
            // run succeeds.
            TFlowProject project;
            auto* a = Add<TTestAction>(&project, "A");
            a->SetIgnoreFailure(true);
            a->Work = [&c](TTestAction*) { c.raise(); };
            auto* b = Add<TTestAction>(&project, "B");
            EXPECT_EQ(RunToEnd(project), rrSuccess) << c.text;
            EXPECT_EQ(a->Status(), asError);
            EXPECT_EQ(b->Status(), asSuccess);
            EXPECT_EQ(Lines(project),
                      (QStringList{"4|A: " + text, "0|Project: Succesfully executed."}));
        }
    }
}

// A stop is not an ordinary failure. Both the action and its container ignore failures, yet
// EStopException passes through both, is logged by both wrappers and ends the run as rrStopped.
// The closing line has type 2 and names the action that stopped the run.
TEST_P(RunLoop, Run_StopInsideIgnoreFailure_EndsStopped) {
    TFlowProject project;
    auto* group = Add<TTestContainer>(&project, "Group1");
    group->SetIgnoreFailure(true);
    auto* stop = Add<TTestAction>(group, "Stop1");
    stop->SetIgnoreFailure(true);
    stop->Work = [](TTestAction*) { throw EStopException(QStringLiteral("Stopped")); };
    auto* after = Add<TTestAction>(&project, "After");
    EXPECT_EQ(RunToEnd(project), rrStopped);
    EXPECT_EQ(after->Runs, 0);
    EXPECT_EQ(Lines(project),
              (QStringList{"4|Stop1: Stopped", "4|Group1: Stopped", "2|Project: Break on Stop1"}));
}

// An abort logs a line in each wrapper it passes, then one more, "Aborted by user", under the name
// of the top-level action Group1. The closing line names Inner, where the abort was raised. First
// succeeds beforehand and leaves no line.
TEST_P(RunLoop, Run_AbortInsideContainer_LogsEachWrapperThenAbortedByUser) {
    TFlowProject project;
    Add<TTestAction>(&project, "First");
    auto* group = Add<TTestContainer>(&project, "Group1");
    auto* inner = Add<TTestAction>(group, "Inner");
    inner->Work = [](TTestAction*) { Abort(); };
    EXPECT_EQ(RunToEnd(project), rrAborted);
    EXPECT_EQ(Lines(project),
              (QStringList{"4|Inner: Operation aborted", "4|Group1: Operation aborted",
                           "4|Group1: Aborted by user", "2|Project: Aborted on Inner"}));
}

TEST_P(RunLoop, Run_AbortRequestDuringRun_StopsBeforeNextChildAndTopLevelAction) {
    TFlowProject project;
    auto* group = Add<TTestContainer>(&project, "Group1");
    auto* a = Add<TTestAction>(group, "A");
    // RequestAbort only records the wish and does not throw, so A finishes its work and ends as
    // asSuccess. The request takes effect before the next child: B never starts, Group1 ends as
    // asError and C is not reached.
    a->Work = [](TTestAction* self) { self->GetProject()->RequestAbort(); };
    auto* b = Add<TTestAction>(group, "B");
    auto* c = Add<TTestAction>(&project, "C");
    EXPECT_EQ(RunToEnd(project), rrAborted);
    EXPECT_EQ(a->Status(), asSuccess);
    EXPECT_EQ(b->Runs, 0);
    EXPECT_EQ(c->Runs, 0);
    EXPECT_EQ(group->Status(), asError);
    // The closing line names A, the last action that ran, although A itself succeeded.
    EXPECT_EQ(Lines(project).last(), QStringLiteral("2|Project: Aborted on A"));
}

TEST_P(RunLoop, Start_AbortRequestedBeforeStart_HasNoEffect) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    // RunToEnd prepares and starts the project after this request. A request left over from before
    // the run must not carry into it, or A would never run.
    project.RequestAbort();
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(a->Runs, 1);
}

TEST_P(RunLoop, Run_DisabledAction_IsSkippedNotRun) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    a->SetEnabled(false);
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(a->Runs, 0);
    // A disabled action is told apart from one the run never reached: it gets asSkipped, not
    // asNotRun.
    EXPECT_EQ(a->Status(), asSkipped);
}

// With Count 5, pass 1 runs Counter, Break1 (which does nothing yet) and AfterBreak. Pass 2 runs
// Counter, then Break1 breaks, so AfterBreak is left out and no third pass starts. That gives 2
// passes, 2 runs of Counter and 1 of AfterBreak.
TEST_P(RunLoop, Run_BreakInIterator_EndsPassAndMarksWrappersOnTheWay) {
    TFlowProject project;
    auto* loop = Add<TTestIterator>(&project, "Loop");
    loop->Count = 5;
    auto* body = Add<TTestContainer>(loop, "Body");
    auto* counter = Add<TTestAction>(body, "Counter");
    auto* brk = Add<TTestAction>(body, "Break1");
    brk->Work = [loop](TTestAction* self) {
        // Passes already counts the pass in progress, so the value 2 means the second pass.
        if (loop->Passes == 2)
            BreakEnclosingLoop(self);
    };
    auto* afterBreak = Add<TTestAction>(body, "AfterBreak");
    auto* next = Add<TTestAction>(&project, "Next");
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(loop->Passes, 2);
    EXPECT_EQ(counter->Runs, 2);
    EXPECT_EQ(afterBreak->Runs, 1);
    // The break travels as a failure up to the loop. Break1 and Body are marked asError and log a
    // line with an empty text, while the loop takes the signal and itself ends as asSuccess.
    EXPECT_EQ(brk->Status(), asError);
    EXPECT_EQ(body->Status(), asError);
    EXPECT_EQ(loop->Status(), asSuccess);
    EXPECT_EQ(next->Status(), asSuccess);
    EXPECT_EQ(Lines(project),
              (QStringList{"4|Break1: ", "4|Body: ", "0|Project: Succesfully executed."}));
}

TEST_P(RunLoop, Run_BreakStoppedByIgnoreFailure_LoopStillEndsAfterPass) {
    TFlowProject project;
    auto* loop = Add<TTestIterator>(&project, "Loop");
    loop->Count = 5;
    auto* body = Add<TTestContainer>(loop, "Body");
    // Body swallows the break signal, so it does not reach the loop as an exception. The loop must
    // still learn of the break: the current pass goes on to Sibling, but of the 5 passes only the
    // first takes place.
    body->SetIgnoreFailure(true);
    auto* brk = Add<TTestAction>(body, "Break1");
    brk->Work = [](TTestAction* self) { BreakEnclosingLoop(self); };
    auto* sibling = Add<TTestAction>(loop, "Sibling");
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(loop->Passes, 1);
    EXPECT_EQ(sibling->Runs, 1); // the signal stopped at Body; the pass went on
    EXPECT_EQ(Lines(project),
              (QStringList{"4|Break1: ", "4|Body: ", "0|Project: Succesfully executed."}));
}

// A break must not outlive the loop run it ended. In outer pass 1 the inner loop breaks after 1
// pass. In outer pass 2 it starts afresh and does all 3.
TEST_P(RunLoop, Run_InnerLoopBrokenInFirstOuterPass_RunsAllItemsInSecondPass) {
    TFlowProject project;
    auto* outer = Add<TTestIterator>(&project, "Outer");
    outer->Count = 2;
    auto* inner = Add<TTestIterator>(outer, "Inner");
    inner->Count = 3;
    auto* brk = Add<TTestAction>(inner, "Break1");
    brk->Work = [outer](TTestAction* self) {
        if (outer->Passes == 1)
            BreakEnclosingLoop(self);
    };
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(outer->Passes, 2);
    // Passes adds up over both runs of the inner loop, 1 + 3 = 4, and Break1 runs once in each of
    // those passes.
    EXPECT_EQ(inner->Passes, 1 + 3);
    EXPECT_EQ(brk->Runs, 4);
}

TEST_P(RunLoop, Run_ResultVariable_GetsStatusAsInteger) {
    TFlowProject project;
    TFlowVariable* v = project.Variables()->Add();
    v->SetVariableName(QStringLiteral("Res"));
    auto* a = Add<TTestAction>(&project, "A");
    // The variable was added as "Res" and is named "res" here, so the lookup has to ignore case.
    a->SetExecuteResultVariable(QStringLiteral("res"));
    a->SetIgnoreFailure(true);
    a->Work = [](TTestAction*) { throw Exception(QStringLiteral("x")); };
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(v->GetValue().Type(), TVarType::Integer);
    // The value is the integer of the failed status. IgnoreFailure lets the run succeed, but the
    // variable still shows that the action failed.
    EXPECT_EQ(v->GetValue().ToInt(), 3);
}

// The action does its work once, and the failure comes from storing its status in a variable that
// does not exist. IgnoreFailure does not cover this and no "A: ..." line is logged. A turns to
// asError, B is not run and only the closing line remains.
TEST_P(RunLoop, Run_UnknownResultVariable_FailsEvenWithIgnoreFailureAndLogsNothing) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    a->SetExecuteResultVariable(QStringLiteral("Missing"));
    a->SetIgnoreFailure(true);
    auto* b = Add<TTestAction>(&project, "B");
    // A threaded run's object frees itself once its thread ends: read it while the run ends.
    QString error;
    QObject::connect(&project, &TFlowProject::OnFinished, &project, [&](TFlowProject* p) {
        // A failed ASSERT leaves only this lambda, not the test. The error text would then stay
        // empty and fail the comparison further down.
        ASSERT_TRUE(p->RunThread());
        error = p->RunThread()->ErrorMessage();
    });
    EXPECT_EQ(RunToEnd(project), rrError);
    EXPECT_EQ(a->Runs, 1);
    EXPECT_EQ(a->Status(), asError);
    EXPECT_EQ(b->Runs, 0);
    EXPECT_EQ(error, QStringLiteral("Variable with name Missing doesn't exists."));
    EXPECT_EQ(Lines(project), QStringList{"1|Project: Error on A"});
}

TEST_P(RunLoop, Start_WhileBusy_DoesNothing) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    int starts = 0;
    // Start is called from inside the running action, while the project is busy. If it were not
    // ignored, the action would run again and the counter would pass 1.
    a->Work = [&starts](TTestAction* self) {
        ++starts;
        self->GetProject()->Start(); // the project is busy: ignored
    };
    EXPECT_EQ(RunToEnd(project), rrSuccess);
    EXPECT_EQ(starts, 1);
}

// A run keeps its messages for what reads them. With KeepMessages off and no reader it keeps
// none (a long loop's memory stays flat), while the host still receives every one.
TEST_P(RunLoop, Run_MessagesKeptOnlyWhereSomethingReadsThem) {
    // Kept is 4 where messages are kept: three "step" lines from A and the closing line. The host
    // receives 4 in all three cases, whether or not the list is filled.
    const struct {
        const char* Name;
        bool Keep;
        bool ExportLog; // an Export log action inside a container reads the list
        int Kept;
    } cases[] = {{"kept by default", true, false, 4},
                 {"nobody reads", false, false, 0},
                 {"an action reads", false, true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowProject project;
        project.SetKeepMessages(c.Keep);
        // The export action writes into this variable, so it has to exist before the run.
        project.Variables()->Add()->SetVariableName(QStringLiteral("Log"));
        auto* a = Add<TTestAction>(&project, "A");
        a->Work = [](TTestAction* self) {
            for (int i = 0; i < 3; ++i)
                self->GetProject()->Log(self, QStringLiteral("step %1").arg(i), mtInfo);
        };
        if (c.ExportLog) {
            // The reader sits inside a container on purpose: a search for readers among the
            // top-level actions alone would miss it.
            auto* group = Add<TTestContainer>(&project, "Group");
            auto* exporter = new TExportLogAction();
            exporter->SetEnabled(true);
            exporter->SetAssignToVar(QStringLiteral("Log"));
            group->AddAction(exporter);
        }
        int received = 0;
        QObject::connect(&project, &TFlowProject::OnMessage,
                         [&received](TFlowProject*, int, const QString&) { ++received; });
        EXPECT_EQ(RunToEnd(project), rrSuccess);
        EXPECT_EQ(project.Messages().size(), c.Kept);
        EXPECT_EQ(received, 4);
        if (c.ExportLog) {
            // The export action runs after A, so A's last line must already be in the list when it
            // is read.
            const QString log =
                project.VariableByName(QStringLiteral("Log"))->GetValue().ToString();
            EXPECT_TRUE(log.contains(QStringLiteral("A: step 2"))) << log.toStdString();
        }
    }
    // This project is never run; only the question whether its messages have a reader is asked.
    // History on its own does not count as one, but with WriteLog added the answer becomes true.
    TFlowProject history;
    EXPECT_FALSE(history.MessagesRead());
    history.SetHistory(true);
    EXPECT_FALSE(history.MessagesRead());
    history.SetWriteLog(true);
    EXPECT_TRUE(history.MessagesRead());
}

TEST(RunWrapper, Run_AlreadyRunning_DoesNothing) {
    TFlowProject project;
    project.SetSynchronous(true);
    auto* a = Add<TTestAction>(&project, "A");
    // The nested Run has to return without doing the work again, otherwise the action would call
    // itself without end. Runs stays 1, and the running mark is cleared once the outer call is
    // over.
    a->Work = [](TTestAction* self) { self->Run(); };
    project.PrepareRun();
    project.Start();
    EXPECT_EQ(a->Runs, 1);
    EXPECT_FALSE(a->Running());
}

// Actions announce their changes only while something listens: every listener still
// connected hears them, however others came and went.
TEST(RunEvents, ActionChanges_ReachEveryListenerStillConnected) {
    TFlowProject project;
    project.SetSynchronous(true);
    Add<TTestAction>(&project, "A");
    // The same project is prepared and run again for each step, so the counts differ only through
    // who is connected.
    auto run = [&project] {
        project.PrepareRun();
        project.Start();
    };
    run(); // before anyone listens
    int heard[3] = {0, 0, 0};
    auto* first = new QObject;
    QObject second, third;
    QObject* receivers[3] = {first, &second, &third};
    // Each receiver is the context object of its connection, which ties the connection to that
    // object's lifetime.
    for (int i = 0; i < 3; ++i)
        QObject::connect(&project, &TFlowProject::OnActionChanged, receivers[i],
                         [&heard, i](TFlowAction*) { ++heard[i]; });
    run();
    // The number of announcements in a run is measured, not fixed, so the test does not depend on
    // how many there are. Later counts are multiples of it.
    const int perRun = heard[0];
    ASSERT_GT(perRun, 0);
    EXPECT_EQ(heard[1], perRun);
    EXPECT_EQ(heard[2], perRun);
    // Qt drops the connections of a destroyed receiver. The first count must stay where it is,
    // while the second grows to 2 * perRun.
    delete first; // a receiver gone
    run();
    EXPECT_EQ(heard[0], perRun);
    EXPECT_EQ(heard[1], 2 * perRun);
    // Every signal to one receiver disconnected at once: the other still hears.
    QObject::disconnect(&project, nullptr, &second, nullptr);
    run();
    EXPECT_EQ(heard[1], 2 * perRun);
    EXPECT_EQ(heard[2], 3 * perRun);
    // This names the signal, unlike the wildcard form used for the other receiver. No listener is
    // left afterwards, so the third count stays at 3 * perRun.
    QObject::disconnect(&project, &TFlowProject::OnActionChanged, &third, nullptr);
    run();
    EXPECT_EQ(heard[2], 3 * perRun);
    // And a listener that comes back hears again.
    QObject::connect(&project, &TFlowProject::OnActionChanged, &third,
                     [&heard](TFlowAction*) { ++heard[2]; });
    run();
    EXPECT_EQ(heard[2], 4 * perRun);
}

// The mode is not set here, and the check on changedInRunThread shows that the project runs in a
// thread by default.
TEST(RunEvents, Threaded_MessagesInMainThreadAndFinishedBeforeClosingLine) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    a->Work = [](TTestAction* self) {
        self->GetProject()->Log(self, QStringLiteral("hello"), mtInfo);
    };
    QStringList events;
    bool messagesInMain = true;
    bool changedInRunThread = true;
    // Connected without a context object, the lambda runs in whichever thread emits the signal.
    // The check thus proves that messages are emitted in the main thread.
    QObject::connect(&project, &TFlowProject::OnMessage, [&](TFlowProject*, int, const QString& t) {
        messagesInMain =
            messagesInMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        events << QStringLiteral("message:") + t;
    });
    QObject::connect(&project, &TFlowProject::OnFinished,
                     [&](TFlowProject*) { events << QStringLiteral("finished"); });
    // The direct connection is needed: an automatic one would be queued to the project's own
    // thread, and the check would see the main thread instead of the run's.
    QObject::connect(
        &project, &TFlowProject::OnActionChanged, &project,
        [&](TFlowAction*) {
            changedInRunThread = changedInRunThread &&
                                 QThread::currentThread() != QCoreApplication::instance()->thread();
        },
        Qt::DirectConnection);
    project.PrepareRun();
    project.Start();
    ASSERT_TRUE(WaitUntil([&] { return !project.Busy(); }));
    EXPECT_TRUE(messagesInMain);
    EXPECT_TRUE(changedInRunThread);
    // OnFinished comes before the closing line's message, so a listener that reacts to it has not
    // yet received that line.
    EXPECT_EQ(events, (QStringList{"message:A: hello", "finished",
                                   "message:Project: Succesfully executed."}));
}

TEST(RunEvents, DestroyProjectWhileThreadRuns_EndsRunFirst) {
    auto* project = new TFlowProject;
    auto* a = Add<TTestAction>(project, "A");
    // The flags are atomic because the action sets them in the run's thread while the test reads
    // them from the main one.
    std::atomic<bool> started{false};
    std::atomic<bool> sawAbort{false};
    a->Work = [&](TTestAction* self) {
        started = true;
        // Nothing in the test requests an abort, so this loop can end only if the project's
        // destructor does.
        while (!self->GetProject()->AbortRequested())
            QThread::msleep(5);
        sawAbort = true;
        Abort();
    };
    project->PrepareRun();
    project->Start();
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    delete project; // asks the run to end and waits for it
    // The flag is set in the run's thread before it ends. Finding it set right after the delete
    // shows that the destructor waited.
    EXPECT_TRUE(sawAbort.load());
}

} // namespace

namespace {

TEST(RunThreadObject, AlternatingModes_EachRunGetsItsOwnObjectAndTheOldOneIsFreed) {
    TFlowProject project;
    Add<TTestAction>(&project, "A");
    // A QPointer turns null when its object is destroyed, so it can watch the old run object
    // without owning it. It starts out null, so the first pass has nothing to wait for.
    QPointer<TProjectThread> previous;
    // This order covers both changes of mode, from synchronous to threaded and back.
    for (bool synchronous : {true, false, true}) {
        project.SetSynchronous(synchronous);
        project.PrepareRun();
        project.Start();
        ASSERT_TRUE(WaitUntil([&] { return !project.Busy(); }));
        EXPECT_EQ(project.LastResult(), rrSuccess);
        // Whatever mode it ran in, the last run's object is gone once the next run started
        // and its own thread (if any) has ended.
        EXPECT_TRUE(WaitUntil([&] { return previous.isNull(); }));
        previous = project.RunThread();
    }
}

} // namespace

namespace {

// There are no actions here, so the error comes from saving the persistent variable as the run
// ends. The run must still finish in full: the error line, OnFinished once and a closing line,
// which names the project because no action failed.
TEST_P(RunLoop, Run_PersistentValuesCannotBeSaved_ErrorMessageThenTheWholeEndAsAnError) {
    TFlowProject project;
    // A folder that is not there: the variables file cannot be written.
    project.SetFileName(TestScratchDir() + QStringLiteral("/no/such/folder/p.ovproj"));
    TFlowVariable* v = project.Variables()->Add();
    v->SetVariableName(QStringLiteral("Kept"));
    v->SetPersistent(true);
    v->SetValue(Variant(1));
    int finished = 0;
    QObject::connect(&project, &TFlowProject::OnFinished, [&finished]() { ++finished; });
    QStringList shown;
    QObject::connect(&project, &TFlowProject::OnMessage,
                     [&shown](TFlowProject*, int, const QString& text) { shown << text; });
    EXPECT_EQ(RunToEnd(project), rrError);
    // Lets events still queued be delivered, so that a second OnFinished would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    const QStringList lines = Lines(project);
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    // Only the start and the end are compared, as the path between them depends on the scratch
    // folder. The file takes the project's name with another ending: p.ovproj gives p.ovvars.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1|Project: Cannot create file \"")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("p.ovvars\". No such file or directory")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("1|Project: Error on Project"));
    EXPECT_EQ(shown.size(), 2);
}

} // namespace
