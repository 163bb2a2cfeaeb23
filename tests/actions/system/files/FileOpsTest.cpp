// Copy, delete, the files iterator, folders and renames on real files in a scratch folder.

#include "actions/system/SystemTestSupport.h"
#include "actions/system/files/ActionCopyFiles.h"
#include "actions/system/files/ActionDeleteFiles.h"
#include "actions/system/files/ActionFilesIterator.h"
#include "actions/system/files/ActionFolder.h"
#include "actions/system/files/ActionRenameFile.h"
#include "actions/system/files/ActionRenameFolder.h"
#include "actions/system/files/FileActionCommon.h"

#include <QDirIterator>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a small tree of real files for each test, runs copy, delete, iterate, rename and folder
// actions on it, and then looks at what is left on disk as well as at the log. Each file in the
// tree holds its own relative path as content, so a copy shows which source it came from. Tree
// lists a folder with its hidden entries, which is how leftover temporary files would show up.
// Names that are not valid UTF-8 are written and checked through system calls on raw bytes,
// because a QString cannot carry them unchanged.
void SetTimeAndMode(const QString& path, time_t mtime, mode_t mode) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    // A failed ASSERT leaves just this helper; the calling test records the failure and goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct stat StatOf(const QString& path) {
    // If stat fails the zeroed struct is returned, so comparisons of time or mode fail instead of
    // reading garbage. Links are followed.
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every entry below a folder, relative and sorted: shows leftovers and what was touched.
QStringList Tree(const QString& dir) {
    QStringList out;
    // Links to folders are listed but not entered, as FollowSymlinks is not set. The paths
    // returned keep their leading slash when dir has none at its end, as in "/b.txt".
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(dir.size());
    // Sorted by character code: dots come first, then capitals, then small letters, so "/.hid"
    // stands before "/Report.TXT" and "/c.csv" comes last.
    out.sort();
    return out;
}

class FileOps : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_dir = NewFolder();
        for (const char* name : {"data/Report.TXT", "data/b.txt", "data/.hidden.txt", "data/c.csv",
                                 "data/Sub/d.txt", "data/Sub/b.txt", "data/.hid/e.txt"})
            WriteBytes(m_dir + name, QByteArray(name));
    }
    // The name is joined as it is, without a separator being added or backslashes being turned.
    QString D(const char* name) const { return m_dir + QString::fromUtf8(name); }
    // Copies data/*.txt into out/, then deletes them.
    void AddCopyAndDelete(TFlowProject& project) const {
        // The copy has to come first, since both actions use the same mask and the delete takes
        // away the sources.
        Add<TCopyFilesAction>(&project, "Copy1", [&](TCopyFilesAction* a) {
            a->SetSource(D("data/*.txt"));
            a->SetDestination(D("out/"));
        });
        Add<TDeleteFilesAction>(&project, "Del1",
                                [&](TDeleteFilesAction* a) { a->SetFiles(D("data/*.txt")); });
    }
    // A file whose name is given as the bytes the file system holds, text or not.
    static void WriteRaw(const QByteArray& path, const QByteArray& content) {
        // O_EXCL makes the call fail if the name is already there, so a test cannot quietly reuse
        // a file from the tree.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }

    QString m_dir;
};

TEST_F(FileOps, Selection_MaskIgnoresCaseKeepsRealCaseSkipsHiddenFolders) {
    // The mask ignores case in both directions, and the results carry the case found on disk.
    // Hidden files match, while hidden folders are not entered: data/.hid/e.txt is in no expected
    // list, even in the recursive ones.
    const struct {
        const char* Source;
        bool Recursive;
        QStringList Expected; // relative to the folder, in order of the search per folder
    } cases[] = {
        {"data/*.txt",
         true,
         {"data/.hidden.txt", "data/Report.TXT", "data/Sub/b.txt", "data/Sub/d.txt", "data/b.txt"}},
        {"data/*.TXT", false, {"data/.hidden.txt", "data/Report.TXT", "data/b.txt"}},
        {"data\\?.txt", false, {"data/b.txt"}},
        // A file named exactly is the one file, as written, whatever the flag says.
        {"data\\Sub\\b.txt", true, {"data\\Sub\\b.txt"}},
        // A folder without a mask, and ".." as a mask, name no files.
        {"data", false, {}},
        {"data/Sub/..", true, {}},
        {"missing/*.txt", true, {}},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        // Calls the selection directly, without an action.
        QStringList got = SelectFiles(&project, D(c.Source), c.Recursive);
        for (QString& path : got)
            path = path.mid(m_dir.size());
        // Files of a folder come before those of its subfolders; within one folder the
        // system's order counts, so compare sorted.
        std::sort(got.begin(), got.end());
        QStringList expected = c.Expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << c.Source;
    }
    TFlowProject project;
    const QStringList ordered = SelectFiles(&project, D("data/*.txt"), true);
    // Three files lie in data and two in data/Sub. Places 0 and 2 must still belong to the folder
    // itself and place 3 to the subfolder, which pins the border between the two groups.
    ASSERT_EQ(ordered.size(), 5);
    EXPECT_FALSE(ordered.at(0).contains("/Sub/"));
    EXPECT_FALSE(ordered.at(2).contains("/Sub/"));
    EXPECT_TRUE(ordered.at(3).contains("/Sub/"));
}

