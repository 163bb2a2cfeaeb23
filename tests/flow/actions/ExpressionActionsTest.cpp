// Actions that evaluate expressions: If and Else, Switch and Case, While, Expression, and
// functions with Return.

#include "ActionTestSupport.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionFunctions.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/ActionVariables.h"

namespace {

// Runs small projects whose actions evaluate expressions and checks the values they leave behind,
// the children they let run and the lines they log. Variables are written as %Name% in an
// expression and take their current value when the action runs. Results then travel on in
// different ways: an If keeps its condition for the Else behind it, a Switch hands its result to
// its cases, and a Return passes its value through the function to the calling action. Probe
// actions count how often each branch was reached.
TEST(If, Run_TrueRunsChildrenAndFollowingElseRunsNothing) {
    for (bool value : {true, false}) {
        TFlowProject project;
        // With the limit of 2, the value 5 makes the condition true and 1 makes it false, so the
        // loop takes both branches once.
        AddVariable(project, QStringLiteral("N"), Variant(value ? 5 : 1));
        auto* ifAction = Add<TIfAction>(&project, QStringLiteral("If1"),
                                        [](TIfAction* a) { a->SetExpression("%N% > 2"); });
        auto* ifChild = Add<TProbeAction>(ifAction, QStringLiteral("IfChild"));
        auto* elseAction = Add<TElseAction>(&project, QStringLiteral("Else1"));
        auto* elseChild = Add<TProbeAction>(elseAction, QStringLiteral("ElseChild"));
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(ifAction->Condition(), value);
        EXPECT_EQ(ifChild->Runs, value ? 1 : 0);
        EXPECT_EQ(elseChild->Runs, value ? 0 : 1);
        // An Else that has nothing to do still counts as successful, not as skipped.
        EXPECT_EQ(elseAction->Status(), asSuccess);
        // The log shows the expression as it was entered, with %N% and not the number put in its
        // place.
        EXPECT_EQ(Lines(project).first(), value ? QStringLiteral("3|If1: %N% > 2 returns true.")
                                                : QStringLiteral("3|If1: %N% > 2 returns false."));
    }
}

// The condition belongs to the If and outlives the run, and skipping the If does not reset it.
// Else therefore still sees the True of the first run and keeps its child from running in both.
TEST(If, Run_SkippedAfterTrueRun_ElseActsOnLastCondition) {
    TFlowProject project;
    auto* ifAction = Add<TIfAction>(&project, QStringLiteral("If1"),
                                    [](TIfAction* a) { a->SetExpression("1 = 1"); });
    auto* elseAction = Add<TElseAction>(&project, QStringLiteral("Else1"));
    auto* elseChild = Add<TProbeAction>(elseAction, QStringLiteral("ElseChild"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(elseChild->Runs, 0);
    ifAction->SetEnabled(false); // the If keeps its True from the last run
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(ifAction->Status(), asSkipped);
    EXPECT_EQ(elseChild->Runs, 0);
}

// The expression itself is valid and gives the text abc; the failure comes from turning that text
// into a boolean. Only the start of the message is compared.
TEST(If, Run_ValueNotBoolean_FailsWithConversionError) {
    TFlowProject project;
    auto* ifAction = Add<TIfAction>(&project, QStringLiteral("If1"),
                                    [](TIfAction* a) { a->SetExpression("'abc'"); });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ifAction->Status(), asError);
    EXPECT_TRUE(ErrorMessage(project).startsWith(QStringLiteral("Could not convert variant")))
        << ErrorMessage(project).toStdString();
}

// Switch1 (expression) { Case(values)... Else }
struct TSwitchFixture {
    TFlowProject project;
    TSwitchAction* sw;
    // The two lists run in parallel: bodies[i] is the only child of cases[i]. Index 0 belongs to
    // the actions named Case1 and Body1.
    QList<TCaseAction*> cases;
    QList<TProbeAction*> bodies;
    // Stays null when the fixture is built without an Else, so only tests that ask for one may use
    // it.
    TProbeAction* elseBody = nullptr;

    TSwitchFixture(const QString& expression, const QStringList& values, bool withElse) {
        sw = Add<TSwitchAction>(&project, QStringLiteral("Switch1"),
                                [&](TSwitchAction* a) { a->SetExpression(expression); });
        for (int i = 0; i < values.size(); ++i) {
            // The value is handed over as text, so "2.0" and "02" keep their spelling until the
            // Case compares them with the result.
            auto* c = Add<TCaseAction>(sw, QStringLiteral("Case%1").arg(i + 1),
                                       [&](TCaseAction* a) { a->SetValue(Variant(values[i])); });
            cases << c;
            bodies << Add<TProbeAction>(c, QStringLiteral("Body%1").arg(i + 1));
        }
        // The Else has to be added after all cases, because a Switch accepts it only as its last
        // child.
        if (withElse)
            elseBody = Add<TProbeAction>(Add<TElseAction>(sw, QStringLiteral("Else1")),
                                         QStringLiteral("ElseBody"));
    }
};

// A match does not end the Switch. The result 2 equals "2", "2.0" and "02", so cases 1, 2 and 4
// run in their order and only "3" is passed over. A single match would be enough to keep the Else
// from running.
TEST(Switch, Run_NumberTwo_EveryMatchingCaseRunsInOrderAndElseDoesNot) {
    TSwitchFixture f(QStringLiteral("1 + 1"), {"2", "2.0", "3", "02"}, true);
    ASSERT_EQ(RunProject(f.project), rrSuccess) << ErrorMessage(f.project).toStdString();
    EXPECT_EQ(f.bodies[0]->Runs, 1);
    EXPECT_EQ(f.bodies[1]->Runs, 1);
    EXPECT_EQ(f.bodies[2]->Runs, 0);
    EXPECT_EQ(f.bodies[3]->Runs, 1);
    EXPECT_EQ(f.elseBody->Runs, 0);
    EXPECT_TRUE(f.sw->CaseExecuted());
    EXPECT_EQ(Lines(f.project),
              (QStringList{"3|Switch1: Switch 1 + 1 results to 2.", "3|Case1: Executed.",
                           "3|Case2: Executed.", "3|Case4: Executed.",
                           "0|Project: Succesfully executed."}));
}

// Both sides are text here, so abc and ABC differ and the Else steps in.
TEST(Switch, Run_TextComparesCaseSensitively_ElseRunsWhenNothingMatched) {
    TSwitchFixture f(QStringLiteral("'abc'"), {"ABC"}, true);
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.bodies[0]->Runs, 0);
    EXPECT_EQ(f.elseBody->Runs, 1);
}

// Comparing the number 2 with "a" is an error, not a mismatch. It fails Case1 and the Switch with
// it, so the matching Case2 is not reached. Once Case1 ignores failures, the second run gets past
// it and Case2 runs.
TEST(Switch, Run_NumberAgainstLetter_CaseFailsSwitchUnlessIgnored) {
    TSwitchFixture f(QStringLiteral("2"), {"a", "2"}, false);
    EXPECT_EQ(RunProject(f.project), rrError);
    EXPECT_EQ(f.cases[0]->Status(), asError);
    EXPECT_EQ(f.sw->Status(), asError);
    EXPECT_EQ(f.bodies[1]->Runs, 0);
    f.cases[0]->SetIgnoreFailure(true);
    EXPECT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.bodies[1]->Runs, 1);
}

