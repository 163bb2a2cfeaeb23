// Fixture projects of the file actions run by OrvaneFlowCmd on files in a temporary folder;
// each keeps history with its log, so the run's status and every log line are read back from
// the history database the program wrote.

#include "core/qzSQLite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// As root, permission bits stop nobody: the runs that meet read-only folders and unreadable
// files go as the unprivileged user.
constexpr uid_t NobodyId = 65534;

// A status of -1 means that no history row was found, which no test can mistake for success.
struct TCmdRun {
    int exitCode = -1;
    int status = -1;
    QStringList log;
};

class SystemCmd : public ::testing::Test {
protected:
    // QTemporaryDir creates its folder for the owner alone, so the mode is widened to 0755. The
    // projects are copied in and run from there, which leaves the fixtures untouched.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const QDir fixtures(FixturesDir() + QStringLiteral("/system"));
        for (const QString& name : fixtures.entryList({QStringLiteral("*.ovproj")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), Path(name)));
        QDir().mkpath(Path("common"));
        QDir().mkpath(Path("user"));
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Ends in "/", so the {dir} of an expected line is followed directly by a name, as in
    // {dir}list.txt.
    QString Dir() const { return m_dir.path() + QLatin1Char('/'); }

    void Write(const QString& name, const QByteArray& content) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(content);
    }
    // The marker keeps a file that can't be opened apart from an empty one.
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Every entry below a folder with its content, to show what a run touched.
    QStringList Tree(const QString& name) const {
        QStringList out;
        const QString root = Path(name);
        // The Hidden flag brings in names that start with a dot, such as "..hidden", which would
        // otherwise be missing from the comparison without notice.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A folder can't be opened as a file and shows as "-", and so does an unreadable file.
            // A snapshot therefore has to be taken while the modes still allow reading. An entry
            // looks like "/old.txt=old".
            out << path.mid(root.size()) + "=" +
                       (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                       : QStringLiteral("-"));
        }
        // The iterator promises no order, and two snapshots are compared as lists.
        out.sort();
        return out;
    }

    // The unprivileged flag changes something only when the tests run as root; any other user is
    // already bound by the permission bits.
    TCmdRun Run(const QString& fixture, bool unprivileged = false) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), Path("common"));
        env.insert(QStringLiteral("ORVANEFLOW_USER_APPDATA"), Path("user"));
        // The child may run as another user, who can't count on access to the home folder of the
        // one who started the tests.
        env.insert(QStringLiteral("HOME"), Path("user"));
        process.setProcessEnvironment(env);
        if (unprivileged && ::geteuid() == 0) {
            // The whole folder becomes the unprivileged user's, and the program runs as it.
            ChownTree(m_dir.path());
            // Runs in the child between fork and exec, where only simple system calls are allowed.
            // The group is changed first, because after setuid the process no longer has the right
            // to do it. A failure ends the child with exit code 99, which the tests see.
            process.setChildProcessModifier([] {
                if (::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
                    ::_exit(99);
            });
        }
        process.setProgram(BinDir() + QStringLiteral("/OrvaneFlowCmd"));
        process.setArguments({Path(fixture)});
        process.start();
        // These runs need no input; closing the channel gives the child end of input instead of a
        // wait.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        TCmdRun r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QString database = Path("common/OrvaneFlow/OVLog.sqlite");
        if (!QFile::exists(database))
            return r;
        TSQLiteDatabase db;
        db.Open(database, false);
        TSQLiteStatement q(db, QStringLiteral("SELECT Status, Log FROM History ORDER BY Id DESC"));
        if (q.Step()) {
            r.status = q.Column(0).ToInt();
            r.log = q.Column(1).ToString().split(QStringLiteral("\r\n"));
            // Empty parts are kept here, so a blank log line would show up in the comparison. The
            // last part is only what follows the final \r\n: "a\r\nb\r\n" splits into a, b and an
            // empty string. Even an empty log gives one part, so there is one to remove.
            r.log.removeLast();
        }
        return r;
    }

    // The iterator doesn't return the root itself, so that is changed first. For the entries
    // lchown changes a symbolic link and not the file it points to.
    static void ChownTree(const QString& root) {
        EXPECT_EQ(::chown(QFile::encodeName(root).constData(), NobodyId, NobodyId), 0);
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            EXPECT_EQ(::lchown(QFile::encodeName(it.next()).constData(), NobodyId, NobodyId), 0);
    }

    QStringList Expand(const QStringList& lines) const {
        QStringList out;
        // replace() works in place, so it's applied to a copy of the constant line.
        for (const QString& line : lines)
            out << QString(line).replace(QStringLiteral("{dir}"), Dir());
        return out;
    }

    // The unprivileged child has to be able to pass through each parent of this folder, which
    // rules out a location below a private one.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/ovsys-XXXXXX")};
};

