// The zip, unzip, backup, unrar and 7-zip actions on real files and real archives.

#include "actions/data/DataActions.h"
#include "actions/data/archive/ActionBackup.h"
#include "actions/data/archive/ActionUnzip.h"
#include "actions/data/archive/ActionZip.h"
#include "actions/data/archive/ArchiveFiles.h"
#include "core/qzCRC32.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionTestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The counter lasts as long as the process, so successive calls give arc1, arc2 and so on. A
// folder of the same number left by an earlier run is removed first. The path ends in "/", which
// lets callers append names directly and lets Tree cut the prefix off by its length.
QString NewFolder() {
    static int counter = 0;
    const QString dir = TestScratchDir() + QStringLiteral("/arc%1/").arg(++counter);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Creates the parent folders, so a test can name a deep path at once, and replaces existing
// content. A failed ASSERT leaves only this helper: the test is marked failed but runs on.
void WriteBytes(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// A file that cannot be opened gives the text "<missing>", so in a comparison it differs from a
// file that exists but is empty.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and link below a folder, relative and sorted.
QStringList Tree(const QString& dir) {
    QStringList out;
    // System is needed to list links whose target does not exist; without it a dangling link would
    // go unnoticed. Links to folders are not entered, since FollowSymlinks is not set.
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The prefix is cut by length, so dir must end in "/"; otherwise each name would begin with
    // one.
    while (it.hasNext())
        out << it.next().mid(dir.size());
    // The iterator promises no order. The sort goes by character code, so capitals come first:
    // "README" stands before "a.txt" in the expected lists.
    out.sort();
    return out;
}

// The names an outside reader (bsdtar) lists in an archive, sorted.
QStringList ListedByBsdtar(const QString& archive, const QString& password = QString()) {
    // The exit code is not looked at: when bsdtar cannot start or read the archive, the list comes
    // back empty or short and the caller's comparison fails.
    QProcess tar;
    QStringList args{QStringLiteral("-tf"), archive};
    if (!password.isEmpty())
        args.prepend(QStringLiteral("--passphrase=") + password);
    tar.start(QStringLiteral("bsdtar"), args);
    tar.waitForFinished(30000);
    QStringList names =
        QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// The defaults let a test write a file as {"a.txt", "a"} and a link as {"top", {}, "docs/a.txt"}.
// For a link MakeArchive does not use Data.
struct TEntry {
    TEntry(const char* name, const QByteArray& data = {}, const char* linkTarget = "")
        : Name(QString::fromUtf8(name)), Data(data), LinkTarget(QString::fromUtf8(linkTarget)) {}
    QString Name;
    QByteArray Data;
    QString LinkTarget; // a symbolic link when set
};

// An archive written with libarchive as it stands, hostile names included.
void MakeArchive(const QString& path, int format, const QList<TEntry>& entries) {
    // The order is fixed by libarchive: format first, then the file, then for each entry its
    // header followed by its data. No compression filter is added, so a tar comes out plain.
    archive* a = archive_write_new();
    archive_write_set_format(a, format);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const TEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.Name.toUtf8().constData());
        // A link carries its target in the header and has no data. A file must state its size
        // before the header is written, because the tar header holds it.
        if (!e.LinkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.LinkTarget.toUtf8().constData());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, e.Data.size());
        }
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.Name.toStdString();
        if (e.LinkTarget.isEmpty())
            archive_write_data(a, e.Data.constData(), size_t(e.Data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as the central directory of a zip, which readers
    // look for.
    archive_write_close(a);
    archive_write_free(a);
}

// A RAR (version 4) archive of stored files, as the format describes it: no RAR writer exists
// here to make one.
void MakeStoredRar(const QString& path, const QList<TEntry>& entries) {
    // Builds one block: check sum, type, flags, size and body. The size counts the whole header: 2
    // bytes of check sum, 1 of type, 2 of flags and 2 of size make the 7, so an empty body gives
    // 7.
    const auto header = [](quint8 type, quint16 flags, const QByteArray& body) {
        QByteArray rest;
        QDataStream s(&rest, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        s << type << flags << quint16(7 + body.size());
        // Appended by hand, because streaming a QByteArray through QDataStream would put a length
        // in front of it.
        rest += body;
        QByteArray out;
        QDataStream o(&out, QIODevice::WriteOnly);
        o.setByteOrder(QDataStream::LittleEndian);
        // The check sum covers everything after itself, so the rest has to be complete first. Only
        // the low 16 bits of the CRC-32 are kept.
        o << quint16(CRC32(rest) & 0xffff);
        return out + rest;
    };
    // The length is given because the marker ends in a zero byte, at which a plain C string would
    // stop.
    QByteArray rar("Rar!\x1a\x07\x00", 7);
    rar += header(0x73, 0, QByteArray(6, '\0'));
    for (const TEntry& e : entries) {
        const QByteArray name = e.Name.toUtf8();
        QByteArray body;
        QDataStream s(&body, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        // Both sizes are the same because the data is stored unpacked. The fixed fields take 25
        // bytes, so "a.txt" gives a body of 30 and a header size of 37. The order and width of the
        // fields are the format's; any change shifts all that follows.
        s << quint32(e.Data.size()) << quint32(e.Data.size()) << quint8(3) << quint32(CRC32(e.Data))
          << quint32(0x5a2e0000) << quint8(20) << quint8(0x30) << quint16(name.size())
          << quint32(0100644);
        body += name;
        // The file data comes right after its header and counts neither in the header's size nor
        // in its check sum; it has its own CRC-32 inside the body.
        rar += header(0x74, 0x8000, body) + e.Data;
    }
    rar += header(0x7b, 0x4000, QByteArray());
    WriteBytes(path, rar);
}

// The test framework makes a new fixture object for each test, so each starts with an empty
// project and its own folder. A test may change an action and call Run again; Run and Logged both
// work on m_project, so tests that build a project of their own call RunProject directly.
class ArchiveActions : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDataActions();
        m_dir = NewFolder();
    }
    // Joins by plain appending, so the name is relative to the scratch folder and a closing "/" is
    // kept where a test needs one, as for Tree.
    QString D(const char* name) const { return m_dir + QString::fromUtf8(name); }
    // Runs the project; the error message, empty when it succeeded.
    QString Run() {
        const TRunResult result = RunProject(m_project);
        return result == rrSuccess ? QString() : ErrorMessage(m_project);
    }
    QStringList Logged() const {
        // Keeps what follows the first ": " of a message, so a later ": " in the text survives.
        // Errors have another message type and are left out.
        QStringList lines;
        for (const TFlowMessage& m : m_project.Messages())
            if (m.Type == mtActionExecuted)
                lines << m.Text.mid(m.Text.indexOf(QLatin1String(": ")) + 2);
        return lines;
    }

    // Absolute and ending in "/", as NewFolder gives it.
    QString m_dir;
    TFlowProject m_project;
};

// ---- Zip ----

struct TZipPathsCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ from the other cases.
    const char* Name;
    TZipPaths Paths;
    QStringList Expected; // relative to the scratch folder where a path is kept
};

class ZipPaths : public ArchiveActions, public ::testing::WithParamInterface<TZipPathsCase> {};

TEST_P(ZipPaths, EntriesKeepTheirFoldersAsAsked) {
    const TZipPathsCase& c = GetParam();
    WriteBytes(D("src/a.txt"), "a");
    WriteBytes(D("src/sub/b.txt"), "b");
    WriteBytes(D("src/skip.log"), "c");
    WriteBytes(D("src/sub/Keep.LOG"), "d");
    WriteBytes(D("other/x.txt"), "x");
    Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("out.zip"));
        a->SetPaths(c.Paths);
        // The first line finds a.txt and sub/b.txt, the second Keep.LOG despite its capitals, the
        // third x.txt. No line reaches src/skip.log. The exclusion then drops b.txt, which leaves
        // the 3 files logged in each of the path modes.
        a->SetInclude({"Files=" + D("src/*.txt") + "|SubDirs=1", "Files=" + D("src/sub/*.log"),
                       "Files=" + D("other/*.txt")});
        // Upper case in the pattern still excludes: the pattern is taken in lower case.
        a->SetExclude({"Files=*/SUB/B.TXT"});
    });
    ASSERT_EQ(Run(), QString());
    QStringList expected;
    const QString root = m_dir.mid(1); // full paths are stored without the leading "/"
    // The scratch path is known only at run time, so the cases write "<root>" for it. The name is
    // copied first because replace changes the string in place.
    for (const QString& name : c.Expected)
        expected << QString(name).replace(QStringLiteral("<root>"), root);
    expected.sort();
    EXPECT_EQ(ListedByBsdtar(D("out.zip")), expected);
    EXPECT_EQ(Logged(), QStringList{"3 file(s) added to " + D("out.zip") + "."});
}

