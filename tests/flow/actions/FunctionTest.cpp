// Function, Call function, Return and Run script function.

#include "ActionTestSupport.h"
#include "flow/actions/ActionFunctions.h"

namespace {

// Exercises functions in a project, the actions that call them, and calls into a script engine.
// The fixture holds one function with a probe as its child, and tests add calls to it as needed.
// The normal flow only passes over a function; a call finds it by name, runs its children, takes
// its result and then writes that to a variable. Run script function is tested apart from this,
// with a fake engine that records the procedures it is asked to call.
struct TFunctionFixture {
    TFlowProject project;
    TFlowVariable* result;
    TFunctionAction* function;
    TProbeAction* body;

    TFunctionFixture() {
        // The starting value shows whether a call has assigned anything: it is still "before" if
        // the call failed earlier.
        result = AddVariable(project, QStringLiteral("Res"), Variant("before"));
        function = Add<TFunctionAction>(&project, QStringLiteral("Func1"));
        body = Add<TProbeAction>(function, QStringLiteral("Body"));
    }
    // The default name func1 differs in case from the action's name Func1, so calls made with it
    // also rely on a lookup that ignores case. The log repeats the name as the call spells it.
    TCallFunctionAction* AddCall(const QString& name, const QString& function = "func1",
                                 const QString& assignTo = "Res") {
        return Add<TCallFunctionAction>(&project, name, [&](TCallFunctionAction* a) {
            a->SetFunctionName(function);
            a->SetAssignToVar(assignTo);
        });
    }
};

TEST(Function, Run_ReachedByNormalFlow_PassedOverAndSuccessful) {
    TFunctionFixture f;
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.body->Runs, 0);
    EXPECT_EQ(f.function->Status(), asSuccess);
    EXPECT_EQ(Lines(f.project), QStringList{"0|Project: Succesfully executed."});
}

// A function without a Return gives its stored result, which is empty at first and so replaces
// "before". A call does not clear that result beforehand, so the 5 set between the runs is still
// there when the second call reads it.
TEST(Function, Run_CalledWithoutReturn_EmptyResultThenKeepsLastResult) {
    TFunctionFixture f;
    f.function->SetEnabled(false); // still runs when called
    f.AddCall(QStringLiteral("Call1"));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.body->Runs, 1);
    EXPECT_TRUE(f.result->GetValue().IsEmpty());
    EXPECT_EQ(Lines(f.project),
              (QStringList{"3|Func1: Result is .", "3|Call1: Function func1 executed.",
                           "0|Project: Succesfully executed."}));
    f.function->SetFunctionResult(Variant(5));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.result->GetValue().ToInt(), 5);
}

// Inner calls the function while it is already running; that call succeeds without starting the
// children again, so there is no endless recursion. Body runs once for Call1 and, because of the
// nested call, once more when the normal flow reaches the function, which makes 2.
TEST(Function, Run_CallFromInsideItself_RunsNothingAndRunsOnNextNormalFlow) {
    TFunctionFixture f;
    f.function->SetFunctionResult(Variant(1));
    auto* inner =
        Add<TCallFunctionAction>(f.function, QStringLiteral("Inner"), [](TCallFunctionAction* a) {
            a->SetFunctionName("Func1");
            a->SetAssignToVar("Res");
        });
    f.AddCall(QStringLiteral("Call1"));
    // Moved behind the call, the normal flow reaches the function once more.
    f.project.RemoveAction(f.function);
    f.project.AddAction(f.function);
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(inner->Status(), asSuccess);
    EXPECT_EQ(f.body->Runs, 2);
    EXPECT_EQ(f.result->GetValue().ToInt(), 1);
}

// The variable is written only after the function has finished, so an error inside leaves Res as
// it was. The closing line names Body, where the error began, and not the call it came through.
TEST(Function, Run_FailureInsideFunction_FailsCallBeforeVariableIsSet) {
    TFunctionFixture f;
    f.body->Work = [](TProbeAction*) { throw Exception(QStringLiteral("inner")); };
    auto* call = f.AddCall(QStringLiteral("Call1"));
    EXPECT_EQ(RunProject(f.project), rrError);
    EXPECT_EQ(call->Status(), asError);
    EXPECT_EQ(f.result->GetValue().ToString(), QStringLiteral("before"));
    EXPECT_EQ(Lines(f.project), (QStringList{"4|Body: inner", "4|Func1: inner", "4|Call1: inner",
                                             "1|Project: Error on Body"}));
}

