/*
 * Pins down the helper functions for wildcard masks, token lists, file names, running programs,
 * walking and deleting folders, INI-remembered program paths and variable hints. Pure text
 * functions are checked through tables of cases, while the others work on real files in scratch
 * folders and on child processes started for the purpose. Touch fills those folders, ReadFile
 * reads back what a child wrote, and Relative strips the scratch path so that listings can be
 * compared as short names. Tests that would ask the user something first install a recorder, which
 * supplies the scripted answer and keeps the texts shown.
 */
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"

#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Missing parent folders are made first, so one call can build a whole branch of a tree. Opening
// with WriteOnly also empties a file that was already there. A failed ASSERT_TRUE leaves only this
// helper: the test is marked as failed but its body goes on.
void Touch(const QString& path, const QByteArray& data = QByteArray()) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened reads as empty, so a missing output shows up as a mismatch with the
// expected text.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Expects each path to start with base, and base to have no slash at its end, since one separator
// is cut too: with base "/t/find" (7 characters), "/t/find/Sub/c.Txt" is cut at 8 and gives
// "Sub/c.Txt".
QStringList Relative(const QString& base, const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out.append(p.mid(base.size() + 1));
    return out;
}

} // namespace

// Matching here respects case and must cover the whole text. A single star accepts nothing at all,
// but the double star in these rows wants at least one character: "a" fails "a**" while "ab"
// passes, and "" fails "**" while "a" passes.
TEST(WildcardMatch, Table) {
    struct TCase {
        const char* text;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"", "*", true},         {"abc", "a?c", true},    {"ABC", "a*", false},
        {"a", "a**", false},     {"a", "a*", true},       {"ab", "a**", true},
        {"", "", true},          {"", "**", false},       {"a", "**", true},
        {"abc", "abc", true},    {"abc", "ab", false},    {"ab", "abc", false},
        {"abc", "*c", true},     {"abc", "*b", false},    {"axbxc", "a*b*c", true},
        {"abc", "?", false},     {"", "?", false},        {"file.txt", "*.txt", true},
        {"aXb", "a?b**", false}, {"aXbY", "a?b**", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expected)
            << "'" << c.text << "' ~ '" << c.pattern << "'";
}

// Nothing is timed here: a matcher that tried every way of sharing 10000 letters among 30 stars
// would simply never return, and the test would hang.
TEST(WildcardMatch, ManyStarsAgainstALongText_Finish) {
    const QString text = QString(10000, QLatin1Char('a'));
    const QString stars = QString(30, QLatin1Char('*'));
    EXPECT_FALSE(WildcardMatch(text, stars + "b"));
    // The pattern needs 31 separate letters "a" and then a final "b"; the text has 10000 and the
    // "b", so a match exists but many stars have to give way to find it.
    EXPECT_TRUE(WildcardMatch(text + "b", "a" + QString("*a").repeated(30) + "*b"));
    EXPECT_FALSE(MatchesMask(text, stars + "b"));
}

// Besides ignoring case, a mask differs from a plain wildcard in that "*.*" also accepts a name
// without a dot. The whole name must still match, so "a" does not accept "Ab".
TEST(MatchesMask, IgnoresCase_Table) {
    struct TCase {
        const char* name;
        const char* mask;
        bool expected;
    } cases[] = {
        {"Report.TXT", "*.txt", true}, {"noext", "*.*", true}, {"noext", "*", true},
        {"a.b", "?.B", true},          {"abc", "a*c*", true},  {"abc", "*.txt", false},
        {".hidden", "*", true},        {"Ab", "a", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.expected) << c.name << " ~ " << c.mask;
}

// A pipe closes an item rather than separating two, so "a||b|" gives three items and no empty
// fourth, "|" gives one empty item and "" gives none.
TEST(TextHelpers, SplitPipeList_Table) {
    struct TCase {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"a||b|", {"a", "", "b"}}, {"", {}}, {"|", {""}}, {"abc", {"abc"}}, {"|x", {"", "x"}},
    };
    for (const TCase& c : cases) {
        // The list starts with an entry to show that the split appends and does not clear what the
        // caller already had.
        QStringList list{"kept"};
        SplitPipeList(c.text, list);
        EXPECT_EQ(list, QStringList{"kept"} + c.expected) << c.text;
    }
}

