/*
 * Reads, lists, extracts and writes archives with libarchive. ExtractArchive takes entries one by
 * one: StoredName settles the name, SafeSteps splits it, OpenFolderSteps opens its folder, and the
 * entry is then written as a file or made as a link. All of this works relative to one descriptor
 * of the output folder, and TLinkGuard carries what earlier links relied on to later ones.
 * WriteZipArchive sends libarchive's output to a TSafeFileWriter, which it commits only after the
 * archive has been closed. Failures are raised as exceptions, while handles and temporary files
 * are released by destructors.
 */
#include "ArchiveFiles.h"

#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used both as libarchive's read size and as the buffer size when source files are packed.
constexpr size_t BlockSize = 64 * 1024;

struct TReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct TWriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
using TReader = std::unique_ptr<archive, TReadCloser>;
using TWriter = std::unique_ptr<archive, TWriteCloser>;

// Owns a descriptor and closes it on every way out, exceptions included. Copying is disabled
// because two owners would close the same number twice. A negative value means the open failed,
// which the caller must check.
struct TFd {
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

// libarchive may have no message for an error, hence the fallback. Call this before the handle is
// freed, since the text belongs to it.
QString ArchiveError(archive* a, const QString& fallback) {
    const char* text = archive_error_string(a);
    return text && *text ? QString::fromUtf8(text) : fallback;
}

// The UTF-8 form is preferred. When libarchive cannot provide it, the raw bytes are decoded as a
// local file name; an entry without a name gives an empty string.
QString EntryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? QFile::decodeName(raw) : QString();
}

// Reads a little-endian number from its highest byte down: the bytes 50 4B 05 06 give 0x06054b50.
// The cast to quint8 stops bytes above 0x7f from being sign-extended. The caller must have checked
// that the range lies inside the array, and four bytes are the most that fit the result.
quint32 Le(const QByteArray& b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

quint64 Le64(const QByteArray& b, qsizetype at) {
    return (quint64(Le(b, at + 4, 4)) << 32) | Le(b, at, 4);
}

} // namespace

// Reads the zip's central directory directly, because libarchive's names no longer show which
// slashes were backslashes. The key is the name as libarchive gives it and the value is the stored
// one: an entry a\b.txt made on Unix is listed under a/b.txt. A file that is not a zip, or whose
// directory cannot be located, gives an empty map rather than an error, and the names then stay as
// read.
QHash<QString, QString> ZipBackslashNames(const QString& fileName) {
    QHash<QString, QString> names;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22)
        return names;
    // The end record stands in the last 64 KiB and 22 bytes (its comment is at most 64 KiB).
    const qint64 tailStart = std::max<qint64>(0, file.size() - 65557);
    file.seek(tailStart);
    const QByteArray tail = file.readAll();
    // The search runs from the back because the end record is the last structure in the file. The
    // size test that follows keeps the fixed 22 bytes readable for the offsets below.
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size())
        return names;
    quint64 dirOffset = Le(tail, end + 16, 4);
    quint64 dirSize = Le(tail, end + 12, 4);
    // All bits set in either field means that the real value did not fit in 32 bits and stands in
    // the Zip64 record.
    if (dirOffset == 0xffffffffu || dirSize == 0xffffffffu) {
        // Zip64: the locator stands just before the end record and points at the larger one.
        if (end < 20 || Le(tail, end - 20, 4) != 0x07064b50)
            return names;
        const quint64 recordAt = Le64(tail, end - 20 + 8);
        if (!file.seek(qint64(recordAt)))
            return names;
        // The fixed part of the record is 56 bytes long and holds both 64-bit values, the size at
        // 40 and the offset at 48.
        const QByteArray record = file.read(56);
        if (record.size() < 56 || Le(record, 0, 4) != 0x06064b50)
            return names;
        dirSize = Le64(record, 40);
        dirOffset = Le64(record, 48);
    }
    // The size is compared with what remains after the offset instead of adding the two, since a
    // sum of values taken from the file could overflow.
    if (dirOffset > quint64(file.size()) || dirSize > quint64(file.size()) - dirOffset ||
        !file.seek(qint64(dirOffset)))
        return names;
    const QByteArray dir = file.read(qint64(dirSize));
    // Hosts whose file systems separate folders with a backslash: MS-DOS, OS/2, NTFS, VFAT.
    static const QSet<int> dosHosts{0, 6, 11, 14};
    // Each directory record has 46 fixed bytes followed by name, extra field and comment. The walk
    // ends at the first place without the record signature or at a record that would run past the
    // end; names gathered until then are kept.
    for (qsizetype at = 0; at + 46 <= dir.size() && Le(dir, at, 4) == 0x02014b50;) {
        // The upper byte of the "made by" field tells which kind of system wrote the entry.
        const int host = quint8(dir[at + 5]);
        const qsizetype nameLength = Le(dir, at + 28, 2);
        // A record with a 9-byte name and neither extra field nor comment puts the next one at at
        // + 55.
        const qsizetype next = at + 46 + nameLength + Le(dir, at + 30, 2) + Le(dir, at + 32, 2);
        if (next > dir.size())
            break;
        const QByteArray raw = dir.mid(at + 46, nameLength);
        if (!dosHosts.contains(host) && raw.contains('\\')) {
            QByteArray read = raw;
            read.replace('\\', '/');
            names.insert(QString::fromUtf8(read), QString::fromUtf8(raw));
        }
        at = next;
    }
    return names;
}

