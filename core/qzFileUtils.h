#pragma once

// Small facts about files and folders, the product's data folders, the shell's special
// folders (mapped to their XDG places).

#include "qzPaths.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

using TDateTime = double;

// Attribute bits of a directory entry, as the system's stored files know them. On Linux
// hidden means a dot-file and read-only means not writable by us.
enum : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faSymLink = 0x400,
};

struct TFileInfoRec {
    TDateTime Time = 0; // last write, local time
    qint64 Size = 0;
    int Attr = 0;
    QString Name; // without folder
};

// Identifiers of the shell's special folders.
enum : int {
    CSIDL_DESKTOP = 0x00,
    CSIDL_PERSONAL = 0x05,
    CSIDL_STARTUP = 0x07,
    CSIDL_MYMUSIC = 0x0d,
    CSIDL_MYVIDEO = 0x0e,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_FONTS = 0x14,
    CSIDL_TEMPLATES = 0x15,
    CSIDL_APPDATA = 0x1a,
    CSIDL_LOCAL_APPDATA = 0x1c,
    CSIDL_INTERNET_CACHE = 0x20,
    CSIDL_COMMON_APPDATA = 0x23,
    CSIDL_WINDOWS = 0x24,
    CSIDL_SYSTEM = 0x25,
    CSIDL_PROGRAM_FILES = 0x26,
    CSIDL_MYPICTURES = 0x27,
    CSIDL_PROFILE = 0x28,
};

// A file mask of * and ? against a name, ignoring case; "*.*", "*" and an empty mask match
// every name.
bool MatchesMask(const QString& name, const QString& mask);

// The common application-data folder, Name and a trailing "/".
QString GetCommonAppDataPath(const QString& name);
// The folder of a special-folder identifier; empty when there is none here.
QString GetSpecialFolderPath(int folderId);

// The system's words for an errno value (strerror), such as "Permission denied".
QString SystemErrorText(int error);

// There are no drives: True when the nearest existing folder on the way up from path can be
// listed and entered.
bool IsDriveReady(const QString& path);

// Fills info from the first entry matching path (its file part may hold * and ?, matched
// ignoring case); leaves info unchanged when nothing matches.
bool GetFileInfo(const QString& path, TFileInfoRec& info);
// The file name without folder and without its last extension ("b.tar.gz" gives "b.tar",
// ".profile" gives an empty text). Both "/" and "\" separate folders.
QString ExtractFileNameNoExt(const QString& path);

// Rewrites a file so that it ends up either whole with the new content or exactly as it was:
// the content goes to a new file in the same folder, unbuffered with every write checked,
// is synced to disk and only then renamed over the file. A link is followed and its target
// rewritten. An existing file keeps its permissions (and, where allowed, its owner); a new
// one gets the usual ones (0666 less the umask). On any failure the temporary file is
// removed, the old file is left untouched and the result is false.
//
// The temporary file is named after the file, and a save killed half-way leaves it behind: the
// next save of the same file removes such leftovers (not the one of a save still going on).
//
// Every file the system rewrites goes through here (or TSafeFileWriter below).
// errorString, when given, receives the reason as the system words it ("File too large",
// "No space left on device"), without the file name.
//
// Private files (those that hold secrets) are written owner-only (0600), whatever the old
// file's permissions were; when they stand in the programs' own data folder ("OrvaneFlow"
// below the user's or the common application-data folder) that folder is made owner-only
// (0700) too. A folder the user chose keeps its access.
enum class TFileAccess { Usual, Private };
bool SafeRewriteFile(const QString& fileName, const QByteArray& data,
                     QString* errorString = nullptr, TFileAccess access = TFileAccess::Usual);

// Makes an existing file owner-only (0600), and its folder owner-only (0700) when it is the
// programs' own data folder: for files that hold secrets and are written by other means (a
// database). False when the file's mode could
// not be changed.
bool MakeFilePrivate(const QString& fileName);

// The same for content written in pieces (a program image): Open, Write as often as needed,
// Commit. Nothing reaches fileName before Commit succeeds; destruction without Commit, or
// any failed step, cancels. After a failure every further call is false.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const QString& fileName);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    bool Open();
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
    // Permissions the file gets at Commit in place of the kept or usual ones.
    void SetPermissions(QFileDevice::Permissions permissions);
    // Owner-only file in an owner-only folder (call before Open).
    void SetPrivate() { m_private = true; }
    bool Commit();
    void Cancel();
    QString ErrorString() const { return m_error; }

private:
    bool Fail(int error);

    QString m_fileName;
    QByteArray m_target; // the file that is replaced (a link's target), encoded
    QByteArray m_temp;   // the new file beside it while it is written
    int m_fd = -1;
    bool m_failed = false;
    bool m_hasPermissions = false;
    bool m_private = false;
    QFileDevice::Permissions m_permissions;
    QString m_error;
};

// An advisory lock between processes and threads: held from construction to destruction,
// waiting while another holder has it. The lock file is created when missing and left in
// place (removing it would let two holders lock different files). When it cannot be opened
// (a read-only folder) Locked() is false and the caller goes on unguarded.
class TFileLock {
public:
    explicit TFileLock(const QString& lockFileName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