// A separator at the end adds no token ("a;" counts 1), but one at the start does (";a" counts 2).
// Indexes start at 0, and one out of range, even negative, gives "" just as an empty token does,
// so callers must use the count to tell them apart.
TEST(TextHelpers, CountTokensAndGetToken_Table) {
    EXPECT_EQ(CountTokens("", ';'), 0);
    EXPECT_EQ(CountTokens("a;", ';'), 1);
    EXPECT_EQ(CountTokens(";a", ';'), 2);
    EXPECT_EQ(CountTokens("a;;b", ';'), 3);
    EXPECT_EQ(GetToken("a;", ';', 0), "a");
    EXPECT_EQ(GetToken("a;", ';', 1), "");
    EXPECT_EQ(GetToken("a;;b", ';', 2), "b");
    EXPECT_EQ(GetToken("a;;b", ';', 1), "");
    EXPECT_EQ(GetToken("a;b", ';', 5), "");
    EXPECT_EQ(GetToken("a;b", ';', -1), "");
    EXPECT_EQ(BoolToText(true), "True");
    EXPECT_FALSE(IsUserProperty("name"));
    EXPECT_FALSE(IsUserProperty("TAG"));
    EXPECT_TRUE(IsUserProperty("DisplayName"));
}

// Only the last dot of the last path part counts: the dot in folder "a.b" is ignored, and
// ".profile" leaves nothing before its dot. Both slash and backslash end a folder.
TEST(FileNames, ExtractFileNameNoExt_Table) {
    struct TCase {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\a\\b.tar.gz", "b.tar"},
        {"/home/u/b.tar.gz", "b.tar"},
        {".profile", ""},
        {"/x/noext", "noext"},
        {"a.b/c", "c"},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractFileNameNoExt(c.path), c.expected) << c.path;
}

// Any bytes of a file name come back from its text byte for byte: bytes that are not UTF-8
// are kept, and a byte-order mark is a character of the name, at its start or after a kept
// byte, never dropped.
TEST(FileNames, BytesToTextAndBack_Table) {
    // A byte that is not part of valid UTF-8 becomes the code unit 0xDC00 plus the byte: 0xE9
    // turns into 0xDCE9. The last row is a surrogate spelled in three bytes, which UTF-8 forbids,
    // so each byte is kept on its own.
    const struct {
        // Literals are split before a "b" because a hex escape takes in every hex digit that
        // follows, and "\xBFb" would be read as one escape.
        QByteArray bytes;
        const char16_t* text; // lone surrogates kept as they are
    } cases[] = {
        {"plain.txt", u"plain.txt"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"caf\xE9", u"caf\xDCE9"},
        {"\xEF\xBB\xBF"
         "b.txt",
         u"\uFEFFb.txt"},
        {"\xFF\xEF\xBB\xBF"
         "b",
         u"\xDCFF\uFEFFb"},
        {"a\xEF\xBB\xBF\xEF\xBB\xBF", u"a\uFEFF\uFEFF"},
        {"\xF0\x90\x80\x80\x80", u"\U00010000\xDC80"},
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
    };
    for (const auto& c : cases) {
        // Shown as hex, since some rows hold bytes that cannot be printed as text.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(FsNameToText(c.bytes), QStringView(c.text).toString());
        EXPECT_EQ(TextToFsName(FsNameToText(c.bytes)), c.bytes);
    }
}