INSTANTIATE_TEST_SUITE_P(
    Zip, ZipPaths,
    ::testing::Values(
        // A file outside the first line's folder keeps its full path, never a "..".
        TZipPathsCase{"Relative", zpRelative, {"a.txt", "sub/Keep.LOG", "<root>other/x.txt"}},
        TZipPathsCase{
            "Full", zpFull, {"<root>src/a.txt", "<root>src/sub/Keep.LOG", "<root>other/x.txt"}},
        TZipPathsCase{"None", zpNone, {"a.txt", "Keep.LOG", "x.txt"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Finding no file counts as success, not as an error: the run ends well, yet no empty archive is
// left behind.
TEST_F(ArchiveActions, Zip_NoFileFound_WritesAndLogsNothing) {
    QDir().mkpath(D("empty"));
    Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("none.zip"));
        a->SetInclude({"Files=" + D("empty/*.txt")});
    });
    ASSERT_EQ(Run(), QString());
    EXPECT_FALSE(QFileInfo::exists(D("none.zip")));
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(ArchiveActions, Zip_Add_BuildsAnewAndFreshenReplacesOnlyListedEntries) {
    WriteBytes(D("src/a.txt"), "old a");
    WriteBytes(D("src/b.txt"), "b");
    // The pointer is kept so that the same action can be set up differently for the second and
    // third run.
    auto* zip = Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("out.zip"));
        a->SetInclude({"Files=" + D("src/*.txt")});
    });
    ASSERT_EQ(Run(), QString());
    WriteBytes(D("src/a.txt"), "new a");
    QFile::remove(D("src/b.txt"));
    WriteBytes(D("src/c.txt"), "c");
    // Freshen now has one listed file. a.txt is packed again, b.txt stays in the archive although
    // its file is deleted, and c.txt stays out because it is not listed.
    zip->SetInclude({"Files=" + D("src/a.txt")});
    zip->SetZipMode(zmFreshen);
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Logged().last(), "1 file(s) refreshed in " + D("out.zip") + ".");
    EXPECT_EQ(ListedByBsdtar(D("out.zip")), (QStringList{"a.txt", "b.txt"}));
    ASSERT_EQ(ExtractArchive(D("out.zip"), D("x"), {}), 2);
    EXPECT_EQ(ReadBytes(D("x/a.txt")), "new a");
    EXPECT_EQ(ReadBytes(D("x/b.txt")), "b");

    // Add builds the archive anew: b.txt, no longer listed, is gone.
    zip->SetZipMode(zmAdd);
    // By now the folder holds a.txt and c.txt, so exactly these two must be in the new archive.
    zip->SetInclude({"Files=" + D("src/*.txt")});
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(ListedByBsdtar(D("out.zip")), (QStringList{"a.txt", "c.txt"}));
}