TEST_F(SystemCmd, Files_EveryActionOnAFixtureTree) {
    Write("data/Report.TXT", "report");
    Write("data/b.txt", "bee");
    Write("data/Sub/c.txt", "sea");
    Write("data/.hid/h.txt", "hidden folder");
    const TCmdRun r = Run(QStringLiteral("files.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    // The run counts as successful although its log holds an [Error] line from Break1.
    EXPECT_EQ(r.status, 0);
    // Guards at(5) below, which needs at least six lines.
    ASSERT_GE(r.log.size(), 6);
    // The second iterator breaks after whichever file the folder lists first.
    const QString broken = r.log.at(5);
    EXPECT_TRUE(broken.startsWith("[OK]Iter2: Executed for " + Dir() + "out/"))
        << broken.toStdString();
    QStringList log = r.log;
    // The line taken out stands between those of Write1 and Break1. The rest doesn't depend on the
    // folder's listing order and is compared exactly.
    log.removeAt(5);
    // Some lines follow from the data above: b.txt holds "bee", hence the size 3.00, and
    // {dir}nothing is never written by this test.
    EXPECT_EQ(log, Expand({"[OK]Copy1: 3 file(s) copied, 0 file(s) skipped.",
                           "[OK]Copy2: 0 file(s) copied, 1 file(s) skipped.",
                           "[OK]Copy3: 1 file(s) copied, 0 file(s) skipped.",
                           "[OK]Iter1: Executed for {dir}out/Report.TXT.",
                           "[OK]Write1: {dir}out/Report.TXT written to {dir}list.txt.",
                           "[Error]Break1: ",
                           "[OK]Lines1: Executed for line 1",
                           "[OK]Rep1: 1 occurence(s) found. Replaced.",
                           "[OK]Rep2: 1 occurence(s) found. Replaced.",
                           "[OK]Exists1: File {dir}list.txt exists.",
                           "[OK]Exists2: Folder {dir}list.txt doesn't exist.",
                           "[OK]Size1: {dir}data/b.txt size is 3.00.",
                           "[OK]Date1: {dir}nothing date is 1899-12-30.",
                           "[OK]Lock1: File {dir}list.txt is not locked.",
                           "[OK]Chg1: Report.TXT changed to Report.bak.",
                           "[OK]Write2: 2436942953 Report.bak written to {dir}facts.txt.",
                           "[OK]Fold1: Create folder {dir}made.",
                           "[OK]RenF1: {dir}made renamed to {dir}made2.",
                           "[OK]Ren1: {dir}facts.txt renamed to {dir}made2/facts.txt.",
                           "[OK]Del1: 3 file(s) deleted.",
                           "[OK]Fold2: Delete folder {dir}out."}));
    // Replace text rewrote the list: "/out/" became "/Out/", then the expression made it "/".
    EXPECT_EQ(Read("list.txt"), (Dir() + "Report.TXT\r\n").toUtf8());
    // Written as {dir}facts.txt, the file is found here because Ren1 moved it into made2, the
    // folder RenF1 had renamed from made.
    EXPECT_EQ(Read("made2/facts.txt"), QByteArray("2436942953 Report.bak\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
    EXPECT_FALSE(QFileInfo::exists(Path("made")));
}

TEST_F(SystemCmd, BadInput_ClearFailuresFilesLeftAsTheyWere) {
    // The name combines a leading dash, a blank, both kinds of quotes and a two-byte UTF-8 letter.
    // The dot ends the last hex escape, which would otherwise take in any hex digits after it.
    const QString odd = QString::fromUtf8("-a b'c\"\xc3\xa9.txt");
    Write("keep/a.txt", "a(b");
    Write("keep/secret.txt", "secret");
    Write("keep/sub/x.txt", "x");
    Write("keep/..hidden", "dots");
    Write("we ird/" + odd, "odd");
    Write("ro/old.txt", "old");
    // Taken before the modes change, since secret.txt would otherwise be recorded as "-".
    const QStringList before = Tree("keep");
    ::chmod(QFile::encodeName(Path("keep/secret.txt")).constData(), 0);
    ::chmod(QFile::encodeName(Path("ro")).constData(), 0555);
    // Run may change the owner, but the modes 0 and 0555 bind the new owner too. They are restored
    // straight afterwards so that Tree can read the files and the temporary folder can be removed.
    const TCmdRun r = Run(QStringLiteral("badinput.ovproj"), true);
    ::chmod(QFile::encodeName(Path("ro")).constData(), 0755);
    ::chmod(QFile::encodeName(Path("keep/secret.txt")).constData(), 0644);
    // The exit code stays 0 although actions fail; the failures show only in the log.
    EXPECT_EQ(r.exitCode, 0);
    // A copy that fails leaves three lines: the reason for the file, the totals, in which it
    // counts as skipped, and the number of failures. Deleting follows the same pattern.
    EXPECT_EQ(
        r.log,
        Expand({"[Error]NoSource: No files to copy.", "[Error]BadExpr: missing closing parenthesis",
                "[OK]DotDot: 0 file(s) deleted.", "[OK]DotDotMask: 0 file(s) deleted.",
                "[OK]OddNames: 1 file(s) copied, 0 file(s) skipped.",
                "[Error]Unreadable: Cannot open file \"{dir}keep/secret.txt\". Permission "
                "denied",
                "[Error]ReadOnlyDest: Can't copy {dir}keep/a.txt to {dir}ro/a.txt: "
                "Permission denied",
                "[OK]ReadOnlyDest: 0 file(s) copied, 1 file(s) skipped.",
                "[Error]ReadOnlyDest: 1 file(s) could not be copied.",
                "[Error]ReadOnlyWrite: Cannot write file \"{dir}ro/new.txt\". Permission "
                "denied",
                "[Error]ReadOnlyDelete: Can't delete {dir}ro/old.txt: Permission denied",
                "[OK]ReadOnlyDelete: 0 file(s) deleted.",
                "[Error]ReadOnlyDelete: 1 file(s) could not be deleted.",
                "[Error]ReadOnlyFolder: Can't create folder {dir}ro/sub: Permission "
                "denied"}));
    // A mask never reaches out of its folder: "..hidden" beside "sub" stays, as does the rest.
    EXPECT_EQ(Tree("keep"), before);
    // The copy, the new file, the deletion and the new folder were all refused, so only the old
    // file remains.
    EXPECT_EQ(Tree("ro"), QStringList{"/old.txt=old"});
    EXPECT_EQ(Read("odd copy/" + odd), QByteArray("odd"));
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
}

} // namespace
