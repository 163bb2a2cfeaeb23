/*
 * Runs a script on a worker thread while the test thread sets breakpoints, steps, evaluates
 * expressions and stops it. The fixture compiles the script and installs the hooks before the
 * thread starts. A test then waits until the engine is paused and the break count has reached the
 * expected total, which steps raise as well as breakpoints. Values are inspected and the next
 * command is given only during such a pause. The idle-hook and after-run tests need no second
 * thread.
 */
#include "ScriptTestSupport.h"

#include "support/TestSupport.h"

#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {

const char* const Script = R"(function Square(x: Integer): Integer;
var y: Integer;
begin
  y := x * x;
  Result := y;
end;
var Total, i: Integer;
begin
  Total := 0;
  for i := 1 to 3 do
    Total := Total + Square(i);
  Print(IntToStr(Total));
end.)";

struct THooks : IScriptDebugHooks {
    // Atomic because the script's thread raises it while the test thread polls it.
    std::atomic<int> breaks{0};
    // Has no lock, so it is read only while the script is paused.
    QList<int> lineInfo;
    void OnBreakpoint(int) override { ++breaks; }
    void OnLineInfo(int line) override { lineInfo << line; }
};

// The script runs on its own thread, as in the designer; the test thread drives the debugger.
class ScriptDebugger : public ::testing::Test {
protected:
    TPrintingEngine p;
    THooks hooks;
    QThread* thread = nullptr;
    QString runError;

    void SetUp() override {
        p.engine->SetScript(QString::fromUtf8(Script));
        ASSERT_TRUE(p.engine->Compile());
        p.engine->SetDebugHooks(&hooks);
    }
    void TearDown() override {
        // Null when a test never called Start. Stop comes before the wait so that a script left
        // paused by a failed assertion can end.
        if (thread) {
            p.engine->Stop();
            thread->wait(10000);
            delete thread;
        }
    }
    void Start() {
        thread = QThread::create([this] {
            // An exception that left the thread's function would terminate the whole test program.
            // The text is read only after Finished.
            try {
                p.engine->Execute();
            } catch (const Exception& e) {
                runError = e.ClassName() + QStringLiteral(": ") + e.Message();
            }
        });
        thread->start();
    }
    bool PausedAt(int line, int breaks) {
        // The paused flag alone could still belong to the previous stop; the count shows that a
        // new one was reached.
        return WaitUntil([&] { return p.engine->IsPaused() && hooks.breaks == breaks; }, 5000) &&
               p.engine->PausedLine() == line;
    }
    bool Finished() { return thread->wait(5000); }
};

TEST_F(ScriptDebugger, Breakpoint_PausesEvaluatesStepsAndContinues) {
    p.engine->SetBreakpoint(5);
    Start();
    ASSERT_TRUE(PausedAt(5, 1));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("y")), QStringLiteral("1"));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("x * 10 + y")), QStringLiteral("11"));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("Total")), QStringLiteral("0"));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("Nope")), QStringLiteral("Unknown Identifier"));

    // Step over leaves Square and stops at the loop body's next pass in the main body.
    p.engine->StepOver();
    // Square(1) returned 1, so the second pass starts with i = 2 and Total = 1.
    ASSERT_TRUE(PausedAt(11, 2));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("i")), QStringLiteral("2"));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("Total")), QStringLiteral("1"));

    // Step into enters Square at its first statement.
    p.engine->StepInto();
    ASSERT_TRUE(PausedAt(4, 3));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("x")), QStringLiteral("2"));
    EXPECT_TRUE(hooks.lineInfo.contains(4));

    // Continue runs to the breakpoint again, then to the end once it is cleared.
    p.engine->Resume();
    ASSERT_TRUE(PausedAt(5, 4));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("y")), QStringLiteral("4"));
    // Cleared before resuming, or Square(3) would pause here a fifth time.
    p.engine->SetBreakpoint(5, false);
    p.engine->Resume();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(runError, QString());
    EXPECT_EQ(p.lines, QStringList{QStringLiteral("14")});
    EXPECT_EQ(hooks.breaks, 4);
}

TEST_F(ScriptDebugger, Stop_EndsTheScriptWithTheSilentAbort) {
    p.engine->SetScript(
        QStringLiteral("var i: Integer;\nbegin\n  try\n    while True do\n      Inc(i);\n"
                       "  except\n    Print('caught');\n  end;\nend."));
    ASSERT_TRUE(p.engine->Compile());
    p.engine->SetBreakpoint(5);
    Start();
    ASSERT_TRUE(PausedAt(5, 1));
    p.engine->Stop();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(runError, QStringLiteral("EAbort: Operation aborted"));
    EXPECT_TRUE(p.lines.isEmpty()); // the script's handler does not stop it
}

// The designer's idle hook ends a stopped script with the silent abort.
TEST(ScriptDebuggerIdle, AbortFromIdleHook_EndsTheScriptPastItsHandlers) {
    // Here the script pauses on the test thread itself, so nobody could resume it. The third idle
    // call is the only way out.
    struct TAbortingHooks : IScriptDebugHooks {
        int idles = 0;
        void OnBreakpoint(int) override {}
        void OnIdle() override {
            if (++idles == 3)
                Abort();
        }
    } hooks;
    TPrintingEngine p;
    p.engine->SetDebugHooks(&hooks);
    p.engine->SetBreakpoint(2);
    EXPECT_EQ(p.Run(QStringLiteral("begin try\n  Print('a');\nexcept Print('caught') end end.")),
              QStringLiteral("run: EAbort: Operation aborted"));
    EXPECT_EQ(hooks.idles, 3);
}

TEST_F(ScriptDebugger, ExecutableLines_AreTheStatementLines) {
    // Headings, declarations and the begin and end lines are left out, so they give no place to
    // pause.
    EXPECT_EQ(p.engine->ExecutableLines(), (QList<int>{4, 5, 9, 10, 11, 12}));
}

TEST(ScriptDebuggerNoRun, Evaluate_AfterARunSeesGlobals) {
    TPrintingEngine p;
    p.Run(QStringLiteral(
        "var S: String; N: array of Integer; begin S := 'x'; SetLength(N, 2); N[1] := 7 end."));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("S + 'y'")), QStringLiteral("xy"));
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("N")), QStringLiteral("(0, 7)"));
    // A faulty expression is answered as text, not thrown.
    EXPECT_EQ(p.engine->Evaluate(QStringLiteral("1 +")), QStringLiteral("Expression expected"));
}

} // namespace