// Freshen needs an archive to work on and fails with its full path, whereas Add creates a missing
// one, as the other tests show.
TEST_F(ArchiveActions, Zip_FreshenWithoutArchive_Fails) {
    WriteBytes(D("src/a.txt"), "a");
    Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("missing.zip"));
        a->SetZipMode(zmFreshen);
        a->SetInclude({"Files=" + D("src/*.txt")});
    });
    EXPECT_EQ(Run(), "File " + D("missing.zip") + " doesn't exists.");
}

TEST_F(ArchiveActions, Zip_FailureWhilePacking_LeavesTheOldArchive) {
    WriteBytes(D("src/a.txt"), "a");
    auto* zip = Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("out.zip"));
        a->SetInclude({"Files=" + D("src/*.txt")});
    });
    ASSERT_EQ(Run(), QString());
    const QByteArray before = ReadBytes(D("out.zip"));
    // A file far larger than the process may write: packing fails part-way.
    QByteArray big(1 << 20, '\0');
    // Random bytes hardly shrink, so 1 MiB stays far above the 64 KiB limit; zeros would pack to a
    // fraction of it and the run would succeed. The fixed seed makes every run pack the same
    // bytes.
    QRandomGenerator random(7);
    for (char& c : big)
        c = char(random.generate());
    WriteBytes(D("src/big.txt"), big);
    // The run goes on in a child process that may not write past the limit; 1: it failed.
    EXPECT_EQ(RunWithFileSizeLimit(64 * 1024, [&] { return Run().isEmpty() ? 0 : 1; }), 1);
    // Compared byte for byte, so even a rewritten archive with the same entries would be noticed
    // if it differed.
    EXPECT_EQ(ReadBytes(D("out.zip")), before);
    // The filter looks for ".zip" anywhere in the name, so a leftover such as "out.zip.part" would
    // show up too.
    EXPECT_EQ(Tree(m_dir).filter(".zip"), QStringList{"out.zip"}) << "no temporary file is left";
    (void)zip;
}

TEST_F(ArchiveActions, Zip_PasswordEncryptsAndIsStoredCoded) {
    WriteBytes(D("src/secret.txt"), "top secret");
    auto* zip = Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("locked.zip"));
        a->SetPassword("s3cret");
        a->SetInclude({"Files=" + D("src/*.txt")});
    });
    ASSERT_EQ(Run(), QString());
    EXPECT_FALSE(ReadBytes(D("locked.zip")).contains("top secret"));
    // The outside unzip program reads it with the password.
    QProcess unzip;
    // The option -p writes the entry to standard output, so the content can be compared without
    // extracting a file.
    unzip.start("unzip", {"-P", "s3cret", "-p", D("locked.zip"), "secret.txt"});
    unzip.waitForFinished(30000);
    EXPECT_EQ(unzip.readAllStandardOutput(), "top secret");

    // The project file holds the password coded, and reads it back.
    m_project.SetFileName(D("p.ovp"));
    m_project.SaveToFile();
    EXPECT_FALSE(ReadBytes(D("p.ovp")).contains("s3cret"));
    // Shows that the property was written at all; without this check, a file that simply dropped
    // the password would pass the one above.
    EXPECT_TRUE(ReadBytes(D("p.ovp")).contains("Password"));
    // A second project does the reading, so the password can only come from the file and not from
    // the action still in memory.
    TFlowProject loaded;
    loaded.SetFileName(D("p.ovp"));
    loaded.LoadFromFile();
    auto* back = qobject_cast<TZipAction*>(loaded.ActionByIndex(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Password(), "s3cret");
    (void)zip;
}

// ---- Unzip, unrar, 7-zip ----

struct TMaskCase {
    // Expected must be in the order of Tree, capitals first, and its length is also the count the
    // action has to log.
    const char* Name;
    const char* Mask;
    bool Recreate;
    QStringList Expected;
};

class UnzipMasks : public ArchiveActions, public ::testing::WithParamInterface<TMaskCase> {};

