/*
 * Sends matching local files to a remote folder, building the remote folders on the way. Execute
 * splits the source into folder and mask, enters the destination piece by piece, then walks the
 * local tree with the remote path alongside. EnterFtpFolder moves the client's current folder, so
 * the walk returns to its own remote folder before it goes on.
 */
#include "ActionFTPUpload.h"

#include "platform/net/FtpClient.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

TFTPUploadAction::TFTPUploadAction(QObject* owner) : TFTPTransferAction(owner) {
    m_paintsProgress = true;
}

void EnterFtpFolder(TFtpClient* client, const QString& name) {
    // A folder found in another case is entered by its own name: the server may tell case.
    QString folder;
    for (const QString& entry : client->List())
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && client->Size(entry) < 0) {
            folder = entry;
            break;
        }
    if (folder.isEmpty()) {
        client->MakeDir(name);
        folder = name;
    }
    client->Cwd(JoinFtpPath(client->Pwd(), folder));
}

void TFTPUploadAction::Execute() {
    TFlowProject* project = GetProject();
    const std::unique_ptr<TFtpClient> client = ConnectClient();
    QString source = project->ReplaceVariables(m_source);
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype cut = source.lastIndexOf(QLatin1Char('/'));
    const QString localFolder = source.left(cut + 1);
    const QString mask = source.mid(cut + 1);

    const QString destination = project->ReplaceVariables(m_destination);
    if (!destination.isEmpty())
        // Empty pieces ("a//b", a leading or trailing "/") name no folder to make.
        for (const QString& piece : destination.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            EnterFtpFolder(client.get(), piece);

    int count = 0;
    std::function<void(const QString&, const QString&)> walk = [&](const QString& from,
                                                                   const QString& remote) {
        const QDir dir(from.isEmpty() ? QStringLiteral(".") : from);
        for (const QFileInfo& file :
             dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (!MatchesMask(file.fileName(), mask))
                continue;
            client->Cwd(remote);
            if (m_onlyNewer) {
                QDateTime remoteTime = client->ModifiedTime(file.fileName());
                // Without a remote time the file counts as from 1970, so a local file dated later
                // is sent. Equal times are skipped.
                if (!remoteTime.isValid())
                    remoteTime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
                if (!(file.lastModified().toUTC() > remoteTime))
                    continue;
            }
            QFile input(file.filePath());
            if (!input.open(QIODevice::ReadOnly))
                throw EFOpenError(input.errorString());
            // The expected size must be set before Put starts to report the bytes done.
            StartTransfer(input.size());
            client->Put(&input, file.fileName(), [this](qint64 done) { TransferProgress(done); });
            ++count;
        }
        if (!m_includeSubFolders)
            return;
        // Hidden folders and links to folders carry more than the folder attribute.
        for (const QFileInfo& sub :
             dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // Following a link to a parent folder could make the walk go round without end.
            if (sub.isSymLink())
                continue;
            // The previous sub-folder left the client inside it; without this the next one would
            // be made there. A sub-folder is made remotely even if none of its files fit the mask.
            client->Cwd(remote);
            EnterFtpFolder(client.get(), sub.fileName());
            walk(from + sub.fileName() + QLatin1Char('/'), client->Pwd());
        }
    };
    walk(localFolder, client->Pwd());
    if (m_breakOnZeroFiles && count == 0)
        throw Exception(ActionText("No files uploaded."));
    LogExecuted(this, ActionText("%d file(s) uploaded.", {count}));
}

QString TFTPUploadAction::GetCaption() const {
    return QStringLiteral("FTP upload");
}
QString TFTPUploadAction::GetHint() const {
    return QStringLiteral("Upload all files that fit mask from source folder to remote folder.");
}