namespace {

// The entry's name as stored: libarchive reads every backslash of a zip entry as a folder
// separator, which holds only for entries made on DOS or Windows.
QString StoredName(archive* a, archive_entry* entry, const QHash<QString, QString>& backslashed) {
    const QString name = EntryName(entry);
    // The map concerns zip entries only. The mask strips the variant bits from the format code,
    // which libarchive knows only once a header has been read, so call this after NextHeader.
    if (backslashed.isEmpty() ||
        (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP)
        return name;
    return backslashed.value(name, name);
}

// Every format and filter is enabled, so the content and not the file extension decides how the
// archive is read. The password is registered before opening so that it is at hand for the
// entries. The caller owns the returned handle.
TReader OpenForReading(const QString& fileName, const QString& password) {
    TReader a(archive_read_new());
    archive_read_support_format_all(a.get());
    archive_read_support_filter_all(a.get());
    if (!password.isEmpty())
        archive_read_add_passphrase(a.get(), password.toUtf8().constData());
    if (archive_read_open_filename(a.get(), QFile::encodeName(fileName).constData(), BlockSize) !=
        ARCHIVE_OK)
        throw Exception(QStringLiteral("%1: %2").arg(
            fileName, ArchiveError(a.get(), QStringLiteral("Cannot open the archive."))));
    return a;
}

// The next header; false at the end. A damaged archive raises.
bool NextHeader(archive* a, archive_entry** entry, const QString& fileName) {
    const int result = archive_read_next_header(a, entry);
    if (result == ARCHIVE_EOF)
        return false;
    // Warnings are let through because the entry is still usable; only the codes below
    // ARCHIVE_WARN, failed and fatal, raise.
    if (result < ARCHIVE_WARN)
        throw Exception(QStringLiteral("%1: %2").arg(
            fileName, ArchiveError(a, QStringLiteral("The archive is damaged."))));
    return true;
}

// The folders of a stored name, each step checked: no absolute name, no "..", no empty name.
// Returns the steps; raises naming the entry when it would leave the target folder.
QStringList SafeSteps(const QString& name) {
    // This throws, so the code after a call to it does not run.
    const auto refuse = [&] {
        throw Exception(
            QStringLiteral("The entry %1 would be written outside the output folder.").arg(name));
    };
    if (name.startsWith(QLatin1Char('/')))
        refuse();
    QStringList steps;
    // Empty steps and "." are dropped: a/./b//c.txt gives a, b, c.txt. Any ".." is refused, even
    // in a/../b, which would end up inside the folder. The list returned is never empty, which
    // ExtractArchive relies on when it takes the last step as the file name.
    for (const QString& step : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".."))
            refuse();
        if (step != QLatin1String("."))
            steps << step;
    }
    if (steps.isEmpty())
        refuse();
    return steps;
}

// The links made so far and the places their targets step back out of with "..": a link made
// later at one of those places would change where the earlier link leads.
struct TLinkGuard {
    // Paths from the output folder with single slashes, such as a/b, the same form as linkPath in
    // CheckLinkTarget, so that a plain lookup finds them.
    QSet<QString> SteppedOutOf;
};

