// The directory monitor on real folders: what each change of the tree reports, sub-folders
// that appear later (made, moved in, renamed), and the filters.

#include "platform/dirmon/DirMon.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Turns the monitor's four signals into lines of text in one list, so that the order between
// different kinds of event can be compared too. The constructor sets the path and the subtree
// choice but does not start the monitor, which leaves a test free to set filters first. The
// connections capture this, so a recorder has to stay where it was built.
struct TRecorder {
    TDirMon Monitor;
    QStringList Events;

    explicit TRecorder(const QString& folder, bool subtree) {
        QObject::connect(&Monitor, &TDirMon::OnCreated, [this](TDirMon*, const QString& name) {
            Events << QStringLiteral("created ") + name;
        });
        QObject::connect(&Monitor, &TDirMon::OnDeleted, [this](TDirMon*, const QString& name) {
            Events << QStringLiteral("deleted ") + name;
        });
        QObject::connect(&Monitor, &TDirMon::OnModified, [this](TDirMon*, const QString& name) {
            Events << QStringLiteral("modified ") + name;
        });
        QObject::connect(&Monitor, &TDirMon::OnRenamed,
                         [this](TDirMon*, const QString& from, const QString& to) {
                             Events << QStringLiteral("renamed ") + from + QStringLiteral(" ") + to;
                         });
        Monitor.SetPath(folder);
        Monitor.SetWatchSubtree(subtree);
    }

    // Waits until the line was reported, and answers everything reported so far.
    QStringList WaitFor(const QString& line) {
        // The result of the wait is not used: after a timeout the line is missing from the answer
        // and the caller's comparison fails. Clearing the list afterwards means that the next wait
        // sees just what came later.
        WaitUntil([this, &line] { return Events.contains(line); }, 5000);
        const QStringList seen = Events;
        Events.clear();
        return seen;
    }
};

// The file is closed when the function returns. An empty data argument creates the file without
// writing to it, so a new file then gives a "created" line and no "modified" one. A failed ASSERT
// leaves this helper but not the test that called it.
void WriteFile(const QString& name, const QByteArray& data) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

TEST(DirMon, ReportsEachChangeOfTheTreeWithRelativeNames) {
    const QString dir = NewTestFolder(QStringLiteral("dirmon-tree"));
    // Made before the monitor starts, so the folder itself is not reported and the first event is
    // the file inside it.
    QDir().mkpath(dir + QStringLiteral("/old"));
    TRecorder r(dir, true);
    r.Monitor.SetActive(true);
    ASSERT_TRUE(r.Monitor.Active());
    // SetPath was given the folder without a slash; the monitor keeps it with one at the end.
    EXPECT_EQ(r.Monitor.Path(), dir + QLatin1Char('/'));

    WriteFile(dir + QStringLiteral("/old/a.txt"), "x");
    EXPECT_EQ(
        r.WaitFor(QStringLiteral("modified old/a.txt")),
        (QStringList{QStringLiteral("created old/a.txt"), QStringLiteral("modified old/a.txt")}));
    QFile::rename(dir + QStringLiteral("/old/a.txt"), dir + QStringLiteral("/old/b.txt"));
    EXPECT_EQ(r.WaitFor(QStringLiteral("renamed old/a.txt old/b.txt")),
              QStringList{QStringLiteral("renamed old/a.txt old/b.txt")});
    QFile::remove(dir + QStringLiteral("/old/b.txt"));
    EXPECT_EQ(r.WaitFor(QStringLiteral("deleted old/b.txt")),
              QStringList{QStringLiteral("deleted old/b.txt")});

    // Made with its contents at once: what is inside is reported and then watched.
    QDir().mkpath(dir + QStringLiteral("/new/deep"));
    WriteFile(dir + QStringLiteral("/new/deep/c.txt"), "");
    // The answer is not compared, because the new folders are reported as well. The call serves to
    // wait until the deep folder is known and to empty the list before the next write.
    r.WaitFor(QStringLiteral("created new/deep/c.txt"));
    WriteFile(dir + QStringLiteral("/new/deep/c.txt"), "more");
    EXPECT_EQ(r.WaitFor(QStringLiteral("modified new/deep/c.txt")),
              QStringList{QStringLiteral("modified new/deep/c.txt")});

    // A renamed folder keeps being watched under its new name.
    QDir(dir).rename(QStringLiteral("new"), QStringLiteral("moved"));
    // Waiting for the rename first makes sure that the write below is meant to be reported under
    // "moved" and no longer under "new".
    r.WaitFor(QStringLiteral("renamed new moved"));
    WriteFile(dir + QStringLiteral("/moved/deep/c.txt"), "again!");
    EXPECT_EQ(r.WaitFor(QStringLiteral("modified moved/deep/c.txt")),
              QStringList{QStringLiteral("modified moved/deep/c.txt")});
}