TEST_P(UnzipMasks, ExtractsWhatTheMaskTakes) {
    const TMaskCase& c = GetParam();
    MakeArchive(D("in.zip"), ARCHIVE_FORMAT_ZIP,
                {{"a.txt", "a"}, {"README", "r"}, {"docs/b.txt", "b"}, {"docs/c.csv", "c"}});
    Add<TUnzipAction>(&m_project, "Unzip", [&](TUnzipAction* a) {
        a->SetArchiveName(D("in.zip"));
        a->SetOutputDir(D("out"));
        a->SetExtractFiles(c.Mask);
        a->SetRecreateDirs(c.Recreate);
    });
    ASSERT_EQ(Run(), QString());
    // A mask that fits no entry is no error: the run succeeds, logs 0 files, and Tree gives an
    // empty list.
    EXPECT_EQ(Tree(D("out/")), c.Expected);
    EXPECT_EQ(Logged(), QStringList{QStringLiteral("Unziped %1 file(s).").arg(c.Expected.size())});
}

INSTANTIATE_TEST_SUITE_P(
    Unzip, UnzipMasks,
    ::testing::Values(
        TMaskCase{"EmptyTakesAll", "", true, {"README", "a.txt", "docs/b.txt", "docs/c.csv"}},
        // "*.*" is a mask like any other: a name without "." does not fit it.
        TMaskCase{
            "StarDotStarSkipsNamesWithoutDot", "*.*", true, {"a.txt", "docs/b.txt", "docs/c.csv"}},
        TMaskCase{"MaskIsCaseSensitive", "*.TXT", true, {}},
        TMaskCase{"FlatWithoutFolders", "*.txt", false, {"a.txt", "b.txt"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Entries are written in the order given, which matters for the cases where one link builds on
// another.
struct THostileCase {
    const char* Name;
    QList<TEntry> Entries;
    const char* Named; // the entry the message names
};

class HostileEntries : public ArchiveActions, public ::testing::WithParamInterface<THostileCase> {};

TEST_P(HostileEntries, FailNamingTheEntryAndWriteNothingOutside) {
    const THostileCase& c = GetParam();
    // A tar, written through libarchive, keeps names such as "../evil.txt" and the link targets as
    // they are given.
    MakeArchive(D("bad.tar"), ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, c.Entries);
    Add<TUnzipAction>(&m_project, "Unzip", [&](TUnzipAction* a) {
        a->SetArchiveName(D("bad.tar"));
        // The output folder lies two levels down, so a step of "../../" still ends inside the
        // scratch folder, where the search for "evil" can find what was written.
        a->SetOutputDir(D("deep/out"));
        a->SetRecreateDirs(true);
    });
    const QString error = Run();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.Named))) << error.toStdString();
    EXPECT_TRUE(error.contains("outside the output folder")) << error.toStdString();
    // Nothing landed beside or above the output folder.
    EXPECT_EQ(Tree(m_dir).filter(QRegularExpression("evil")), QStringList());
}

// In ChainedLinks, "sub/b" points to "..", which is the output folder itself. Read as text,
// "sub/b/../evil" is sub/evil and looks inside; followed through the link, it goes from the output
// folder up to deep/evil. A check on the text of a target alone would therefore let it pass.
INSTANTIATE_TEST_SUITE_P(
    Unzip, HostileEntries,
    ::testing::Values(
        THostileCase{"DotDot", {{"ok.txt", "ok"}, {"../evil.txt", "x"}}, "../evil.txt"},
        THostileCase{"DotDotInside", {{"a/../../evil.txt", "x"}}, "a/../../evil.txt"},
        THostileCase{"Absolute", {{"/tmp/evil-abs.txt", "x"}}, "/tmp/evil-abs.txt"},
        THostileCase{"LinkOut", {{"link", {}, "../../evil"}}, "link"},
        THostileCase{"AbsoluteLink", {{"sub/link", {}, "/etc"}}, "sub/link"},
        // A link inside followed by a file written through it.
        THostileCase{"LinkThenFileThroughIt", {{"up", {}, ".."}, {"up/evil.txt", "x"}}, "up"},
        // Each link stays inside on its own; the second steps back out of the first.
        THostileCase{"ChainedLinks", {{"sub/b", {}, ".."}, {"a", {}, "sub/b/../evil"}}, "a"},
        // The same two in the other order: the link comes where the first target stepped out.
        THostileCase{
            "ChainedLinksLinkLast", {{"a", {}, "sub/b/../evil"}, {"sub/b", {}, ".."}}, "sub/b"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ArchiveActions, Unzip_LinkStandingWhereAFileGoes_IsReplacedNotFollowed) {
    WriteBytes(D("victim.txt"), "keep me");
    QDir().mkpath(D("out"));
    // Opening out/a.txt for writing would follow this link and overwrite victim.txt, so the link
    // itself has to be removed or replaced first.
    ASSERT_TRUE(QFile::link(D("victim.txt"), D("out/a.txt")));
    MakeArchive(D("in.zip"), ARCHIVE_FORMAT_ZIP, {{"a.txt", "new"}});
    Add<TUnzipAction>(&m_project, "Unzip", [&](TUnzipAction* a) {
        a->SetArchiveName(D("in.zip"));
        a->SetOutputDir(D("out"));
    });
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(ReadBytes(D("victim.txt")), "keep me");
    EXPECT_FALSE(QFileInfo(D("out/a.txt")).isSymLink());
    EXPECT_EQ(ReadBytes(D("out/a.txt")), "new");
}

TEST_F(ArchiveActions, Unzip_LinkInsideTheFolderIsMade) {
    // A relative target counts from the folder of the link: "a.txt" in docs/latest means
    // docs/a.txt, while the link at the top has to name the folder.
    MakeArchive(D("in.tar"), ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
                {{"docs/a.txt", "a"}, {"docs/latest", {}, "a.txt"}, {"top", {}, "docs/a.txt"}});
    Add<TUnzipAction>(&m_project, "Unzip", [&](TUnzipAction* a) {
        a->SetArchiveName(D("in.tar"));
        a->SetOutputDir(D("out"));
        a->SetRecreateDirs(true);
    });
    ASSERT_EQ(Run(), QString());
    // symLinkTarget gives an absolute path even for a relative link, so it is compared with the
    // absolute path of the file.
    EXPECT_EQ(QFileInfo(D("out/docs/latest")).symLinkTarget(),
              QFileInfo(D("out/docs/a.txt")).absoluteFilePath());
    EXPECT_EQ(ReadBytes(D("out/top")), "a");
}

TEST_F(ArchiveActions, Unzip_BadInput_FailsClearly) {
    MakeArchive(D("good.zip"), ARCHIVE_FORMAT_ZIP, {{"a.txt", QByteArray(100000, 'a')}});
    QByteArray damaged = ReadBytes(D("good.zip"));
    // The central directory of a zip stands at its end, so cutting the file in half takes away the
    // directory and part of the data.
    damaged.truncate(damaged.size() / 2);
    WriteBytes(D("damaged.zip"), damaged);
    WriteBytes(D("src/s.txt"), "secret text");
    ASSERT_EQ(WriteZipArchive(D("locked.zip"), {{D("src/s.txt"), "s.txt"}}, "right", false, {}), 1);

    // Expected is only a fragment, since the messages hold the scratch path. For the locked
    // archive it is the entry that must be named, not the archive.
    const struct {
        const char* Archive;
        const char* Password;
        const char* Expected;
    } cases[] = {
        {"missing.zip", "", "missing.zip doesn't exists."},
        {"damaged.zip", "", "damaged.zip"},
        {"locked.zip", "", "s.txt"},
        {"locked.zip", "wrong", "s.txt"},
    };
    for (const auto& c : cases) {
        // A new project for each case, so the message checked cannot come from the case before.
        TFlowProject project;
        Add<TUnzipAction>(&project, "Unzip", [&](TUnzipAction* a) {
            a->SetArchiveName(D(c.Archive));
            a->SetOutputDir(D("out"));
            a->SetPassword(c.Password);
        });
        ASSERT_EQ(RunProject(project), rrError) << c.Archive << " " << c.Password;
        EXPECT_TRUE(ErrorMessage(project).contains(c.Expected))
            << ErrorMessage(project).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(D("out/s.txt")) && ReadBytes(D("out/s.txt")) == "secret text");

    // The counterpart: the same archive opens with the right password, so the failures above come
    // from the password and not from the archive.
    TFlowProject right;
    Add<TUnzipAction>(&right, "Unzip", [&](TUnzipAction* a) {
        a->SetArchiveName(D("locked.zip"));
        a->SetOutputDir(D("right"));
        a->SetPassword("right");
    });
    ASSERT_EQ(RunProject(right), rrSuccess) << ErrorMessage(right).toStdString();
    EXPECT_EQ(ReadBytes(D("right/s.txt")), "secret text");
}

// A wrong password, or an encryption libarchive cannot undo, fails the action and leaves the
// file of the same name as it was, with no fragment or empty file beside it.
TEST_F(ArchiveActions, Unzip_WrongPassword_KeepsTheExistingFileAndLeavesNoEmptyOne) {
    WriteBytes(D("src/s.txt"), "secret text");
    ASSERT_EQ(WriteZipArchive(D("zipcrypto.zip"), {{D("src/s.txt"), "s.txt"}}, "right", false, {}),
              1);
    QProcess sz;
    // Run inside src, so that the entry is called plain "s.txt", the name of the file already
    // standing in the output folder.
    sz.setWorkingDirectory(D("src"));
    sz.start("7z", {"a", "-bd", "-tzip", "-mem=AES256", "-pright", D("aes.zip"), "s.txt"});
    ASSERT_TRUE(sz.waitForFinished(60000));
    ASSERT_EQ(sz.exitCode(), 0) << sz.readAllStandardOutput().toStdString();
    sz.start("7z", {"a", "-bd", "-pright", D("locked.7z"), "s.txt"});
    ASSERT_TRUE(sz.waitForFinished(60000));
    ASSERT_EQ(sz.exitCode(), 0) << sz.readAllStandardOutput().toStdString();

    for (const char* archive : {"zipcrypto.zip", "aes.zip", "locked.7z"}) {
        SCOPED_TRACE(archive);
        // Each archive is tried twice: over a folder that already has an s.txt, and into one that
        // does not exist yet. Both paths end in "/", as Tree needs.
        const QString over = D("over-") + archive + "/";
        const QString fresh = D("fresh-") + archive + "/";
        WriteBytes(over + "s.txt", "keep me");
        for (const QString& out : {over, fresh}) {
            TFlowProject project;
            Add<TUnzipAction>(&project, "Unzip", [&](TUnzipAction* a) {
                a->SetArchiveName(D(archive));
                a->SetOutputDir(out);
                a->SetPassword("wrong");
            });
            EXPECT_EQ(RunProject(project), rrError);
        }
        EXPECT_EQ(ReadBytes(over + "s.txt"), "keep me");
        EXPECT_EQ(Tree(over), QStringList{"s.txt"});
        // Tree lists files and links only, so the run may have created the output folder itself,
        // as long as it is empty.
        EXPECT_EQ(Tree(fresh), QStringList());
    }
}

// A backslash is a folder separator only in entries made on DOS or Windows: the Zip action's
// own archive of "back\slash.txt" gives that file back, the same archive marked as made on
// MS-DOS gives a folder.
TEST_F(ArchiveActions, Unzip_BackslashSeparatesFoldersOnlyForDosEntries) {
    WriteBytes(D("src/back\\slash.txt"), "b");
    Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("unix.zip"));
        a->SetInclude({"Files=" + D("src/*.txt")});
    });
    ASSERT_EQ(Run(), QString());
    QByteArray dos = ReadBytes(D("unix.zip"));
    // Finds the record of the single entry in the central directory. Its bytes 4 and 5 hold the
    // version that made it, and byte 5 is the system: 3 for Unix, 0 for MS-DOS. A local header
    // comes first in the file, so the position must be above 0. No check sum covers this byte, so
    // it can be changed in place.
    const qsizetype central = dos.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    ASSERT_EQ(quint8(dos[central + 5]), 3); // made on Unix
    dos[central + 5] = 0;
    WriteBytes(D("dos.zip"), dos);

    const struct {
        const char* Archive;
        QStringList Files;
    } cases[] = {{"unix.zip", {"back\\slash.txt"}}, {"dos.zip", {"back/slash.txt"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        const QString out = D("out-") + c.Archive + "/";
        TFlowProject project;
        Add<TUnzipAction>(&project, "Unzip", [&](TUnzipAction* a) {
            a->SetArchiveName(D(c.Archive));
            a->SetOutputDir(out);
            a->SetRecreateDirs(true);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        // The same entry name gives one file with a backslash in its name from unix.zip, and a
        // file slash.txt in a folder back from dos.zip.
        EXPECT_EQ(Tree(out), c.Files);
        EXPECT_EQ(ReadBytes(out + c.Files.first()), "b");
    }
}

TEST_F(ArchiveActions, Unrar_StoredArchive_MaskAndFolders) {
    MakeStoredRar(D("in.rar"), {{"a.txt", "hello"}, {"sub/b.dat", "world"}, {"sub/c.txt", "c"}});
    auto* unrar = Add<TUnrarAction>(&m_project, "Unrar", [&](TUnrarAction* a) {
        a->SetArchiveName(D("in.rar"));
        a->SetOutputDir(D("all"));
        a->SetExtractFiles("*.*");
        a->SetRecreateDirs(true);
    });
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Logged(), QStringList{"Unrar 3 file(s)."});
    EXPECT_EQ(Tree(D("all/")), (QStringList{"a.txt", "sub/b.dat", "sub/c.txt"}));
    EXPECT_EQ(ReadBytes(D("all/sub/b.dat")), "world");
    unrar->SetOutputDir(D("flat"));
    unrar->SetExtractFiles("sub/*.txt");
    unrar->SetRecreateDirs(false);
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Tree(D("flat/")), QStringList{"c.txt"});
    // Only the second run's line is there: the messages of the first run do not carry over.
    EXPECT_EQ(Logged(), QStringList{"Unrar 1 file(s)."});
}

TEST_F(ArchiveActions, Unrar_DamagedArchive_Fails) {
    MakeStoredRar(D("in.rar"), {{"a.txt", "hello"}});
    QByteArray rar = ReadBytes(D("in.rar"));
    // The name is the last header field, right after the 4 attribute bytes, so 3 bytes before it
    // lies the second of these. XOR with a value other than zero is sure to change the byte.
    rar[rar.indexOf("a.txt") - 3] ^= 0x55; // inside the file header: its check sum fails
    WriteBytes(D("in.rar"), rar);
    Add<TUnrarAction>(&m_project, "Unrar", [&](TUnrarAction* a) {
        a->SetArchiveName(D("in.rar"));
        a->SetOutputDir(D("out"));
    });
    const QString error = Run();
    EXPECT_TRUE(error.startsWith(D("in.rar") + ":")) << error.toStdString();
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(ArchiveActions, UnSevenZip_KeepsFoldersAndFailsOnEncryptedArchive) {
    WriteBytes(D("src/dir/a.txt"), "a");
    WriteBytes(D("src/b.txt"), "b");
    QProcess sz;
    sz.setWorkingDirectory(D("src"));
    sz.start("7z", {"a", "-bd", D("plain.7z"), "dir", "b.txt"});
    ASSERT_TRUE(sz.waitForFinished(60000));
    ASSERT_EQ(sz.exitCode(), 0) << sz.readAllStandardOutput().toStdString();
    // The option -mhe=on encrypts the headers as well, so not even the names can be listed without
    // decrypting.
    sz.start("7z", {"a", "-bd", "-psecret", "-mhe=on", D("locked.7z"), "b.txt"});
    ASSERT_TRUE(sz.waitForFinished(60000));
    ASSERT_EQ(sz.exitCode(), 0);

    auto* un7 = Add<TUnSevenZipAction>(&m_project, "7z", [&](TUnSevenZipAction* a) {
        a->SetArchiveName(D("plain.7z"));
        a->SetOutputDir(D("out"));
        a->SetRecreateDirs(false); // stored, but 7-Zip entries always keep their folders
    });
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Tree(D("out/")), (QStringList{"b.txt", "dir/a.txt"}));
    EXPECT_EQ(Logged(), QStringList{"Unziped 2 file(s)."});

    un7->SetArchiveName(D("locked.7z"));
    un7->SetOutputDir(D("locked"));
    // This is the right password, so the failure comes from the kind of encryption and not from a
    // wrong word.
    un7->SetPassword("secret");
    const QString error = Run();
    EXPECT_TRUE(error.startsWith(D("locked.7z") + ":")) << error.toStdString();
    EXPECT_EQ(Tree(D("locked/")), QStringList());
}

// ---- Backup ----

TEST_F(ArchiveActions, Backup_CopiesNewAndChangedFilesOnly) {
    WriteBytes(D("src/same.txt"), "same");
    WriteBytes(D("src/changed.txt"), "new contents");
    WriteBytes(D("src/deep/new.txt"), "new");
    WriteBytes(D("src/skip.tmp"), "tmp");
    WriteBytes(D("src/Upper.txt"), "u");
    WriteBytes(D("bak/same.txt"), "same");
    WriteBytes(D("bak/changed.txt"), "old contents");
    // Same contents, another date: not copied.
    const utimbuf old{1000000, 1000000};
    ::utime(QFile::encodeName(D("bak/same.txt")).constData(), &old);
    // All 5 source files fit the include masks and count as checked, even skip.tmp, which is then
    // excluded. same.txt is left alone, so changed.txt, deep/new.txt and Upper.txt make the 3
    // copied.
    Add<TBackupAction>(&m_project, "Backup", [&](TBackupAction* a) {
        a->SetSource(D("src"));
        a->SetDestination(D("bak"));
        a->SetInclude({"*.txt", "*.tmp"});
        // Patterns meet the path in lower case: the upper-case one excludes nothing.
        a->SetExclude({"*.tmp", "*UPPER.TXT"});
    });
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Tree(D("bak/")),
              (QStringList{"Upper.txt", "changed.txt", "deep/new.txt", "same.txt"}));
    EXPECT_EQ(ReadBytes(D("bak/changed.txt")), "new contents");
    // The old date is still there, so the file was really left alone and not rewritten with the
    // same contents.
    EXPECT_EQ(QFileInfo(D("bak/same.txt")).lastModified().toSecsSinceEpoch(), 1000000);
    EXPECT_EQ(Logged(), QStringList{"5 file(s) checked, 3 file(s) copied to backup folder."});
}

TEST_F(ArchiveActions, Backup_CopyThatFails_FailsTheAction) {
    WriteBytes(D("src/sub/a.txt"), "a");
    WriteBytes(D("src/b.txt"), "b");
    // A file named "sub" blocks the folder of that name, so sub/a.txt cannot be copied, whatever
    // rights the test runs with.
    WriteBytes(D("bak/sub"), "a file where the folder must go");
    Add<TBackupAction>(&m_project, "Backup", [&](TBackupAction* a) {
        a->SetSource(D("src/"));
        a->SetDestination(D("bak/"));
        a->SetInclude({"*.txt"});
    });
    EXPECT_EQ(Run(), "1 file(s) could not be copied to the backup folder.");
    // One failed copy does not stop the others: b.txt is still copied and the summary is logged,
    // although the action ends in an error.
    EXPECT_EQ(Logged(), QStringList{"2 file(s) checked, 1 file(s) copied to backup folder."});
    EXPECT_EQ(ReadBytes(D("bak/b.txt")), "b");
}

TEST_F(ArchiveActions, Backup_UnreadableBackupFile_CountsAsNotAccessible) {
    WriteBytes(D("src/a.txt"), "a");
    QDir().mkpath(D("bak/a.txt")); // a folder cannot be read as the file's copy
    Add<TBackupAction>(&m_project, "Backup", [&](TBackupAction* a) {
        a->SetSource(D("src"));
        a->SetDestination(D("bak"));
        a->SetInclude({"*.txt"});
    });
    // Unlike a failed copy, a backup file that cannot be read does not fail the action; it is only
    // counted in the log line.
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(
        Logged(),
        QStringList{
            "1 file(s) checked,  1 file(s) not accessible, 0 file(s) copied to backup folder."});
}

} // namespace

