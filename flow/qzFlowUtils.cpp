/*
 * Gives flows their helpers for file names, child processes, program search, folder walks and
 * small text lists. File names that are not valid UTF-8 travel as text with each bad byte kept as
 * a lone low surrogate, and the mask searches rely on this to lead back to the same file. Those
 * searches share one recursive collector, which differs between callers in how it learns of an
 * abort. Finding a program tries a configured or remembered path first, then asks the user before
 * it searches the system. Results are appended to the caller's lists, which are not cleared first.
 */
#include "qzFlowUtils.h"

#include "FlowProject.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Replaces each "%s" in turn by the next argument.
QString FormatS(QString format, const QStringList& args) {
    // The search resumes behind each inserted argument, so a "%s" inside an argument is left
    // alone: "%s-%s" with "%s" and "b" gives "%s-b". Arguments without a placeholder are dropped.
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = format.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        format.replace(at, 2, arg);
        from = at + arg.size();
    }
    return format;
}

bool IsHidden(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

// Entries of one folder in the order the file system lists them.
QFileInfoList Entries(const QString& folder, QDir::Filters filters) {
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Subfolders we may enter: neither hidden nor symbolic links (which could lead outside or
// round in a circle).
QFileInfoList Subfolders(const QString& folder) {
    QFileInfoList result;
    for (const QFileInfo& fi : Entries(folder, QDir::Dirs | QDir::Hidden | QDir::System)) {
        if (!fi.isSymLink() && !IsHidden(fi.fileName()))
            result.append(fi);
    }
    return result;
}

// The length of the valid UTF-8 sequence at p (at most n bytes); 0 when there is none.
int Utf8SequenceLength(const uchar* p, qsizetype n) {
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80, high = 0xBF; // the second byte's range
    // 0xC0 and 0xC1 could begin only overlong forms and 0x80 to 0xBF only continue a sequence, so
    // these fall through to the 0 below.
    if (b >= 0xC2 && b <= 0xDF)
        length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is compared first, so a sequence cut off at the end of the name is refused
    // without reading past it.
    if (n < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

// A run of valid UTF-8 as text. A byte-order mark at its start is part of the name, where
// QString::fromUtf8 would drop it and the name would no longer lead back to its file.
QString Utf8Run(const char* bytes, qsizetype n) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(bytes, n));
}

// Bytes below 0x80 are valid UTF-8 by themselves, so just 0x80 to 0xFF need keeping, as U+DC80 to
// U+DCFF. The low half of a real surrogate pair can fall in the same range, so callers must also
// look at the character before it.
bool IsKeptByte(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

// The files and the enterable subfolders of one folder, names as the file system holds them,
// in the order it lists them. Files are all entries that are not folders (following links;
// a broken link counts as a file); subfolders are neither hidden nor links.
void ListFolder(const QString& base, QStringList& files, QStringList& folders) {
    // A folder that cannot be opened gives no entries and no error; to the caller it looks empty.
    DIR* dir = ::opendir(TextToFsName(base).constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        // This call follows links and the one below does not. A link to a folder therefore lands
        // in neither list, while a failed call, as for a broken link, makes the entry a file.
        const bool isFolder = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        const QString text = FsNameToText(QByteArray(name));
        if (!isFolder)
            files << text;
        else if (!IsHidden(text) && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(st.st_mode))
            folders << text;
    }
    ::closedir(dir);
}

int CollectFiles(const std::function<bool()>& aborted, const QString& mask, const QString& folder,
                 QStringList& list, bool recursive) {
    // ListFolder has closed its directory before the recursion starts, so open handles do not pile
    // up with depth. A folder's own matches come before those of its subfolders.
    const QString base = IncludeTrailingPathDelimiter(folder);
    QStringList files, folders;
    ListFolder(base, files, folders);
    int count = 0;
    for (const QString& name : files) {
        if (MatchesMask(name, mask)) {
            list.append(base + name);
            ++count;
        }
    }
    if (recursive) {
        // Asked once per folder, before its subfolders are entered. The exception leaves the
        // matches found so far in the list.
        if (aborted && aborted())
            throw EAbort();
        for (const QString& sub : folders)
            count += CollectFiles(aborted, mask, base + sub, list, true);
    }
    return count;
}

bool SameFileName(const QString& a, const QString& b) {
    // The two names are not interchangeable: b is the wanted name and may carry the extension.
    // "Tool.EXE" has 8 characters, its first 4 are "Tool", and so it finds a file called "tool".
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    // Windows program names end in ".exe"; here the same program has none.
    return b.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) &&
           a.compare(b.left(b.size() - 4), Qt::CaseInsensitive) == 0;
}

QString SearchBelow(const QString& folder, const QString& fileName, int depth) {
    // The starting folder has depth 0, so at most 65 levels are searched.
    if (depth > 64)
        return QString();
    const QString base = IncludeTrailingPathDelimiter(folder);
    // All files of a folder are tried before any subfolder, and the first hit ends the whole
    // search. Unlike the collector, this walk also enters hidden folders.
    for (const QFileInfo& fi : Entries(base, QDir::Files | QDir::Hidden | QDir::System))
        if (SameFileName(fi.fileName(), fileName))
            return base + fi.fileName();
    for (const QFileInfo& sub : Entries(base, QDir::Dirs | QDir::Hidden | QDir::System)) {
        if (sub.isSymLink())
            continue;
        const QString hit = SearchBelow(base + sub.fileName(), fileName, depth + 1);
        if (!hit.isEmpty())
            return hit;
    }
    return QString();
}

} // namespace

QString FsNameToText(const QByteArray& name) {
    QString text;
    const auto* p = reinterpret_cast<const uchar*>(name.constData());
    const qsizetype n = name.size();
    // Valid bytes are gathered into a run and decoded together when a bad byte or the end is met.
    // For the bytes 61 E9 62, E9 would need three bytes but two are left, so "a" is flushed,
    // U+DCE9 is added, and "b" follows as the last run.
    qsizetype run = 0; // start of the valid bytes not yet taken
    for (qsizetype i = 0; i < n;) {
        const int length = Utf8SequenceLength(p + i, n - i);
        if (length > 0) {
            i += length;
            continue;
        }
        text += Utf8Run(name.constData() + run, i - run);
        text += QChar(char16_t(0xDC00 + p[i]));
        run = ++i;
    }
    return text + Utf8Run(name.constData() + run, n - run);
}

QByteArray TextToFsName(const QString& text) {
    // The reverse of FsNameToText: stretches between kept bytes are encoded as UTF-8, and each
    // kept byte is written as itself. "a", U+DCE9, "b" becomes 61 E9 62 again.
    QByteArray bytes;
    qsizetype run = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A kept byte is a low surrogate without its high half before it.
        if (!IsKeptByte(text.at(i)) || (i > 0 && text.at(i - 1).isHighSurrogate()))
            continue;
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        bytes += char(text.at(i).unicode() - 0xDC00);
        run = i + 1;
    }
    return bytes + QStringView(text).mid(run).toUtf8();
}

bool IsPlainText(const QString& text) {
    // True for empty text too. The test for a kept byte must agree with the one in TextToFsName,
    // or names would be shown in one way and written in another.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsKeptByte(text.at(i)) && !(i > 0 && text.at(i - 1).isHighSurrogate()))
            return false;
    return true;
}

QString ShownFsName(const QString& text) {
    if (IsPlainText(text))
        return text;
    // For display alone: the kept byte U+DCE9 becomes the four characters \xE9, which TextToFsName
    // does not turn back into a byte.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (IsKeptByte(c) && !(i > 0 && text.at(i - 1).isHighSurrogate()))
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode() - 0xDC00, 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

void CheckValidName(const QString& text) {
    // Accepts ASCII letters, digits and underscores, with no digit in front: "_1a" passes, "1a"
    // and the empty text do not.
    bool valid = !text.isEmpty();
    for (qsizetype i = 0; valid && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        valid = letter || (i > 0 && c >= '0' && c <= '9');
    }
    if (!valid)
        ShowErrorAbort(TranslateText(QStringLiteral("This is not valid name.")));
}

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList args;
    QString current;
    // Tells an empty quoted argument from the gap between arguments. The line a "b c"d "" gives
    // three arguments: a, then b cd, then an empty one. Quotes are dropped, a backslash has no
    // special meaning, and an unclosed quote takes everything up to the end.
    bool inArg = false;
    bool quoted = false;
    for (const QChar c : commandLine) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args.append(current);
    return args;
}

// Blocks until the program ends and returns its exit code. A program that cannot be started raises
// an exception instead. No shell is involved, so pipes, redirections and wildcards in the command
// line reach the program as plain arguments.
int RunAndWait(const QString& commandLine, const QString& workingFolder, const QString& stdOutFile,
               const QString& stdErrFile) {
    const QStringList args = SplitCommandLine(commandLine);

    // created: the file did not exist before, so a failed start may remove it.
    auto openOutput = [](const QString& name, bool& created) {
        // Returns -1 for an empty name or a file that cannot be opened; that stream then goes to
        // /dev/null.
        created = false;
        if (name.isEmpty())
            return -1;
        const QByteArray path = QFile::encodeName(QDir::fromNativeSeparators(name));
        // O_EXCL makes the open fail on an existing file, which is how a new file is told from an
        // old one without a separate check that could race.
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            created = true;
        else if (errno == EEXIST)
            fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd;
    };
    bool outCreated = false;
    bool errCreated = false;
    // Opened here, before the child changes folder, so relative output names count from the
    // caller's current folder and not from workingFolder.
    const int outFd = openOutput(stdOutFile, outCreated);
    const int errFd = openOutput(stdErrFile, errCreated);
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    std::vector<QByteArray> argBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    // These pointers lead into the buffers of argBytes, which must stay alive and unchanged until
    // the spawn call has returned.
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added. The three standard streams
    // must be in place before everything from descriptor 3 up is closed, as the opened files are
    // among those. The copies made by dup2 do not inherit close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, nullFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : nullFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd >= 0 ? errFd : nullFd, 2);
    const QByteArray folder = QFile::encodeName(QDir::fromNativeSeparators(workingFolder));
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    // An empty command line skips the spawn and is reported like a program that was not found.
    int error = ENOENT;
    if (!args.isEmpty() && !args.first().isEmpty())
        error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now; the parent's are closed whether or not the start
    // succeeded.
    for (int fd : {outFd, errFd, nullFd})
        if (fd >= 0)
            ::close(fd);

    if (error != 0) {
        // Removes just the files this call created; a file that was there before stays.
        if (outCreated)
            QFile::remove(QDir::fromNativeSeparators(stdOutFile));
        if (errCreated)
            QFile::remove(QDir::fromNativeSeparators(stdErrFile));
        throw Exception(QStringLiteral("Error in WinExecute: ") + SystemErrorText(error));
    }

    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // The shells' convention for a program ended by a signal: SIGKILL, number 9, gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void FindApplication(const QString& exeName, const QString& configuredPath, int searchWhere,
                     QString& path) {
    // A configured path that is a file wins at once. The remembered path is looked up just when
    // nothing is configured; a configured path that fails leads straight to the question.
    QString question;
    if (!configuredPath.isEmpty()) {
        if (QFileInfo(configuredPath).isFile()) {
            path = configuredPath;
            return;
        }
        question =
            FormatS(TranslateText(QStringLiteral(
                        "File %s doesn't exists. Do you want OrvaneFlow to try to find %s?")),
                    {exeName, exeName});
    } else {
        const QString remembered =
            ReadIniString(GetUserIniFileName(QStringLiteral("OrvaneFlow")),
                          QStringLiteral("Applications"), exeName, QString());
        if (!remembered.isEmpty() && QFileInfo(remembered).isFile()) {
            path = remembered;
            return;
        }
        question = FormatS(
            TranslateText(QStringLiteral("Do you want OrvaneFlow to try to find %s?")), {exeName});
    }
    // Answering no leaves path as the caller passed it; answering yes overwrites it, with empty
    // text when nothing is found.
    if (AskYesNo(question))
        path = FindFileInSystem(exeName, searchWhere);
}

void SaveApplicationPath(const QString& exeName, const QString& fileName, QString& path) {
    // The caller's path is set even if no such file exists, but just an existing file is
    // remembered, under the same section and key that FindApplication reads.
    path = fileName;
    if (QFileInfo(fileName).isFile())
        WriteIniString(GetUserIniFileName(QStringLiteral("OrvaneFlow")),
                       QStringLiteral("Applications"), exeName, fileName);
}

QString FindFileInSystem(const QString& fileName, int searchWhere) {
    QString folder;
    if (searchWhere == sfProgramFiles)
        folder = GetSpecialFolderPath(CSIDL_PROGRAM_FILES);
    else if (searchWhere == sfWindows)
        folder = GetSpecialFolderPath(CSIDL_WINDOWS);
    else
        return QString();
    // A bare name is required: with a slash in it, findExecutable would test that path instead of
    // searching PATH.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return QString();
    // PATH is tried before the slow walk through the folder, first with the name as given and then
    // without ".exe".
    QString hit = QStandardPaths::findExecutable(fileName);
    if (hit.isEmpty() && fileName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        hit = QStandardPaths::findExecutable(fileName.left(fileName.size() - 4));
    if (!hit.isEmpty())
        return hit;
    return SearchBelow(folder, fileName, 0);
}

QString GetTempFile(const QString& folder, const QString& prefix) {
    QByteArray pattern =
        QFile::encodeName((folder.isEmpty() ? GetTempDir() : IncludeTrailingPathDelimiter(folder)) +
                          prefix) +
        "XXXXXX.tmp";
    // The 4 is the length of ".tmp", which has to stay behind the six X's. The call fills in the
    // X's within pattern and creates the file, so the name is already taken when it is returned;
    // removing the file is up to the caller.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(pattern);
}

int FindFiles(TFlowProject* project, const QString& mask, const QString& folder, QStringList& list,
              bool recursive) {
    // Stays empty without a project, and the search then cannot be aborted. The lambda keeps the
    // bare pointer, so the project must outlive the call.
    std::function<bool()> aborted;
    if (project)
        aborted = [project]() { return project->AbortRequested(); };
    return CollectFiles(aborted, mask, folder, list, recursive);
}

int FindFilesChecked(const std::function<bool()>& aborted, const QString& mask,
                     const QString& folder, QStringList& list, bool recursive) {
    return CollectFiles(aborted, mask, folder, list, recursive);
}

int ListFiles(const QString& mask, const QString& folder, bool recursive, QStringList& list) {
    // With no abort function, the collector runs to its end.
    return CollectFiles({}, mask, folder, list, recursive);
}

int ListFolders(const QString& folder, bool recursive, QStringList& list) {
    const QString base = IncludeTrailingPathDelimiter(folder);
    int count = 0;
    // Each folder is listed before its own subfolders, with full paths that begin with the folder
    // passed in. Hidden folders and links are neither listed nor entered.
    for (const QFileInfo& sub : Subfolders(base)) {
        const QString path = base + sub.fileName();
        list.append(path);
        ++count;
        if (recursive)
            count += ListFolders(path, true, list);
    }
    return count;
}

int DeleteFolder(const QString& folder, QStringList* notDeleted) {
    const QString base = IncludeTrailingPathDelimiter(folder);
    int deleted = 0;
    // Every entry that is not a real folder is removed as it is: a link, never its target.
    for (const QFileInfo& fi : Entries(base, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        if (fi.isDir() && !fi.isSymLink())
            continue;
        const QByteArray path = QFile::encodeName(base + fi.fileName());
        if (::unlink(path.constData()) == 0)
            ++deleted;
        else if (notDeleted)
            notDeleted->append(base + fi.fileName());
    }
    // Subfolders go before the folder itself, because rmdir removes empty folders only.
    QStringList subfolders;
    ListFolders(base, false, subfolders);
    for (const QString& sub : subfolders)
        DeleteFolder(sub, notDeleted);
    // base ends in a delimiter, which is cut off here. For the root folder nothing remains, and
    // the rmdir is skipped.
    QString self = base;
    self.chop(1);
    if (!self.isEmpty() && ::rmdir(QFile::encodeName(self).constData()) != 0 && notDeleted)
        notDeleted->append(self);
    return deleted;
}

qint64 FileSizeOf(const QString& path) {
    const QString p = QDir::fromNativeSeparators(path);
    // The last part of the path may be a mask: "/tmp/a*.txt" looks in "/tmp/" for "a*.txt" and
    // gives the size of the first match in file system order. Without a slash the current folder
    // is searched. The result 0 stands for no match as well as for an empty file.
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : p.left(slash + 1);
    const QString mask = p.mid(slash + 1);
    for (const QFileInfo& fi : Entries(folder, QDir::Files | QDir::Hidden | QDir::System))
        if (MatchesMask(fi.fileName(), mask))
            return fi.size();
    return 0;
}

qint64 GetFolderSize(const QString& folder) {
    const QString base = IncludeTrailingPathDelimiter(folder);
    qint64 size = 0;
    for (const QFileInfo& fi :
         Entries(base, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System)) {
        // Skipping links keeps their targets out of the sum and prevents endless recursion through
        // a link to a parent folder.
        if (fi.isSymLink())
            continue;
        if (fi.isDir())
            size += GetFolderSize(base + fi.fileName());
        else
            size += fi.size();
    }
    return size;
}

QString GetCurrentUserName() {
    return CurrentUserName();
}

QString GetLocalComputerName() {
    // The buffer is zeroed and its last byte is withheld from the call, so the name is terminated
    // even when it fills the rest.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(buffer);
}

bool WildcardMatch(const QString& text, const QString& pattern) {
    // M(i, j) tells whether text from i matches pattern from j; filled from the ends so each
    // state is computed once.
    const qsizetype n = text.size();
    const qsizetype m = pattern.size();
    // Two rows are enough, as row i depends on itself and on row i + 1. Each has m + 1 places, the
    // last one standing for a used-up pattern.
    std::vector<char> next(size_t(m + 1)), cur(size_t(m + 1));
    auto solve = [&](qsizetype i, std::vector<char>& row, const std::vector<char>& below) {
        // Runs from right to left because a "*" reads row[j + 1], already filled: it either
        // matches nothing more, or takes text[i] and stays, which is below[j].
        for (qsizetype j = m; j >= 0; --j) {
            bool r;
            // Tested before the end of the text, so a final "*" also matches nothing: "ab" fits
            // "ab*".
            if (j == m - 1 && pattern[j] == QLatin1Char('*'))
                r = true; // the remaining pattern is exactly "*"
            else if (i == n)
                r = j == m;
            else if (j == m)
                r = false;
            else if (pattern[j] == QLatin1Char('*'))
                r = row[size_t(j + 1)] || below[size_t(j)];
            else if (pattern[j] == QLatin1Char('?') || pattern[j] == text[i])
                r = below[size_t(j + 1)];
            else
                r = false;
            row[size_t(j)] = r;
        }
    };
    // At the end of the text no branch reads below, so the same vector can serve as both rows.
    solve(n, next, next);
    for (qsizetype i = n - 1; i >= 0; --i) {
        solve(i, cur, next);
        // The finished row becomes the one below for the next step. After the loop next holds row
        // 0, or row n itself when the text is empty.
        std::swap(cur, next);
    }
    return next[0];
}

void SplitPipeList(const QString& text, QStringList& list) {
    QString rest = text;
    // A closing bar adds no empty item, while two bars in a row do: "a||b|" gives "a", "" and "b".
    while (!rest.isEmpty()) {
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            list.append(rest);
            return;
        }
        list.append(rest.left(bar));
        rest.remove(0, bar + 1);
    }
}

int CountTokens(const QString& text, QChar separator) {
    if (text.isEmpty())
        return 0;
    // The last character is left out of the count, so a closing separator opens no further token:
    // "a;b" and "a;b;" both give 2.
    return 1 + int(QStringView(text).left(text.size() - 1).count(separator));
}

QString GetToken(const QString& text, QChar separator, int index) {
    if (index < 0)
        return QString();
    // The index starts at 0, and an index past the end gives the same empty text as an empty
    // field. A closing separator makes one more field here than CountTokens reports, and that
    // field is empty.
    const QStringList fields = text.split(separator);
    return index < fields.size() ? fields[index] : QString();
}

QString BoolToText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool IsUserProperty(const QString& name) {
    // Compared without regard to case, so "name" and "TAG" are excluded as well.
    return name.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0 &&
           name.compare(QLatin1String("Tag"), Qt::CaseInsensitive) != 0;
}

void GetVariableHint(const TFlowProject* project, const QString& name, QString& hint,
                     bool withKind) {
    // System variables are looked up first, so they hide a project variable of the same name. The
    // project must not be null.
    TFlowVariable* variable = project->SystemVariables()->FindByName(name);
    QString kind = QStringLiteral("System variable");
    if (!variable) {
        variable = project->Variables()->FindByName(name);
        kind = QStringLiteral("Project variable");
    }
    if (!variable) {
        hint = FormatS(TranslateText(QStringLiteral("Can't find variable %s.")), {name});
        return;
    }
    const Variant value = variable->GetValue();
    QString text;
    // A Boolean is shown as -1 or 0 rather than by name, so it is handled before the general
    // conversion to text.
    if (value.IsBoolean())
        text = value.ToBool() ? QStringLiteral("-1") : QStringLiteral("0");
    else if (value.IsNull())
        text = QStringLiteral("Null");
    else if (value.IsEmpty())
        text = TranslateText(QStringLiteral("Unassigned"));
    else {
        try {
            text = value.ToString();
        } catch (const Exception& e) {
            // A value with no text form (an array) must not break a hint.
            text = e.Message();
        }
    }
    // The kind and the "Value:" label appear just on request; otherwise the hint is the bare
    // value. The message for an unknown variable ignores withKind.
    hint = withKind ? TranslateText(kind) + QStringLiteral("\r\nValue: ") + text : text;
}
