/*
 * Starts, stops or queries a system service through TServiceManager and writes the outcome to a
 * variable. Execute expands the service name, connects, opens the service and finds the variable
 * before it branches on the operation.
 */
#include "ActionService.h"

#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "platform/services/ServiceManager.h"

TServiceAction::TServiceAction(QObject* owner) : TFlowAction(owner) {}

void TServiceAction::Execute() {
    TFlowProject* project = GetProject();
    const QString name = project->ReplaceVariables(m_serviceName);
    // One manager per run of the action; nothing stays open between actions.
    TServiceManager manager;
    // The connection comes first because opening the service and the calls in the switch work
    // through this one manager.
    manager.Connect(QString(), QString(), SC_MANAGER_ALL_ACCESS);
    const bool opened = manager.OpenService(name);
    // Looked up ahead of the switch, so a missing variable fails before a service is started or
    // stopped.
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    switch (m_operation) {
    case soStart:
        variable->SetValue(Variant(manager.StartService()));
        LogExecuted(this, ActionText("Start service %s", {name}));
        break;
    case soStop:
        variable->SetValue(Variant(manager.StopService()));
        LogExecuted(this, ActionText("Stop service %s", {name}));
        break;
    case soQuery:
        // The variable and the log entry are written before the check below, so a query on a
        // service that did not open still sets the variable and then throws.
        variable->SetValue(Variant(manager.IsRunning()));
        LogExecuted(this, ActionText("Query service %s", {name}));
        // A service that cannot be reached is not the same as one that is stopped.
        if (!opened)
            throw Exception(ActionText("Service %s cannot be opened.", {name}));
        break;
    }
}

QString TServiceAction::GetCaption() const {
    return QStringLiteral("Services");
}
QString TServiceAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TServiceAction::GetHint() const {
    return QStringLiteral("Start, stop, query service.");
}
QString TServiceAction::GetDescription() const {
    static const char* const Operations[] = {"Start", "Stop", "Query"};
    // A value outside the enum would index past the table; it gives an empty operation text
    // instead.
    const QString operation = m_operation >= soStart && m_operation <= soQuery
                                  ? ActionText(Operations[m_operation])
                                  : QString();
    return DescriptionWith(this, {ActionText("Service name: %s", {m_serviceName}),
                                  ActionText("Operation: %s", {operation}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