TEST_F(FileOps, Copy_FolderForm_SkipsExistingKeepsTimesAndModesLeavesNoTemporaryFiles) {
    // A time long past and an unusual mode, so that values kept from the source cannot be mistaken
    // for those of a freshly written file.
    SetTimeAndMode(D("data/b.txt"), 1000000000, 0640);
    TFlowProject project;
    Add<TCopyFilesAction>(&project, "Copy1", [&](TCopyFilesAction* a) {
        a->SetSource(D("data/*.txt"));
        // No closing slash and no such folder yet: with several files selected the destination is
        // still taken as a folder and is created.
        a->SetDestination(D("out"));
        a->SetIncludeSubFolders(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // Side by side in the destination: the second b.txt meets the first.
    EXPECT_EQ(RunLog(project), QStringList{"Copy1: 4 file(s) copied, 1 file(s) skipped."});
    EXPECT_EQ(Tree(D("out")), (QStringList{"/.hidden.txt", "/Report.TXT", "/b.txt", "/d.txt"}));
    // data/b.txt is met before data/Sub/b.txt, so the first one wins and the second is the one
    // skipped. That makes five selected files: four copied and one skipped.
    EXPECT_EQ(ReadBytes(D("out/b.txt")), QByteArray("data/b.txt"));
    EXPECT_EQ(StatOf(D("out/b.txt")).st_mtim.tv_sec, 1000000000);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(StatOf(D("out/b.txt")).st_mode & 0777, 0640u);

    TFlowProject again;
    Add<TCopyFilesAction>(&again, "Copy2", [&](TCopyFilesAction* a) {
        a->SetSource(D("data/Sub/*.txt"));
        a->SetDestination(D("out/"));
        // Both names are in out already, so with overwrite two files are copied and none skipped,
        // and the number of files stays at four.
        a->SetOverwrite(true);
    });
    ASSERT_EQ(RunProject(again), rrSuccess);
    EXPECT_EQ(RunLog(again), QStringList{"Copy2: 2 file(s) copied, 0 file(s) skipped."});
    EXPECT_EQ(ReadBytes(D("out/b.txt")), QByteArray("data/Sub/b.txt"));
    EXPECT_EQ(Tree(D("out")).size(), 4);
}

TEST_F(FileOps, Copy_OneFileForm_CopiesToTheNameAnExistingFolderThereIsASkip) {
    QDir().mkpath(D("backup"));
    TFlowProject project;
    Add<TCopyFilesAction>(&project, "ToName", [&](TCopyFilesAction* a) {
        a->SetSource(D("data/c.csv"));
        // One file and no closing slash: the destination is the name of the new file, and its
        // missing parent folder is created.
        a->SetDestination(D("new/copy.csv"));
    });
    Add<TCopyFilesAction>(&project, "ToFolderName", [&](TCopyFilesAction* a) {
        // The mask fits just c.csv, so this too is a copy of one file, and "backup" is read as a
        // file name. A folder of that name exists, so the file is skipped and not put inside.
        a->SetSource(D("data/*.csv"));
        a->SetDestination(D("backup"));
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(ReadBytes(D("new/copy.csv")), QByteArray("data/c.csv"));
    EXPECT_EQ(RunLog(project), (QStringList{"ToName: 1 file(s) copied, 0 file(s) skipped.",
                                            "ToFolderName: 0 file(s) copied, 1 file(s) skipped."}));
    EXPECT_TRUE(Tree(D("backup")).isEmpty());
}

TEST_F(FileOps, Copy_MissingDeepDestination_ReportsEachFileDoesTheRestAndFails) {
    TFlowProject project;
    auto* copy = Add<TCopyFilesAction>(&project, "Copy1", [&](TCopyFilesAction* a) {
        // "?" stands for exactly one character, so b.txt is the only match.
        a->SetSource(D("data/?.txt"));
        // Two levels are missing here. A copy creates the last folder but not its parents, so the
        // file cannot be written.
        a->SetDestination(D("new/deep/"));
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(copy->Status(), asError);
    const QStringList log = RunLog(project);
    // Checked with ASSERT because the lines are read by index next.
    ASSERT_EQ(log.size(), 3) << log.join('\n').toStdString();
    EXPECT_EQ(log.at(0), "Copy1: Can't copy " + D("data/b.txt") + " to " + D("new/deep/b.txt") +
                             ": No such file or directory");
    EXPECT_EQ(log.at(1), QStringLiteral("Copy1: 0 file(s) copied, 1 file(s) skipped."));
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("1 file(s) could not be copied."));
    // The failed attempt must not leave the first missing level behind either.
    EXPECT_FALSE(QFileInfo::exists(D("new")));
}

TEST_F(FileOps, Copy_WriteFailure_LeavesTheTargetAsItWasAndNoPartOfTheCopy) {
    // Both files are written before the limit applies, since the source is itself larger than the
    // limit.
    WriteBytes(D("big.bin"), QByteArray(64 * 1024, 'x'));
    WriteBytes(D("out/big.bin"), "old");
    // The source has 64 KiB and the limit is 16 KiB, so writing breaks off partway. The checks are
    // folded into a single 1 or 0, as an int is what the helper passes back.
    const int result = RunWithFileSizeLimit(16 * 1024, [&] {
        QString reason;
        const TCopyResult r = CopyFileTo(D("big.bin"), D("out/big.bin"), true, &reason);
        return r == TCopyResult::Failed && reason == QStringLiteral("File too large") ? 1 : 0;
    });
    EXPECT_EQ(result, 1);
    // The old content survives only if the copy is not written straight over the target. The
    // listing below then shows that the unfinished copy is gone as well.
    EXPECT_EQ(ReadBytes(D("out/big.bin")), QByteArray("old"));
    EXPECT_EQ(Tree(D("out")), QStringList{"/big.bin"});
}

TEST_F(FileOps, Copy_ANamedPipeInTheSelectionIsReportedTheRestIsCopied) {
    // The pipe's name fits the mask, so it gets into the selection like a normal file. Opening it
    // for reading could block the run.
    ASSERT_EQ(::mkfifo(QFile::encodeName(D("data/pipe.txt")).constData(), 0600), 0);
    TFlowProject project;
    Add<TCopyFilesAction>(&project, "Copy1", [&](TCopyFilesAction* a) {
        a->SetSource(D("data/*.txt"));
        a->SetDestination(D("out/"));
    });
    // Must exist before the run, because a blocked copy would not return control to the test.
    TPipeRescuer rescuer(D("data/pipe.txt"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_FALSE(rescuer.Finish());
    const QStringList log = RunLog(project);
    EXPECT_TRUE(log.contains("Copy1: Can't copy " + D("data/pipe.txt") + " to " +
                             D("out/pipe.txt") + ": It is not a regular file."))
        << log.join('\n').toStdString();
    // The three regular files arrive whatever the position of the pipe in the selection, so one
    // bad entry does not end the loop.
    EXPECT_EQ(Tree(D("out")), (QStringList{"/.hidden.txt", "/Report.TXT", "/b.txt"}));
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("1 file(s) could not be copied."));
}

TEST_F(FileOps, BreakOnZeroFiles_FailsOnlyWhenSet) {
    // Without the flag, zero files is a success with an ordinary summary. With it the copy fails
    // and the run stops there, so Del1 leaves no line in the second log.
    const struct {
        bool Break;
        TRunResult Result;
        QStringList Log;
        const char* Error;
    } cases[] = {
        {false,
         rrSuccess,
         {"Copy1: 0 file(s) copied, 0 file(s) skipped.", "Del1: 0 file(s) deleted."},
         ""},
        {true, rrError, {"Copy1: No files to copy."}, "No files to copy."},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TCopyFilesAction>(&project, "Copy1", [&](TCopyFilesAction* a) {
            a->SetSource(D("data/*.none"));
            a->SetDestination(D("out/"));
            a->SetBreakOnZeroFiles(c.Break);
        });
        Add<TDeleteFilesAction>(&project, "Del1", [&](TDeleteFilesAction* a) {
            a->SetFiles(D("data/*.none"));
            a->SetBreakOnZeroFiles(c.Break);
        });
        EXPECT_EQ(RunProject(project), c.Result);
        EXPECT_EQ(RunLog(project), c.Log);
        EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Error));
    }
    // The delete needs a project of its own: in the table above the failing copy keeps it from
    // being reached.
    TFlowProject project;
    Add<TDeleteFilesAction>(&project, "Del1", [&](TDeleteFilesAction* a) {
        a->SetFiles(D("data/*.none"));
        a->SetBreakOnZeroFiles(true);
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("No files to delete."));
}

TEST_F(FileOps, Delete_ByMask_ReadOnlyFileStaysIsReportedAndFailsTheAction) {
    // On Unix the right to delete a file comes from its folder, so the system would remove a 0444
    // file without complaint. The action must check for read-only itself.
    ASSERT_EQ(::chmod(QFile::encodeName(D("data/Report.TXT")).constData(), 0444), 0);
    TFlowProject project;
    Add<TDeleteFilesAction>(&project, "Del1",
                            [&](TDeleteFilesAction* a) { a->SetFiles(D("data/*.txt")); });
    EXPECT_EQ(RunProject(project), rrError);
    // The refused file is reported first, then the number deleted, then the error that fails the
    // action. The two deletions are .hidden.txt and b.txt.
    EXPECT_EQ(RunLog(project),
              (QStringList{"Del1: Can't delete " + D("data/Report.TXT") + ": The file is read-only",
                           "Del1: 2 file(s) deleted.", "Del1: 1 file(s) could not be deleted."}));
    // Without the subfolder flag the matching files in Sub and .hid stay.
    EXPECT_EQ(Tree(D("data")), (QStringList{"/.hid", "/.hid/e.txt", "/Report.TXT", "/Sub",
                                            "/Sub/b.txt", "/Sub/d.txt", "/c.csv"}));
}

TEST_F(FileOps, Delete_LinkInSelection_GoesAsALinkTargetStays) {
    WriteBytes(D("outside/keep.txt"), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(D("outside/keep.txt")).constData(),
                        QFile::encodeName(D("data/link.txt")).constData()),
              0);
    TFlowProject project;
    Add<TDeleteFilesAction>(&project, "Del1",
                            [&](TDeleteFilesAction* a) { a->SetFiles(D("data/link.txt")); });
    ASSERT_EQ(RunProject(project), rrSuccess);
    // Asks about the link itself. A plain exists() follows links and would speak about the target.
    EXPECT_FALSE(QFileInfo(D("data/link.txt")).isSymLink());
    EXPECT_EQ(ReadBytes(D("outside/keep.txt")), QByteArray("keep"));
}

TEST_F(FileOps, FilesIterator_HandsRealCasePathsAndStopsOnBreak) {
    TFlowProject project;
    AddVariable(project, "F");
    QStringList seen;
    // The probe is added with the iterator as its parent, so its Work runs once per file. The path
    // must already be in F at that moment, which is why it is read inside the lambda.
    auto* iterator = Add<TFilesIteratorAction>(&project, "Iter", [&](TFilesIteratorAction* a) {
        a->SetSource(D("data/R*.TXT"));
        a->SetAssignToVar("F");
    });
    Add<TChildProbe>(iterator, "Body", [&](TChildProbe* a) {
        a->Work = [&] { seen << project.VariableByName("F")->GetValue().ToString(); };
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(seen, QStringList{D("data/Report.TXT")});
    EXPECT_EQ(RunLog(project).first(), "Iter: Executed for " + D("data/Report.TXT") + ".");

    // A break in a child ends the loop after its first file.
    TFlowProject broken;
    int runs = 0;
    auto* loop = Add<TFilesIteratorAction>(&broken, "Iter", [&](TFilesIteratorAction* a) {
        a->SetSource(D("data/*.txt"));
        // Five files are selected, so a loop that ignored the break would count to 5.
        a->SetIncludeSubFolders(true);
    });
    Add<TChildProbe>(loop, "Body", [&](TChildProbe* a) {
        a->Work = [&] {
            ++runs;
            // Called from inside the body: the file in progress is finished and the next one is
            // not started.
            loop->SetBreakLoop(true);
        };
    });
    ASSERT_EQ(RunProject(broken), rrSuccess) << ErrorMessage(broken).toStdString();
    EXPECT_EQ(runs, 1);

    TFlowProject missing;
    Add<TFilesIteratorAction>(&missing, "Iter", [&](TFilesIteratorAction* a) {
        a->SetSource(D("data/*.txt"));
        // An unknown variable fails the iterator before any file counts as handled.
        a->SetAssignToVar("Nope");
    });
    EXPECT_EQ(RunProject(missing), rrError);
    EXPECT_TRUE(RunLog(missing).filter("Executed for").isEmpty());
}

// A file whose name is 8-bit text, not UTF-8, as older systems leave them.
class FileOpsRawNames : public FileOps {
protected:
    void SetUp() override {
        // The base has to run first, as it sets m_dir and creates the data folder the raw file
        // goes into.
        FileOps::SetUp();
        // The byte E9 is an accented e in Latin-1. In UTF-8 it would have to start a three-byte
        // sequence, so followed by a dot it is invalid.
        m_raw = QFile::encodeName(D("data/")) + "caf\xE9.txt";
        WriteRaw(m_raw, "raw");
    }
    // Takes bytes and asks the system directly; a trip through QString would change the name.
    static bool Exists(const QByteArray& path) { return ::access(path.constData(), F_OK) == 0; }
    QByteArray m_raw;
};

TEST_F(FileOpsRawNames, CopyAndDelete_TakeTheNameAsTheFileSystemHoldsIt) {
    TFlowProject project;
    AddCopyAndDelete(project);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // Four files match: .hidden.txt, Report.TXT, b.txt and the raw one. The matches in the
    // subfolders are not selected.
    EXPECT_EQ(RunLog(project), (QStringList{"Copy1: 4 file(s) copied, 0 file(s) skipped.",
                                            "Del1: 4 file(s) deleted."}));
    const QByteArray copy = QFile::encodeName(D("out/")) + "caf\xE9.txt";
    EXPECT_TRUE(Exists(copy));
    // Decoding the name replaces the bad byte. A copy made through a QString would be found under
    // that altered name, and "<missing>" shows there is none.
    EXPECT_EQ(ReadBytes(QFile::decodeName(copy)), QByteArray("<missing>")); // no lossy twin
    EXPECT_FALSE(Exists(m_raw));
}

TEST_F(FileOpsRawNames, FilesIterator_ANameThatIsNotTextFailsThatFileOnly) {
    TFlowProject project;
    AddVariable(project, "F");
    QStringList seen;
    auto* iterator = Add<TFilesIteratorAction>(&project, "Iter", [&](TFilesIteratorAction* a) {
        a->SetSource(D("data/*.txt"));
        a->SetAssignToVar("F");
    });
    Add<TChildProbe>(iterator, "Body", [&](TChildProbe* a) {
        a->Work = [&] { seen << project.VariableByName("F")->GetValue().ToString(); };
    });
    EXPECT_EQ(RunProject(project), rrError);
    // Sorted because the order within a folder is up to the file system.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{D("data/.hidden.txt"), D("data/Report.TXT"), D("data/b.txt")}));
    const QStringList log = RunLog(project);
    // The doubled backslash is meant: the message shows the bad byte as the four characters \xE9,
    // so it stays readable.
    EXPECT_TRUE(log.contains("Iter: Can't hand on " + D("data/caf\\xE9.txt") +
                             ": the name is not valid text."))
        << log.join('\n').toStdString();
    // Running on to the last file does not make the action a success; the failed name is counted
    // and reported at the end.
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("1 file(s) could not be handed on."));
}

// A name that begins with a byte-order mark, as some Windows tools write them, is a name of
// its own: copied and deleted as itself, never taken for the same name without the mark.
TEST_F(FileOps, NameBeginningWithAByteOrderMark_IsNotTakenForItsTwin) {
    const QByteArray mark("\xEF\xBB\xBF");
    const QByteArray marked = QFile::encodeName(D("data/")) + mark + "b.txt";
    // The content differs from that of the plain b.txt, so the checks can tell the two copies
    // apart.
    WriteRaw(marked, "marked");
    TFlowProject project;
    AddCopyAndDelete(project);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(RunLog(project), (QStringList{"Copy1: 4 file(s) copied, 0 file(s) skipped.",
                                            "Del1: 4 file(s) deleted."}));
    const QByteArray copy = QFile::encodeName(D("out/")) + mark + "b.txt";
    // The buffer is zeroed and longer than the six bytes of "marked", so the text is terminated
    // when it is turned into a QByteArray.
    char content[16] = {};
    const int in = ::open(copy.constData(), O_RDONLY);
    ASSERT_GE(in, 0);
    EXPECT_EQ(::read(in, content, sizeof content), 6);
    ::close(in);
    EXPECT_EQ(QByteArray(content), QByteArray("marked"));
    EXPECT_EQ(ReadBytes(D("out/b.txt")), QByteArray("data/b.txt"));
    // The marked original is gone as well. The four deletions therefore include both b.txt files,
    // and neither was counted twice.
    EXPECT_NE(::access(marked.constData(), F_OK), 0);
}

TEST_F(FileOps, Folder_CreateAndDelete_FailuresAreFailures) {
    WriteBytes(D("outside/keep.txt"), "keep");
    WriteBytes(D("tree/a.txt"), "a");
    WriteBytes(D("tree/sub/b.txt"), "b");
    // Links are placed in two ways: one inside a tree to be deleted, and below it one that is
    // itself the path to delete. Both lead to the folder outside, whose file must survive.
    ASSERT_EQ(::symlink(QFile::encodeName(D("outside")).constData(),
                        QFile::encodeName(D("tree/sub/out")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(D("outside")).constData(),
                        QFile::encodeName(D("linked")).constData()),
              0);
    WriteBytes(D("withhidden/.git/x"), "x");
    // The rows build on each other and run in order; the second "made" tests a folder left by the
    // first. Creating makes one level, so "no/parent" fails. Deleting what is not there counts as
    // success. A hidden folder inside stops the deletion and is counted as one item.
    const struct {
        const char* Path;
        TFolderMode Mode;
        TRunResult Result;
        const char* Error; // after the path
    } cases[] = {
        {"made", fmCreate, rrSuccess, ""},
        {"made", fmCreate, rrSuccess, ""}, // there already
        {"no/parent", fmCreate, rrError, ": No such file or directory"},
        {"data/c.csv", fmCreate, rrError, ": Not a directory"},
        {"tree", fmDelete, rrSuccess, ""},
        {"linked", fmDelete, rrSuccess, ""},
        {"withhidden", fmDelete, rrError, ": 1 item(s) could not be deleted"},
        {"gone", fmDelete, rrSuccess, ""},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TFolderAction>(&project, "F1", [&](TFolderAction* a) {
            a->SetSource(D(c.Path));
            a->SetFolderMode(c.Mode);
        });
        EXPECT_EQ(RunProject(project), c.Result) << c.Path;
        if (c.Result == rrSuccess) {
            EXPECT_EQ(RunLog(project),
                      QStringList{QStringLiteral("F1: %1 folder %2.")
                                      .arg(c.Mode == fmCreate ? "Create" : "Delete", D(c.Path))})
                << c.Path;
        } else {
            // Handing all three strings to one arg call fills the places in a single pass, so a
            // percent sign in a path or error is not taken for a place marker.
            EXPECT_EQ(ErrorMessage(project),
                      QStringLiteral("Can't %1 folder %2%3")
                          .arg(c.Mode == fmCreate ? "create" : "delete", D(c.Path), c.Error))
                << c.Path;
        }
    }
    EXPECT_TRUE(QFileInfo(D("made")).isDir());
    EXPECT_FALSE(QFileInfo::exists(D("tree")));
    // The link is checked as a link, since its target still exists.
    EXPECT_FALSE(QFileInfo(D("linked")).isSymLink());
    // Links inside and the deleted link itself led out of the folder: nothing there is gone.
    EXPECT_EQ(ReadBytes(D("outside/keep.txt")), QByteArray("keep"));
    // The refused deletion must leave the content of the hidden folder alone.
    EXPECT_TRUE(QFileInfo::exists(D("withhidden/.git/x")));
}

TEST_F(FileOps, RenameFile_OverwriteReplacesInOneStepOtherwiseFails) {
    WriteBytes(D("a.txt"), "new");
    WriteBytes(D("b.txt"), "old");
    // Overwrite is not set here, so an existing destination has to make the rename fail with both
    // files unchanged.
    TFlowProject refused;
    Add<TRenameFileAction>(&refused, "R1", [&](TRenameFileAction* a) {
        a->SetSource(D("a.txt"));
        a->SetDestination(D("b.txt"));
    });
    EXPECT_EQ(RunProject(refused), rrError);
    EXPECT_EQ(ErrorMessage(refused), "Can't rename " + D("a.txt") + " to " + D("b.txt"));
    EXPECT_EQ(ReadBytes(D("a.txt")), QByteArray("new"));
    EXPECT_EQ(ReadBytes(D("b.txt")), QByteArray("old"));

    TFlowProject project;
    Add<TRenameFileAction>(&project, "R2", [&](TRenameFileAction* a) {
        a->SetSource(D("a.txt"));
        a->SetDestination(D("b.txt"));
        a->SetOverwrite(true);
    });
    // A source that is not there never costs the destination.
    Add<TRenameFileAction>(&project, "R3", [&](TRenameFileAction* a) {
        // R2 has already moved a.txt away when this action runs, so its source is missing. An
        // action that removed the destination first would lose b.txt here.
        a->SetSource(D("a.txt"));
        a->SetDestination(D("b.txt"));
        a->SetOverwrite(true);
    });
    // The error comes from R3; the first log line shows that R2 did its work before that.
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(RunLog(project).first(), "R2: " + D("a.txt") + " renamed to " + D("b.txt") + ".");
    EXPECT_FALSE(QFileInfo::exists(D("a.txt")));
    EXPECT_EQ(ReadBytes(D("b.txt")), QByteArray("new"));
}

TEST_F(FileOps, MoveAcrossFileSystems_CopiesThenRemovesTheSource) {
    const QString other = QStringLiteral("/dev/shm");
    // A rename within one file system would succeed without any copying, so different device
    // numbers are needed to reach the copy and remove path. On one device the test is skipped.
    if (!QFileInfo(other).isDir() || StatOf(other).st_dev == StatOf(m_dir).st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The process number keeps test runs going on at the same time from using the same file.
    const QString target = other + QStringLiteral("/ovmove-%1.txt").arg(::getpid());
    WriteBytes(D("m.txt"), "moved");
    // Time set to a fixed past value, to show that the copy carries it over like a real rename
    // would.
    SetTimeAndMode(D("m.txt"), 1200000000, 0600);
    QString reason;
    ASSERT_TRUE(MoveFileTo(D("m.txt"), target, false, &reason)) << reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(D("m.txt")));
    EXPECT_EQ(ReadBytes(target), QByteArray("moved"));
    EXPECT_EQ(StatOf(target).st_mtim.tv_sec, 1200000000);
    // Back without overwrite onto an existing file: refused, both kept.
    WriteBytes(D("m.txt"), "here");
    // The refusal has to come before anything is copied or removed, because a move between file
    // systems is not a single step.
    EXPECT_FALSE(MoveFileTo(target, D("m.txt"), false, &reason));
    EXPECT_EQ(ReadBytes(target), QByteArray("moved"));
    EXPECT_EQ(ReadBytes(D("m.txt")), QByteArray("here"));
    // The target lies outside the scratch folder, so the test has to remove it itself.
    QFile::remove(target);
}

TEST_F(FileOps, RenameFolder_NeverOntoAnExistingName) {
    // An empty folder is the telling case: the system's rename silently replaces an empty
    // directory, so the action has to look for an existing name first.
    QDir().mkpath(D("empty"));
    TFlowProject project;
    Add<TRenameFolderAction>(&project, "R1", [&](TRenameFolderAction* a) {
        a->SetSource(D("data/Sub"));
        a->SetDestination(D("Moved"));
    });
    Add<TRenameFolderAction>(&project, "R2", [&](TRenameFolderAction* a) {
        // Works on the result of R1, so the two actions must run in this order.
        a->SetSource(D("Moved"));
        a->SetDestination(D("empty"));
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(RunLog(project).first(), "R1: " + D("data/Sub") + " renamed to " + D("Moved") + ".");
    EXPECT_EQ(ErrorMessage(project), "Can't rename " + D("Moved") + " to " + D("empty"));
    // The refused second rename leaves the folder whole under the name R1 gave it.
    EXPECT_EQ(Tree(D("Moved")), (QStringList{"/b.txt", "/d.txt"}));
    EXPECT_TRUE(Tree(D("empty")).isEmpty());
}

} // namespace