// A link's target, read from the folder the link stands in, must stay below the target folder.
// A target that steps back ("..") out of a link is refused, whatever that link points to: the
// check would otherwise judge a path the file system does not follow. A link made where an
// earlier target stepped back out of is refused for the same reason.
void CheckLinkTarget(int rootFd, const QString& entryName, const QStringList& linkFolder,
                     const QString& leaf, const QString& target, TLinkGuard& guard) {
    const auto refuse = [&] {
        throw Exception(
            QStringLiteral("The entry %1 links outside the output folder.").arg(entryName));
    };
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        refuse();
    const QString linkPath = (QStringList(linkFolder) << leaf).join(QLatin1Char('/'));
    if (guard.SteppedOutOf.contains(linkPath))
        refuse();
    struct TStep {
        QString Path; // from the output folder
        bool ThroughLink;
    };
    // A stack of the places walked so far. It starts with the link's own folders, which
    // OpenFolderSteps has opened without following links, so none of them counts as a link. For
    // the link a/b/l with the target ../c, the stack goes from a, a/b to a and then to a, a/c.
    QList<TStep> at;
    for (const QString& step : linkFolder)
        at.append({at.isEmpty() ? step : at.last().Path + QLatin1Char('/') + step, false});
    QStringList steppedOutOf;
    for (const QString& step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            // An empty stack means the target climbs above the output folder: from a/b the target
            // ../../../x uses up both folders and fails at the third "..".
            if (at.isEmpty() || at.last().ThroughLink)
                refuse();
            steppedOutOf << at.takeLast().Path;
            continue;
        }
        const QString path = at.isEmpty() ? step : at.last().Path + QLatin1Char('/') + step;
        // Everything below a link counts as reached through it, because the path text no longer
        // says where the file system really is. A place that does not exist yet counts as no link;
        // if a target steps back out of it, SteppedOutOf keeps a link from being made there later.
        bool throughLink = !at.isEmpty() && at.last().ThroughLink;
        struct stat st {};
        if (!throughLink &&
            ::fstatat(rootFd, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            throughLink = S_ISLNK(st.st_mode);
        at.append({path, throughLink});
    }
    // Recorded only once the whole target has passed.
    for (const QString& path : steppedOutOf)
        guard.SteppedOutOf.insert(path);
}

// Opens (creating as needed) each folder step below dirFd without following a link; returns
// the descriptor of the last one.
int OpenFolderSteps(int dirFd, const QStringList& steps, const QString& entryName) {
    // Works on a duplicate so that the caller's dirFd stays open. With no steps the duplicate
    // itself is returned; in either case the caller has to close the result.
    int current = ::dup(dirFd);
    for (const QString& step : steps) {
        // The result of mkdirat is not examined because the folder often exists already. A real
        // failure shows at the openat below, which also fails when a link or a plain file stands
        // at this step.
        const QByteArray name = QFile::encodeName(step);
        ::mkdirat(current, name.constData(), 0777);
        const int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(current);
        if (next < 0)
            throw Exception(QStringLiteral("Cannot create the folder of %1: %2")
                                .arg(entryName, SystemErrorText(errno)));
        current = next;
    }
    return current;
}

// A new file beside the one an entry goes to, removed unless Commit put it in place: a wrong
// password or a damaged entry leaves neither a fragment nor an emptied old file.
class TEntryTempFile {
public:
    // O_EXCL makes sure that no existing file is opened; a name already taken leads to the next
    // number, and any other error ends the attempts. For b.txt in process 4321 the first name is
    // .b.txt.part4321-0. On failure fd stays -1 and the caller reports errno.
    TEntryTempFile(int dirFd, const QByteArray& leaf, mode_t mode) : m_dirFd(dirFd) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            m_name = "." + leaf + ".part" + QByteArray::number(::getpid()) + "-" +
                     QByteArray::number(attempt);
            fd = ::openat(dirFd, m_name.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    ~TEntryTempFile() {
        if (fd >= 0)
            ::close(fd);
        if (!m_committed && !m_name.isEmpty())
            ::unlinkat(m_dirFd, m_name.constData(), 0);
    }
    TEntryTempFile(const TEntryTempFile&) = delete;
    TEntryTempFile& operator=(const TEntryTempFile&) = delete;

    // Closes the file and renames it over leaf; false with errno set when that failed.
    bool Commit(const QByteArray& leaf) {
        // Closing comes first because a delayed write error may be reported only here. Clearing fd
        // at once keeps the destructor from closing the number again.
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
            return false;
        // A link (or anything but a file) standing where the file goes is replaced, never
        // followed.
        struct stat st {};
        // Only an empty folder can be removed this way. A folder with content stays, the rename
        // then fails, and the entry is reported as not written.
        if (::fstatat(m_dirFd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
            ::unlinkat(m_dirFd, leaf.constData(), AT_REMOVEDIR);
        if (::renameat(m_dirFd, m_name.constData(), m_dirFd, leaf.constData()) != 0)
            return false;
        m_committed = true;
        return true;
    }

    int fd = -1;

private:
    // Borrowed, not owned: the caller must keep this descriptor open for as long as the object
    // lives, since the destructor uses it to remove the file.
    int m_dirFd;
    QByteArray m_name;
    bool m_committed = false;
};

// Writes the current entry's data to a temporary file and commits it last. Any throw before that
// leaves an existing file of the same name as it was.
void WriteEntryFile(archive* a, int dirFd, const QString& leaf, archive_entry* entry,
                    const QString& entryName, const QString& archiveName) {
    const QByteArray name = QFile::encodeName(leaf);
    // Keeps the plain read, write and execute bits and drops set-user-ID and the like. An entry
    // with no permissions recorded gets 0644.
    mode_t mode = archive_entry_perm(entry) & 0777;
    if (mode == 0)
        mode = 0644;
    // The owner may read and write while the data comes in. The entry's exact mode is set at the
    // end with fchmod, which, unlike the creation mode, is not reduced by the umask.
    TEntryTempFile out(dirFd, name, mode | S_IWUSR | S_IRUSR);
    if (out.fd < 0)
        throw Exception(
            QStringLiteral("Cannot write %1: %2").arg(entryName, SystemErrorText(errno)));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    for (;;) {
        const int result = archive_read_data_block(a, &block, &size, &offset);
        if (result == ARCHIVE_EOF)
            break;
        if (result < ARCHIVE_WARN)
            throw Exception(
                QStringLiteral("%1: Cannot extract %2: %3")
                    .arg(archiveName, entryName, ArchiveError(a, QStringLiteral("read error"))));
        // Sparse entries give holes as gaps between blocks.
        if (offset != written && ::lseek(out.fd, offset, SEEK_SET) < 0)
            throw Exception(
                QStringLiteral("Cannot write %1: %2").arg(entryName, SystemErrorText(errno)));
        const char* p = static_cast<const char*>(block);
        size_t left = size;
        // write may take fewer bytes than offered, so the rest is offered again; an interrupted
        // call is simply repeated.
        while (left > 0) {
            const ssize_t n = ::write(out.fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw Exception(
                    QStringLiteral("Cannot write %1: %2").arg(entryName, SystemErrorText(errno)));
            }
            p += n;
            left -= size_t(n);
        }
        // This is the end position of the last block, not a count of bytes. After a block of 4096
        // bytes at 0, one at 12288 differs from it and causes a seek that leaves a hole of 8192
        // bytes.
        written = offset + la_int64_t(size);
    }
    // A hole at the very end has no block after it to extend the file, so the length is set
    // explicitly.
    if (written < archive_entry_size(entry) && ::ftruncate(out.fd, archive_entry_size(entry)) != 0)
        throw Exception(
            QStringLiteral("Cannot write %1: %2").arg(entryName, SystemErrorText(errno)));
    ::fchmod(out.fd, mode);
    // The time is set after the last write, which would otherwise change it again, and before
    // Commit closes the descriptor.
    if (archive_entry_mtime_is_set(entry)) {
        const timespec times[2] = {{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)},
                                   {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
        ::futimens(out.fd, times);
    }
    if (!out.Commit(name))
        throw Exception(
            QStringLiteral("Cannot write %1: %2").arg(entryName, SystemErrorText(errno)));
}

// libarchive's writer hands its bytes to the safe writer.
la_ssize_t WriteToSafeFile(archive* a, void* data, const void* buffer, size_t length) {
    // Errors are handed back through libarchive instead of being thrown across its C code;
    // CheckWrite later turns the stored text into an exception.
    auto* writer = static_cast<TSafeFileWriter*>(data);
    if (!writer->Write(static_cast<const char*>(buffer), qint64(length))) {
        archive_set_error(a, EIO, "%s", writer->ErrorString().toUtf8().constData());
        return -1;
    }
    return la_ssize_t(length);
}

void CheckWrite(archive* a, int result, const QString& fileName) {
    if (result < ARCHIVE_WARN)
        throw Exception(QStringLiteral("%1: %2").arg(
            fileName, ArchiveError(a, QStringLiteral("Cannot write the archive."))));
}

void CopyData(archive* from, archive* to, const QString& archiveName, const QString& entryName) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int result = archive_read_data_block(from, &block, &size, &offset);
        if (result == ARCHIVE_EOF)
            return;
        if (result < ARCHIVE_WARN)
            throw Exception(QStringLiteral("%1: %2").arg(
                archiveName, ArchiveError(from, QStringLiteral("Cannot read %1.").arg(entryName))));
        // A negative result here always raises: ARCHIVE_FATAL is passed because CheckWrite would
        // let a mere warning code through.
        if (archive_write_data(to, block, size) < 0)
            CheckWrite(to, ARCHIVE_FATAL, archiveName);
    }
}

} // namespace

int WriteZipArchive(const QString& fileName, const QList<TArchiveSource>& files,
                    const QString& password, bool freshen, const TArchiveProgress& progress) {
    // Declared outside the try block so that it outlives the libarchive writer, which may still
    // send bytes to it while being freed, and so that the handler can cancel it.
    TSafeFileWriter target(fileName);
    try {
        // When freshening, the old archive is read from the same path while the new one is being
        // written. This works only as long as TSafeFileWriter leaves that file alone until Commit.
        TReader old;
        if (freshen)
            old = OpenForReading(fileName, password);
        if (!target.Open())
            throw Exception(QStringLiteral("%1: %2").arg(fileName, target.ErrorString()));

        TWriter a(archive_write_new());
        archive_write_set_format_zip(a.get());
        // A block size of 1 for the end keeps libarchive from padding the last block.
        archive_write_set_bytes_in_last_block(a.get(), 1);
        CheckWrite(a.get(), archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8"), fileName);
        if (!password.isEmpty()) {
            CheckWrite(a.get(), archive_write_set_options(a.get(), "zip:encryption=zipcrypt"),
                       fileName);
            CheckWrite(a.get(),
                       archive_write_set_passphrase(a.get(), password.toUtf8().constData()),
                       fileName);
        }
        CheckWrite(a.get(), archive_write_open(a.get(), &target, nullptr, WriteToSafeFile, nullptr),
                   fileName);

        QSet<QString> replaced;
        qint64 total = 0;
        for (const TArchiveSource& file : files) {
            replaced.insert(file.EntryName);
            total += QFileInfo(file.File).size();
        }
        if (old) {
            archive_entry* entry = nullptr;
            while (NextHeader(old.get(), &entry, fileName)) {
                const QString name = EntryName(entry);
                // Entries about to be written from disk are left out of the copy, or the archive
                // would hold both versions. The comparison is exact, including case. The unread
                // data is passed over by the next header call.
                if (replaced.contains(name))
                    continue;
                archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
                CheckWrite(a.get(), archive_write_header(a.get(), entry), fileName);
                CopyData(old.get(), a.get(), fileName, name);
            }
        }

        qint64 done = 0;
        std::unique_ptr<char[]> buffer(new char[BlockSize]);
        for (const TArchiveSource& file : files) {
            TFd in(::open(QFile::encodeName(file.File).constData(), O_RDONLY | O_CLOEXEC));
            // Size, mode and time come from the open descriptor, so they belong to the very file
            // that is read below.
            struct stat st {};
            if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
                throw Exception(
                    QStringLiteral("Cannot read %1: %2").arg(file.File, SystemErrorText(errno)));
            std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                           archive_entry_free);
            archive_entry_set_pathname_utf8(entry.get(), file.EntryName.toUtf8().constData());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), st.st_mode & 0777);
            archive_entry_set_size(entry.get(), st.st_size);
            archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
            CheckWrite(a.get(), archive_write_header(a.get(), entry.get()), fileName);
            for (;;) {
                const ssize_t n = ::read(in.fd, buffer.get(), BlockSize);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw Exception(QStringLiteral("Cannot read %1: %2")
                                        .arg(file.File, SystemErrorText(errno)));
                if (n == 0)
                    break;
                if (archive_write_data(a.get(), buffer.get(), size_t(n)) < 0)
                    CheckWrite(a.get(), ARCHIVE_FATAL, fileName);
                done += n;
                // The callback may throw to abort; the handler below then cancels the target and
                // passes the exception on.
                if (progress)
                    progress(done, total);
            }
            CheckWrite(a.get(), archive_write_finish_entry(a.get()), fileName);
        }
        // Closing writes the zip's central directory, so it has to succeed before Commit.
        CheckWrite(a.get(), archive_write_close(a.get()), fileName);
        if (!target.Commit())
            throw Exception(QStringLiteral("%1: %2").arg(fileName, target.ErrorString()));
    } catch (...) {
        target.Cancel();
        throw;
    }
    // Counts the listed files only, not the old entries copied when freshening.
    return int(files.size());
}

