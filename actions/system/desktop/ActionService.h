/*
 * Carries the settings of the service action as Qt properties. The setters just store them; the
 * work and the failures happen in Execute.
 */
#pragma once

// Starts, stops or queries a service and stores the outcome (a Boolean) in a variable.

#include "flow/FlowAction.h"

namespace ServiceActionTypes {
// The order of the operations is the order of the name table in GetDescription, whose range check
// runs from soStart to soQuery. A further operation needs a case in Execute, a table entry and a
// new upper bound.
Q_NAMESPACE
enum TServiceOperation { soStart, soStop, soQuery };
Q_ENUM_NS(TServiceOperation)
} // namespace ServiceActionTypes
using namespace ServiceActionTypes;

class TServiceAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "ServiceName: String; Operation: TServiceOperation; AssignToVar: String")
    Q_PROPERTY(QString ServiceName READ ServiceName WRITE SetServiceName)
    Q_PROPERTY(ServiceActionTypes::TServiceOperation Operation READ Operation WRITE SetOperation)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TServiceAction(QObject* owner = nullptr);

    QString ServiceName() const { return m_serviceName; }
    void SetServiceName(const QString& text) { m_serviceName = text; }
    TServiceOperation Operation() const { return m_operation; }
    void SetOperation(TServiceOperation value) { m_operation = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 3; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // May hold variable references; Execute expands them on each run and leaves this text
    // unchanged.
    QString m_serviceName;
    // An action whose operation was never set starts the service.
    TServiceOperation m_operation = soStart;
    QString m_assignToVar;
};
