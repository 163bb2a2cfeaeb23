/*
 * Expands the file text, selects the files and unlinks them one by one. A file that stays is
 * logged with its reason and the loop goes on; the number deleted is logged before an exception
 * reports the failures.
 */
#include "ActionDeleteFiles.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

TDeleteFilesAction::TDeleteFilesAction(QObject* owner) : TFlowAction(owner) {}

void TDeleteFilesAction::Execute() {
    TFlowProject* project = GetProject();
    const QStringList files =
        SelectFiles(project, project->ReplaceVariables(m_files), m_includeSubFolders);
    if (project->AbortRequested())
        throw EAbort();
    if (m_breakOnZeroFiles && files.isEmpty())
        throw Exception(ActionText("No files to delete."));
    int deleted = 0, failed = 0;
    for (const QString& file : files) {
        const QByteArray path = TextToFsName(FsPath(file));
        struct stat st;
        // Doubles as the result: if no branch below fills it, the file counts as deleted.
        QString reason;
        // lstat looks at a symbolic link itself, so even a dangling link can be removed and its
        // target stays. The mask 0222 covers the write bits of owner, group and others: mode 0444
        // is refused, 0644 goes on. The test is needed because unlink depends on the rights of the
        // folder, not on those of the file.
        if (::lstat(path.constData(), &st) != 0)
            reason = SystemErrorText(errno);
        else if (!S_ISLNK(st.st_mode) && (st.st_mode & 0222) == 0)
            // A file nobody may write is read-only: it stays, as it always did.
            reason = ActionText("The file is read-only");
        else if (::unlink(path.constData()) != 0)
            reason = SystemErrorText(errno);
        if (reason.isEmpty()) {
            ++deleted;
            continue;
        }
        ++failed;
        project->Log(this, ActionText("Can't delete %s: %s", {ShownFsName(file), reason}),
                     mtActionError);
    }
    LogExecuted(this, ActionText("%d file(s) deleted.", {deleted}));
    if (failed > 0)
        throw Exception(ActionText("%d file(s) could not be deleted.", {failed}));
}

QString TDeleteFilesAction::GetCaption() const {
    return QStringLiteral("Delete file(s)");
}
QString TDeleteFilesAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TDeleteFilesAction::GetHint() const {
    return QStringLiteral("Delete file or all files from selected folder that fit to selected "
                          "mask.");
}
QString TDeleteFilesAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("File(s): %s", {m_files})});
}
