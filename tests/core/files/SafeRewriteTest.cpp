// Rewriting a file safely: whole new content or the old file untouched, also when the disk
// refuses the writes (a file-size limit stands for a full disk).

#include "core/qzFileUtils.h"
#include "core/qzPaths.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SafeRewrite : public ::testing::Test {
protected:
    QTemporaryDir dir{TestScratchDir() + "/safe-XXXXXX"};
    QString Path(const QString& name) const { return dir.filePath(name); }

    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void WriteAll(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static mode_t ModeOf(const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Every entry of the folder: no temporary file may stay behind.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

} // namespace

TEST_F(SafeRewrite, UnderALimit_EitherTheWholeNewContentOrTheOldFile) {
    const QByteArray big(64 * 1024, 'n'); // more than any buffer in between
    struct Case {
        const char* name;
        const char* old; // nullptr: no file before
        QByteArray data;
        qint64 limit;
        bool ok;
    } cases[] = {
        {"fits", "old", "new content", 1 << 20, true},
        {"fits exactly", "old", QByteArray(4096, 'x'), 4096, true},
        {"one byte too many", "old", QByteArray(4097, 'x'), 4096, false},
        {"far too big", "old text", big, 1000, false},
        {"new file too big", nullptr, big, 1000, false},
        {"new file fits", nullptr, "fresh", 1000, true},
        {"emptied", "old", QByteArray(), 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name) + ".txt");
        if (c.old)
            WriteAll(path, c.old);
        const int result = RunWithFileSizeLimit(c.limit, [&]() {
            QString why;
            const bool ok = SafeRewriteFile(path, c.data, &why);
            if (ok != why.isEmpty())
                return 3; // a reason exactly when it failed
            if (!ok && why != QLatin1String("File too large"))
                return 4;
            return ok ? 1 : 0;
        });
        ASSERT_EQ(result, c.ok ? 1 : 0);
        if (c.ok)
            EXPECT_EQ(ReadAll(path), c.data);
        else if (c.old)
            EXPECT_EQ(ReadAll(path), QByteArray(c.old));
        else
            EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(Entries().size(), c.old || c.ok ? 1 : 0) << Entries().join(' ').toStdString();
        QFile::remove(path);
    }
}

TEST_F(SafeRewrite, KeepsPermissionsOfTheOldFileAndGivesNewOnesTheUsual) {
    const QString kept = Path("kept.ini");
    WriteAll(kept, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    ASSERT_TRUE(SafeRewriteFile(kept, "new"));
    EXPECT_EQ(ModeOf(kept), mode_t(0640));

    const mode_t mask = ::umask(022);
    ASSERT_TRUE(SafeRewriteFile(Path("fresh.ini"), "x"));
    ::umask(mask);
    EXPECT_EQ(ModeOf(Path("fresh.ini")), mode_t(0644));
}

TEST_F(SafeRewrite, RewritesTheTargetOfALinkAndKeepsTheLink) {
    QDir(dir.path()).mkdir("real");
    const QString target = Path("real/settings.ini");
    WriteAll(target, "old");
    const QString link = Path("link.ini");
    ASSERT_TRUE(QFile::link("real/settings.ini", link)); // relative, as users make them
    ASSERT_TRUE(SafeRewriteFile(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "new");
}

TEST_F(SafeRewrite, MissingFolderOrAFolderInTheWayFails) {
    QString why;
    EXPECT_FALSE(SafeRewriteFile(Path("no/such/folder/file.txt"), "x", &why));
    EXPECT_EQ(why, "No such file or directory");
    QDir(dir.path()).mkdir("taken");
    EXPECT_FALSE(SafeRewriteFile(Path("taken"), "x", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo(Path("taken")).isDir());
    EXPECT_EQ(Entries().size(), 0);
}

TEST_F(SafeRewrite, WriterInPiecesCommitsOnlyWhole) {
    const QString path = Path("program");
    WriteAll(path, "old program");
    {
        TSafeFileWriter writer(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("part one, "));
        ASSERT_TRUE(writer.Write("part two"));
        EXPECT_EQ(ReadAll(path), "old program") << "nothing before the commit";
        writer.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup);
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(ReadAll(path), "part one, part two");
    EXPECT_EQ(ModeOf(path), mode_t(0750));
    {
        TSafeFileWriter abandoned(path);
        ASSERT_TRUE(abandoned.Open());
        ASSERT_TRUE(abandoned.Write("never seen"));
    }
    EXPECT_EQ(ReadAll(path), "part one, part two");
    EXPECT_EQ(Entries(), QStringList{"program"});

    // A failed write ends the writer: later pieces cannot make a short file look whole.
    const int result = RunWithFileSizeLimit(100, [&]() {
        TSafeFileWriter writer(path);
        if (!writer.Open() || writer.Write(QByteArray(200, 'x')))
            return 2;
        return writer.Write("tail") || writer.Commit() ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadAll(path), "part one, part two");
    EXPECT_EQ(Entries(), QStringList{"program"});
}

// A save killed half-way leaves its temporary copy; the next save of the same file removes
// it, and leaves alone the copies of other files and of a save that is still going.
TEST_F(SafeRewrite, KilledSave_LeavesNoTemporaryFileAfterTheNextSave) {
    const QString target = Path("OVServer.triggers");
    WriteAll(target, "old");
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TSafeFileWriter writer(target);
            if (writer.Open() && writer.Write("half of the new con"))
                ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // The second killed save removed the first one's leftover; its own stays.
    WriteAll(Path("other.ini.abc12.tmp"), "not ours");
    ASSERT_EQ(Entries().size(), 3) << Entries().join(u' ').toStdString();

    TSafeFileWriter going(target);
    ASSERT_TRUE(going.Open());
    ASSERT_TRUE(going.Write("from the save that goes on"));
    ASSERT_TRUE(SafeRewriteFile(target, "new"));
    EXPECT_EQ(ReadAll(target), QByteArray("new"));
    EXPECT_EQ(Entries().size(), 3) << Entries().join(u' ').toStdString();
    ASSERT_TRUE(going.Commit());
    EXPECT_EQ(ReadAll(target), QByteArray("from the save that goes on"));
    QStringList left = Entries();
    left.sort();
    EXPECT_EQ(left, QStringList({"OVServer.triggers", "other.ini.abc12.tmp"}));
}

// Files that hold secrets: owner-only in an owner-only folder, also when an older version
// wrote them for everyone to read.
// Private files are owner-only wherever they stand; only the programs' own data folder is made
// owner-only with them: a folder the user chose (a shared one, the root folder) keeps its access.
TEST_F(SafeRewrite, PrivateFiles_AreOwnerOnlyOnlyTheProgramsOwnFolderIsClosed) {
    const QString own = UserAppDataRoot() + QStringLiteral("/OrvaneFlow");
    const QString chosen = Path("shared");
    const mode_t mask = ::umask(022);
    for (const QString& folder : {own, chosen}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        for (const QString& name :
             {QStringLiteral("/fresh.triggers"), QStringLiteral("/old.ini")}) {
            const QString file = folder + name;
            if (name == QStringLiteral("/old.ini")) {
                WriteAll(file, "old");
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            }
            ASSERT_TRUE(SafeRewriteFile(file, "secret", nullptr, TFileAccess::Private));
            EXPECT_EQ(ModeOf(file), mode_t(0600)) << file.toStdString();
        }
    }
    ::umask(mask);
    EXPECT_EQ(ModeOf(own), mode_t(0700));
    EXPECT_EQ(ModeOf(chosen), mode_t(0755));
}
