#include "ActionWriteToFile.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends bytes at the end of a regular file in place; a write that fails part-way is cut
// off again, so the file never ends in a part of the line. Empty when it worked, else why not.
QString AppendToFile(const QString& fileName, const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(FsPath(fileName));
    struct stat st;
    // Checked before the open: opening a named pipe waits for a reader, and a device would
    // take the line as its input.
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR) : NotARegularFileText();
    const int fd = ::open(path.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return SystemErrorText(errno);
    QString reason;
    // Something else may have taken the name between the look and the open.
    if (::fstat(fd, &st) != 0)
        reason = SystemErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        reason = NotARegularFileText();
    qsizetype done = 0;
    while (reason.isEmpty() && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n >= 0) {
            done += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        reason = SystemErrorText(errno);
        // Only when no other writer appended after our part: theirs stays.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (done > 0 && end >= done && ::fstat(fd, &st) == 0 && st.st_size == end)
            (void)!::ftruncate(fd, end - done);
    }
    if (::close(fd) != 0 && reason.isEmpty())
        reason = SystemErrorText(errno);
    return reason;
}

} // namespace

TWriteToFileAction::TWriteToFileAction(QObject* owner) : TFlowActionContainer(owner) {}

void TWriteToFileAction::Execute() {
    TFlowProject* project = GetProject();
    const QString fileName = project->ReplaceVariables(m_fileName);
    const QString text = project->ReplaceVariables(m_text);
    const QString reason = AppendToFile(fileName, text.toLocal8Bit() + "\r\n");
    if (!reason.isEmpty())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
    LogExecuted(
        this, ActionText("%s written to %s.", {project->ReplaceVariablesForLog(m_text), fileName}));
}

QString TWriteToFileAction::GetCaption() const {
    return QStringLiteral("Write to file");
}
QString TWriteToFileAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TWriteToFileAction::GetHint() const {
    return QStringLiteral("Use action to write to text file.");
}
QString TWriteToFileAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("File name: %s", {m_fileName}), ActionText("Text: %s", {m_text})});
}
