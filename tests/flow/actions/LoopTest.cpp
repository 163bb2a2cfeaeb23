// For, While, the Variable iterator, Break and Sleep run on projects built in memory.

#include "ActionTestSupport.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionLoops.h"

#include <QElapsedTimer>

namespace {

// Runs the For loop, the variable iterator, Break and Sleep on in-memory projects and compares the
// log, the statuses and the variables left afterwards. Probe actions serve as loop bodies: they
// count their runs, and some carry a Work callback that records items, asks for an abort or
// switches a Break on and off between passes. Children run in the order of their list, so where a
// probe stands decides what its count proves. The Break tests show that it acts on the nearest
// enclosing loop, and that a For loop and an iterator react to it differently.
struct ForCase {
    int start, end, step;
    // The counter values expected in the log, one for each pass; an empty list means the body is
    // never entered.
    QStringList logged;
    int finalValue; // -1: the variable is untouched
};

class ForLoopPasses : public ::testing::TestWithParam<ForCase> {};

TEST_P(ForLoopPasses, Run_LogsEachPassAndLeavesCounterInVariable) {
    const ForCase& c = GetParam();
    TFlowProject project;
    // Starts at -1, a value no row reaches by counting, so a loop without passes can be told from
    // one that wrote its counter.
    TFlowVariable* i = AddVariable(project, QStringLiteral("I"), Variant(-1));
    Add<TForLoopAction>(&project, QStringLiteral("For1"), [&](TForLoopAction* a) {
        a->SetStartValue(c.start);
        a->SetEndValue(c.end);
        a->SetStep(c.step);
        a->SetAssignToVar(QStringLiteral("i"));
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    QStringList expected;
    for (const QString& line : c.logged)
        expected << QStringLiteral("3|For1: Executed for %1.").arg(line);
    expected << QStringLiteral("0|Project: Succesfully executed.");
    // The whole log is compared, so an extra pass or an extra line fails the test as surely as a
    // missing one.
    EXPECT_EQ(Lines(project), expected);
    EXPECT_EQ(i->GetValue().ToInt(), c.finalValue);
    // With no pass nothing was assigned, so there is no new type to check.
    if (c.finalValue != -1) {
        EXPECT_EQ(i->GetValue().Type(), TVarType::Integer);
    }
}

// From 1 to 4 in steps of 2 the passes are 1 and 3; the next value, 5, is past the end, and the
// variable keeps 3, not 5. The bounds are inclusive, so -2 to -2 gives one pass. The last row ends
// at the largest int: stepping on from there would overflow, so the loop has to end without
// relying on a counter greater than the end value.
INSTANTIATE_TEST_SUITE_P(
    Table, ForLoopPasses,
    ::testing::Values(ForCase{1, 3, 1, {"1", "2", "3"}, 3}, ForCase{5, 1, 1, {}, -1},
                      ForCase{1, 4, 2, {"1", "3"}, 3}, ForCase{-2, -2, 1, {"-2"}, -2},
                      ForCase{
                          2147483646, 2147483647, 1, {"2147483646", "2147483647"}, 2147483647}));

TEST(ForLoop, Run_BreakInSecondPass_RestOfPassRunsAndLoopStopsBeforeThird) {
    TFlowProject project;
    TFlowVariable* i = AddVariable(project, QStringLiteral("I"));
    auto* loop = Add<TForLoopAction>(&project, QStringLiteral("For1"), [](TForLoopAction* a) {
        a->SetStartValue(1);
        a->SetEndValue(3);
        a->SetAssignToVar(QStringLiteral("I"));
    });
    // The Break sits one level down in a group, so the loop it belongs to is not its direct
    // parent.
    auto* group = Add<TGroupAction>(loop, QStringLiteral("Group1"));
    auto* brk = Add<TBreakAction>(group, QStringLiteral("Break1"));
    auto* after = Add<TProbeAction>(loop, QStringLiteral("After"));
    // The Break is live only in the second pass.
    auto* gate = new TProbeAction();
    gate->SetDisplayName(QStringLiteral("Gate"));
    gate->SetEnabled(true);
    // Reads the counter through the variable, so this works only because the loop assigns the
    // variable before it runs its children.
    gate->Work = [&](TProbeAction*) { brk->SetEnabled(i->GetValue().ToInt() == 2); };
    loop->InsertAction(0, gate);

    ASSERT_EQ(RunProject(project), rrSuccess);
    // After follows the group and still runs in the second pass: a Break in a For loop lets the
    // current pass finish and only prevents the next one.
    EXPECT_EQ(after->Runs, 2);
    // The variable ends at 3 although passes 1 and 2 are the only ones logged. Anything that reads
    // the counter after a Break has to expect this.
    EXPECT_EQ(i->GetValue().ToInt(), 3);
    EXPECT_EQ(Lines(project),
              (QStringList{"3|For1: Executed for 1.", "3|For1: Executed for 2.",
                           "3|Break1: Break For1.", "0|Project: Succesfully executed."}));
    // In a For loop the Break itself counts as a success; inside a variable iterator it ends with
    // asError.
    EXPECT_EQ(brk->Status(), asSuccess);
}

TEST(Break, Run_OutsideAnyLoop_FailsWithStatusThree) {
    TFlowProject project;
    // The group is no loop, so the search for one goes through it up to the project, finds nothing
    // and fails the run.
    auto* group = Add<TGroupAction>(&project, QStringLiteral("Group1"));
    auto* brk = Add<TBreakAction>(group, QStringLiteral("Break1"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(brk->Status(), asError);
    EXPECT_EQ(ErrorMessage(project),
              QStringLiteral("Break can only be used in For loop or While loop."));
    EXPECT_EQ(Lines(project).first(),
              QStringLiteral("4|Break1: Break can only be used in For loop or While loop."));
}

TEST(Break, Run_ForInsideVariableIterator_BreaksTheFor) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("List"), Variant("a;b"));
    auto* it = Add<TVariableIteratorAction>(&project, QStringLiteral("Iter"),
                                            [](TVariableIteratorAction* a) {
                                                a->SetSource(QStringLiteral("List"));
                                                a->SetDelimiter(QStringLiteral(";"));
                                            });
    // No target variable is set, which is allowed: the loop then just counts.
    auto* loop = Add<TForLoopAction>(it, QStringLiteral("For1"), [](TForLoopAction* a) {
        a->SetStartValue(1);
        a->SetEndValue(5);
    });
    Add<TBreakAction>(loop, QStringLiteral("Break1"));
    auto* afterFor = Add<TProbeAction>(it, QStringLiteral("AfterFor"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The Break ends the inner For after its first pass and leaves the outer iterator alone, so
    // AfterFor runs once for a and once for b.
    EXPECT_EQ(afterFor->Runs, 2); // both items ran
    EXPECT_EQ(Lines(project).count(QStringLiteral("3|For1: Executed for 1.")), 2);
    EXPECT_FALSE(Lines(project).contains(QStringLiteral("3|For1: Executed for 2.")));
}

// Guards against a break state that sticks: the iterator is stopped in the outer loop's first pass
// and must start afresh in the second.
TEST(Break, Run_IteratorInsideFor_IteratorBrokenInFirstPassRunsAllItemsInSecond) {
    TFlowProject project;
    TFlowVariable* i = AddVariable(project, QStringLiteral("I"));
    AddVariable(project, QStringLiteral("List"), Variant("a;b;c"));
    auto* loop = Add<TForLoopAction>(&project, QStringLiteral("For1"), [](TForLoopAction* a) {
        a->SetStartValue(1);
        a->SetEndValue(2);
        a->SetAssignToVar(QStringLiteral("I"));
    });
    // Must be added before the iterator, as it decides for each outer pass whether the Break
    // inside is live.
    auto* gate = Add<TProbeAction>(loop, QStringLiteral("Gate"));
    auto* it =
        Add<TVariableIteratorAction>(loop, QStringLiteral("Iter"), [](TVariableIteratorAction* a) {
            a->SetSource(QStringLiteral("List"));
            a->SetDelimiter(QStringLiteral(";"));
        });
    auto* body = Add<TProbeAction>(it, QStringLiteral("Body"));
    auto* brk = Add<TBreakAction>(it, QStringLiteral("Break1"));
    auto* afterBreak = Add<TProbeAction>(it, QStringLiteral("AfterBreak"));
    gate->Work = [&](TProbeAction*) { brk->SetEnabled(i->GetValue().ToInt() == 1); };

    ASSERT_EQ(RunProject(project), rrSuccess);
    // First pass: the item a, then the Break, giving one Body run and no AfterBreak run. Second
    // pass: the Break is off, so a, b and c each run both probes.
    EXPECT_EQ(body->Runs, 1 + 3);
    EXPECT_EQ(afterBreak->Runs, 0 + 3);
    // A disabled action is marked as skipped, and this replaces the status from the first pass.
    EXPECT_EQ(brk->Status(), asSkipped); // its last run was in the second pass
    const QStringList lines = Lines(project);
    EXPECT_EQ(lines.count(QStringLiteral("3|Iter: Executed for a.")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("3|Iter: Executed for c.")), 1);
}

TEST(Break, Run_InsideVariableIterator_EndsPassAtOnceAndMarksBreakFailed) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("List"), Variant("a;b;c"));
    auto* it = Add<TVariableIteratorAction>(&project, QStringLiteral("Iter"),
                                            [](TVariableIteratorAction* a) {
                                                a->SetSource(QStringLiteral("List"));
                                                a->SetDelimiter(QStringLiteral(";"));
                                            });
    auto* group = Add<TGroupAction>(it, QStringLiteral("Group1"));
    auto* brk = Add<TBreakAction>(group, QStringLiteral("Break1"));
    auto* after = Add<TProbeAction>(it, QStringLiteral("After"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    // Unlike in a For loop, the rest of the pass is dropped: After stands behind the group and
    // does not run even once.
    EXPECT_EQ(after->Runs, 0);
    // The iterator is left by way of a failure that travels up from the Break through the group.
    // Both keep asError and log an empty message, while the iterator absorbs it and the project
    // still succeeds.
    EXPECT_EQ(brk->Status(), asError);
    EXPECT_EQ(group->Status(), asError);
    EXPECT_EQ(it->Status(), asSuccess);
    EXPECT_EQ(Lines(project), (QStringList{"3|Iter: Executed for a.", "4|Break1: ", "4|Group1: ",
                                           "0|Project: Succesfully executed."}));
}

struct SplitCase {
    QString text, delimiter;
    QStringList items;
};

class SplitDelimitedTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDelimitedTable, SplitsFromTheLeft) {
    EXPECT_EQ(SplitDelimited(GetParam().text, GetParam().delimiter), GetParam().items);
}

// A delimiter at the end adds no empty item ("a;b;" gives a and b), but one at the start or a
// doubled one does (";a" gives an empty item and a). Empty text gives no items at all, and an
// empty delimiter gives the whole text as one item. Longer delimiters are matched as a unit.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitDelimitedTable,
    ::testing::Values(SplitCase{"a;b;c", ";", {"a", "b", "c"}}, SplitCase{"a;b;", ";", {"a", "b"}},
                      SplitCase{";a", ";", {"", "a"}}, SplitCase{"a;;b", ";", {"a", "", "b"}},
                      SplitCase{"abc", ";", {"abc"}}, SplitCase{"", ";", {}},
                      SplitCase{"a;b", "", {"a;b"}}, SplitCase{"a--b--", "--", {"a", "b"}}));

TEST(VariableIterator, Run_NewLineDelimiter_ThreePassesAndDelimiterBecomesCrLf) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("Text"), Variant("one\r\ntwo\r\nthree"));
    TFlowVariable* item = AddVariable(project, QStringLiteral("Item"));
    auto* it = Add<TVariableIteratorAction>(&project, QStringLiteral("Iter"),
                                            [](TVariableIteratorAction* a) {
                                                a->SetSource(QStringLiteral("Text"));
                                                // NL stands for a line break, so it must not be
                                                // searched for as the two letters.
                                                a->SetDelimiter(QStringLiteral("NL"));
                                                a->SetAssignToVar(QStringLiteral("Item"));
                                            });
    QStringList seen;
    Add<TProbeAction>(it, QStringLiteral("Body"))->Work = [&](TProbeAction*) {
        seen << item->GetValue().ToString();
    };
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(seen, (QStringList{"one", "two", "three"}));
    // The action's own property reads back as CR LF after the run, so code that compares or stores
    // it later will not find NL there.
    EXPECT_EQ(it->Delimiter(), QStringLiteral("\r\n"));
}

TEST(VariableIterator, Run_AbortRequestedInPass_EndsBeforeNextItem) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("List"), Variant("a;b;c"));
    auto* it = Add<TVariableIteratorAction>(&project, QStringLiteral("Iter"),
                                            [](TVariableIteratorAction* a) {
                                                a->SetSource(QStringLiteral("List"));
                                                a->SetDelimiter(QStringLiteral(";"));
                                            });
    auto* body = Add<TProbeAction>(it, QStringLiteral("Body"));
    // The request is made inside the first pass, which still completes; b and c are not started,
    // and the run reports rrAborted instead of an error.
    body->Work = [](TProbeAction* self) { self->GetProject()->RequestAbort(); };
    EXPECT_EQ(RunProject(project), rrAborted);
    EXPECT_EQ(body->Runs, 1);
}

