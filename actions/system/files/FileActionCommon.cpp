/*
 * Supplies the file actions with path tests, file selection, copying, moving and reading and
 * writing of text files. Backslashes in paths are turned into slashes before the system sees them.
 * A copy is written under a temporary name in the target folder and renamed when complete, and a
 * move falls back on such a copy between file systems. Text is read as lines together with its
 * encoding, which the caller hands back for writing. Copy and move report through a result and an
 * optional error text, while the text file functions throw.
 */
#include "FileActionCommon.h"

#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzStringUtils.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"

#include <QFile>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Both kinds of separator are accepted, which means that a backslash can't be part of a file name
// here.
QString FsPath(const QString& text) {
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Takes the later of the two separators, or -1 when there is none: in a\b/c the slash at 3 wins
// over the backslash at 1.
qsizetype LastDelimiter(const QString& text) {
    return std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
}

namespace {

QByteArray Encoded(const QString& path) {
    return TextToFsName(FsPath(path));
}

// Follows links, so a link whose target is gone counts as missing. The caller may use st after a
// true result only.
bool StatPath(const QString& path, struct stat& st) {
    if (path.isEmpty())
        return false;
    return ::stat(Encoded(path).constData(), &st) == 0;
}

// Closes a descriptor when it goes out of scope.
struct TFd {
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number was given to
    // another file.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

// The result is false in each case, so a caller can record the error and fail in one statement. A
// null error pointer drops the text.
bool SetError(QString* error, int code) {
    if (error)
        *error = SystemErrorText(code);
    return false;
}

// Copies the bytes in the kernel where it can, else through a large buffer.
bool CopyBytes(int in, int out, qint64 size, QString* error) {
    qint64 left = size;
    bool kernel = true;
    while (kernel && left > 0) {
        // Null offsets make the call use and advance the positions of both descriptors, so the
        // buffer loop can carry on where a partial kernel copy stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // These codes say that the kernel can't copy between this pair of files, not that the
            // data is bad, so plain reading and writing is tried.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                kernel = false;
                break;
            }
            return SetError(error, errno);
        }
        if (n == 0)
            break; // the source shrank; what is there is copied
        left -= n;
    }
    if (kernel)
        return true;
    constexpr size_t BufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), BufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return SetError(error, errno);
        }
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            // A write may take fewer bytes than offered; done marks how far the buffer has got,
            // and the rest is offered again.
            const ssize_t w = ::write(out, buffer.get() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return SetError(error, errno);
            }
            done += w;
        }
    }
}

