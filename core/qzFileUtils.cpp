/*
 * Answers questions about files and folders, maps special-folder identifiers to Linux places and
 * replaces files by way of a temporary neighbour. A rewrite resolves links first, writes and syncs
 * a locked temporary file in the target's folder, then renames it over the target, so Open, Write
 * and Commit have to be called in that order. The form of the temporary file's name and its lock
 * are a convention shared by the writer and the sweep for leftovers, and a change to one side has
 * to be made on the other.
 */
#include "qzFileUtils.h"

#include "qzFormat.h"
#include "qzInteraction.h"
#include "qzPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString StandardFolder(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location);
}

bool IsHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

// Combines the bits independently: a link to a folder is both faDirectory and faSymLink, since
// isDir() follows links. A plain dot-file without write access gives 0x20 + 0x02 + 0x01 = 0x23.
int AttributesOf(const QFileInfo& fi) {
    int attr = 0;
    if (fi.isDir())
        attr |= faDirectory;
    else
        attr |= faArchive;
    if (IsHiddenName(fi.fileName()))
        attr |= faHidden;
    if (!fi.isWritable())
        attr |= faReadOnly;
    if (fi.isSymLink())
        attr |= faSymLink;
    return attr;
}

} // namespace

QString SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r answers a pointer that need not be the buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

namespace {

// The file a rewrite of path replaces: path itself, or the end of its chain of links.
QByteArray RewriteTarget(const QByteArray& path) {
    // Resolves by hand, one link per pass, because rename() would replace the link itself and not
    // the file it points to.
    QByteArray current = path;
    // The bound ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 40; ++hops) {
        char link[4096];
        // readlink() adds no terminating zero, so the length it returns is what delimits the text
        // below.
        const ssize_t n = ::readlink(current.constData(), link, sizeof link - 1);
        // The normal way out: readlink() fails on anything that is not a link, and also on a name
        // that does not exist yet, which is then the file to create.
        if (n < 0)
            return current;
        const QByteArray to(link, n);
        if (to.startsWith('/')) {
            current = to;
        } else {
            // A relative link counts from the folder that holds it: "/a/b/link" pointing to "../c"
            // becomes "/a/b/../c", which the kernel resolves later.
            const qsizetype slash = current.lastIndexOf('/');
            current = slash < 0 ? to : current.left(slash + 1) + to;
        }
    }
    return current; // a loop of links: the rename then fails on it as it should
}

// Qt's permission flags have other values than the POSIX bits, so they are translated one by one:
// ReadOwner, WriteOwner and ReadGroup together give 0640. Flags outside the table, such as
// ReadUser, are dropped.
mode_t ModeOf(QFileDevice::Permissions p) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits)
        if (p.testFlag(permission))
            mode |= bit;
    return mode;
}

// The result can be opened as a folder in each case: "/a/b" gives "/a", "a" gives "." and "/a"
// gives "/", where the minimum length of 1 keeps the root from becoming an empty text.
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(qMax<qsizetype>(slash, 1));
}

