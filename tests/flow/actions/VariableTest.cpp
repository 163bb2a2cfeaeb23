// Define, Is defined, Reset, Random and GUID.

#include "ActionTestSupport.h"
#include "flow/actions/ActionVariables.h"

#include <QRegularExpression>

namespace {

// Runs small in-memory projects and checks what the variable actions leave behind. Add places an
// action under a parent and configures it through the lambda, RunProject executes the tree, and
// the assertions read variable values, action status and the texts from Lines. In those texts a
// number and a bar stand before the source name and the message, so order, kind and wording are
// checked together. Probe actions change variables or write to the log in the middle of a run. The
// parameterised suite at the end gives three actions the same absent variable and expects the same
// failure from each.
TEST(DefineVariable, Run_Twice_AddsTwoVariablesAndLookupFindsFirst) {
    TFlowProject project;
    Add<TDefineVariableAction>(&project, QStringLiteral("Def1"),
                               [](TDefineVariableAction* a) { a->SetVariableName("X"); });
    Add<TDefineVariableAction>(&project, QStringLiteral("Def2"),
                               [](TDefineVariableAction* a) { a->SetVariableName("X"); });
    // Runs after both definitions, so two variables named X exist by now. The lookup asks for
    // lower-case "x" and still succeeds, because names are compared without regard to case.
    Add<TProbeAction>(&project, QStringLiteral("Set"))->Work = [](TProbeAction* self) {
        self->GetProject()->VariableByName(QStringLiteral("x"))->SetValue(Variant(7));
    };
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The run-time variables are read after the run has ended, so the test also relies on their
    // staying in the project until then.
    TFlowVariables* rt = project.RuntimeVariables();
    ASSERT_EQ(rt->Count(), 2);
    EXPECT_EQ(rt->GetItem(0)->GetValue().ToInt(), 7);
    // The second X is a variable of its own: the 7 went to the first match only, and defining a
    // variable gives it no value.
    EXPECT_TRUE(rt->GetItem(1)->GetValue().IsEmpty());
    // Only the first two lines are compared, which leaves the project's closing line out of this
    // check.
    EXPECT_EQ(Lines(project).mid(0, 2), (QStringList{"3|Def1: X defined.", "3|Def2: X defined."}));
}

TEST(IsVariableDefined, Run_DefinedName_RunsChildrenThenLogs) {
    TFlowProject project;
    Add<TDefineVariableAction>(&project, QStringLiteral("Def1"),
                               [](TDefineVariableAction* a) { a->SetVariableName("X"); });
    auto* test =
        Add<TIsVariableDefinedAction>(&project, QStringLiteral("IsDef"),
                                      [](TIsVariableDefinedAction* a) { a->SetVariableName("x"); });
    // The probe's parent is the test action and not the project, so it runs only if the condition
    // holds.
    Add<TProbeAction>(test, QStringLiteral("Child"))->Work = [](TProbeAction* self) {
        self->GetProject()->Log(self, QStringLiteral("child"), mtActionExecuted);
    };
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The child's line precedes the one from IsDef, so the action reports its result after its
    // children have run. The message repeats the name as typed in the action, "x", not the
    // variable's own "X".
    EXPECT_EQ(Lines(project),
              (QStringList{"3|Def1: X defined.", "3|Child: child", "3|IsDef: x is defined.",
                           "0|Project: Succesfully executed."}));
}

TEST(IsVariableDefined, Run_SystemVariableName_IsNotDefined) {
    TFlowProject project;
    // TempDir is the name of a system variable, and those do not count as defined here. Only a
    // project or run-time variable would let the child run.
    auto* test = Add<TIsVariableDefinedAction>(
        &project, QStringLiteral("IsDef"),
        [](TIsVariableDefinedAction* a) { a->SetVariableName("TempDir"); });
    auto* child = Add<TProbeAction>(test, QStringLiteral("Child"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    // An undefined name is a normal outcome: the run still succeeds, and the children are simply
    // left out.
    EXPECT_EQ(child->Runs, 0);
    EXPECT_EQ(Lines(project).first(), QStringLiteral("3|IsDef: TempDir is not defined."));
}

TEST(ResetVariable, Run_ChangedProjectVariable_TakesDefaultAgain) {
    TFlowProject project;
    // The 5 becomes the default as well as the current value, which is what gives the reset
    // something to return to.
    TFlowVariable* v = AddVariable(project, QStringLiteral("Count"), Variant(5));
    // Capturing the pointer works because the project that holds the variable lives until the end
    // of the test. The probe moves the value from 5 to 9, so the later 5 can only come from the
    // reset.
    Add<TProbeAction>(&project, QStringLiteral("Change"))->Work = [v](TProbeAction*) {
        v->SetValue(Variant(9));
    };
    Add<TResetVariableAction>(&project, QStringLiteral("Reset1"),
                              [](TResetVariableAction* a) { a->SetVariableName("count"); });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(v->GetValue().ToInt(), 5);
    // The line shows the name as the action spells it, followed by the value after the reset.
    EXPECT_EQ(Lines(project).first(), QStringLiteral("3|Reset1: count reset to 5."));
}

TEST(Random, Run_RangesZeroAndOne_GiveZeroAndRangeTenStaysInside) {
    // The upper bound is exclusive. Range 10 allows 0 to 9, range 1 allows only 0, and range 0
    // gives 0 as well instead of failing.
    for (int range : {0, 1, 10}) {
        TFlowProject project;
        // Starts at -1, outside the accepted results, so a first round that assigned nothing would
        // fail the lower-bound check.
        TFlowVariable* v = AddVariable(project, QStringLiteral("R"), Variant(-1));
        auto* random =
            Add<TRandomAction>(&project, QStringLiteral("Random1"), [range](TRandomAction* a) {
                a->SetRange(range);
                a->SetAssignToVar("R");
            });
        // The value is random, so one draw could lie inside the range by luck; twenty draws make a
        // wrong bound likely to show.
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(RunProject(project), rrSuccess);
            EXPECT_EQ(v->GetValue().Type(), TVarType::Integer);
            const int value = v->GetValue().ToInt();
            EXPECT_GE(value, 0);
            // For range 0 the limit is max(0, 1) = 1, which together with the lower bound leaves 0
            // as the one accepted value.
            EXPECT_LT(value, std::max(range, 1));
        }
        // Random adds no line of its own when it succeeds. After twenty runs there is still a
        // single closing line, so each run starts with an empty message list.
        EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
        (void)random;
    }
}

TEST(GUID, Run_Twice_TwoDifferentRegistryTexts) {
    TFlowProject project;
    TFlowVariable* a = AddVariable(project, QStringLiteral("A"));
    TFlowVariable* b = AddVariable(project, QStringLiteral("B"));
    Add<TGUIDAction>(&project, QStringLiteral("G1"),
                     [](TGUIDAction* x) { x->SetAssignToVar("A"); });
    Add<TGUIDAction>(&project, QStringLiteral("G2"),
                     [](TGUIDAction* x) { x->SetAssignToVar("B"); });
    ASSERT_EQ(RunProject(project), rrSuccess);
    // Braces, upper-case hexadecimal digits and groups of 8-4-4-4-12. That makes 32 digits, 4
    // hyphens and 2 braces, 38 characters in all.
    const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_TRUE(form.match(a->GetValue().ToString()).hasMatch())
        << a->GetValue().ToString().toStdString();
    EXPECT_TRUE(form.match(b->GetValue().ToString()).hasMatch());
    EXPECT_NE(a->GetValue().ToString(), b->GetValue().ToString());
}

// One row of the parameterised test. The name becomes the suffix of the test's name, so it must be
// unique and hold only characters GoogleTest accepts there.
struct MissingVariableCase {
    const char* name;
    // Adds the configured action to the given project and returns it, so the test can read its
    // status after the run. The project keeps the action; callers must not delete it.
    std::function<TFlowAction*(TFlowProject&)> build;
};

class VariableActionsMissingVariable : public ::testing::TestWithParam<MissingVariableCase> {};

// Every case names its action A and its variable Nope, so one set of expected texts serves all of
// them.
TEST_P(VariableActionsMissingVariable, Run_FailsWithStatusThreeAndLogsNothingElse) {
    TFlowProject project;
    TFlowAction* action = GetParam().build(project);
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(action->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
    // Exactly two lines: the action's own error, then the project's closing line naming the action
    // that ended the run.
    EXPECT_EQ(Lines(project),
              (QStringList{QStringLiteral("4|A: Variable with name Nope doesn't exists."),
                           QStringLiteral("1|Project: Error on A")}));
}

INSTANTIATE_TEST_SUITE_P(
    Actions, VariableActionsMissingVariable,
    ::testing::Values(MissingVariableCase{"Random",
                                          [](TFlowProject& p) -> TFlowAction* {
                                              return Add<TRandomAction>(
                                                  &p, QStringLiteral("A"), [](TRandomAction* a) {
                                                      // A usable range, so the absent target variable is
                                                      // the only reason left for the failure.
                                                      a->SetRange(5);
                                                      a->SetAssignToVar("Nope");
                                                  });
                                          }},
                      MissingVariableCase{"GUID",
                                          [](TFlowProject& p) -> TFlowAction* {
                                              return Add<TGUIDAction>(&p, QStringLiteral("A"),
                                                                      [](TGUIDAction* a) {
                                                                          a->SetAssignToVar("Nope");
                                                                      });
                                          }},
                      MissingVariableCase{"Reset",
                                          [](TFlowProject& p) -> TFlowAction* {
                                              return Add<TResetVariableAction>(
                                                  &p, QStringLiteral("A"),
                                                  [](TResetVariableAction* a) {
                                                      // Reset names its variable through SetVariableName,
                                                      // whereas the other two cases name a target with
                                                      // SetAssignToVar.
                                                      a->SetVariableName("Nope");
                                                  });
                                          }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
