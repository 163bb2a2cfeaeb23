/*
 * Copies matching files from a remote folder tree into a local one. Execute connects, prepares the
 * local folder, enters the remote one and starts a recursive walk that pairs each remote folder
 * with its local counterpart. Each file passes the mask and the optional time check, then streams
 * through a safe writer that is committed at the end.
 */
#include "ActionFTPDownload.h"

#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"
#include "platform/net/FtpClient.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

TFTPDownloadAction::TFTPDownloadAction(QObject* owner) : TFTPTransferAction(owner) {
    m_paintsProgress = true;
}

namespace {

// Creates the local folder when it is missing, one level only.
void MakeLocalFolder(const QString& folder) {
    if (QDir(folder).exists())
        return;
    QString path = folder;
    // Stops at one character so that "/" itself remains a path; "in//" becomes "in".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // mkdir makes only the last level: for "a/b" with "a" missing it fails, and the system's error
    // text is thrown.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void TFTPDownloadAction::Execute() {
    TFlowProject* project = GetProject();
    const std::unique_ptr<TFtpClient> client = ConnectClient();
    const QString source = project->ReplaceVariables(m_source);
    const QString mask = FtpFilePart(source);
    QString local = project->ReplaceVariables(m_destination);
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!local.endsWith(QLatin1Char('/')))
        local += QLatin1Char('/');
    MakeLocalFolder(local);

    client->Cwd(JoinFtpPath(client->Pwd(), FtpFolderPart(source)));
    int count = 0;
    // The local path "into" must end in "/", since names are appended to it directly. A
    // std::function lets the lambda call itself, and all levels add to the same count.
    std::function<void(const QString&, const QString&)> walk = [&](const QString& folder,
                                                                   const QString& into) {
        for (const QString& name : client->List(folder)) {
            if (IsFtpFolderName(name)) {
                if (!m_includeSubFolders)
                    continue;
                MakeLocalFolder(into + name);
                const QString sub = JoinFtpPath(folder, name);
                client->Cwd(sub);
                // Pwd hands the next level the path as the server reports it after the change of
                // folder.
                walk(client->Pwd(), into + name + QLatin1Char('/'));
                continue;
            }
            if (!FtpMaskMatches(name, mask))
                continue;
            // A sub-folder walked earlier in this loop leaves the client there, while the calls
            // below pass a bare name.
            client->Cwd(folder);
            const QString target = into + name;
            if (m_onlyNewer) {
                // Both times in UTC; a local file missing is always fetched.
                const QDateTime localTime = LocalFileTime(target);
                QDateTime remoteTime = client->ModifiedTime(name);
                // Without a remote time the file counts as from 1970, so an existing local copy
                // dated later is kept. Equal times are skipped too: only a strictly newer remote
                // file is fetched.
                if (!remoteTime.isValid())
                    remoteTime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
                if (localTime.isValid() && !(localTime < remoteTime))
                    continue;
            }
            const qint64 size = client->Size(name);
            // A negative size becomes 0 for the progress, while Get receives it unchanged.
            StartTransfer(std::max<qint64>(size, 0));
            // The old file stays whole until the new one is complete.
            TSafeFileWriter writer(target);
            if (!writer.Open())
                throw EInOutError(writer.ErrorString());
            client->Get(
                name,
                [&](const QByteArray& bytes) {
                    // The callback returns nothing, so a failed write is reported by throwing,
                    // which also keeps Commit from being reached.
                    if (!writer.Write(bytes))
                        throw EInOutError(writer.ErrorString());
                },
                [this](qint64 done) { TransferProgress(done); }, size);
            if (!writer.Commit())
                throw EInOutError(writer.ErrorString());
            ++count;
        }
    };
    walk(client->Pwd(), local);
    if (m_breakOnZeroFiles && count == 0)
        throw Exception(ActionText("No files downloaded."));
    LogExecuted(this, ActionText("%d file(s) downloaded.", {count}));
}

QString TFTPDownloadAction::GetCaption() const {
    return QStringLiteral("FTP download");
}
QString TFTPDownloadAction::GetHint() const {
    return QStringLiteral(
        "Download all files that fit to mask from remote folder to destination folder.");
}