// Without a slash lastIndexOf() answers -1, so the copy starts at 0 and takes the whole text.
QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// name + "." + the random part + ".tmp", as TSafeFileWriter names its temporary files.
bool IsTemporaryOf(const QByteArray& entry, const QByteArray& name) {
    if (!entry.startsWith(name + '.') || !entry.endsWith(".tmp"))
        return false;
    const QByteArray random = entry.mid(name.size() + 1, entry.size() - name.size() - 5);
    // The random part is a 24-bit number in base 36, which needs at most five characters, so a
    // longer one did not come from Open.
    if (random.isEmpty() || random.size() > 6)
        return false;
    // QByteArray::number() writes base 36 with lower-case letters, hence no capitals here.
    for (const char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Every writer holds a lock on its temporary file until it ends, so a file whose lock can be
// taken is the leftover of a writer that was killed.
void RemoveLeftovers(const QByteArray& target, const QByteArray& own) {
    const QByteArray folder = FolderOf(target);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray name = NameOf(target);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!IsTemporaryOf(entryName, name))
            continue;
        const QByteArray path = folder + '/' + entryName;
        // This compares texts, and for a target without a slash "./name" differs from "name". The
        // lock that Open holds then still protects the file, because flock() treats a second open
        // of it as another holder.
        if (path == own)
            continue;
        // O_NOFOLLOW refuses a link standing under a matching name, and O_NONBLOCK keeps the open
        // from waiting on a pipe.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened, named;
        // The lock is tried without waiting, so a save in progress is passed over. Comparing inode
        // and device afterwards makes sure that the name still belongs to the file that was locked
        // and not to one created under it since.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(path.constData(), &named) == 0 && S_ISREG(opened.st_mode) &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(dir);
}

// The programs' own data folders ("OrvaneFlow" below the user's or the common application-data
// folder). Only these are made owner-only: a folder the user chose for a file (a shared one,
// the root folder) keeps the access its owner gave it.
bool IsOwnDataFolder(const QByteArray& folder) {
    // Canonical paths let a folder reached through links compare equal. A missing folder gives an
    // empty text, and returning early keeps it from matching a data folder that is missing as
    // well.
    const QString canonical = QFileInfo(QFile::decodeName(folder)).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    for (const QString& root : {UserAppDataRoot(), CommonAppDataRoot()}) {
        if (!root.isEmpty() &&
            QFileInfo(root + QStringLiteral("/OrvaneFlow")).canonicalFilePath() == canonical)
            return true;
    }
    return false;
}

// Acts on the data folder itself, not on folders below it, and leaves alone a folder owned by
// another user. The result of chmod() is not reported, so callers cannot tell whether the mode
// changed.
void MakeFolderPrivate(const QByteArray& folder) {
    struct stat st;
    if (IsOwnDataFolder(folder) && ::stat(folder.constData(), &st) == 0 &&
        st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700)
        ::chmod(folder.constData(), 0700);
}

} // namespace

// chmod() would follow a link by itself; the path is resolved first so that the folder examined is
// the one holding the real file. The folder is handled before the file, so it may have been
// changed even when the result is false.
bool MakeFilePrivate(const QString& fileName) {
    const QByteArray path = RewriteTarget(QFile::encodeName(fileName));
    MakeFolderPrivate(FolderOf(path));
    return ::chmod(path.constData(), 0600) == 0;
}

bool SafeRewriteFile(const QString& fileName, const QByteArray& data, QString* errorString,
                     TFileAccess access) {
    // The writer lives on the stack, so leaving the function by any path runs its destructor and
    // removes an uncommitted temporary file.
    TSafeFileWriter writer(fileName);
    if (access == TFileAccess::Private)
        writer.SetPrivate();
    // The first step that fails stops the chain, and its reason is the one ErrorString() returns.
    // On success errorString is left as it was.
    const bool ok = writer.Open() && writer.Write(data) && writer.Commit();
    if (!ok && errorString)
        *errorString = writer.ErrorString();
    return ok;
}

TSafeFileWriter::TSafeFileWriter(const QString& fileName) : m_fileName(fileName) {}

// After a successful Commit both the descriptor and the temporary name are cleared, so this Cancel
// does nothing.
TSafeFileWriter::~TSafeFileWriter() {
    Cancel();
}

// The error number comes in by value because close() and unlink() in Cancel may overwrite errno.
// The false result lets callers end with "return Fail(errno)".
bool TSafeFileWriter::Fail(int error) {
    m_error = SystemErrorText(error);
    m_failed = true;
    Cancel();
    return false;
}