struct MissingVariableCase {
    const char* name;
    // Adds the action to the project and returns it. The action must be named Loop and refer to a
    // variable Nope that is not declared, because the shared test checks both names in the log.
    std::function<TFlowAction*(TFlowProject&)> build;
};

class LoopMissingVariable : public ::testing::TestWithParam<MissingVariableCase> {};

TEST_P(LoopMissingVariable, Run_FailsWithTheProjectMessageBeforeAnyPass) {
    TFlowProject project;
    TFlowAction* action = GetParam().build(project);
    // A child that must stay at zero runs, which shows that the failure comes before the first
    // pass and not after it.
    auto* body = Add<TProbeAction>(action, QStringLiteral("Body"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(action->Status(), asError);
    EXPECT_EQ(body->Runs, 0);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
    EXPECT_EQ(Lines(project).first(),
              QStringLiteral("4|Loop: Variable with name Nope doesn't exists."));
}

INSTANTIATE_TEST_SUITE_P(
    Actions, LoopMissingVariable,
    ::testing::Values(
        MissingVariableCase{"ForAssignTo",
                            [](TFlowProject& p) -> TFlowAction* {
                                return Add<TForLoopAction>(&p, QStringLiteral("Loop"),
                                                           [](TForLoopAction* a) {
                                                               a->SetEndValue(2);
                                                               a->SetAssignToVar("Nope");
                                                           });
                            }},
        MissingVariableCase{"IteratorSource",
                            [](TFlowProject& p) -> TFlowAction* {
                                return Add<TVariableIteratorAction>(
                                    &p, QStringLiteral("Loop"),
                                    [](TVariableIteratorAction* a) { a->SetSource("Nope"); });
                            }},
        MissingVariableCase{"IteratorAssignTo",
                            [](TFlowProject& p) -> TFlowAction* {
                                // The source exists and holds one item, so the missing target is
                                // the only possible cause of the failure.
                                AddVariable(p, QStringLiteral("L"), Variant("x"));
                                return Add<TVariableIteratorAction>(&p, QStringLiteral("Loop"),
                                                                    [](TVariableIteratorAction* a) {
                                                                        a->SetSource("L");
                                                                        a->SetAssignToVar("Nope");
                                                                    });
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sleep, Run_WaitsTheIntervalAndLogsIt) {
    // Zero checks that no wait is still a valid, logged sleep; 60 checks that the run really lasts
    // that many milliseconds.
    for (int interval : {0, 60}) {
        TFlowProject project;
        Add<TSleepAction>(&project, QStringLiteral("Sleep1"),
                          [interval](TSleepAction* a) { a->SetInterval(interval); });
        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(RunProject(project), rrSuccess);
        // Just a lower bound: a busy machine may take longer, so an upper limit would make the
        // test fail at random.
        EXPECT_GE(timer.elapsed(), interval);
        EXPECT_EQ(Lines(project).first(), QStringLiteral("3|Sleep1: Sleep %1").arg(interval));
    }
}

TEST(LoopDescriptions, ForAndIterator_AddTheirLines) {
    TForLoopAction loop;
    loop.SetDisplayName(QStringLiteral("For1"));
    loop.SetStartValue(1);
    loop.SetEndValue(9);
    loop.SetStep(2);
    // Compared in full while no target is set, which shows that the line about the variable is
    // left out then.
    EXPECT_EQ(loop.GetDescription(),
              QStringLiteral("For loop action\r\n\r\nName: For1\r\n\r\nLoop from 1 to 9 step 2"));
    loop.SetAssignToVar(QStringLiteral("I"));
    EXPECT_TRUE(loop.GetDescription().endsWith(
        QStringLiteral("step 2\r\nAt the end set value of the loop to I")));
}

} // namespace
