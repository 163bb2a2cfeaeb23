#pragma once

// Small action classes whose work the tests choose.

#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

#include <functional>

class TTestAction : public TFlowAction {
    Q_OBJECT
public:
    explicit TTestAction(QObject* owner = nullptr) : TFlowAction(owner) {}
    std::function<void(TTestAction*)> Work;
    int Runs = 0;
    void Execute() override {
        ++Runs;
        if (Work)
            Work(this);
    }
    QString GetCaption() const override { return QStringLiteral("Test"); }
};

class TTestContainer : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    QString GetCaption() const override { return QStringLiteral("Group"); }
};

// Runs its children once per item, like a For loop from 1 to Count.
class TTestIterator : public TFlowActionIterator {
    Q_OBJECT
public:
    using TFlowActionIterator::TFlowActionIterator;
    int Count = 3;
    int Passes = 0;
    void Execute() override {
        for (int i = 0; i < Count; ++i) {
            ++Passes;
            if (!ExecuteIteration())
                break;
        }
    }
    QString GetCaption() const override { return QStringLiteral("For loop"); }
};

// Builds trees tersely: Add<T>(parent, "Name") returns the new, enabled action.
template <class T> T* Add(TFlowObject* parent, const QString& name) {
    auto* action = new T();
    action->SetDisplayName(name);
    action->SetEnabled(true);
    parent->AddAction(action);
    return action;
}

// Finds the innermost iterator above an action and breaks it, as the Break action does.
inline void BreakEnclosingLoop(TFlowAction* action) {
    for (TFlowAction* a = action->ParentAction(); a; a = a->ParentAction())
        if (auto* it = qobject_cast<TFlowActionIterator*>(a)) {
            it->SetBreakLoop(true);
            return;
        }
    throw Exception(QStringLiteral("Break outside a loop"));
}