// Gives the finished file its name; without overwrite an existing target wins.
int Publish(int dirFd, const QByteArray& temp, const QByteArray& name, bool overwrite) {
    // Rename swaps the target in one step: other processes see the old file or the complete new
    // one.
    if (overwrite)
        return ::renameat(dirFd, temp.constData(), dirFd, name.constData()) == 0 ? 0 : errno;
    if (::renameat2(dirFd, temp.constData(), dirFd, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors are final, among them EEXIST for a name already taken.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (::linkat(dirFd, temp.constData(), dirFd, name.constData(), 0) != 0)
        return errno;
    ::unlinkat(dirFd, temp.constData(), 0);
    // The link gave the file its second name and the temporary one is dropped, with the same end
    // state as a rename.
    return 0;
}

} // namespace

bool IsExistingFile(const QString& path) {
    struct stat st;
    // Whatever is not a folder counts as a file, pipes and devices included.
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool IsExistingFolder(const QString& path) {
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

QStringList SelectFiles(TFlowProject* project, const QString& source, bool recursive) {
    QStringList list;
    // An existing file is taken as named, even if its name contains mask characters.
    if (IsExistingFile(source)) {
        list << source;
        return list;
    }
    const QString path = FsPath(source);
    // Splits folder and mask: /data/a*.txt has its last slash at 5, which gives the folder /data/
    // and the mask a*.txt.
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
    // Without a folder part the mask applies to the root folder.
    const QString folder = at < 0 ? QStringLiteral("/") : path.left(at + 1);
    const QString mask = path.mid(at + 1);
    FindFiles(project, mask, folder, list, recursive);
    return list;
}

// Copies contents, permissions and times of a regular file to a name in the folder behind dirFd,
// which stays open for the caller. Failures after the temporary file was created remove it again.
TCopyResult CopyFileAt(const QString& source, int dirFd, const QByteArray& name, bool overwrite,
                       QString* error) {
    struct stat st;
    // Spares the copying when the name is taken, a dangling link included. Publish still has the
    // last word, as the name may be taken meanwhile.
    if (!overwrite && ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return TCopyResult::TargetExists;
    const TFd in(OpenRegularFile(source, error));
    if (in.fd < 0)
        return TCopyResult::Failed;
    if (::fstat(in.fd, &st) != 0)
        return SetError(error, errno), TCopyResult::Failed;

    // A hidden name of this process beside the target while the bytes are written.
    static std::atomic<quint64> counter{0};
    QByteArray temp;
    int out = -1;
    // O_EXCL refuses a name left over from an earlier process with the same number; the counter
    // then gives the next one. Process 4711 starts with .ovcopy-4711-0.
    for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
        temp = ".ovcopy-" + QByteArray::number(::getpid()) + "-" +
               QByteArray::number(counter.fetch_add(1));
        out = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            return SetError(error, errno), TCopyResult::Failed;
    }
    if (out < 0)
        return SetError(error, EEXIST), TCopyResult::Failed;
    bool ok = CopyBytes(in.fd, out, st.st_size, error);
    // Taken from the state before copying, since reading can change the access time of the source.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Done after the last write, which would otherwise set a new modification time. The mask keeps
    // the nine permission bits and drops set-user-ID and the like; until here the file is open to
    // its owner alone.
    if (ok && (::fchmod(out, st.st_mode & 0777) != 0 || ::futimens(out, times) != 0))
        ok = SetError(error, errno);
    // Closing can report a delayed write error, so it must come before the file gets its final
    // name.
    if (::close(out) != 0 && ok)
        ok = SetError(error, errno);
    if (ok) {
        const int code = Publish(dirFd, temp, name, overwrite);
        if (code == 0)
            return TCopyResult::Copied;
        ::unlinkat(dirFd, temp.constData(), 0);
        // Someone else created the target during the copy; it is kept and reported like one that
        // was there from the start.
        if (code == EEXIST && !overwrite)
            return TCopyResult::TargetExists;
        SetError(error, code);
        return TCopyResult::Failed;
    }
    ::unlinkat(dirFd, temp.constData(), 0);
    return TCopyResult::Failed;
}

// Answers a descriptor that the caller must close, or -1 with errno set. O_PATH makes it a mere
// reference for calls such as openat and renameat, so read permission on the folder isn't needed.
int OpenFolder(const QString& folder) {
    QString path = FsPath(folder);
    if (path.isEmpty())
        path = QStringLiteral(".");
    return ::open(TextToFsName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

TCopyResult CopyFileTo(const QString& source, const QString& target, bool overwrite,
                       QString* error) {
    const QString path = FsPath(target);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Splits the target: out/a.txt has its slash at 3, giving the folder out/ and the name a.txt.
    // A bare name goes to the current folder.
    const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
    const TFd dir(OpenFolder(folder));
    if (dir.fd < 0)
        return SetError(error, errno), TCopyResult::Failed;
    return CopyFileAt(source, dir.fd, TextToFsName(path.mid(slash + 1)), overwrite, error);
}

// Tries a rename first, then a link where the no-replace rename is lacking, and a copy followed by
// deletion for a file on another file system.
bool MoveFileTo(const QString& source, const QString& target, bool overwrite, QString* error) {
    const QByteArray from = Encoded(source);
    const QByteArray to = Encoded(target);
    const int rc = overwrite ? ::rename(from.constData(), to.constData())
                             : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                           RENAME_NOREPLACE);
    if (rc == 0)
        return true;
    int code = errno;
    if (!overwrite && (code == EINVAL || code == ENOSYS)) {
        // No no-replace rename here: a link claims the name or fails when it is taken.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        code = errno;
    }
    // Copying helps against EXDEV alone; a missing source or a taken name is reported as it is.
    if (code != EXDEV)
        return SetError(error, code);
    struct stat st;
    // Looks at the name itself, so a link to a folder is not taken for a folder.
    if (::lstat(from.constData(), &st) != 0)
        return SetError(error, errno);
    if (S_ISDIR(st.st_mode))
        return SetError(error, EXDEV); // a folder is not moved across file systems
    switch (CopyFileTo(source, target, overwrite, error)) {
    case TCopyResult::Copied:
        break;
    case TCopyResult::TargetExists:
        // CopyFileAt leaves the error text unset in this case, so it is filled in here.
        return SetError(error, EEXIST);
    case TCopyResult::Failed:
        return false;
    }
    // The source goes last, when the copy is complete under its final name. If this fails, both
    // files exist and the move is reported as failed.
    if (::unlink(from.constData()) != 0)
        return SetError(error, errno);
    return true;
}

QString NotARegularFileText() {
    return QStringLiteral("It is not a regular file.");
}

// Answers a blocking descriptor that the caller must close, or -1 with the error text set.
int OpenRegularFile(const QString& path, QString* error) {
    // Without waiting: opening a named pipe for reading would wait for a writer.
    const int fd = ::open(Encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SetError(error, errno), -1;
    struct stat st;
    // Examines the opened descriptor, not the path, so the file judged is the one that will be
    // read.
    if (::fstat(fd, &st) != 0) {
        // The error is recorded before the close, which could change errno.
        SetError(error, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR) : NotARegularFileText();
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Answers the lines without their breaks and, if asked, the encoding needed to write them back.
// Throws when the file can't be opened or read.
QStringList ReadTextLines(const QString& fileName, TTextEncoding* encoding) {
    QFile file(FsPath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SystemErrorText(errno)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    TTextEncoding found;
    // The mark is kept in the text here so that it can be told apart and put back.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    // One invalid UTF-8 sequence is enough to have the entire file read as 8-bit text instead.
    if (utf8.hasError()) {
        found.Utf8 = false;
        text = AnsiToString(bytes);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        found.ByteOrderMark = true;
        // The three bytes of the mark were decoded to a single character; left in, it would become
        // part of the first line.
        text.remove(0, 1);
    }
    if (encoding)
        *encoding = found;
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // CR LF, CR and LF each end a line. An empty line is kept: a, CR LF, CR LF, b gives a, an
        // empty line and b.
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line too, but a final break adds no empty one.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

// Each line gets CR LF, including the last, whatever break it was read with.
QByteArray TextLinesBytes(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toLocal8Bit() + "\r\n";
    return out;
}

// The counterpart of ReadTextLines: the mark goes back in front if there was one. False is
// possible for 8-bit text alone, where the result of the conversion is passed on, so callers must
// check it before using bytes.
bool TextLinesBytes(const QStringList& lines, const TTextEncoding& encoding, QByteArray& bytes) {
    if (encoding.Utf8) {
        bytes = (encoding.ByteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
                TextLinesBytes(lines);
        return true;
    }
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return StringToAnsi(text, bytes);
}

void RewriteTextFile(const QString& fileName, const QByteArray& content) {
    // Receives the cause from SafeRewriteFile, which becomes part of the exception text.
    QString reason;
    if (!SafeRewriteFile(FsPath(fileName), content, &reason))
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
}
