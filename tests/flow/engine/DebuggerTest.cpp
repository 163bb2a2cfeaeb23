// The debugger pause: the host answers each pause from its main thread.

#include "TestActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <deque>

namespace {

// Runs a project with debugging switched on and plays the user's part at every pause. A pause
// arrives as the OnBreakpoint signal; the handler notes the action's name and takes the next
// prepared answer, which sets the debug state and lets the run go on. Tests therefore build the
// tree, set breakpoints, queue the answers in order and start the run, then compare the pauses and
// the status of each action.
struct TDebugSession {
    TFlowProject project;
    QStringList pauses;
    std::deque<std::function<void(TFlowProject&)>> answers;

    TDebugSession() {
        project.SetDebugging(true);
        // The project is also the context object, so the handler runs in the thread the project
        // belongs to, even when another thread emits the signal.
        QObject::connect(&project, &TFlowProject::OnBreakpoint, &project, [this](TFlowProject* p) {
            pauses << p->PausedAt()->DisplayName();
            // With no answer left the run simply continues. An unexpected pause then appears in
            // the list instead of holding the test until its timeout.
            if (answers.empty()) {
                p->SetDebugState(dcRun);
                return;
            }
            // Copied before pop_front, which destroys the stored element; the timer needs the
            // function afterwards.
            auto answer = answers.front();
            answers.pop_front();
            // Answer a little later, as a person at the debugger would.
            QTimer::singleShot(5, &project, [this, answer]() { answer(project); });
        });
    }

    static std::function<void(TFlowProject&)> Say(TDebugCommand command) {
        return [command](TFlowProject& p) { p.SetDebugState(command); };
    }

    TRunResult Run() {
        project.PrepareRun();
        project.Start();
        // The answers come from timers, so events must be processed during this wait. Blocking
        // here without an event loop would leave the first pause unanswered.
        EXPECT_TRUE(WaitUntil([&] { return !project.Busy(); }, 20000));
        return project.LastResult();
    }
};

TEST(Debugger, StepOverSkipTraceIntoContinue) {
    TDebugSession s;
    auto* a = Add<TTestAction>(&s.project, "A");
    a->SetBreakPoint(true);
    auto* b = Add<TTestAction>(&s.project, "B");
    auto* g = Add<TTestContainer>(&s.project, "G");
    auto* c = Add<TTestAction>(g, "C");
    auto* d = Add<TTestAction>(g, "D");
    auto* e = Add<TTestAction>(&s.project, "E");
    // Four answers for four pauses. Stepping over A leads to B, skipping B leads to G, tracing
    // into G leads to C, and continuing from C lets D and E run with no further pause.
    s.answers = {TDebugSession::Say(dcStepOver), TDebugSession::Say(dcSkip),
                 TDebugSession::Say(dcTraceInto), TDebugSession::Say(dcRun)};
    EXPECT_EQ(s.Run(), rrSuccess);
    EXPECT_EQ(s.pauses, (QStringList{"A", "B", "G", "C"}));
    EXPECT_EQ(b->Status(), asSkipped);
    // A skipped action gets its own status, and its code is not called.
    EXPECT_EQ(b->Runs, 0);
    EXPECT_EQ(a->Status(), asSuccess);
    EXPECT_EQ(c->Status(), asSuccess);
    EXPECT_EQ(d->Status(), asSuccess);
    EXPECT_EQ(e->Status(), asSuccess);
    EXPECT_EQ(s.project.DebugState(), dcRun);
}

TEST(Debugger, TraceIntoActionWithoutChildren_ActsAsStepOver) {
    TDebugSession s;
    auto* a = Add<TTestAction>(&s.project, "A");
    a->SetBreakPoint(true);
    Add<TTestAction>(&s.project, "B");
    s.answers = {TDebugSession::Say(dcTraceInto), TDebugSession::Say(dcRun)};
    EXPECT_EQ(s.Run(), rrSuccess);
    // With no child to enter, tracing into A pauses at the next sibling.
    EXPECT_EQ(s.pauses, (QStringList{"A", "B"}));
}

TEST(Debugger, StepOverOnContainer_PausesAtItsFirstChild) {
    TDebugSession s;
    auto* g = Add<TTestContainer>(&s.project, "G");
    g->SetBreakPoint(true);
    Add<TTestAction>(g, "C");
    s.answers = {TDebugSession::Say(dcStepOver), TDebugSession::Say(dcRun)};
    EXPECT_EQ(s.Run(), rrSuccess);
    // Stepping over a container does not run its children as one step; the next pause is at the
    // first of them.
    EXPECT_EQ(s.pauses, (QStringList{"G", "C"}));
}

TEST(Debugger, AbortWhilePaused_EndsAborted) {
    TDebugSession s;
    auto* a = Add<TTestAction>(&s.project, "A");
    a->SetBreakPoint(true);
    auto* b = Add<TTestAction>(&s.project, "B");
    s.answers = {TDebugSession::Say(dcAbort)};
    EXPECT_EQ(s.Run(), rrAborted);
    // The pause comes before the action's own work, so aborting there means that A never runs.
    EXPECT_EQ(a->Runs, 0);
    EXPECT_EQ(b->Runs, 0);
    const QList<TFlowMessage> m = s.project.Messages();
    // Fatal, because the checks below index from the end of the list.
    ASSERT_GE(m.size(), 2);
    EXPECT_EQ(m[m.size() - 2].Text, QStringLiteral("A: Aborted by user"));
    EXPECT_EQ(m.last().Text, QStringLiteral("Project: Aborted on A"));
}

TEST(Debugger, SkipToCursor_SkipsEverythingBeforeTheTarget) {
    TDebugSession s;
    auto* a = Add<TTestAction>(&s.project, "A");
    auto* g = Add<TTestContainer>(&s.project, "G");
    auto* c = Add<TTestAction>(g, "C");
    auto* e = Add<TTestAction>(&s.project, "E");
    // Prepared by hand and not through Run(), because PrepareRun clears cursor targets. The target
    // has to be set after it and before Start.
    s.project.PrepareRun();
    e->SetCursorTarget(true);
    s.project.SetRunToCursorMode(rcSkipToCursor);
    s.answers = {[](TFlowProject& p) {
        // Skipping is switched off before the run resumes, so E and whatever follows it run
        // normally.
        p.SetRunToCursorMode(rcNone);
        p.SetDebugState(dcRun);
    }};
    s.project.Start();
    ASSERT_TRUE(WaitUntil([&] { return !s.project.Busy(); }, 20000));
    EXPECT_EQ(s.pauses, QStringList{"E"});
    EXPECT_EQ(a->Status(), asSkipped);
    EXPECT_EQ(g->Status(), asSkipped);
    EXPECT_EQ(c->Status(), asNotRun); // a skipped container's children are not visited
    EXPECT_EQ(e->Status(), asSuccess);
}

// The constructor turned debugging on; with it off again, a breakpoint that is set raises no
// pause.
TEST(Debugger, NotDebugging_BreakpointsAreIgnored) {
    TDebugSession s;
    s.project.SetDebugging(false);
    auto* a = Add<TTestAction>(&s.project, "A");
    a->SetBreakPoint(true);
    EXPECT_EQ(s.Run(), rrSuccess);
    EXPECT_TRUE(s.pauses.isEmpty());
}

} // namespace