// Quotes group characters and are then dropped, even in the middle of a word: a"b c"d becomes "ab
// cd". An empty pair still yields an argument, a quote left open runs to the end of the line, and
// backslashes stay as they are.
TEST(CommandLine, Split_Table) {
    struct TCase {
        const char* line;
        QStringList expected;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -b  \"two words\"",
         {"C:\\Program Files\\x.exe", "-b", "two words"}},
        {"\"\" arg", {"", "arg"}},
        {"a\"b c\"d", {"ab cd"}},
        {"  ", {}},
        {"x \"unterminated quote", {"x", "unterminated quote"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(RunAndWait, MissingProgram_RaisesAndLeavesNoOutputFile) {
    const QString folder = NewTestFolder("run-missing");
    const QString out = folder + "/out.tmp";
    const QString err = folder + "/err.tmp";
    // An unknown name, an empty quoted name and an empty line must all end in the same error.
    for (const QString& line :
         {QString("no-such-program-xyz arg"), QString("\"\" arg"), QString("")}) {
        try {
            RunAndWait(line, folder, out, err);
            FAIL() << "no exception for " << line.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Error in WinExecute: No such file or directory");
        }
        // Hidden entries are listed too, so no leftover of either output file can slip by.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// The two outputs differ only in whether they existed before the call. For the one that did, its
// presence is checked, not its content.
TEST(RunAndWait, MissingProgram_KeepsOutputFilesThatWereThere) {
    const QString folder = NewTestFolder("run-missing-kept");
    const QString out = folder + "/out.txt";
    const QString err = folder + "/err.txt";
    Touch(out, "the user's own file");
    EXPECT_THROW(RunAndWait("no-such-program-xyz", folder, out, err), Exception);
    EXPECT_TRUE(QFileInfo::exists(out));
    EXPECT_FALSE(QFileInfo::exists(err)); // created by the call: removed
}

TEST(RunAndWait, ExitCodeOutputsInputAndFolder) {
    const QString folder = NewTestFolder("run-ok");
    EXPECT_EQ(RunAndWait("sh -c \"exit 3\"", "", "", ""), 3);
    EXPECT_EQ(RunAndWait("true", "", "", ""), 0);
    // A child ended by a signal reports 128 plus the signal number, here 137. The $$ is expanded
    // by sh itself, to its own process id.
    EXPECT_EQ(RunAndWait("sh -c \"kill -9 $$\"", "", "", ""), 128 + 9);

    const QString out = folder + "/out.txt";
    const QString err = folder + "/err.txt";
    Touch(out, "old content that must go");
    // Standard input is /dev/null: cat ends at once instead of waiting for a terminal.
    EXPECT_EQ(RunAndWait("sh -c \"pwd; cat; echo problem 1>&2\"", folder, out, err), 0);
    // The expected folder has its links resolved, so the comparison also holds when the scratch
    // folder is reached through a link.
    EXPECT_EQ(QString(ReadFile(out)), QDir(folder).canonicalPath() + "\n");
    EXPECT_EQ(ReadFile(err), "problem\n");
}

TEST(RunAndWait, QuotedArgumentsArriveWhole) {
    const QString out = NewTestFolder("run-args") + "/out.txt";
    // printf repeats its format for each argument, so the brackets show where each one begins and
    // ends: three pairs for three arguments, the empty one included.
    EXPECT_EQ(RunAndWait("printf [%s] \"two  words\" \"\" x\"y z\"", "", out, ""), 0);
    EXPECT_EQ(ReadFile(out), "[two  words][][xy z]");
}

TEST(RunAndWait, NoShellInterpretsTheLine) {
    const QString folder = NewTestFolder("run-noshell");
    const QString out = folder + "/out.txt";
    // Everything after echo is plain argument text, so the rm is only printed and no file "y"
    // appears.
    EXPECT_EQ(RunAndWait("echo $HOME;rm -rf x `id` > y", folder, out, ""), 0);
    EXPECT_EQ(ReadFile(out), "$HOME;rm -rf x `id` > y\n");
    EXPECT_FALSE(QFileInfo::exists(folder + "/y"));
}

// The parent folder of the output does not exist, so the file cannot be opened. Unlike a missing
// program this raises nothing, and the command's own exit code comes back.
TEST(RunAndWait, OutputFileThatCannotBeCreated_RunsWithoutRedirection) {
    EXPECT_EQ(RunAndWait("sh -c \"echo hi\"", "", TestScratchDir() + "/no/such/folder/out", ""), 0);
}

namespace {

// root/
//   b.TXT, a.txt, .hidden.txt, other.dat
//   Sub/ c.Txt, Deeper/ d.txt
//   .hiddendir/ e.txt
//   link -> root/Sub (a symbolic link to a folder)
QString BuildTree(const QString& name) {
    const QString root = NewTestFolder(name);
    Touch(root + "/b.TXT");
    Touch(root + "/a.txt");
    Touch(root + "/.hidden.txt");
    Touch(root + "/other.dat");
    Touch(root + "/Sub/c.Txt");
    Touch(root + "/Sub/Deeper/d.txt");
    Touch(root + "/.hiddendir/e.txt");
    // The link points at a folder already in the tree, so a search that followed it would report
    // the files of Sub twice.
    QFile::link(root + "/Sub", root + "/link");
    return root;
}

} // namespace

TEST(FindFiles, KeepsRealCaseAndSkipsHiddenFoldersAndLinks) {
    const QString root = BuildTree("find");
    QStringList list;
    // Five matches: three at the top, c.Txt and d.txt. The hidden file counts, but e.txt does not,
    // because its folder is hidden.
    EXPECT_EQ(FindFiles(nullptr, "*.TXT", root, list, true), 5);
    QStringList rel = Relative(root, list);
    // The folder's own files come first, in the file system's order.
    QStringList top = rel.mid(0, 3);
    top.sort();
    EXPECT_EQ(top, QStringList({".hidden.txt", "a.txt", "b.TXT"}));
    EXPECT_EQ(rel.mid(3), QStringList({"Sub/c.Txt", "Sub/Deeper/d.txt"}));

    QStringList flat;
    // The slash at the end of the folder is accepted, and without subfolders the count is the four
    // files at the top, other.dat included.
    EXPECT_EQ(ListFiles("*.*", root + "/", false, flat), 4);
}

TEST(FindFiles, AbortRequest_CheckedOnlyBeforeDescending) {
    const QString root = BuildTree("find-abort");
    TFlowProject project;
    project.RequestAbort();
    QStringList list;
    EXPECT_EQ(FindFiles(&project, "*.txt", root, list, false), 3); // never asks
    list.clear();
    EXPECT_THROW(FindFiles(&project, "*.txt", root, list, true), EAbort);
    EXPECT_EQ(list.size(), 3); // the files found so far stay

    int asked = 0;
    list.clear();
    // The callback says stop from its third call on: the first two answers let the walk into Sub
    // and Deeper, and the third ends it with all five matches already listed.
    EXPECT_THROW(FindFilesChecked([&asked]() { return ++asked > 2; }, "*.txt", root, list, true),
                 EAbort);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(list.size(), 5);
}

TEST(Folders, ListFolders_PreOrderWithoutHiddenOrLinks) {
    const QString root = BuildTree("folders");
    QDir().mkpath(root + "/Sub/Second");
    QStringList list;
    EXPECT_EQ(ListFolders(root, true, list), 3);
    const QStringList rel = Relative(root, list);
    ASSERT_EQ(rel.size(), 3);
    EXPECT_EQ(rel[0], "Sub");
    // A parent must come before its children, but the order of siblings is up to the file system,
    // so they are sorted before comparing.
    QStringList children = rel.mid(1);
    children.sort();
    EXPECT_EQ(children, QStringList({"Sub/Deeper", "Sub/Second"}));
    QStringList flat;
    EXPECT_EQ(ListFolders(root, false, flat), 1);
}

TEST(Folders, DeleteFolder_NeverFollowsLinksAndReportsWhatStays) {
    const QString outside = NewTestFolder("outside");
    Touch(outside + "/precious.txt");
    const QString root = NewTestFolder("delete");
    Touch(root + "/a.txt");
    Touch(root + "/.dot");
    Touch(root + "/Sub/b.txt");
    QFile::link(outside, root + "/Sub/to-outside");
    QFile::link(outside + "/precious.txt", root + "/file-link");
    QFile readOnly(root + "/ro.txt");
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    // On Linux, removing a file needs write permission on its folder, not on the file, so this one
    // must still go.
    readOnly.setPermissions(QFile::ReadOwner);

    QStringList notDeleted;
    // The count covers the files directly in the folder; Sub/b.txt is deleted as well but not
    // counted.
    EXPECT_EQ(DeleteFolder(root, &notDeleted), 4); // a.txt, .dot, file-link, ro.txt
    EXPECT_TRUE(notDeleted.isEmpty()) << notDeleted.join(",").toStdString();
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));

    // A hidden subfolder stays, and with it the folder; the caller learns of it.
    const QString kept = NewTestFolder("delete-hidden");
    Touch(kept + "/x.txt");
    Touch(kept + "/.git/config");
    notDeleted.clear();
    // The path is passed with a slash at its end but reported back without it. The single deletion
    // is x.txt.
    EXPECT_EQ(DeleteFolder(kept + "/", &notDeleted), 1);
    EXPECT_EQ(notDeleted, QStringList({kept}));
    EXPECT_TRUE(QFileInfo::exists(kept + "/.git/config"));
}

TEST(Sizes, AreSixtyFourBit) {
    const QString root = NewTestFolder("sizes");
    // 3 << 30 is 3221225472, beyond the 2147483647 that a signed 32-bit size can hold.
    const qint64 big = qint64(3) << 30; // 3 GiB, sparse
    {
        QFile f(root + "/Big.bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(big));
    }
    Touch(root + "/.hidden/small.txt", "12345");
    Touch(root + "/sub/seven.txt", "1234567");
    QFile::link(root + "/Big.bin", root + "/sub/link-to-big");
    EXPECT_EQ(FileSizeOf(root + "/big.*"), big);
    EXPECT_EQ(FileSizeOf(root + "/missing.*"), 0);
    // The file in the hidden folder adds its 5 bytes, unlike in FindFiles, while the link adds
    // nothing; following it would count the 3 GiB twice.
    EXPECT_EQ(GetFolderSize(root), big + 5 + 7);

    TFileInfoRec info;
    ASSERT_TRUE(GetFileInfo(root + "/BIG.BIN", info) || GetFileInfo(root + "/b?g.BIN", info));
    EXPECT_EQ(info.Size, big);
    EXPECT_EQ(info.Name, "Big.bin");
    EXPECT_FALSE(info.Attr & faDirectory);

    // A failed lookup must leave the caller's record as it was, so it is filled with marker values
    // first.
    TFileInfoRec unchanged;
    unchanged.Size = 42;
    unchanged.Name = "before";
    EXPECT_FALSE(GetFileInfo(root + "/nothing-here", unchanged));
    EXPECT_FALSE(GetFileInfo(root + "/*.none", unchanged));
    EXPECT_EQ(unchanged.Size, 42);
    EXPECT_EQ(unchanged.Name, "before");
    ASSERT_TRUE(GetFileInfo(root + "/.hid*", unchanged));
    EXPECT_TRUE(unchanged.Attr & faHidden);
    EXPECT_TRUE(unchanged.Attr & faDirectory);
}

TEST(Paths, DataFoldersAndDrives) {
    // Expected paths are built from the same environment variables, so the test follows whatever
    // folders the run has set.
    const QString common = qEnvironmentVariable("ORVANEFLOW_COMMON_APPDATA");
    EXPECT_EQ(GetCommonAppDataPath("OrvaneFlow"), common + "/OrvaneFlow/");
    EXPECT_EQ(GetCommonAppDataPath("OrvaneFlow/"), common + "/OrvaneFlow/");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), qEnvironmentVariable("ORVANEFLOW_USER_APPDATA"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAM_FILES), "/opt");
    EXPECT_EQ(GetSpecialFolderPath(9999), "");
    EXPECT_TRUE(IsDriveReady(TestScratchDir()));
    // A path that does not exist yet still counts as ready, so a target can be checked before it
    // is created.
    EXPECT_TRUE(IsDriveReady(TestScratchDir() + "/not/yet/there.txt"));
    EXPECT_FALSE(IsDriveReady(""));
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
    EXPECT_FALSE(GetLocalComputerName().isEmpty());

    const QString temp = GetTempFile(TestScratchDir(), "dcc");
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith("dcc"));
    EXPECT_TRUE(QFileInfo(temp).isFile());
    // The first call has already created its file, so a second call with the same prefix must pick
    // another name.
    EXPECT_NE(GetTempFile(TestScratchDir(), "dcc"), temp);
}

TEST(Applications, FindAndRememberProgramPaths) {
    TInstalledRecorder installed;
    const QString ini = GetUserIniFileName("OrvaneFlow");
    const QString tool = TestScratchDir() + "/tool.exe";
    Touch(tool);

    QString path = "unchanged";
    // A configured path that exists is taken at once, without a question.
    FindApplication("tool.exe", tool, sfProgramFiles, path);
    EXPECT_EQ(path, tool);
    EXPECT_TRUE(installed.service->shown.isEmpty());

    // A configured path that is gone: the user is asked; No leaves the path alone.
    installed.service->answer = mrNo;
    path = "unchanged";
    FindApplication("tool.exe", "/gone/tool.exe", sfProgramFiles, path);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(installed.service->shown,
              QStringList({"Question? File tool.exe doesn't exists. Do you want OrvaneFlow to "
                           "try to find tool.exe?"}));

    // Yes searches: the search path first, a Windows name also without ".exe".
    installed.service->answer = mrYes;
    FindApplication("sh.exe", "/gone/sh.exe", sfWindows, path);
    EXPECT_TRUE(path.endsWith("/sh")) << path.toStdString();
    EXPECT_EQ(FindFileInSystem("sh", 7), "");

    // Remembered in the user INI only when the file exists.
    SaveApplicationPath("svn.exe", "/gone/svn", path);
    // The path goes back to the caller even though the file is missing; only the INI entry is held
    // back.
    EXPECT_EQ(path, "/gone/svn");
    EXPECT_EQ(ReadIniString(ini, "Applications", "svn.exe", "none"), "none");
    SaveApplicationPath("svn.exe", tool, path);
    EXPECT_EQ(ReadIniString(ini, "Applications", "svn.exe", "none"), tool);
    installed.service->shown.clear();
    path.clear();
    // With no configured path, the remembered INI entry is used before anybody is asked.
    FindApplication("svn.exe", "", sfProgramFiles, path);
    EXPECT_EQ(path, tool);
    EXPECT_TRUE(installed.service->shown.isEmpty());

    installed.service->answer = mrNo;
    FindApplication("never-seen.exe", "", sfProgramFiles, path);
    EXPECT_EQ(installed.service->shown.last(),
              "Question? Do you want OrvaneFlow to try to find never-seen.exe?");
}

// The message goes to the user through the interaction service and the caller gets EAbort. A
// letter outside ASCII is refused like a leading digit, a space or an empty name.
TEST(Validators, CheckValidName_ShowsTheMessageThenAbortsSilently) {
    TInstalledRecorder installed;
    struct TName {
        const char* text;
        bool ok;
    } names[] = {{"Name_1", true}, {"_x", true}, {"1abc", false},
                 {"a b", false},   {"", false},  {"ä", false}};
    for (const TName& n : names) {
        if (n.ok)
            EXPECT_NO_THROW(CheckValidName(n.text)) << n.text;
        else
            EXPECT_THROW(CheckValidName(n.text), EAbort) << n.text;
    }
    EXPECT_EQ(installed.service->shown.last(), "Error: This is not valid name.");
}

TEST(VariableHint, ValuesKindsAndMissingNames) {
    TFlowProject project;
    project.BuildSystemVariables();
    TFlowVariable* flag = project.Variables()->Add();
    flag->SetVariableName("Flag");
    flag->SetValue(Variant(true));
    // This variable never gets a value, which must read differently from the next one, set to Null
    // on purpose.
    TFlowVariable* nothing = project.Variables()->Add();
    nothing->SetVariableName("Nothing");
    TFlowVariable* nul = project.Variables()->Add();
    nul->SetVariableName("Nul");
    nul->SetValue(Variant::Null());
    TFlowVariable* count = project.Variables()->Add();
    count->SetVariableName("Count");
    count->SetValue(Variant(12));

    QString hint;
    // The name is found whatever its case, and a Boolean shows as -1 for true and 0 for false. The
    // last argument decides between the bare value and a hint that also names the kind of
    // variable.
    GetVariableHint(&project, "flag", hint, false);
    EXPECT_EQ(hint, "-1");
    flag->SetValue(Variant(false));
    GetVariableHint(&project, "Flag", hint, false);
    EXPECT_EQ(hint, "0");
    GetVariableHint(&project, "Nothing", hint, false);
    EXPECT_EQ(hint, "Unassigned");
    GetVariableHint(&project, "Nul", hint, false);
    EXPECT_EQ(hint, "Null");
    GetVariableHint(&project, "Count", hint, true);
    EXPECT_EQ(hint, "Project variable\r\nValue: 12");
    // An unknown name gives a message in the hint instead of an exception.
    GetVariableHint(&project, "Missing", hint, true);
    EXPECT_EQ(hint, "Can't find variable Missing.");
    GetVariableHint(&project, "mode", hint, true);
    EXPECT_TRUE(hint.startsWith("System variable\r\nValue: ")) << hint.toStdString();
}
