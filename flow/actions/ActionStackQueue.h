#pragma once

// Stack and queue actions: a Define action owns a named container (its display name is the
// container's name); Push, Pop and Count find it by that name.

#include "flow/FlowAction.h"
#include "qzStackAndQueue.h"

#include <memory>

namespace StackQueueTypes {
Q_NAMESPACE
enum TListType { ltStack, ltQueue };
Q_ENUM_NS(TListType)
} // namespace StackQueueTypes
using namespace StackQueueTypes;

class TDefineStackQueueAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ListType: TListType")
    Q_PROPERTY(StackQueueTypes::TListType ListType READ ListType WRITE SetListType)
public:
    Q_INVOKABLE explicit TDefineStackQueueAction(QObject* owner = nullptr);
    ~TDefineStackQueueAction() override;

    TListType ListType() const { return m_listType; }
    void SetListType(TListType value) { m_listType = value; }
    // The container made by the last run; none before the first. It outlives the run.
    TqzStackQueue* StackQueue() const { return m_stackQueue.get(); }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 87; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    TListType m_listType = ltStack;
    std::unique_ptr<TqzStackQueue> m_stackQueue;
};

class TStackQueuePushAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "StackQueueName, Value: String")
    Q_PROPERTY(QString StackQueueName READ StackQueueName WRITE SetStackQueueName)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TStackQueuePushAction(QObject* owner = nullptr);

    QString StackQueueName() const { return m_stackQueueName; }
    void SetStackQueueName(const QString& name) { m_stackQueueName = name; }
    QString Value() const { return m_value; }
    void SetValue(const QString& text) { m_value = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 88; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_stackQueueName;
    QString m_value;
};

class TStackQueuePopAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "StackQueueName, AssignToVar: String")
    Q_PROPERTY(QString StackQueueName READ StackQueueName WRITE SetStackQueueName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TStackQueuePopAction(QObject* owner = nullptr);

    QString StackQueueName() const { return m_stackQueueName; }
    void SetStackQueueName(const QString& name) { m_stackQueueName = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 89; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_stackQueueName;
    QString m_assignToVar;
};

class TStackQueueCountAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "StackQueueName, AssignToVar: String")
    Q_PROPERTY(QString StackQueueName READ StackQueueName WRITE SetStackQueueName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TStackQueueCountAction(QObject* owner = nullptr);

    QString StackQueueName() const { return m_stackQueueName; }
    void SetStackQueueName(const QString& name) { m_stackQueueName = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 97; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_stackQueueName;
    QString m_assignToVar;
};

// The Define action of the action's project whose display name matches (ignoring case,
// depth-first); raises when there is none, when the action found is of another class or
// when it has not run yet.
TqzStackQueue* FindStackQueue(const TFlowAction* action, const QString& name);
// Display names of every Define action of the project, depth-first, parents first.
void ListStackQueueNames(const TFlowAction* action, QStringList& list);
