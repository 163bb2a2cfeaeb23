// The actions seen from the project script: their declared properties, a loop ended by the
// script, and Run script function.

#include "ActionTestSupport.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/ActionErrors.h"
#include "flow/actions/ActionFunctions.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/ActionStackQueue.h"
#include "flow/actions/ActionVariables.h"
#include "flow/actions/FlowActions.h"
#include "flow/script/FlowScript.h"

namespace {

// Runs projects whose script reaches into their own actions, and checks the effects from C++. A
// procedure named after an action plus BeforeExecute runs ahead of that action, while SetIt and
// Fail are called by name through Run script function. All tests share this one text, and each
// defines both variables it mentions, M and S.
const char* const Script = R"(
procedure Body1BeforeExecute;
begin
  TForLoopAction(ActiveProject.ActionByName('For1')).BreakLoop := True;
end;

procedure Catch1BeforeExecute;
begin
  ActiveProject.VariableByName('M').Value :=
    TTryAction(ActiveProject.ActionByName('Try1')).ErrorMsg + '/' +
    TRaiseExceptionAction(ActiveProject.ActionByName('Raise1')).ErrorMsg;
end;

procedure List1BeforeExecute;
begin
  TDefineStackQueueAction(ActiveProject.ActionByName('List1')).ListType := ltQueue;
end;

procedure SetIt;
begin
  ActiveProject.VariableByName('S').Value := 'set';
end;

procedure Fail;
begin
  ActiveProject.RaiseException('boom');
end;

begin
end.)";

class ScriptedActions : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFlowActions();
        // Installed before the project is told to use its script, and set again for each test
        // because TearDown clears it.
        InstallProjectScriptEngine();
        project.SetUseScript(true);
        project.SetScript(QString::fromUtf8(Script).split(QLatin1Char('\n')));
    }
    // The factory outlives a single test, so it is reset here. The project member is destroyed
    // only after this, when the factory is already null.
    void TearDown() override { SetProjectScriptFactory(nullptr); }
    TFlowProject project;
};

TEST_F(ScriptedActions, ScriptEndsForLoopAndReadsTryAndRaiseProperties) {
    TFlowVariable* m = AddVariable(project, QStringLiteral("M"));
    AddVariable(project, QStringLiteral("S"));
    // Counts from 1 to 5, so without the script the body would run five times.
    auto* loop = Add<TForLoopAction>(&project, QStringLiteral("For1"), [](TForLoopAction* a) {
        a->SetStartValue(1);
        a->SetEndValue(5);
    });
    auto* body = Add<TProbeAction>(loop, QStringLiteral("Body1"));
    // Raise1 is a child of Try1, so its error is caught there and the run still succeeds.
    Add<TRaiseExceptionAction>(Add<TTryAction>(&project, QStringLiteral("Try1")),
                               QStringLiteral("Raise1"),
                               [](TRaiseExceptionAction* a) { a->SetErrorMsg("oops"); });
    Add<TCatchAction>(&project, QStringLiteral("Catch1"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // The script sets BreakLoop just before the first pass of Body1; that pass is completed and no
    // second one starts.
    EXPECT_EQ(body->Runs, 1);
    // The first half is the error Try1 recorded, the second the text set on Raise1.
    EXPECT_EQ(m->GetValue().ToString(), QStringLiteral("oops/oops"));
}

TEST_F(ScriptedActions, RunScriptFunction_CallsProcedureAndWrapsItsFailure) {
    TFlowVariable* s = AddVariable(project, QStringLiteral("S"));
    AddVariable(project, QStringLiteral("M"));
    Add<TRunScriptFunctionAction>(&project, QStringLiteral("Run1"),
                                  [](TRunScriptFunctionAction* a) { a->SetFunctionName("SetIt"); });
    // The script has no NoSuch procedure, yet this action succeeds and logs the same kind of line
    // as Run1.
    Add<TRunScriptFunctionAction>(
        &project, QStringLiteral("Run2"),
        [](TRunScriptFunctionAction* a) { a->SetFunctionName("NoSuch"); });
    auto* failing = Add<TRunScriptFunctionAction>(
        &project, QStringLiteral("Run3"),
        [](TRunScriptFunctionAction* a) { a->SetFunctionName("Fail"); });
    project.PrepareRun();
    project.SetSynchronous(true);
    project.Start();
    EXPECT_EQ(project.LastResult(), rrError);
    EXPECT_EQ(s->GetValue().ToString(), QStringLiteral("set"));
    EXPECT_EQ(failing->Status(), asError);
    // The text raised by the script, boom, is wrapped together with the function name.
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Error boom in script function Fail."));
    const QStringList lines = Lines(project);
    EXPECT_EQ(lines.mid(0, 2),
              (QStringList{"3|Run1: SetIt executed.", "3|Run2: NoSuch executed."}));
}

TEST_F(ScriptedActions, ScriptSetsEnumeratedProperty) {
    AddVariable(project, QStringLiteral("S"));
    AddVariable(project, QStringLiteral("M"));
    auto* define = Add<TDefineStackQueueAction>(&project, QStringLiteral("List1"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // A new define action starts as ltStack; the script changes that before it executes, in time
    // for the container to be built as a queue.
    EXPECT_EQ(define->ListType(), ltQueue);
    EXPECT_TRUE(dynamic_cast<TqzQueue*>(define->StackQueue()));
}

} // namespace
