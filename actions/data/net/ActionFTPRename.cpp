/*
 * Renames one remote path through a client connected for this run. Both paths have their variables
 * replaced and go to the server whole: no folder is entered first and no mask is applied. The
 * destination therefore does not inherit the source's folder: "in/a.txt" to "b.txt" names a target
 * without "in/".
 */
#include "ActionFTPRename.h"

#include "platform/net/FtpClient.h"
#include "flow/actions/ActionCommon.h"

TFTPRenameAction::TFTPRenameAction(QObject* owner) : TFTPAction(owner) {}

void TFTPRenameAction::Execute() {
    TFlowProject* project = GetProject();
    const std::unique_ptr<TFtpClient> client = ConnectClient();
    const QString from = project->ReplaceVariables(m_source);
    const QString to = project->ReplaceVariables(m_destination);
    // A refused rename fails the action: nothing was renamed.
    client->Rename(from, to);
    LogExecuted(this, ActionText("%s renamed to %s.", {from, to}));
}

QString TFTPRenameAction::GetCaption() const {
    return QStringLiteral("FTP rename");
}
QString TFTPRenameAction::GetHint() const {
    return QStringLiteral("Rename on ftp.");
}
QString TFTPRenameAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Host: %s", {Host()}), ActionText("Source: %s", {m_source}),
                            ActionText("Destination: %s", {m_destination}), QString()});
}