// The case value is stored as the reference and looked up in each run. In the first run %V% gives
// y, which differs from x; in the second it gives x and matches.
TEST(Switch, Run_CaseValueReference_ExpandedEachTime) {
    TSwitchFixture f(QStringLiteral("'x'"), {"%V%"}, false);
    TFlowVariable* v = AddVariable(f.project, QStringLiteral("V"), Variant("y"));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.bodies[0]->Runs, 0);
    // A run takes the variable's value from its default, so changing the default between the runs
    // is enough.
    v->SetDefaultValue(Variant("x"));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.bodies[0]->Runs, 1);
}

TEST(While, Run_CountsUpWithExpressionAndStopsOnBreakFromGroup) {
    TFlowProject project;
    TFlowVariable* i = AddVariable(project, QStringLiteral("I"), Variant(0));
    auto* loop = Add<TWhileLoopAction>(&project, QStringLiteral("While1"),
                                       [](TWhileLoopAction* a) { a->SetExpression("%I% < 10"); });
    Add<TExpressionAction>(loop, QStringLiteral("Inc"), [](TExpressionAction* a) {
        a->SetExpression("%I% + 1");
        a->SetAssignToVar("I");
    });
    auto* group = Add<TGroupAction>(loop, QStringLiteral("Group1"));
    auto* brk = Add<TBreakAction>(group, QStringLiteral("Break1"));
    brk->SetExecuteCondition(QStringLiteral("%I% = 3"));
    auto* after = Add<TProbeAction>(loop, QStringLiteral("After"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(i->GetValue().ToInt(), 3);
    EXPECT_EQ(after->Runs, 3); // the rest of the breaking pass still ran
    const QStringList lines = Lines(project);
    // The line names While1 and not Group1: a Break acts on the loop around it, even with a Group
    // in between.
    EXPECT_TRUE(lines.contains(QStringLiteral("3|Break1: Break While1.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("3|While1: Executed for 3.")));
    EXPECT_FALSE(lines.contains(QStringLiteral("3|While1: Executed for 4.")));
}

// The condition is tested before the first pass, so a loop that starts out false never touches its
// children and leaves no line of its own.
TEST(While, Run_FalseAtFirst_NoPassNothingLogged) {
    TFlowProject project;
    auto* loop = Add<TWhileLoopAction>(&project, QStringLiteral("While1"),
                                       [](TWhileLoopAction* a) { a->SetExpression("1 > 2"); });
    auto* body = Add<TProbeAction>(loop, QStringLiteral("Body"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(body->Runs, 0);
    EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
}

TEST(ExpressionAction, Run_AssignsValueAndLogsUnexpandedExpression) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("A"), Variant(1));
    TFlowVariable* total = AddVariable(project, QStringLiteral("Total"));
    Add<TExpressionAction>(&project, QStringLiteral("Expr1"), [](TExpressionAction* a) {
        a->SetExpression("%A%+2");
        // The variable is called Total; it is found all the same because names are matched without
        // regard to case.
        a->SetAssignToVar("total");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(total->GetValue().ToInt(), 3);
    // The number arrives as a number and is not turned into the text "3" on its way into the
    // variable.
    EXPECT_TRUE(total->GetValue().IsNumeric());
    EXPECT_EQ(Lines(project).first(), QStringLiteral("3|Expr1: Expression %A%+2 returns 3."));
}

// The expression can be evaluated, so the failure comes from storing its result. The two lines are
// the error of Expr1 and the project's closing one; the line reporting the result is missing
// because it would come only after the assignment.
TEST(ExpressionAction, Run_MissingVariable_FailsAfterEvaluationWithoutLogLine) {
    TFlowProject project;
    auto* expr =
        Add<TExpressionAction>(&project, QStringLiteral("Expr1"), [](TExpressionAction* a) {
            a->SetExpression("1+2");
            a->SetAssignToVar("Nope");
        });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(expr->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
    EXPECT_EQ(Lines(project).size(), 2);
}

// Func1 stands before the call, but the normal flow passes over it, so its lines appear once. They
// come from the inside out: the Return has its value first, then the function reports it, and the
// call logs last.
TEST(CallFunction, Run_ReturnOnePlusOne_GivesTwoAndLogsInOrder) {
    TFlowProject project;
    TFlowVariable* res = AddVariable(project, QStringLiteral("Res"));
    auto* function = Add<TFunctionAction>(&project, QStringLiteral("Func1"));
    Add<TReturnAction>(function, QStringLiteral("Return1"),
                       [](TReturnAction* a) { a->SetExpression("1+1"); });
    Add<TCallFunctionAction>(&project, QStringLiteral("Call1"), [](TCallFunctionAction* a) {
        a->SetFunctionName("Func1");
        a->SetAssignToVar("Res");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(res->GetValue().ToInt(), 2);
    EXPECT_EQ(Lines(project), (QStringList{"3|Return1: Return 2.", "3|Func1: Result is 2.",
                                           "3|Call1: Function Func1 executed.",
                                           "0|Project: Succesfully executed."}));
}

// Return stores a value but does not leave the function, so Between and After both run. Each
// Return replaces the stored value, and the last one to run decides what the call assigns. Return2
// sits in a Group and still reaches the function above it.
TEST(CallFunction, Run_TwoReturns_SecondWinsAndActionsAfterReturnRun) {
    TFlowProject project;
    TFlowVariable* res = AddVariable(project, QStringLiteral("Res"));
    auto* function = Add<TFunctionAction>(&project, QStringLiteral("Func1"));
    Add<TReturnAction>(function, QStringLiteral("Return1"),
                       [](TReturnAction* a) { a->SetExpression("'first'"); });
    auto* between = Add<TProbeAction>(function, QStringLiteral("Between"));
    auto* group = Add<TGroupAction>(function, QStringLiteral("Group1"));
    Add<TReturnAction>(group, QStringLiteral("Return2"),
                       [](TReturnAction* a) { a->SetExpression("'second'"); });
    auto* after = Add<TProbeAction>(function, QStringLiteral("After"));
    Add<TCallFunctionAction>(&project, QStringLiteral("Call1"), [](TCallFunctionAction* a) {
        a->SetFunctionName("Func1");
        a->SetAssignToVar("Res");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(res->GetValue().ToString(), QStringLiteral("second"));
    EXPECT_EQ(between->Runs, 1);
    EXPECT_EQ(after->Runs, 1);
}

} // namespace
