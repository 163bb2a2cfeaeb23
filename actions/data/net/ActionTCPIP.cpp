#include "ActionTCPIP.h"

#include "platform/net/NetLineSocket.h"
#include "core/Variant.h"
#include "flow/actions/ActionCommon.h"

TTcpIpAction::TTcpIpAction(QObject* owner) : TFlowAction(owner), m_timeout(DefaultNetTimeout) {}

void TTcpIpAction::Execute() {
    TFlowProject* project = GetProject();
    const QString host = project->ReplaceVariables(m_host);
    const QString text = project->ReplaceVariables(m_send);

    TNetLineSocket client(AbortRequestOf(project), m_timeout); // closes the connection, also on failure
    client.Connect(host, m_port);
    // The text goes as it is, line breaks inside included: it is the user's own line.
    client.Write(text.toUtf8() + "\r\n");
    if (m_answer) {
        // A missing variable fails before anything is read.
        TFlowVariable* target = ActionVariable(this, m_assignToVar);
        target->SetValue(Variant(QString::fromUtf8(client.ReadLine())));
    }
    // A password variable in the text shows as its mask.
    LogExecuted(this,
                ActionText("%s sent to %s.", {project->ReplaceVariablesForLog(m_send), host}));
    client.Disconnect();
}

QString TTcpIpAction::GetCaption() const {
    return QStringLiteral("TCP/IP action");
}
QString TTcpIpAction::GetCategory() const {
    return QStringLiteral("Internet");
}
QString TTcpIpAction::GetHint() const {
    return QStringLiteral("Send a line of text to TCP/IP server.");
}
QString TTcpIpAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Host: %s", {m_host}), ActionText("Port: %d", {m_port}),
                            ActionText("Send: %s", {m_send})});
}