namespace {

// Runs an outside archive program; its exit code (-1 when it did not end).
int RunTool(const QString& program, const QStringList& args, const QString& folder = QString(),
            QByteArray* output = nullptr) {
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    // Puts error output into the same text, so a failing check can show the tool's own complaint.
    // It has to be set before the start.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits up to five minutes. It is also false when the program could not be started, so a tool
    // that is not installed gives -1 and not an exit code.
    if (!p.waitForFinished(300000))
        return -1;
    if (output)
        *output = p.readAll();
    // After a crash the exit code means nothing, so that counts as -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST_F(ArchiveActions, OurZip_PassesTheOutsideTestersWithUnicodeAndLongNames) {
    // 204 characters, close to but within the 255 bytes that common Linux file systems allow for a
    // name.
    const QString longName = QString(200, QChar('n')) + ".txt";
    WriteBytes(D("src/Grüße ☃.txt"), "unicode");
    WriteBytes(D("src/") + longName, "long");
    WriteBytes(D("src/deep/er/c.bin"), QByteArray(70000, 'c'));
    Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("ours.zip"));
        a->SetInclude({"Files=" + D("src/*.*") + "|SubDirs=1"});
    });
    ASSERT_EQ(Run(), QString());
    QByteArray out;
    // The outside programs unpack each entry in memory and compare its check sum, so this tests
    // the data as well as the list of names.
    EXPECT_EQ(RunTool("unzip", {"-t", D("ours.zip")}, {}, &out), 0) << out.toStdString();
    EXPECT_EQ(RunTool("7z", {"t", D("ours.zip")}, {}, &out), 0) << out.toStdString();
    EXPECT_EQ(ListedByBsdtar(D("ours.zip")),
              (QStringList{"Grüße ☃.txt", "deep/er/c.bin", longName}));
    // And back through our own unzip.
    ASSERT_EQ(ExtractArchive(D("ours.zip"), D("back"), {}), 3);
    EXPECT_EQ(ReadBytes(D("back/Grüße ☃.txt")), "unicode");
    EXPECT_EQ(ReadBytes(D("back/") + longName), "long");
}

