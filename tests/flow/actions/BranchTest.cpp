// If, Else, Switch, Case and Group: placement rules and the Case matching rules.

#include "ActionTestSupport.h"
#include "flow/actions/ActionBranch.h"

namespace {

// Checks which children the branch actions run and which arrangements of siblings make a project
// fail. The table feeds a result and a case text straight to SwitchResultMatches, without any
// project. The remaining run tests build a small action tree in a TFlowProject, run it through
// RunProject and then read back statuses, probe run counts and log lines. The order of the Add
// calls matters, because an Else is judged by the action placed before it.
struct MatchCase {
    Variant result;
    QString text;
    bool equal;
};

class CaseMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CaseMatching, ComparesByVariantRules) {
    EXPECT_EQ(SwitchResultMatches(GetParam().result, GetParam().text), GetParam().equal)
        << GetParam().text.toStdString();
}

// The type of the result picks the rule. A numeric 2 equals "2.0" and "02" because the text is
// compared as a number, while the text "2" against "02" is compared as text and differs. An empty
// Variant equals empty text, but Null does not.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseMatching,
    ::testing::Values(
        MatchCase{Variant(2), "2", true}, MatchCase{Variant(2), "2.0", true},
        MatchCase{Variant(2), "02", true}, MatchCase{Variant(2), "3", false},
        MatchCase{Variant(2.5), "2.50", true}, MatchCase{Variant(qint64(7)), " 7", true},
        MatchCase{Variant("abc"), "abc", true}, MatchCase{Variant("abc"), "ABC", false},
        MatchCase{Variant("2"), "02", false}, MatchCase{Variant(true), "True", true},
        MatchCase{Variant(true), "false", false}, MatchCase{Variant(false), "0", true},
        MatchCase{Variant::FromDateTime(EncodeDate(2024, 5, 1)), "2024-05-01", true},
        MatchCase{Variant(), "", true}, MatchCase{Variant(), "x", false},
        MatchCase{Variant::Null(), "", false}));

// Text that cannot be converted to the result's type throws instead of counting as a plain
// mismatch, so callers must expect an exception as a third outcome.
TEST(CaseMatching, NumberAgainstLetter_RaisesConversionError) {
    EXPECT_THROW(SwitchResultMatches(Variant(2), QStringLiteral("a")), EVariantTypeCastError);
    EXPECT_THROW(SwitchResultMatches(Variant(true), QStringLiteral("yes")), EVariantTypeCastError);
}

// The disabled If never evaluates anything, and Else treats that as a false condition.
TEST(Else, Run_AfterIfThatNeverRan_RunsItsChildren) {
    TFlowProject project;
    auto* ifAction = Add<TIfAction>(&project, QStringLiteral("If1"));
    ifAction->SetEnabled(false);
    auto* ifChild = Add<TProbeAction>(ifAction, QStringLiteral("IfChild"));
    auto* elseAction = Add<TElseAction>(&project, QStringLiteral("Else1"));
    auto* elseChild = Add<TProbeAction>(elseAction, QStringLiteral("ElseChild"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(ifAction->Status(), asSkipped);
    EXPECT_EQ(ifChild->Runs, 0);
    EXPECT_EQ(elseChild->Runs, 1);
    EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
}

// The first Else is accepted because an If stands before it; the second finds an Else there and is
// refused.
TEST(Else, Run_SecondElseAfterElse_Fails) {
    TFlowProject project;
    Add<TIfAction>(&project, QStringLiteral("If1"))->SetEnabled(false);
    Add<TElseAction>(&project, QStringLiteral("Else1"));
    auto* second = Add<TElseAction>(&project, QStringLiteral("Else2"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(second->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Else can only be used after If."));
}

TEST(Switch, Run_BadChildren_FailBeforeTheExpressionIsEvaluated) {
    // The expression would fail too; the tree check must come first.
    for (int variant = 0; variant < 2; ++variant) {
        TFlowProject project;
        auto* sw = Add<TSwitchAction>(&project, QStringLiteral("Switch1"),
                                      [](TSwitchAction* a) { a->SetExpression("1+"); });
        // Variant 0 mixes a Group in among the cases, variant 1 puts the Else ahead of a Case, so
        // each breaks a different rule.
        if (variant == 0) {
            Add<TCaseAction>(sw, QStringLiteral("Case1"));
            Add<TGroupAction>(sw, QStringLiteral("Group1"));
        } else {
            Add<TElseAction>(sw, QStringLiteral("Else1"));
            Add<TCaseAction>(sw, QStringLiteral("Case1"));
        }
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(sw->Status(), asError);
        EXPECT_EQ(
            ErrorMessage(project),
            variant == 0
                ? QStringLiteral("Only case and else actions are allowed under switch action.")
                : QStringLiteral("Else action can only be used at the end of switch action."));
    }
}

TEST(Group, Run_Empty_SucceedsAndLogsNothing) {
    TFlowProject project;
    auto* group = Add<TGroupAction>(&project, QStringLiteral("Group1"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(group->Status(), asSuccess);
    EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
}

TEST(BranchDescriptions, CaseAndIf_AddTheirLines) {
    TCaseAction c;
    c.SetDisplayName(QStringLiteral("Case1"));
    // The value forms an extra paragraph after the name, split off by a blank line; a Group has
    // nothing to add and ends with its name.
    c.SetValue(Variant("2"));
    EXPECT_EQ(c.GetDescription(), QStringLiteral("Case action\r\n\r\nName: Case1\r\n\r\nValue: 2"));
    TGroupAction g;
    g.SetDisplayName(QStringLiteral("G"));
    EXPECT_EQ(g.GetDescription(), QStringLiteral("Group action\r\n\r\nName: G"));
}

} // namespace