TEST(DirMon, MovesInAndOutOfTheTreeAreCreationsAndDeletions) {
    const QString outside = NewTestFolder(QStringLiteral("dirmon-outside"));
    const QString dir = NewTestFolder(QStringLiteral("dirmon-moves"));
    QDir().mkpath(outside + QStringLiteral("/folder"));
    WriteFile(outside + QStringLiteral("/f.txt"), "1");
    TRecorder r(dir, true);
    r.Monitor.Start();

    // One end of this move lies outside the watched tree, so it cannot be reported as a rename and
    // appears as a creation.
    ASSERT_TRUE(QFile::rename(outside + QStringLiteral("/f.txt"), dir + QStringLiteral("/f.txt")));
    EXPECT_EQ(r.WaitFor(QStringLiteral("created f.txt")),
              QStringList{QStringLiteral("created f.txt")});
    // The file also changes its name on the way out; the deletion carries f.txt, the name it had
    // inside the tree.
    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/f.txt"), outside + QStringLiteral("/g.txt")));
    EXPECT_EQ(r.WaitFor(QStringLiteral("deleted f.txt")),
              QStringList{QStringLiteral("deleted f.txt")});

    ASSERT_TRUE(
        QDir().rename(outside + QStringLiteral("/folder"), dir + QStringLiteral("/folder")));
    // The arriving folder has to be watched before a file is made in it, so the test waits for its
    // report and drops whatever came with it.
    r.WaitFor(QStringLiteral("created folder"));
    WriteFile(dir + QStringLiteral("/folder/h.txt"), "");
    EXPECT_EQ(r.WaitFor(QStringLiteral("created folder/h.txt")),
              QStringList{QStringLiteral("created folder/h.txt")});
}

TEST(DirMon, WithoutSubtreeOnlyTheFolderItselfIsWatched) {
    const QString dir = NewTestFolder(QStringLiteral("dirmon-flat"));
    QDir().mkpath(dir + QStringLiteral("/sub"));
    TRecorder r(dir, false);
    r.Monitor.Start();
    // The write in the sub-folder comes first and top.txt serves as the end mark. Once that is
    // reported, an event for inner.txt would already stand in front of it and make the lists
    // differ.
    WriteFile(dir + QStringLiteral("/sub/inner.txt"), "x");
    WriteFile(dir + QStringLiteral("/top.txt"), "");
    EXPECT_EQ(r.WaitFor(QStringLiteral("created top.txt")),
              QStringList{QStringLiteral("created top.txt")});
}

TEST(DirMon, FiltersChooseWhatIsReported) {
    const QString dir = NewTestFolder(QStringLiteral("dirmon-filters"));
    // Made before the start so that the later write changes an existing file, which is a different
    // event from creating one.
    WriteFile(dir + QStringLiteral("/kept.txt"), "1");
    TRecorder r(dir, false);
    // Folder names only: files and writes are not reported.
    r.Monitor.SetWatchFilters(TDirMon::nfDIR_NAME);
    r.Monitor.Start();
    WriteFile(dir + QStringLiteral("/file.txt"), "x");
    WriteFile(dir + QStringLiteral("/kept.txt"), "22");
    // The folder comes last, so its line marks the point by which the two unwanted file events
    // would have shown up.
    QDir().mkpath(dir + QStringLiteral("/sub"));
    EXPECT_EQ(r.WaitFor(QStringLiteral("created sub")), QStringList{QStringLiteral("created sub")});
    r.Monitor.Stop();

    // No filter at all: the monitor does not start.
    r.Monitor.SetWatchFilters({});
    r.Monitor.Start();
    EXPECT_FALSE(r.Monitor.Active());
}

TEST(DirMon, PathMustNameAnExistingFolderAndAFolderThatCannotBeWatchedRaises) {
    const QString dir = NewTestFolder(QStringLiteral("dirmon-path"));
    TDirMon monitor;
    monitor.SetPath(dir);
    // A path that does not exist is ignored without an exception, and the one set before stays in
    // force.
    monitor.SetPath(dir + QStringLiteral("/missing"));
    EXPECT_EQ(monitor.Path(), dir + QLatin1Char('/'));

    // The folder goes away before the monitor starts.
    TDirMon gone;
    // The folder still exists here, so the path is accepted. The failure comes later, from Start,
    // and must leave the monitor inactive.
    gone.SetPath(dir);
    ASSERT_TRUE(QDir(dir).removeRecursively());
    EXPECT_THROW(gone.Start(), EDirMonError);
    EXPECT_FALSE(gone.Active());
}