bool TSafeFileWriter::Open() {
    if (m_failed || m_fd >= 0)
        return false;
    if (m_fileName.isEmpty())
        return Fail(ENOENT);
    m_target = RewriteTarget(QFile::encodeName(m_fileName));
    // O_EXCL on a random name: the kernel applies the umask to a new file's mode, and no
    // other writer's temporary file is ever opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Base 36 keeps the name short, for example 46655 becomes "zzz". IsTemporaryOf relies on
        // this alphabet and length.
        const QByteArray suffix =
            QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        m_temp = m_target + '.' + suffix + ".tmp";
        // A private file is created with 0600 rather than narrowed later, so no other user can
        // open it in between.
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      m_private ? 0600 : 0666);
        if (m_fd < 0) {
            // A name already taken is worth another attempt; any other error, such as a missing
            // folder, would come back for every name.
            if (errno != EEXIST)
                return Fail(errno);
            continue;
        }
        // Held until the writer ends; another writer that took the file for a leftover
        // between the open and the lock has removed it: then on to a new name.
        struct stat own;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A link count of 0 means the name was removed while this writer waited for the lock, and
        // data written there could not be renamed into place.
        if (::fstat(m_fd, &own) == 0 && own.st_nlink > 0)
            break;
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0)
        return Fail(EEXIST);
    // Comes after the own file is locked, so that another writer sweeping at the same time passes
    // over it.
    RemoveLeftovers(m_target, m_temp);
    struct stat old;
    if (m_private) {
        MakeFolderPrivate(FolderOf(m_target));
        // Sets the mode explicitly, since the umask may have taken owner bits away at creation.
        if (::fchmod(m_fd, 0600) != 0)
            return Fail(errno);
    } else if (::stat(m_target.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The owner is changed before the mode because a change of owner can clear the set-user
        // and set-group bits that fchmod() then restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)!::fchown(m_fd, old.st_uid, old.st_gid); // only root may; others keep theirs
        if (::fchmod(m_fd, old.st_mode & 07777) != 0)
            return Fail(errno);
    }
    return true;
}

bool TSafeFileWriter::Write(const char* data, qint64 size) {
    if (m_failed || m_fd < 0)
        return false;
    // write() may accept part of the data: if 4096 of 10000 bytes are taken, the next pass offers
    // the remaining 5904. A size of zero succeeds without a call.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // Treated as an error because the loop would otherwise go round without progress.
        if (n == 0)
            return Fail(EIO);
        data += n;
        size -= n;
    }
    return true;
}

// Merely recorded here. Commit applies them after the mode set by Open, so they also replace the
// 0600 of a private file.
void TSafeFileWriter::SetPermissions(QFileDevice::Permissions permissions) {
    m_permissions = permissions;
    m_hasPermissions = true;
}

