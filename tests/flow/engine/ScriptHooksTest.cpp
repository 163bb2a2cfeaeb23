// The script hooks around a run, with a recording script engine in place of the real one.

#include "TestActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A script engine whose behaviour is set through its fields. With the lists and strings left empty
// it compiles, runs and has no procedures. The calls pointer belongs to the fixture and must be
// set before a procedure is called.
struct TRecordingScript : IProjectScript {
    QStringList* calls;
    QStringList procedures;
    QStringList compileErrors;
    QString mainError;
    QString failIn;

    bool Compile(const QStringList&, QStringList& messages) override {
        messages = compileErrors;
        return compileErrors.isEmpty();
    }
    void ExecuteMain() override {
        if (!mainError.isEmpty())
            throw Exception(mainError);
    }
    // Ignoring case lets a procedure registered as "copy1BeforeExecute" answer for the action
    // Copy1.
    bool ProcedureExists(const QString& name) const override {
        return procedures.contains(name, Qt::CaseInsensitive);
    }
    void CallProcedure(const QString& name, QObject*) override {
        *calls << name;
        // The name is recorded before the throw, so a failing hook still shows up in the list of
        // calls.
        if (name == failIn)
            throw Exception(QStringLiteral("Error in %1").arg(name));
    }
};

class ScriptHooks : public ::testing::Test {
protected:
    QStringList calls;
    // Points into the engine handed to the project and does not own it. It is null until the first
    // PrepareRun calls the factory.
    TRecordingScript* script = nullptr;
    TFlowProject project;

    void SetUp() override {
        SetProjectScriptFactory([this](TFlowProject*) {
            auto s = std::make_unique<TRecordingScript>();
            s->calls = &calls;
            script = s.get();
            return s;
        });
        project.SetUseScript(true);
        project.SetSynchronous(true);
    }
    // The factory is set outside the fixture and captures it, so it must be removed before the
    // fixture is gone.
    void TearDown() override { SetProjectScriptFactory(nullptr); }

    void Prepare(const std::function<void(TRecordingScript&)>& configure) {
        // The engine is created on the first prepare; configure it, then prepare again.
        project.PrepareRun();
        configure(*script);
        // This works only because the second prepare uses the engine created by the first; a new
        // one would lose the configuration.
        project.PrepareRun();
    }
};

// Copy1 succeeds and gets its before and after hooks. Bad has no before hook, which is skipped.
// When it fails, BadOnException is called and BadAfterExecute is not, although that procedure
// exists.
TEST_F(ScriptHooks, Run_CallsHooksInOrderAndSkipsMissingProcedures) {
    auto* a = Add<TTestAction>(&project, "Copy1");
    auto* b = Add<TTestAction>(&project, "Bad");
    b->SetIgnoreFailure(true);
    b->Work = [](TTestAction*) { throw Exception(QStringLiteral("no")); };
    Prepare([](TRecordingScript& s) {
        s.procedures = {"OnStart", "copy1BeforeExecute", "Copy1AfterExecute", "BadOnException",
                        "BadAfterExecute", "OnFinished"};
    });
    project.Start();
    EXPECT_EQ(project.LastResult(), rrSuccess);
    EXPECT_EQ(a->Status(), asSuccess);
    EXPECT_EQ(calls, (QStringList{"OnStart", "Copy1BeforeExecute", "Copy1AfterExecute",
                                  "BadOnException", "OnFinished"}));
}

// The failure happens before the first action starts. The run ends as rrError, A never runs and no
// message has the action error type.
TEST_F(ScriptHooks, OnStartFails_RunEndsInErrorWithoutActionLine) {
    auto* a = Add<TTestAction>(&project, "A");
    Prepare([](TRecordingScript& s) {
        s.procedures = {"OnStart"};
        s.failIn = QStringLiteral("OnStart");
    });
    project.Start();
    EXPECT_EQ(project.LastResult(), rrError);
    EXPECT_EQ(a->Runs, 0);
    for (const TFlowMessage& m : project.Messages())
        EXPECT_NE(m.Type, mtActionError) << m.Text.toStdString();
}

TEST_F(ScriptHooks, OnFinishedFails_RunStillClosesAndLogsTheFailure) {
    Add<TTestAction>(&project, "A");
    bool finished = false;
    QObject::connect(&project, &TFlowProject::OnFinished, [&](TFlowProject*) { finished = true; });
    Prepare([](TRecordingScript& s) {
        s.procedures = {"OnFinished"};
        s.failIn = QStringLiteral("OnFinished");
    });
    project.Start();
    EXPECT_FALSE(project.Busy());
    EXPECT_TRUE(finished);
    // A failing OnFinished hook does not change the result. Its error is logged ahead of the
    // closing line, and the run still ends normally, with OnFinished emitted and an end time set.
    EXPECT_EQ(project.LastResult(), rrSuccess);
    const QList<TFlowMessage> m = project.Messages();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].Text, QStringLiteral("Project: Error in OnFinished"));
    EXPECT_EQ(m[0].Type, mtError);
    EXPECT_EQ(m[1].Text, QStringLiteral("Project: Succesfully executed."));
    EXPECT_GT(project.EndTime(), 0.0);
}

TEST_F(ScriptHooks, PrepareRun_CompileAndExecuteFailuresGiveTheirTexts) {
    // Creates the engine, so that the script pointer is valid below.
    project.PrepareRun();
    script->compileErrors = {"[Error] (3:5): Unknown identifier 'x'", "[Error] (4:1): ';' expected"};
    try {
        project.PrepareRun();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // Each compiler message ends with a line break, the last one included. The text of a
        // failed execution, checked below, has none at its end.
        EXPECT_EQ(e.Message(), QStringLiteral("Compiling failed\r\n"
                                              "[Error] (3:5): Unknown identifier 'x'\r\n"
                                              "[Error] (4:1): ';' expected\r\n"));
    }
    // Compiling has to succeed again, or the main part would not be reached.
    script->compileErrors.clear();
    script->mainError = QStringLiteral("Division by zero at 0.12");
    try {
        project.PrepareRun();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Execute failed\r\nDivision by zero at 0.12"));
    }
}

// No factory is installed here, so there is no engine to compile with. The failure is reported as
// a compile error, and only its heading is compared.
TEST(ScriptHooksWithoutEngine, PrepareRun_UseScriptWithoutEngine_FailsClearly) {
    TFlowProject project;
    project.SetUseScript(true);
    try {
        project.PrepareRun();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Compiling failed\r\n")));
    }
}

} // namespace
