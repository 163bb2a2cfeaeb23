// Named stacks and queues: the containers and the four actions.

#include "ActionTestSupport.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionStackQueue.h"

namespace {

// Checks the order, count and errors of named stacks and queues, first on the bare containers and
// then through the actions that define, push, pop and count. An action finds its container through
// the name of a define action in the same project, ignoring case. The container belongs to that
// define action and stays after the run, so tests can count its items then. The failing pops share
// one test body, with a table supplying the actions ahead of the Pop and the expected message.
TEST(StackQueue, Containers_PopOrderAndEmptyErrors) {
    TqzStack stack;
    TqzQueue queue;
    for (const char* v : {"a", "b", "c"}) {
        stack.Push(Variant(v));
        queue.Push(Variant(v));
    }
    Variant value;
    // Peeking leaves the item in place: the loop below still gets all three from each container.
    stack.Peek(value);
    EXPECT_EQ(value.ToString(), QStringLiteral("c"));
    queue.Peek(value);
    EXPECT_EQ(value.ToString(), QStringLiteral("a"));
    QString fromStack, fromQueue;
    for (int i = 0; i < 3; ++i) {
        stack.Pop(value);
        fromStack += value.ToString();
        // The stack is popped into a variant and the queue through its item, so both ways of
        // taking a value are covered.
        fromQueue += queue.PopItem()->Value.ToString();
    }
    EXPECT_EQ(fromStack, QStringLiteral("cba"));
    EXPECT_EQ(fromQueue, QStringLiteral("abc"));
    try {
        // The top of a stack is its last item, which for an empty one gives index 0 - 1 = -1, the
        // number in the message.
        stack.Pop(value);
        FAIL() << "empty stack popped";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (-1)"));
    }
    try {
        // A queue is read at its front, index 0, which does not exist when it is empty.
        queue.PeekItem();
        FAIL() << "empty queue peeked";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (0)"));
    }
}

// Define (type) then Push a, b, c, then Pop three times into V, collecting the values.
QString PushThreePopThree(TListType type) {
    TFlowProject project;
    TFlowVariable* v = AddVariable(project, QStringLiteral("V"));
    Add<TDefineStackQueueAction>(&project, QStringLiteral("List1"),
                                 [type](TDefineStackQueueAction* a) { a->SetListType(type); });
    for (const char* item : {"a", "b", "c"})
        Add<TStackQueuePushAction>(&project, QStringLiteral("Push%1").arg(item),
                                   [item](TStackQueuePushAction* a) {
                                       // Written in lower case on purpose to differ from List1:
                                       // the lookup ignores case.
                                       a->SetStackQueueName(QStringLiteral("list1"));
                                       a->SetValue(QString::fromLatin1(item));
                                   });
    // The probes append to this by reference, so it has to live until the run below is over.
    QString popped;
    for (int i = 0; i < 3; ++i) {
        Add<TStackQueuePopAction>(&project, QStringLiteral("Pop%1").arg(i),
                                  [](TStackQueuePopAction* a) {
                                      a->SetStackQueueName(QStringLiteral("List1"));
                                      a->SetAssignToVar(QStringLiteral("V"));
                                  });
        // Each Pop overwrites V, so a probe between the pops picks up the value before the next
        // one replaces it.
        Add<TProbeAction>(&project, QStringLiteral("Take%1").arg(i))->Work =
            [&popped, v](TProbeAction*) { popped += v->GetValue().ToString(); };
    }
    EXPECT_EQ(RunProject(project), rrSuccess);
    // The closing line of the project is the only one, so define, push and pop log nothing when
    // they succeed.
    EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
    return popped;
}

TEST(StackQueueActions, Run_StackAndQueue_PopInTheirOrders) {
    EXPECT_EQ(PushThreePopThree(ltStack), QStringLiteral("cba"));
    EXPECT_EQ(PushThreePopThree(ltQueue), QStringLiteral("abc"));
}

TEST(StackQueueActions, Run_CountAfterThreePushesAndOnePop_IsTwoAsInteger) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"));
    TFlowVariable* n = AddVariable(project, QStringLiteral("N"));
    AddVariable(project, QStringLiteral("Item"), Variant("x"));
    Add<TDefineStackQueueAction>(&project, QStringLiteral("Q"),
                                 [](TDefineStackQueueAction* a) { a->SetListType(ltQueue); });
    for (int i = 0; i < 3; ++i)
        Add<TStackQueuePushAction>(&project, QStringLiteral("Push%1").arg(i),
                                   [](TStackQueuePushAction* a) {
                                       a->SetStackQueueName("Q");
                                       // Variables are expanded when the push runs, but nothing is
                                       // calculated: x gives the text "x-1".
                                       a->SetValue("%Item%-1");
                                   });
    Add<TStackQueuePopAction>(&project, QStringLiteral("Pop"), [](TStackQueuePopAction* a) {
        a->SetStackQueueName("Q");
        a->SetAssignToVar("V");
    });
    Add<TStackQueueCountAction>(&project, QStringLiteral("Count"), [](TStackQueueCountAction* a) {
        a->SetStackQueueName("Q");
        a->SetAssignToVar("N");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The count is stored as a number and not as text, which ToInt alone would not show.
    EXPECT_EQ(n->GetValue().Type(), TVarType::Integer);
    // Three pushes less one pop.
    EXPECT_EQ(n->GetValue().ToInt(), 2);
    EXPECT_EQ(project.VariableByName("V")->GetValue().ToString(), QStringLiteral("x-1"));
}

TEST(StackQueueActions, Run_DefineAgain_EmptiesAndContainerOutlivesRun) {
    TFlowProject project;
    TFlowVariable* n = AddVariable(project, QStringLiteral("N"));
    // No type is set, so this is a stack, the default.
    auto* define = Add<TDefineStackQueueAction>(&project, QStringLiteral("S"));
    Add<TStackQueuePushAction>(&project, QStringLiteral("Push"), [](TStackQueuePushAction* a) {
        a->SetStackQueueName("S");
        a->SetValue("v");
    });
    Add<TStackQueueCountAction>(&project, QStringLiteral("Count"), [](TStackQueueCountAction* a) {
        a->SetStackQueueName("S");
        a->SetAssignToVar("N");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(n->GetValue().ToInt(), 1);
    EXPECT_EQ(define->StackQueue()->Count(), 1); // kept after the run
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(n->GetValue().ToInt(), 1); // emptied by the second Define, then one push
    // A disabled define action is skipped, but its container from the last run can still be found
    // by name.
    define->SetEnabled(false);
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(n->GetValue().ToInt(), 2); // not redefined: the item of the last run is there
}

TEST(StackQueueActions, Run_TwoDefinesOfOneName_FirstDepthFirstWins) {
    TFlowProject project;
    // The group comes first and holds one define action; the second, with the same name in other
    // case, follows outside it.
    auto* group = Add<TGroupAction>(&project, QStringLiteral("G"));
    auto* first = Add<TDefineStackQueueAction>(group, QStringLiteral("Same"));
    auto* second = Add<TDefineStackQueueAction>(&project, QStringLiteral("SAME"));
    Add<TStackQueuePushAction>(&project, QStringLiteral("Push"), [](TStackQueuePushAction* a) {
        a->SetStackQueueName("same");
        a->SetValue("v");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The search goes into the group before it moves on to the next action at the top level, so
    // the push lands here.
    EXPECT_EQ(first->StackQueue()->Count(), 1);
    // The second define action has run as well and owns a container, which stays empty.
    EXPECT_EQ(second->StackQueue()->Count(), 0);
    QStringList names;
    // Started from an action inside the group, the list still covers the whole project, in search
    // order and with both spellings.
    ListStackQueueNames(first, names);
    EXPECT_EQ(names, (QStringList{"Same", "SAME"}));
}

TEST(StackQueueActions, Run_PopIntoMissingVariable_FailsAndLeavesContainer) {
    TFlowProject project;
    auto* define = Add<TDefineStackQueueAction>(&project, QStringLiteral("S"));
    Add<TStackQueuePushAction>(&project, QStringLiteral("Push"), [](TStackQueuePushAction* a) {
        a->SetStackQueueName("S");
        a->SetValue("v");
    });
    auto* pop =
        Add<TStackQueuePopAction>(&project, QStringLiteral("Pop"), [](TStackQueuePopAction* a) {
            a->SetStackQueueName("S");
            a->SetAssignToVar("Nope");
        });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(pop->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
    // The failed pop does not cost the item: the container holds as many as before.
    EXPECT_EQ(define->StackQueue()->Count(), 1);
}

// One way for a pop to fail. The name becomes part of the test name, so it must be unique and made
// of letters and digits; the message is compared in full.
struct FailureCase {
    const char* name;
    std::function<void(TFlowProject&)> before; // actions ahead of the Pop named "S"
    QString message;
};

// Holds no state; it only ties the test body to its parameter type.
class PopFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PopFailure, Run_FailsWithStatusThreeAndKeepsVariable) {
    TFlowProject project;
    // A value set beforehand shows whether a failed pop writes to its target.
    TFlowVariable* v = AddVariable(project, QStringLiteral("V"), Variant("kept"));
    // Called before the Pop is added, so that the row's actions run first.
    GetParam().before(project);
    auto* pop =
        Add<TStackQueuePopAction>(&project, QStringLiteral("Pop"), [](TStackQueuePopAction* a) {
            a->SetStackQueueName("S");
            a->SetAssignToVar("V");
        });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(pop->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), GetParam().message);
    EXPECT_EQ(v->GetValue().ToString(), QStringLiteral("kept"));
}

// The rows differ in how far the lookup gets: no action of that name, an action of another class,
// a define action without a container, and a container without items.
INSTANTIATE_TEST_SUITE_P(
    Table, PopFailure,
    ::testing::Values(
        FailureCase{"EmptyStack",
                    [](TFlowProject& p) { Add<TDefineStackQueueAction>(&p, QStringLiteral("S")); },
                    "List index out of bounds (-1)"},
        FailureCase{"EmptyQueue",
                    [](TFlowProject& p) {
                        // The same empty case as the stack above, but the queue reports index 0
                        // instead of -1.
                        Add<TDefineStackQueueAction>(
                            &p, QStringLiteral("S"),
                            [](TDefineStackQueueAction* a) { a->SetListType(ltQueue); });
                    },
                    "List index out of bounds (0)"},
        FailureCase{"NotADefineAction",
                    [](TFlowProject& p) { Add<TGroupAction>(&p, QStringLiteral("S")); },
                    "Invalid class typecast"},
        FailureCase{"NoSuchAction", [](TFlowProject&) {}, "Stack or queue S not found."},
        FailureCase{"DefineNotRunYet",
                    [](TFlowProject& p) {
                        // The action is found by its name, but being disabled it never made a
                        // container, hence "not defined yet" and not "not found".
                        Add<TDefineStackQueueAction>(&p, QStringLiteral("S"))->SetEnabled(false);
                    },
                    "Stack or queue S is not defined yet."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StackQueueActions, Descriptions_NameTheirParts) {
    // Descriptions need no project, so the actions stand alone here.
    TStackQueueCountAction count;
    count.SetDisplayName(QStringLiteral("C"));
    count.SetStackQueueName(QStringLiteral("S"));
    count.SetAssignToVar(QStringLiteral("N"));
    EXPECT_EQ(count.GetDescription(),
              QStringLiteral("Stack/Queue count action\r\n\r\nName: C\r\n\r\n"
                             "Count items on/in S and assign result to N"));
    TDefineStackQueueAction define;
    define.SetListType(ltQueue);
    // Only the last part depends on the list type; the caption and name ahead of it are left out
    // of the comparison.
    EXPECT_TRUE(define.GetDescription().endsWith(QStringLiteral("\r\n\r\nQueue defined")));
}

} // namespace
