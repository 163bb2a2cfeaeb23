/*
 * Reads the names in a remote folder, drops the sub-folders and stores the rest as text in a
 * project variable. The whole source is taken as a folder here, with no mask split off, and
 * folders are told by their missing size rather than by a name without ".".
 */
#include "ActionFTPList.h"

#include "platform/net/FtpClient.h"
#include "flow/actions/ActionCommon.h"

TFTPListAction::TFTPListAction(QObject* owner) : TFTPAction(owner) {}

void TFTPListAction::Execute() {
    TFlowProject* project = GetProject();
    const std::unique_ptr<TFtpClient> client = ConnectClient();
    client->Cwd(JoinFtpPath(client->Pwd(), project->ReplaceVariables(m_source)));
    QStringList names = client->List();
    // Names without a size are folders.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (client->Size(names.at(i)) < 0)
            names.removeAt(i);
    QString text;
    for (const QString& name : names)
        text += name + QStringLiteral("\r\n");
    ActionVariable(this, m_assignToVar)->SetValue(Variant(text));
    LogExecuted(this, ActionText("FTP list retrieved %d file(s).", {int(names.size())}));
}

QString TFTPListAction::GetCaption() const {
    return QStringLiteral("FTP list");
}
QString TFTPListAction::GetHint() const {
    return QStringLiteral("List files and assign list to variable.");
}
QString TFTPListAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Host: %s", {Host()}), ActionText("Source: %s", {m_source}),
                            ActionText("Assign result to: %s", {m_assignToVar})});
}