struct CallFailureCase {
    const char* name;
    QString function, assignTo, message;
    // Shows how far the call got: 0 when the name leads to no usable function, 1 when the body ran
    // and only storing the result failed.
    int bodyRuns;
};

class CallFunctionFailure : public ::testing::TestWithParam<CallFailureCase> {};

TEST_P(CallFunctionFailure, Run_FailsWithStatusThree) {
    TFunctionFixture f;
    // Gives the first row a name that exists but belongs to an action that is not a function.
    Add<TProbeAction>(&f.project, QStringLiteral("Plain"));
    auto* call = f.AddCall(QStringLiteral("Call1"), GetParam().function, GetParam().assignTo);
    EXPECT_EQ(RunProject(f.project), rrError);
    EXPECT_EQ(call->Status(), asError);
    EXPECT_EQ(ErrorMessage(f.project), GetParam().message);
    EXPECT_EQ(f.body->Runs, GetParam().bodyRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallFunctionFailure,
    ::testing::Values(CallFailureCase{"NotAFunction", "Plain", "Res", "Invalid class typecast", 0},
                      CallFailureCase{"NoSuchAction", "Missing", "Res",
                                      "Function Missing not found.", 0},
                      CallFailureCase{"MissingVariableAfterRun", "Func1", "Nope",
                                      "Variable with name Nope doesn't exists.", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The expression is valid; it is the lack of a function around the Return that fails it.
TEST(Return, Run_OutsideAnyFunction_FailsWithStatusThree) {
    TFlowProject project;
    auto* ret = Add<TReturnAction>(&project, QStringLiteral("Return1"),
                                   [](TReturnAction* a) { a->SetExpression("1"); });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ret->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Return can only be used in Function."));
}

// A script engine that knows one procedure and records the calls.
class TFakeScript : public IProjectScript {
public:
    // Only the pointer is kept, so the list must outlive each engine that the factory makes.
    explicit TFakeScript(QStringList* calls) : m_calls(calls) {}
    bool Compile(const QStringList&, QStringList&) override { return true; }
    void ExecuteMain() override {}
    // Knows a single procedure, so any other name takes the path for one that does not exist.
    bool ProcedureExists(const QString& name) const override {
        return name.compare(QStringLiteral("DoIt"), Qt::CaseInsensitive) == 0;
    }
    void CallProcedure(const QString& name, QObject*) override { *m_calls << name; }

private:
    QStringList* m_calls;
};

TEST(RunScriptFunction, Run_WithAndWithoutScript_CallsProcedureOnlyWithScriptAndAlwaysLogs) {
    QStringList calls;
    // The factory is set outside any project, so it serves the projects of both rounds. It holds a
    // reference to the local list.
    SetProjectScriptFactory(
        [&calls](TFlowProject*) { return std::make_unique<TFakeScript>(&calls); });
    for (bool useScript : {false, true}) {
        calls.clear();
        TFlowProject project;
        project.SetUseScript(useScript);
        Add<TRunScriptFunctionAction>(
            &project, QStringLiteral("Run1"),
            [](TRunScriptFunctionAction* a) { a->SetFunctionName("DoIt"); });
        Add<TRunScriptFunctionAction>(
            &project, QStringLiteral("Run2"),
            [](TRunScriptFunctionAction* a) { a->SetFunctionName("None"); });
        // Neither a missing script nor an unknown procedure is an error: None is not called, yet
        // Run2 succeeds and logs that it was executed.
        ASSERT_EQ(RunProject(project), rrSuccess);
        EXPECT_EQ(calls, useScript ? QStringList{"DoIt"} : QStringList{});
        EXPECT_EQ(Lines(project).mid(0, 2),
                  (QStringList{"3|Run1: DoIt executed.", "3|Run2: None executed."}));
    }
    // The factory refers to the local list, so it is taken away before that list goes out of
    // scope.
    SetProjectScriptFactory({});
}

} // namespace
