// Try, Catch, Finally, Raise exception, Stop, Abort and Export log.

#include "ActionTestSupport.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionErrors.h"
#include "flow/actions/ActionLoops.h"

namespace {

// Try1 { <body> } Catch1 { CatchBody } Finally1 { FinallyBody }
struct TTryFixture {
    // Stays empty when the constructor gets a parent from another project; run that other project
    // then, not this one.
    TFlowProject project;
    TTryAction* tryAction;
    TCatchAction* catchAction;
    TProbeAction* catchBody;
    TFinallyAction* finallyAction;
    TProbeAction* finallyBody;

    // Adds Try, Catch and Finally as siblings in exactly this order, because each is checked
    // against its neighbour. The Try is left without children, so each test decides what happens
    // inside it by adding to tryAction. Without a parent the three go to the top level of the
    // fixture's own project.
    explicit TTryFixture(TFlowObject* parent = nullptr) {
        TFlowObject* where = parent ? parent : &project;
        tryAction = Add<TTryAction>(where, QStringLiteral("Try1"));
        catchAction = Add<TCatchAction>(where, QStringLiteral("Catch1"));
        catchBody = Add<TProbeAction>(catchAction, QStringLiteral("CatchBody"));
        finallyAction = Add<TFinallyAction>(where, QStringLiteral("Finally1"));
        finallyBody = Add<TProbeAction>(finallyAction, QStringLiteral("FinallyBody"));
    }
};

// With no error to handle, Catch passes over its children and writes no line, while Finally runs
// its own in either case.
TEST(TryCatch, Run_ChildrenSucceed_CatchSilentFinallyRuns) {
    TTryFixture f;
    Add<TProbeAction>(f.tryAction, QStringLiteral("Fine"));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_TRUE(f.tryAction->ErrorMsg().isEmpty());
    EXPECT_EQ(f.catchBody->Runs, 0);
    EXPECT_EQ(f.finallyBody->Runs, 1);
    EXPECT_EQ(Lines(f.project), QStringList{"0|Project: Succesfully executed."});
}

// The error climbs from Raise1 through Group1 to Try1, and each level logs it once, innermost
// first. It ends at Try1, so the project still succeeds and the later siblings get their turn.
// Catch then logs the message, stores it in Msg and runs its children.
TEST(TryCatch, Run_RaiseWithReference_CaughtLoggedAndAssigned) {
    TTryFixture f;
    AddVariable(f.project, QStringLiteral("File"), Variant("x.txt"));
    TFlowVariable* msg = AddVariable(f.project, QStringLiteral("Msg"));
    f.catchAction->SetAssignToVar(QStringLiteral("Msg"));
    auto* group = Add<TGroupAction>(f.tryAction, QStringLiteral("Group1"));
    Add<TRaiseExceptionAction>(group, QStringLiteral("Raise1"), [](TRaiseExceptionAction* a) {
        // The reference is replaced when the action runs, so the message that travels upwards is
        // already "x.txt" and not "%File%".
        a->SetErrorMsg(QStringLiteral("%File%"));
    });
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.tryAction->ErrorMsg(), QStringLiteral("x.txt"));
    // An error line in the log does not mean an error status here: a Try that has taken in a
    // failure of its children counts as successful.
    EXPECT_EQ(f.tryAction->Status(), asSuccess);
    EXPECT_EQ(msg->GetValue().ToString(), QStringLiteral("x.txt"));
    EXPECT_EQ(f.catchBody->Runs, 1);
    EXPECT_EQ(f.finallyBody->Runs, 1);
    EXPECT_EQ(Lines(f.project),
              (QStringList{"4|Raise1: x.txt", "4|Group1: x.txt", "4|Try1: x.txt",
                           "3|Catch1: x.txt catched.", "0|Project: Succesfully executed."}));
}

// A Try holds back even a Stop, so the project does not end as stopped and After is reached. Stop
// carries no text, and with an empty message Catch sees nothing to handle and leaves its children
// alone. That is also why the two error lines end right after the colon.
TEST(TryCatch, Run_StopInsideTry_CaughtWithEmptyMessageRunGoesOn) {
    TTryFixture f;
    Add<TStopAction>(f.tryAction, QStringLiteral("Stop1"));
    auto* after = Add<TProbeAction>(&f.project, QStringLiteral("After"));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_TRUE(f.tryAction->ErrorMsg().isEmpty());
    EXPECT_EQ(f.catchBody->Runs, 0);
    EXPECT_EQ(f.finallyBody->Runs, 1);
    EXPECT_EQ(after->Runs, 1);
    EXPECT_EQ(Lines(f.project), (QStringList{"3|Stop1: Stop!", "4|Stop1: ", "4|Try1: ",
                                             "0|Project: Succesfully executed."}));
}

