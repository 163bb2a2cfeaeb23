/*
 * Creates or deletes one folder, as the mode says, after expanding the source text. Both helpers
 * return when the wanted state is reached, even if it was there before, and throw otherwise, so
 * the log line in Execute is written only after success.
 */
#include "ActionFolder.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Trailing separators must go: with "link/" the system would follow the link, and RemoveFolder
// could not see that it is one.
QByteArray FolderPath(const QString& text) {
    QString path = FsPath(text);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFile::encodeName(path);
}

void CreateFolder(const QString& folder) {
    // One level only; a folder that is there already is what was asked for.
    const QByteArray path = FolderPath(folder);
    if (::mkdir(path.constData(), 0777) == 0 || (errno == EEXIST && IsExistingFolder(folder)))
        return;
    // A taken name that is not a folder is reported as "not a directory", which says more than
    // "exists". A missing parent shows up here as ENOENT.
    const int error = errno == EEXIST ? ENOTDIR : errno;
    throw Exception(ActionText("Can't create folder %s: %s", {folder, SystemErrorText(error)}));
}

void RemoveFolder(const QString& folder) {
    const QByteArray path = FolderPath(folder);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return; // nothing left to delete
        throw Exception(ActionText("Can't delete folder %s: %s", {folder, SystemErrorText(errno)}));
    }
    // A link to a folder goes as a link: what it leads to is not ours to empty.
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(path.constData()) != 0)
            throw Exception(
                ActionText("Can't delete folder %s: %s", {folder, SystemErrorText(errno)}));
        return;
    }
    // A plain file under this name is refused, not deleted.
    if (!S_ISDIR(st.st_mode))
        throw Exception(
            ActionText("Can't delete folder %s: %s", {folder, SystemErrorText(ENOTDIR)}));
    QStringList left;
    DeleteFolder(QFile::decodeName(path), &left);
    // Success means that the folder is gone; left only supplies the number for the message.
    if (::lstat(path.constData(), &st) == 0)
        throw Exception(ActionText(
            "Can't delete folder %s: %s",
            {folder, ActionText("%d item(s) could not be deleted", {int(left.size())})}));
}

} // namespace

TFolderAction::TFolderAction(QObject* owner) : TFlowAction(owner) {}

void TFolderAction::Execute() {
    const QString folder = GetProject()->ReplaceVariables(m_source);
    // Modes other than fmCreate take the delete branch.
    if (m_folderMode == fmCreate) {
        CreateFolder(folder);
        LogExecuted(this, ActionText("Create folder %s.", {folder}));
    } else {
        RemoveFolder(folder);
        LogExecuted(this, ActionText("Delete folder %s.", {folder}));
    }
}

QString TFolderAction::GetCaption() const {
    return QStringLiteral("Create or delete folder");
}
QString TFolderAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TFolderAction::GetHint() const {
    return QStringLiteral("Create or delete folder.");
}
QString TFolderAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Source: %s", {m_source}),
               ActionText("Mode: %s", {m_folderMode == fmCreate ? ActionText("Create")
                                                                : ActionText("Delete")})});
}