QList<TArchiveEntry> ListArchive(const QString& fileName, const QString& password) {
    TReader a = OpenForReading(fileName, password);
    const QHash<QString, QString> backslashed = ZipBackslashNames(fileName);
    QList<TArchiveEntry> entries;
    archive_entry* entry = nullptr;
    while (NextHeader(a.get(), &entry, fileName)) {
        TArchiveEntry item;
        item.Name = StoredName(a.get(), entry, backslashed);
        item.Size = archive_entry_size(entry);
        item.IsFolder = archive_entry_filetype(entry) == AE_IFDIR;
        entries << item;
        // Skipping the data explicitly lets damage inside an entry raise here, with the archive's
        // name in the message.
        if (archive_read_data_skip(a.get()) < ARCHIVE_WARN)
            throw Exception(QStringLiteral("%1: %2").arg(
                fileName, ArchiveError(a.get(), QStringLiteral("The archive is damaged."))));
    }
    return entries;
}

int ExtractArchive(const QString& fileName, const QString& folder, const TExtractOptions& options) {
    const qint64 archiveSize = QFileInfo(fileName).size();
    TReader a = OpenForReading(fileName, options.Password);
    QDir().mkpath(folder);
    // Later folders, files and links are reached from this descriptor. A failed mkpath is noticed
    // here as well, because the open then fails.
    TFd root(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        throw Exception(
            QStringLiteral("Cannot open the folder %1: %2").arg(folder, SystemErrorText(errno)));

    const QHash<QString, QString> backslashed = ZipBackslashNames(fileName);
    TLinkGuard links;
    int extracted = 0;
    archive_entry* entry = nullptr;
    while (NextHeader(a.get(), &entry, fileName)) {
        const QString name = StoredName(a.get(), entry, backslashed);
        const mode_t type = archive_entry_filetype(entry);
        // Hard links carry no data of their own; devices and pipes are never made.
        const bool wanted = (type == AE_IFREG || type == AE_IFLNK || type == AE_IFDIR) &&
                            archive_entry_hardlink(entry) == nullptr;
        // The mask is not applied to folder entries, so with KeepFolders a folder is made even if
        // none of its files fit. Entries left out here are never checked by SafeSteps and cannot
        // stop the run.
        if (!wanted || (type != AE_IFDIR && options.Accept && !options.Accept(name))) {
            archive_read_data_skip(a.get());
            continue;
        }
        QStringList steps = SafeSteps(name);
        if (type == AE_IFDIR) {
            if (options.KeepFolders)
                ::close(OpenFolderSteps(root.fd, steps, name));
            continue;
        }
        // Without KeepFolders a/b/c.txt goes straight into the output folder as c.txt, and a later
        // entry with the same last step replaces it.
        const QString leaf = steps.takeLast();
        if (!options.KeepFolders)
            steps.clear();
        TFd dir(OpenFolderSteps(root.fd, steps, name));
        if (type == AE_IFLNK) {
            const char* utf8 = archive_entry_symlink_utf8(entry);
            const QString target = utf8 ? QString::fromUtf8(utf8) : QString();
            // The check comes before the removal below, so a refused link leaves whatever stands
            // at its place. A target that libarchive cannot give as UTF-8 arrives empty and is
            // refused too.
            CheckLinkTarget(root.fd, name, steps, leaf, target, links);
            // symlinkat does not overwrite, so an old file or link is removed first. If that fails
            // for a reason that matters, symlinkat reports it.
            const QByteArray leafName = QFile::encodeName(leaf);
            ::unlinkat(dir.fd, leafName.constData(), 0);
            if (::symlinkat(QFile::encodeName(target).constData(), dir.fd, leafName.constData()) !=
                0)
                throw Exception(
                    QStringLiteral("Cannot write %1: %2").arg(name, SystemErrorText(errno)));
        } else {
            WriteEntryFile(a.get(), dir.fd, leaf, entry, name, fileName);
        }
        ++extracted;
        // Progress is measured in bytes consumed from the archive file, which is why it is set
        // against the file's size and not against the unpacked sizes.
        if (options.Progress)
            options.Progress(archive_filter_bytes(a.get(), -1), archiveSize);
    }
    return extracted;
}
