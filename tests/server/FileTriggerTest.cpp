// The file trigger on real folders: create, change, rename and delete with masks, sub-folders
// made later, the coalescing of repeated writes, the file mode's size test, and a folder or
// file that does not exist.

#include "server/FileTrigger.h"
#include "TriggerTestSupport.h"
#include "platform/dirmon/DirMon.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Each call opens, writes and closes the file on its own, so a caller can produce separate
// modifications just by calling it twice. Without append, the old content is emptied first. A
// failed ASSERT_TRUE in here leaves only this helper; the calling test goes on.
void WriteFile(const QString& name, const QByteArray& data, bool append = false) {
    QFile file(name);
    ASSERT_TRUE(
        file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)));
    file.write(data);
}

// Past the time in which a modification still counts as part of the last change.
void PastBurst() {
    // This has to stay longer than the time in which the trigger merges modifications. If it were
    // shorter, the next write would join the previous change and the following WaitForRuns would
    // wait for a run that never comes.
    QThread::msleep(150);
}

} // namespace

// Runs collects the path that each run received in the variable Who, and expected grows by one
// path per step. The number given to WaitForRuns is a running total, so 2 means the run for the
// creation of a.txt plus the one for its change.
TEST(FileTrigger, FolderTreeWithMaskFiresForEachKindOfChange) {
    TTriggerFixture<TFileTrigger> f(QStringLiteral("filetree"));
    const QString dir = f.Folder + QStringLiteral("/watched");
    QDir().mkpath(dir + QStringLiteral("/old"));
    f.Trigger->SetMonitorFolder(true);
    f.Trigger->SetSubFolders(true);
    f.Trigger->SetFileName(dir);
    f.Trigger->SetMask(QStringLiteral("*.txt"));
    f.Trigger->SetAssignToVar(QStringLiteral("Who"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    ASSERT_TRUE(f.Trigger->DirMon()->Active());

    QStringList expected;
    // Names that do not match (another extension, capitals against a lower-case mask) are
    // reported before the one that does and must not fire.
    WriteFile(dir + QStringLiteral("/skip.log"), "x");
    WriteFile(dir + QStringLiteral("/UPPER.TXT"), "x");
    WriteFile(dir + QStringLiteral("/a.txt"), "first");
    expected << dir + QStringLiteral("/a.txt");
    ASSERT_TRUE(f.WaitForRuns(1));
    PastBurst();
    WriteFile(dir + QStringLiteral("/a.txt"), "longer text");
    expected << dir + QStringLiteral("/a.txt");
    ASSERT_TRUE(f.WaitForRuns(2));
    PastBurst();
    // Both names match the mask and both folders are watched, yet the move must add one run, not
    // one for each name.
    QFile::rename(dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/old/b.txt"));
    expected << dir + QStringLiteral("/a.txt"); // a rename fires with the old name
    ASSERT_TRUE(f.WaitForRuns(3));
    PastBurst();
    QFile::remove(dir + QStringLiteral("/old/b.txt"));
    expected << dir + QStringLiteral("/old/b.txt");
    ASSERT_TRUE(f.WaitForRuns(4));
    PastBurst();
    // A sub-folder made now, with a file in it at once, then that file changed later.
    QDir().mkpath(dir + QStringLiteral("/new/deeper"));
    // Written straight after its two folders, with no pause, so the file may be there before they
    // are watched. Its run must be neither lost nor doubled.
    WriteFile(dir + QStringLiteral("/new/deeper/c.txt"), "1");
    expected << dir + QStringLiteral("/new/deeper/c.txt");
    ASSERT_TRUE(f.WaitForRuns(5));
    PastBurst();
    WriteFile(dir + QStringLiteral("/new/deeper/c.txt"), "1234");
    expected << dir + QStringLiteral("/new/deeper/c.txt");
    ASSERT_TRUE(f.WaitForRuns(6));
    f.Settle();
    // Comparing the whole list after settling also catches a wrong order and surplus runs that the
    // waits above would let through.
    EXPECT_EQ(f.Runs, expected);
}

TEST(FileTrigger, AWriteInSeveralPiecesFiresOnce) {
    TTriggerFixture<TFileTrigger> f(QStringLiteral("filebursts"));
    const QString dir = f.Folder + QStringLiteral("/watched");
    QDir().mkpath(dir);
    // Made before arming, so its creation does not count as a run.
    WriteFile(dir + QStringLiteral("/doc.txt"), "old");
    f.Trigger->SetMonitorFolder(true);
    f.Trigger->SetFileName(dir);
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    // An editor saving: empties the file, then writes it in two pieces.
    WriteFile(dir + QStringLiteral("/doc.txt"), "new ");
    // There is deliberately no PastBurst before this append: a pause would make the two writes
    // separate changes.
    WriteFile(dir + QStringLiteral("/doc.txt"), "content", true);
    ASSERT_TRUE(f.WaitForRuns(1));
    // WaitForRuns returns at the first run; a second one for the appended piece would only show up
    // after this wait.
    f.Settle();
    EXPECT_EQ(f.Runs.size(), 1);
}

TEST(FileTrigger, FileModeFiresForItsFileOnlyAndOnlyWhenItsSizeChanges) {
    TTriggerFixture<TFileTrigger> f(QStringLiteral("filemode"));
    const QString file = f.Folder + QStringLiteral("/Watched.txt");
    // The file must exist before arming, because a missing one is reported and not watched.
    WriteFile(file, "abc");
    f.Trigger->SetFileName(file);
    f.Trigger->SetAssignToVar(QStringLiteral("Who"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    ASSERT_TRUE(f.Trigger->DirMon()->Active());

    WriteFile(file, "xyz"); // the first modification seen counts, whatever its size
    ASSERT_TRUE(f.WaitForRuns(1));
    PastBurst();
    // From "xyz" to "123" the size stays 3; only "12345" below, with 5 bytes, is a change. If this
    // write did fire, WaitForRuns(2) would be met too early, but the final comparison would find a
    // third entry.
    WriteFile(file, "123");                                    // same size: no change
    WriteFile(f.Folder + QStringLiteral("/other.txt"), "x");   // other files, one only
    WriteFile(f.Folder + QStringLiteral("/WATCHED.TXT"), "x"); // differing in case
    PastBurst();
    WriteFile(file, "12345");
    ASSERT_TRUE(f.WaitForRuns(2));
    f.Settle();
    EXPECT_EQ(f.Runs, (QStringList{f.Folder + QStringLiteral("/Watched.txt"),
                                   f.Folder + QStringLiteral("/Watched.txt")}));
}

// Watching needs both flags. Each is switched off in turn while the other stays on, and the
// monitor has to follow at once.
TEST(FileTrigger, WatchesOnlyWhileActiveAndEnabled) {
    TTriggerFixture<TFileTrigger> f(QStringLiteral("filearming"));
    f.Trigger->SetMonitorFolder(true);
    f.Trigger->SetFileName(f.Folder);
    f.Trigger->SetEnabled(true);
    EXPECT_FALSE(f.Trigger->DirMon()->Active());
    f.Trigger->SetActive(true);
    EXPECT_TRUE(f.Trigger->DirMon()->Active());
    f.Trigger->SetEnabled(false);
    EXPECT_FALSE(f.Trigger->DirMon()->Active());
    WriteFile(f.Folder + QStringLiteral("/quiet.txt"), "x");
    f.Settle();
    EXPECT_TRUE(f.Runs.isEmpty());
    // Enabling alone resumes the watch, as the trigger stayed active while it was disabled.
    f.Trigger->SetEnabled(true);
    EXPECT_TRUE(f.Trigger->DirMon()->Active());
    f.Trigger->SetActive(false);
    EXPECT_FALSE(f.Trigger->DirMon()->Active());
}

TEST(FileTrigger, MissingFolderOrFileIsReportedToTheProjectAndNotWatched) {
    struct TCase {
        bool folder;
        const char* message;
    };
    for (const TCase& c : {TCase{true, "Folder \"%1\" doesn't exists."},
                           TCase{false, "File \"%1\" doesn't exists."}}) {
        // The flag becomes 1 or 0 in the name, giving filemissing1 and filemissing0, so the two
        // passes do not share a fixture name.
        TTriggerFixture<TFileTrigger> f(QStringLiteral("filemissing%1").arg(c.folder));
        const QString missing = f.Folder + QStringLiteral("/missing");
        f.Trigger->SetMonitorFolder(c.folder);
        f.Trigger->SetFileName(missing);
        f.Trigger->SetEnabled(true);
        f.Trigger->SetActive(true);
        EXPECT_FALSE(f.Trigger->DirMon()->Active());
        const QList<TFlowMessage> messages = f.Trigger->GetProject()->Messages();
        // Exactly one message is expected per arming; the test stops here otherwise, since
        // messages[0] is read next.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].Text, f.Trigger->DisplayName() + QStringLiteral(": ") +
                                        QString::fromLatin1(c.message).arg(missing));
        EXPECT_EQ(messages[0].Type, mtError);
    }
}

TEST(FileTrigger, FolderNamedByAProjectVariableIsWatched) {
    TTriggerFixture<TFileTrigger> f(QStringLiteral("filevariable"));
    const QString dir = f.Folder + QStringLiteral("/by variable");
    QDir().mkpath(dir);
    // The variable gets its value before arming, so the path is known when the trigger looks for
    // the folder.
    f.Trigger->GetProject()->FindVariable(QStringLiteral("Internal"))->SetValue(Variant(dir));
    f.Trigger->SetMonitorFolder(true);
    f.Trigger->SetFileName(QStringLiteral("%Internal%"));
    f.Trigger->SetAssignToVar(QStringLiteral("Who"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    ASSERT_TRUE(f.Trigger->DirMon()->Active());
    // Even an empty file counts: in folder mode the creation itself fires.
    WriteFile(dir + QStringLiteral("/x.txt"), "");
    ASSERT_TRUE(f.WaitForRuns(1));
    // The run receives the resolved path, not the text with %Internal% in it.
    EXPECT_EQ(f.Runs, QStringList{dir + QStringLiteral("/x.txt")});
}

TEST(FileTrigger, HintSaysWhatIsWatched) {
    // The hint is built from the settings alone: this trigger has no fixture, is never armed, and
    // its folder need not exist.
    TFileTrigger trigger;
    trigger.SetFileName(QStringLiteral("/data/in"));
    trigger.SetMonitorFolder(true);
    trigger.SetSubFolders(true);
    trigger.SetAssignToVar(QStringLiteral("Changed"));
    EXPECT_EQ(trigger.GetHint(),
              QStringLiteral("File trigger\r\n\r\nExecutes when any file in folder /data/in "
                             "changes including subfolders\r\nFilename of the changed file is "
                             "assigned to variable Changed"));
    // The sub-folder setting is still on here, but the hint leaves it out in file mode. An empty
    // variable name drops the last line as well.
    trigger.SetMonitorFolder(false);
    trigger.SetAssignToVar(QString());
    EXPECT_EQ(trigger.GetHint(),
              QStringLiteral("File trigger\r\n\r\nExecutes when /data/in changes"));
}