// Abort differs from Stop in that it carries a message. The message is not empty, so Catch treats
// it like any other error and runs its children.
TEST(TryCatch, Run_AbortInsideTry_CaughtAsOperationAborted) {
    TTryFixture f;
    Add<TAbortAction>(f.tryAction, QStringLiteral("Abort1"));
    ASSERT_EQ(RunProject(f.project), rrSuccess);
    EXPECT_EQ(f.tryAction->ErrorMsg(), QStringLiteral("Operation aborted"));
    EXPECT_EQ(f.catchBody->Runs, 1);
    EXPECT_EQ(
        Lines(f.project),
        (QStringList{"4|Abort1: Operation aborted", "4|Try1: Operation aborted",
                     "3|Catch1: Operation aborted catched.", "0|Project: Succesfully executed."}));
}

// Break leaves no message in the Try, so Catch stays quiet, but the iterator is still told to end.
// The list gives "a", "b" and "c": during "a" the Break runs, then Finally and Rest finish the
// pass, and "b" is never started. Each probe below the iterator that runs at all therefore counts
// 1.
TEST(TryCatch, Run_BreakInsideTryWithinIterator_CaughtAndIteratorStopsAfterPass) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("List"), Variant("a;b;c"));
    auto* it = Add<TVariableIteratorAction>(&project, QStringLiteral("Iter"),
                                            [](TVariableIteratorAction* a) {
                                                a->SetSource(QStringLiteral("List"));
                                                a->SetDelimiter(QStringLiteral(";"));
                                            });
    TTryFixture f(it);
    // The fixture's own project stays empty; the actions live in `project`.
    Add<TBreakAction>(f.tryAction, QStringLiteral("Break1"));
    auto* rest = Add<TProbeAction>(it, QStringLiteral("Rest"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_TRUE(f.tryAction->ErrorMsg().isEmpty());
    EXPECT_EQ(f.catchBody->Runs, 0);
    EXPECT_EQ(f.finallyBody->Runs, 1);
    EXPECT_EQ(rest->Runs, 1); // the pass went on, the next did not come
    EXPECT_EQ(Lines(project).count(QStringLiteral("3|Iter: Executed for b.")), 0);
}

// A Catch covers the children of its Try, not its own. The error "first" is handled, but "second"
// arises while Catch itself is running, so it goes up to the project and ends the run before
// Finally is reached.
TEST(TryCatch, Run_FailureInCatchChildren_NotCaughtFinallySkipped) {
    TTryFixture f;
    Add<TRaiseExceptionAction>(f.tryAction, QStringLiteral("Raise1"),
                               [](TRaiseExceptionAction* a) { a->SetErrorMsg("first"); });
    f.catchBody->Work = [](TProbeAction*) { throw Exception(QStringLiteral("second")); };
    EXPECT_EQ(RunProject(f.project), rrError);
    EXPECT_EQ(ErrorMessage(f.project), QStringLiteral("second"));
    EXPECT_EQ(f.finallyBody->Runs, 0);
}

// One row of the placement table. The name becomes the suffix of the test name, and the message is
// compared in full.
struct PlacementCase {
    const char* name;
    std::function<TFlowAction*(TFlowProject&)> build; // returns the misplaced action
    QString message;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// The probe is attached to the action that build returns, so a count of 0 shows that placement is
// checked before the children start.
TEST_P(Placement, Run_MisplacedAction_FailsWithStatusThreeAndRunsNoChild) {
    TFlowProject project;
    TFlowAction* action = GetParam().build(project);
    auto* child = Add<TProbeAction>(action, QStringLiteral("Child"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(action->Status(), asError);
    EXPECT_EQ(child->Runs, 0);
    EXPECT_EQ(ErrorMessage(project), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(PlacementCase{"TryAlone",
                                    [](TFlowProject& p) -> TFlowAction* {
                                        // Here the Try is the one at fault, because of the sibling
                                        // that follows it. That is why it is kept and returned,
                                        // although NotCatch is added last.
                                        auto* t = Add<TTryAction>(&p, QStringLiteral("Try1"));
                                        Add<TProbeAction>(&p, QStringLiteral("NotCatch"));
                                        return t;
                                    },
                                    "Only Catch or Finally can be placed after Try."},
                      PlacementCase{"CatchWithoutTry",
                                    [](TFlowProject& p) -> TFlowAction* {
                                        // A sibling does stand before the Catch, but it is of the
                                        // wrong type. The next row covers the case with no sibling
                                        // before it at all; both must give the same message.
                                        Add<TGroupAction>(&p, QStringLiteral("G"));
                                        return Add<TCatchAction>(&p, QStringLiteral("Catch1"));
                                    },
                                    "Catch can only be used after Try."},
                      PlacementCase{"CatchFirst",
                                    [](TFlowProject& p) -> TFlowAction* {
                                        return Add<TCatchAction>(&p, QStringLiteral("Catch1"));
                                    },
                                    "Catch can only be used after Try."},
                      PlacementCase{"FinallyAfterGroup",
                                    [](TFlowProject& p) -> TFlowAction* {
                                        // Finally accepts two kinds of predecessor, Try and Catch,
                                        // and a Group is neither.
                                        Add<TGroupAction>(&p, QStringLiteral("G"));
                                        return Add<TFinallyAction>(&p, QStringLiteral("Finally1"));
                                    },
                                    "Finally can only be used after Try or Catch."},
                      PlacementCase{"ElseFirst",
                                    [](TFlowProject& p) -> TFlowAction* {
                                        return Add<TElseAction>(&p, QStringLiteral("Else1"));
                                    },
                                    "Else can only be used after If."},
                      PlacementCase{"CaseInGroup",
                                    [](TFlowProject& p) -> TFlowAction* {
                                        // For a Case the parent decides, not the neighbour: it has
                                        // to sit directly in a Switch, and this one sits in a
                                        // Group.
                                        auto* g = Add<TGroupAction>(&p, QStringLiteral("G"));
                                        return Add<TCaseAction>(g, QStringLiteral("Case1"));
                                    },
                                    "Case action can only be used in switch action."}),
    [](const auto& info) { return std::string(info.param.name); });

// Ignoring failures does not hold back a Stop. It passes through both groups, marks each as failed
// on the way and ends the whole run, so After is not reached. Compare this with Abort in an
// ignoring group, which is swallowed.
TEST(Stop, Run_InsideIgnoringContainers_EndsStoppedAndMarksEveryContainer) {
    TFlowProject project;
    auto* outer = Add<TGroupAction>(&project, QStringLiteral("Outer"));
    outer->SetIgnoreFailure(true);
    auto* inner = Add<TGroupAction>(outer, QStringLiteral("Inner"));
    inner->SetIgnoreFailure(true);
    Add<TStopAction>(inner, QStringLiteral("Stop1"));
    auto* after = Add<TProbeAction>(&project, QStringLiteral("After"));
    EXPECT_EQ(RunProject(project), rrStopped);
    EXPECT_EQ(outer->Status(), asError);
    EXPECT_EQ(inner->Status(), asError);
    EXPECT_EQ(after->Runs, 0);
    // Stop1 first logs its notice, then the error lines climb from the inside out with empty text.
    // The closing line names the action that stopped the run, not the containers.
    EXPECT_EQ(Lines(project), (QStringList{"3|Stop1: Stop!", "4|Stop1: ", "4|Inner: ", "4|Outer: ",
                                           "2|Project: Break on Stop1"}));
}

// An Abort at the top level gets two lines of its own, first the error text and then the closing
// remark, before the project's line names it.
TEST(Abort, Run_TopLevel_EndsAbortedWithClosingLines) {
    TFlowProject project;
    Add<TAbortAction>(&project, QStringLiteral("Abort1"));
    Add<TProbeAction>(&project, QStringLiteral("After"));
    EXPECT_EQ(RunProject(project), rrAborted);
    EXPECT_EQ(Lines(project),
              (QStringList{"4|Abort1: Operation aborted", "4|Abort1: Aborted by user",
                           "2|Project: Aborted on Abort1"}));
}

// Unlike a Stop, an Abort is treated as an ordinary failure by a container that ignores failures,
// so the run carries on and even ends as a success.
TEST(Abort, Run_InsideIgnoringContainer_SwallowedAndRunGoesOn) {
    TFlowProject project;
    auto* group = Add<TGroupAction>(&project, QStringLiteral("Group1"));
    group->SetIgnoreFailure(true);
    Add<TAbortAction>(group, QStringLiteral("Abort1"));
    auto* after = Add<TProbeAction>(&project, QStringLiteral("After"));
    EXPECT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(after->Runs, 1);
}

// The type label is padded with spaces to seven characters so that the sources line up: "ok:" gets
// four, "error:" one and "info:" two. Export1 has to come after Src, because it takes the log as
// it stands when it runs. For the same reason the project's closing line is not in the text.
TEST(ExportLog, Run_MessagesOfEachType_PrefixedSevenCharactersEndedByCrLf) {
    TFlowProject project;
    TFlowVariable* out = AddVariable(project, QStringLiteral("Out"));
    Add<TProbeAction>(&project, QStringLiteral("Src"))->Work = [](TProbeAction* self) {
        TFlowProject* p = self->GetProject();
        p->Log(self, QStringLiteral("done"), mtActionExecuted);
        p->Log(self, QStringLiteral("bad"), mtActionError);
        // A message without a source action is exported under the name Project.
        p->Log(nullptr, QStringLiteral("note"), mtInfo);
    };
    Add<TExportLogAction>(&project, QStringLiteral("Export1"),
                          [](TExportLogAction* a) { a->SetAssignToVar(QStringLiteral("Out")); });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(out->GetValue().ToString(),
              QStringLiteral("ok:    Src: done\r\nerror: Src: bad\r\ninfo:  Project: note\r\n"));
}

// Src logs nothing, so the text begins directly with the separator of 39 dashes. Project variables
// follow in the order they were added, then the runtime ones. Out appears with an empty value in
// its own export, because the text is put together before it is assigned.
TEST(ExportLog, Run_WithVariables_SeparatorThenProjectThenRuntimeVariables) {
    TFlowProject project;
    TFlowVariable* out = AddVariable(project, QStringLiteral("Out"));
    AddVariable(project, QStringLiteral("N"), Variant(5));
    // The runtime variable is created from within the run, by an action placed before the export,
    // so that it exists when the text is built.
    Add<TProbeAction>(&project, QStringLiteral("Src"))->Work = [](TProbeAction* self) {
        TFlowVariable* rt = self->GetProject()->RuntimeVariables()->Add();
        rt->SetVariableName(QStringLiteral("R"));
        rt->SetValue(Variant("r"));
    };
    Add<TExportLogAction>(&project, QStringLiteral("Export1"), [](TExportLogAction* a) {
        a->SetAssignToVar(QStringLiteral("Out"));
        a->SetExportVariables(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(out->GetValue().ToString(),
              QString(39, QLatin1Char('-')) + QStringLiteral("\r\nOut=\r\nN=5\r\nR=r\r\n"));
}

// Calls the text builder directly, without running the project. The separator depends on the flag
// alone, so it is written even when no variable follows it.
TEST(ExportLog, Text_WithVariablesAndNoVariables_EndsWithSeparator) {
    TFlowProject project;
    project.Log(nullptr, QStringLiteral("x"), mtOk);
    EXPECT_EQ(ExportLogText(project, true), QStringLiteral("ok:    Project: x\r\n") +
                                                QString(39, QLatin1Char('-')) +
                                                QStringLiteral("\r\n"));
}

// One row for an action that writes to a variable which does not exist. The builder returns the
// action expected to fail, which need not be the only one it adds.
struct MissingVariableCase {
    const char* name;
    std::function<TFlowAction*(TFlowProject&)> build;
    QStringList linesBefore; // lines logged before the failure
};

class ErrorActionsMissingVariable : public ::testing::TestWithParam<MissingVariableCase> {};

TEST_P(ErrorActionsMissingVariable, Run_FailsWithStatusThree) {
    TFlowProject project;
    TFlowAction* action = GetParam().build(project);
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(action->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
    // The failure line must come directly after the lines logged earlier. Only that many lines are
    // compared, so whatever the project logs at its end plays no part. For the Catch row this
    // means three lines plus the failure, four in all.
    QStringList expected = GetParam().linesBefore;
    expected << QStringLiteral("4|%1: Variable with name Nope doesn't exists.")
                    .arg(action->DisplayName());
    EXPECT_EQ(Lines(project).mid(0, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ErrorActionsMissingVariable,
    ::testing::Values(
        MissingVariableCase{
            "Catch",
            [](TFlowProject& p) -> TFlowAction* {
                // The Try needs a child that fails, so that Catch has a message to store and gets
                // as far as looking for the variable.
                auto* t = Add<TTryAction>(&p, QStringLiteral("Try1"));
                Add<TRaiseExceptionAction>(t, QStringLiteral("R"), [](TRaiseExceptionAction* a) {
                    a->SetErrorMsg("oops");
                });
                // Catch logs the caught error before it looks for the variable, which is why its
                // "catched" line comes ahead of its own failure.
                return Add<TCatchAction>(&p, QStringLiteral("Catch1"),
                                         [](TCatchAction* a) { a->SetAssignToVar("Nope"); });
            },
            {"4|R: oops", "4|Try1: oops", "3|Catch1: oops catched."}},
        MissingVariableCase{"ExportLog",
                            [](TFlowProject& p) -> TFlowAction* {
                                // Nothing is logged before this failure, so the empty list makes
                                // the error the very first line expected.
                                return Add<TExportLogAction>(
                                    &p, QStringLiteral("Export1"),
                                    [](TExportLogAction* a) { a->SetAssignToVar("Nope"); });
                            },
                            {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