TEST_F(ArchiveActions, ArchivesOfTheOutsideTools_AreRead) {
    WriteBytes(D("src/top.txt"), "top");
    WriteBytes(D("src/dir/inner.txt"), "inner");
    QDir().mkpath(D("src/empty"));
    // Run inside src so that the stored names are relative. The folder "empty" has no files, so it
    // can reach the archive only as an entry of its own.
    ASSERT_EQ(RunTool("zip", {"-q", "-r", "-P", "pw", D("tool.zip"), "top.txt", "dir", "empty"},
                      D("src")),
              0);
    ASSERT_EQ(RunTool("7z", {"a", "-bd", D("tool.7z"), "top.txt", "dir", "empty"}, D("src")), 0);

    TFlowProject project;
    Add<TUnzipAction>(&project, "Unzip", [&](TUnzipAction* a) {
        a->SetArchiveName(D("tool.zip"));
        a->SetOutputDir(D("fromzip"));
        a->SetPassword("pw");
        a->SetRecreateDirs(true);
    });
    Add<TUnSevenZipAction>(&project, "7z", [&](TUnSevenZipAction* a) {
        a->SetArchiveName(D("tool.7z"));
        a->SetOutputDir(D("from7z"));
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    for (const char* folder : {"fromzip/", "from7z/"}) {
        EXPECT_EQ(ReadBytes(D(folder) + "top.txt"), "top") << folder;
        EXPECT_EQ(ReadBytes(D(folder) + "dir/inner.txt"), "inner") << folder;
        // Checked by itself because Tree would not show an empty folder.
        EXPECT_TRUE(QFileInfo(D(folder) + "empty").isDir()) << folder << " keeps empty folders";
    }
}

TEST_F(ArchiveActions, Unzip_DiskFullWhileExtracting_FailsNamingTheFile) {
    QByteArray big(2 << 20, '\0');
    QRandomGenerator random(11);
    for (char& c : big)
        c = char(random.generate());
    WriteBytes(D("src/big.bin"), big);
    // Packed before the limit applies, so only the unpacking in the child process can run into it:
    // 2 MiB of content against 1 MiB allowed.
    ASSERT_EQ(WriteZipArchive(D("big.zip"), {{D("src/big.bin"), "big.bin"}}, {}, false, {}), 1);
    // In a child process whose files may not grow past 1 MB, as on a full disk.
    const int code = RunWithFileSizeLimit(1 << 20, [&] {
        TFlowProject project;
        Add<TUnzipAction>(&project, "Unzip", [&](TUnzipAction* a) {
            a->SetArchiveName(D("big.zip"));
            a->SetOutputDir(D("full"));
        });
        // The exit code is all that comes back from the child, so it tells the outcomes apart: 0
        // as expected, 1 no error was reported, 2 the message does not name the file.
        if (RunProject(project) != rrError)
            return 1;
        return ErrorMessage(project).contains("big.bin") ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

// A file past 4 GiB goes into the archive in the zip64 form (a sparse file: no disk is used).
TEST_F(ArchiveActions, Zip_FileOver4GiB_IsStoredAsZip64) {
    // This is 4294971392 bytes, past the 4294967295 that a 32-bit size field can hold; cut to 32
    // bits it would read as 4096. The cast comes before the shift because 4 << 30 does not fit an
    // int.
    const qint64 size = (qint64(4) << 30) + 4096;
    {
        // The block closes the file before the action opens it.
        QFile file(D("src/huge.bin"));
        ASSERT_TRUE(QDir().mkpath(D("src")) && file.open(QIODevice::WriteOnly));
        // Sets the length without writing data. The content reads as zeros, which also keep the
        // packed archive small.
        ASSERT_TRUE(file.resize(size));
    }
    Add<TZipAction>(&m_project, "Zip", [&](TZipAction* a) {
        a->SetZipName(D("huge.zip"));
        a->SetInclude({"Files=" + D("src/huge.bin")});
    });
    ASSERT_EQ(Run(), QString());
    QByteArray out;
    ASSERT_EQ(RunTool("7z", {"l", "-slt", D("huge.zip")}, {}, &out), 0) << out.toStdString();
    // The size is looked for in the outside tool's listing first and then in our own, so writer
    // and reader cannot agree on the same wrong value.
    EXPECT_TRUE(out.contains("Size = " + QByteArray::number(size))) << out.toStdString();
    const QList<TArchiveEntry> entries = ListArchive(D("huge.zip"), {});
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().Size, size);
}

} // namespace
