/*
 * Deletes the files of one remote folder that fit a mask, over a client that lives for a single
 * run. Connection settings and login come from the base class; the shared path rules split the
 * source into folder and mask, and a listed name without "." is passed over as a folder.
 */
#include "ActionFTPDelete.h"

#include "platform/net/FtpClient.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TFTPDeleteAction::TFTPDeleteAction(QObject* owner) : TFTPAction(owner) {}

void TFTPDeleteAction::Execute() {
    TFlowProject* project = GetProject();
    const std::unique_ptr<TFtpClient> client = ConnectClient();
    const QString source = project->ReplaceVariables(m_source);
    const QString mask = FtpFilePart(source);
    client->Cwd(JoinFtpPath(client->Pwd(), FtpFolderPart(source)));
    int count = 0;
    for (const QString& name : client->List()) {
        if (IsFtpFolderName(name) || !FtpMaskMatches(name, mask))
            continue;
        client->Delete(name);
        ++count;
    }
    if (m_breakOnZeroFiles && count == 0)
        throw Exception(ActionText("No files deleted."));
    LogExecuted(this, ActionText("%d file(s) deleted.", {count}));
}

QString TFTPDeleteAction::GetCaption() const {
    return QStringLiteral("FTP delete");
}
QString TFTPDeleteAction::GetHint() const {
    return QStringLiteral("Delete from ftp.");
}
QString TFTPDeleteAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Host: %s", {Host()}), ActionText("Source: %s", {m_source}), QString()});
}
