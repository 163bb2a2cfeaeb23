#pragma once

// Builds projects of real actions in memory and runs them to their end.

#include "core/qzExceptions.h"
#include "flow/FlowProject.h"
#include "flow/ProjectThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

// Add<T>(parent, "Name", setup) appends a new, enabled action and lets setup fill it.
template <class T>
T* Add(TFlowObject* parent, const QString& name, const std::function<void(T*)>& setup = {}) {
    auto* action = new T();
    action->SetDisplayName(name);
    action->SetEnabled(true);
    if (setup)
        setup(action);
    parent->AddAction(action);
    return action;
}

inline TFlowVariable* AddVariable(TFlowProject& project, const QString& name,
                                  const Variant& value = Variant()) {
    TFlowVariable* v = project.Variables()->Add();
    v->SetVariableName(name);
    v->SetDefaultValue(value);
    v->SetValue(value);
    return v;
}

// "type|source: text" for every message, the closing line included.
inline QStringList Lines(const TFlowProject& project) {
    QStringList lines;
    for (const TFlowMessage& m : project.Messages())
        lines << QStringLiteral("%1|%2").arg(int(m.Type)).arg(m.Text);
    return lines;
}

// Prepares and runs the project synchronously; the run's result.
inline TRunResult RunProject(TFlowProject& project) {
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    return project.LastResult();
}

inline QString ErrorMessage(const TFlowProject& project) {
    return project.RunThread() ? project.RunThread()->ErrorMessage() : QString();
}

// A plain action whose work the test chooses.
class TProbeAction : public TFlowAction {
    Q_OBJECT
public:
    explicit TProbeAction(QObject* owner = nullptr) : TFlowAction(owner) {}
    std::function<void(TProbeAction*)> Work;
    int Runs = 0;
    void Execute() override {
        ++Runs;
        if (Work)
            Work(this);
    }
    QString GetCaption() const override { return QStringLiteral("Probe"); }
};
