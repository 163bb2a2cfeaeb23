/*
 * Runs the stack and queue actions over containers that live inside Define actions. Executing a
 * Define action makes a fresh container; Push, Pop and Count then look it up by display name
 * through FindStackQueue on each execution and keep no pointer to it. The Define action must
 * therefore run first, and running it again drops the items collected so far. ListStackQueueNames
 * walks the project's tree of actions to gather the names that can be used.
 */
#include "ActionStackQueue.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

TqzStackQueue* FindStackQueue(const TFlowAction* action, const QString& name) {
    TFlowAction* found = action->GetProject()->ActionByName(name);
    if (!found)
        throw Exception(QStringLiteral("Stack or queue %1 not found.").arg(name));
    // The search by name is not limited to Define actions. If it returns an action of another
    // class, the lookup fails here and does not go on to a later action of the same name.
    auto* define = qobject_cast<TDefineStackQueueAction*>(found);
    if (!define)
        throw Exception(QStringLiteral("Invalid class typecast"));
    if (!define->StackQueue())
        throw Exception(QStringLiteral("Stack or queue %1 is not defined yet.").arg(name));
    // The Define action keeps ownership; the pointer is good only until that action executes again
    // or is destroyed.
    return define->StackQueue();
}

namespace {
// Adds a child's name before descending into it, and descends into children of every class, so a
// Define action nested in a group or loop is found too. With A inside a group and B after the
// group, the list gains A, then B.
void CollectDefineNames(const TFlowObject* node, QStringList& list) {
    for (const TFlowAction* child : node->GetActionList()) {
        if (qobject_cast<const TDefineStackQueueAction*>(child))
            list << child->DisplayName();
        CollectDefineNames(child, list);
    }
}
} // namespace

// Appends to the list without clearing it or dropping duplicates; the project itself is only the
// root of the walk and gives no name.
void ListStackQueueNames(const TFlowAction* action, QStringList& list) {
    CollectDefineNames(action->GetProject(), list);
}

// ---------------------------------------------------------------- Define

TDefineStackQueueAction::TDefineStackQueueAction(QObject* owner) : TFlowAction(owner) {}
TDefineStackQueueAction::~TDefineStackQueueAction() = default;

void TDefineStackQueueAction::Execute() {
    // Frees the old container before the new one is made, so pointers from earlier FindStackQueue
    // calls end here. Should the allocation throw, the action is left with no container and
    // lookups report it as not defined yet.
    m_stackQueue.reset();
    if (m_listType == ltQueue)
        m_stackQueue = std::make_unique<TqzQueue>();
    else
        m_stackQueue = std::make_unique<TqzStack>();
}

QString TDefineStackQueueAction::GetCaption() const {
    return QStringLiteral("Define stack/queue");
}
QString TDefineStackQueueAction::GetCategory() const {
    return QStringLiteral("Stack and Queue");
}
QString TDefineStackQueueAction::GetHint() const {
    return QStringLiteral("Define stack or queue.");
}
QString TDefineStackQueueAction::GetDescription() const {
    // Any type other than ltQueue counts as a stack, the same test as in Execute, so the text
    // names the kind that the next run makes.
    const QString kind = m_listType == ltQueue ? QStringLiteral("Queue") : QStringLiteral("Stack");
    return DescriptionWith(this, {ActionText("%s defined", {kind})});
}

// ---------------------------------------------------------------- Push

TStackQueuePushAction::TStackQueuePushAction(QObject* owner) : TFlowAction(owner) {}

void TStackQueuePushAction::Execute() {
    TqzStackQueue* container = FindStackQueue(this, m_stackQueueName);
    // The Variant is built from the text after replacement, so a value of 5 is pushed as the
    // string "5", not as a number.
    container->Push(Variant(GetProject()->ReplaceVariables(m_value)));
}

QString TStackQueuePushAction::GetCaption() const {
    return QStringLiteral("Stack/Queue push");
}
QString TStackQueuePushAction::GetCategory() const {
    return QStringLiteral("Stack and Queue");
}
QString TStackQueuePushAction::GetHint() const {
    return QStringLiteral("Push value to stack/queue.");
}
QString TStackQueuePushAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Push %s to %s", {m_value, m_stackQueueName})});
}

// ---------------------------------------------------------------- Pop

TStackQueuePopAction::TStackQueuePopAction(QObject* owner) : TFlowAction(owner) {}

void TStackQueuePopAction::Execute() {
    TqzStackQueue* container = FindStackQueue(this, m_stackQueueName);
    // The variable is found first, so a missing one leaves the container as it was.
    TFlowVariable* variable = GetProject()->VariableByName(m_assignToVar);
    Variant value;
    // Pop hands the item back through its argument. If it throws, the variable keeps its old
    // value, as the assignment comes after.
    container->Pop(value);
    variable->SetValue(value);
}

QString TStackQueuePopAction::GetCaption() const {
    return QStringLiteral("Stack/Queue pop");
}
QString TStackQueuePopAction::GetCategory() const {
    return QStringLiteral("Stack and Queue");
}
QString TStackQueuePopAction::GetHint() const {
    return QStringLiteral("Pop value from stack/queue.");
}
QString TStackQueuePopAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Pop from %s to %s", {m_stackQueueName, m_assignToVar})});
}

// ---------------------------------------------------------------- Count

TStackQueueCountAction::TStackQueueCountAction(QObject* owner) : TFlowAction(owner) {}

void TStackQueueCountAction::Execute() {
    TqzStackQueue* container = FindStackQueue(this, m_stackQueueName);
    GetProject()->VariableByName(m_assignToVar)->SetValue(Variant(container->Count()));
}

QString TStackQueueCountAction::GetCaption() const {
    return QStringLiteral("Stack/Queue count");
}
QString TStackQueueCountAction::GetCategory() const {
    return QStringLiteral("Stack and Queue");
}
QString TStackQueueCountAction::GetHint() const {
    return QStringLiteral("Count items on the stack/in the queue.");
}
QString TStackQueueCountAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Count items on/in %s and assign result to %s",
                                             {m_stackQueueName, m_assignToVar})});
}
