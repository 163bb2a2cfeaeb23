/*
 * Decides whether a file is locked by trying to open it for writing and then asking about both
 * kinds of Linux lock, fcntl and flock. Execute stores the answer in a variable and logs it.
 */
#include "ActionFileLocked.h"

#include "FileActionCommon.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsFileLocked(const QString& fileName) {
    const QByteArray path = QFile::encodeName(FsPath(fileName));
    struct stat st;
    // Only ENOENT counts as missing; after another stat error the open below decides.
    if (path.isEmpty() || (::stat(path.constData(), &st) != 0 && errno == ENOENT))
        return false;
    // Not to be opened for writing (read-only, a folder, no access): locked.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool locked = false;
    // A whole-file lock of any process (ours included) that a writer would meet.
    struct flock probe = {};
    // A write lock conflicts with read and write locks alike. The zeroed start and length cover
    // the file to its end, and the zeroed l_pid is required by F_OFD_GETLK.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // Only asks and takes no lock: l_type comes back as F_UNLCK when nothing conflicts. A plain
    // F_GETLK would not report locks of this same process.
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        locked = true;
    if (!locked) {
        // Takes the lock for a moment as the test, so it is given back at once.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            locked = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return locked;
}

TFileLockedAction::TFileLockedAction(QObject* owner) : TFlowAction(owner) {}

void TFileLockedAction::Execute() {
    TFlowProject* project = GetProject();
    const QString path = project->ReplaceVariables(m_fileName);
    const bool locked = IsFileLocked(path);
    project->VariableByName(m_assignToVar)->SetValue(Variant(locked));
    LogExecuted(this, ActionText("File %s %s.", {path, locked ? QStringLiteral(" is locked")
                                                              : QStringLiteral("is not locked")}));
}

QString TFileLockedAction::GetCaption() const {
    return QStringLiteral("File locked");
}
QString TFileLockedAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TFileLockedAction::GetHint() const {
    return QStringLiteral("Check if file is locked.");
}
QString TFileLockedAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("File: %s", {m_fileName}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