bool TSafeFileWriter::Commit() {
    if (m_failed || m_fd < 0)
        return false;
    if (m_hasPermissions && ::fchmod(m_fd, ModeOf(m_permissions)) != 0)
        return Fail(errno);
    // A file system may report a full disk only here.
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    // The member is cleared before close(), because the descriptor is gone even when close()
    // reports an error. A second close from Cancel could hit a descriptor another thread has just
    // been given.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    // Both names are in the same folder and hence on one file system, where rename() replaces the
    // target in a single step.
    if (::rename(m_temp.constData(), m_target.constData()) != 0)
        return Fail(errno);
    // The temporary name no longer exists; clearing it keeps Cancel from trying to remove it.
    m_temp.clear();
    // The rename itself reaches the disk with the folder's entry.
    const int dirFd = ::open(FolderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened or synced does not turn
    // the result into a failure.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// May be called repeatedly, as each part resets its member after use. It does not set m_failed, so
// Open can start afresh after an explicit Cancel.
void TSafeFileWriter::Cancel() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

TFileLock::TFileLock(const QString& lockFileName) {
    m_fd = ::open(QFile::encodeName(lockFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return;
    // Waits for the current holder, and a signal just restarts the wait. Each object opens the
    // file itself, so two locks within one process exclude each other too.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

TFileLock::~TFileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
}

bool MatchesMask(const QString& fileName, const QString& fileMask) {
    // "*.*" needs this shortcut, because the matching below would demand a real dot in the name.
    if (fileMask.isEmpty() || fileMask == QLatin1String("*") || fileMask == QLatin1String("*.*"))
        return true;
    const QString name = fileName.toCaseFolded();
    const QString mask = fileMask.toCaseFolded();
    // Classic two-pointer glob match: a star remembers where to resume, so the time is bounded
    // by name length times mask length whatever the number of stars.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    // Name "abcb" with mask "*b": the star first stands for nothing, "a" is not "b", so it takes
    // "a"; "b" then matches but "c" is left over, so the star grows to "ab" and "abc", and the
    // last "b" completes the match.
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            // Goes back to just after the latest star and lets it swallow one more character.
            // Earlier stars need no second try.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end stand for nothing; any other remaining mask character means the
    // name was too short.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

// Strips separators of both kinds from the ends so that none is doubled: "\Reports/" gives the
// root plus "Reports/". An empty name gives the root with its delimiter.
QString GetCommonAppDataPath(const QString& name) {
    QString n = name;
    while (n.startsWith(QLatin1Char('/')) || n.startsWith(QLatin1Char('\\')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('/')) || n.endsWith(QLatin1Char('\\')))
        n.chop(1);
    return IncludeTrailingPathDelimiter(CommonAppDataRoot()) +
           (n.isEmpty() ? QString() : n + QLatin1Char('/'));
}

// Only builds the path and does not check that the folder exists. An unknown identifier gives an
// empty text, which callers have to test before appending a name, or the result would point at the
// root.
QString GetSpecialFolderPath(int folderId) {
    switch (folderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return StandardFolder(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return StandardFolder(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return StandardFolder(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return StandardFolder(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return StandardFolder(QStandardPaths::PicturesLocation);
    case CSIDL_FONTS:
        return StandardFolder(QStandardPaths::GenericDataLocation) + "/fonts";
    case CSIDL_TEMPLATES:
        return QDir::homePath() + QStringLiteral("/Templates");
    case CSIDL_STARTUP:
        return UserAppDataRoot() + QStringLiteral("/autostart");
    case CSIDL_APPDATA:
        return UserAppDataRoot();
    case CSIDL_LOCAL_APPDATA:
        return StandardFolder(QStandardPaths::GenericDataLocation);
    case CSIDL_INTERNET_CACHE:
        return StandardFolder(QStandardPaths::GenericCacheLocation);
    case CSIDL_COMMON_APPDATA:
        return CommonAppDataRoot();
    // The system's own folders; add-on software stands for Program Files.
    case CSIDL_WINDOWS:
        return SpecialFolderWindows();
    case CSIDL_SYSTEM:
        return SpecialFolderSystem();
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt");
    case CSIDL_PROFILE:
        return QDir::homePath();
    default:
        return QString();
    }
}

bool IsDriveReady(const QString& path) {
    if (path.isEmpty())
        return false;
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QFileInfo fi(p);
    while (!fi.exists()) {
        const QString parent = fi.absolutePath();
        // The root is its own parent, which is where the climb ends.
        if (parent == fi.absoluteFilePath())
            return false;
        fi.setFile(parent);
    }
    // For "/mnt/x/y.txt" with only "/mnt" present, "/mnt" is tested; if the climb stops at a file,
    // the folder holding it is.
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    return ::access(native.constData(), R_OK | X_OK) == 0;
}

bool GetFileInfo(const QString& path, TFileInfoRec& info) {
    const QString p = QDir::fromNativeSeparators(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // "a.txt" is looked up in the current folder and "/a.txt" in the root, where cutting at the
    // slash would leave an empty folder name.
    const QString folder =
        slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : p.left(slash));
    const QString mask = p.mid(slash + 1);
    if (mask.isEmpty())
        return false;
    QFileInfo found;
    // A name without wildcards goes straight to the file system and follows its rules on case,
    // unlike the mask search below.
    if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?'))) {
        found.setFile(p);
        if (!found.exists() && !found.isSymLink())
            return false;
    } else {
        // The iterator does not sort, so with several matches the one taken depends on the order
        // in which the folder lists them.
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool any = false;
        while (it.hasNext()) {
            it.next();
            if (MatchesMask(it.fileName(), mask)) {
                found = it.fileInfo();
                any = true;
                break;
            }
        }
        if (!any)
            return false;
    }
    info.Time = QDateTimeToDateTime(found.lastModified());
    info.Size = found.isDir() ? 0 : found.size();
    info.Attr = AttributesOf(found);
    info.Name = found.fileName();
    return true;
}

// The rightmost separator of either kind ends the folder, and the dot is searched in the name
// alone, so "a.d/file" gives "file" and "x\y/z.dat" gives "z".
QString ExtractFileNameNoExt(const QString& path) {
    const qsizetype sep =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}
