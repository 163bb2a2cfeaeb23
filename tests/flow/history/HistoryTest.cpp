// The history database: what a run records, the "Projects" rows, failures shown as
// "WriteLog error: " without changing the run's result, and concurrent first runs.

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "flow/FlowProject.h"
#include "flow/ProjectThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// An action whose behaviour each test supplies as a function. Work receives the probe itself, so
// it can log under the probe's name and reach the project; without Work, Execute does nothing.
class TProbe : public TFlowAction {
public:
    std::function<void(TProbe*)> Work;
    void Execute() override {
        if (Work)
            Work(this);
    }
    QString GetCaption() const override { return QStringLiteral("Probe"); }
};

TProbe* AddProbe(TFlowProject& project, const QString& name, std::function<void(TProbe*)> work) {
    auto* a = new TProbe();
    a->SetDisplayName(name);
    a->SetEnabled(true);
    a->Work = std::move(work);
    project.AddAction(a);
    return a;
}

// Records every box; remembers whether it was shown in the main thread.
class TRecordingInteraction : public IInteractionService {
public:
    // Both pointers lead into the test fixture, so the service must be uninstalled before the
    // fixture goes; TearDown does that.
    QStringList* shown;
    // Atomic because a box may come from a run's own thread. Goes to false on the first box
    // outside the main thread and is not set back here.
    std::atomic<bool>* allInMainThread;
    TRecordingInteraction(QStringList* s, std::atomic<bool>* m) : shown(s), allInMainThread(m) {}
    void ShowMessage(TDialogKind, const QString& caption, const QString& text) override {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            *allInMainThread = false;
        *shown << caption + QStringLiteral("|") + text;
    }
    int Ask(TDialogKind, const QString&, const QString&, TDialogButtons, int d) override {
        return d;
    }
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    QString ClipboardText() override { return QString(); }
    void SetClipboardText(const QString&) override {}
    bool IsInteractive() const override { return false; }
};

// Filled by position from the SELECT in Rows(), so the fields must keep the order of its columns.
// project is the Id of a Projects row, not a path.
struct THistoryRow {
    int project;
    QString triggeredBy, startTime, endTime;
    int status;
    QString log;
};

// Each test gets its own common application-data folder and a recording interaction.
class History : public ::testing::Test {
protected:
    void SetUp() override {
        // Numbers the folders within the process: history1, history2 and so on. Each test so
        // begins without a database, and the Ids that tests compare start at 1.
        static int counter = 0;
        m_root = TestScratchDir() + QStringLiteral("/history%1").arg(++counter);
        QDir().mkpath(m_root);
        m_oldRoot = qgetenv("ORVANEFLOW_COMMON_APPDATA");
        // HistoryDatabaseFileName builds its path from this variable, so it must be set before a
        // test opens the database or runs a project.
        qputenv("ORVANEFLOW_COMMON_APPDATA", m_root.toUtf8());
        m_old = SetInteraction(std::make_unique<TRecordingInteraction>(&m_shown, &m_inMain));
    }
    void TearDown() override {
        // Putting the old service back destroys the recording one, which points at m_shown and
        // m_inMain, while those members still exist.
        SetInteraction(std::move(m_old));
        qputenv("ORVANEFLOW_COMMON_APPDATA", m_oldRoot);
    }

    // A synchronous run is over when Start returns; a threaded one gets up to 10 seconds to stop
    // being busy. Callers read the database right after this, so they count on the history row
    // being written before Busy turns false.
    static TRunResult Run(TFlowProject& project, bool threaded = false) {
        project.SetSynchronous(!threaded);
        project.PrepareRun();
        project.Start();
        EXPECT_TRUE(WaitUntil([&] { return !project.Busy(); }, 10000));
        return project.LastResult();
    }

    // Reads through a connection of its own, so it sees only what the runs have committed to the
    // file. Ordering by Id gives the order of insertion.
    QList<THistoryRow> Rows() {
        TSQLiteDatabase db;
        db.Open(HistoryDatabaseFileName(), false);
        TSQLiteStatement q(db, QStringLiteral("SELECT Project, TriggeredBy, StartTime, EndTime, "
                                              "Status, Log FROM History ORDER BY Id"));
        QList<THistoryRow> rows;
        while (q.Step())
            rows.append({q.Column(0).ToInt(), q.Column(1).ToString(), q.Column(2).ToString(),
                         q.Column(3).ToString(), q.Column(4).ToInt(), q.Column(5).ToString()});
        return rows;
    }

    // Joins Id and name, as in "1:/work/p/one.ovproj", so one comparison covers the spelling, the
    // numbering and the number of rows.
    QStringList ProjectNames() {
        TSQLiteDatabase db;
        db.Open(HistoryDatabaseFileName(), false);
        TSQLiteStatement q(db, QStringLiteral("SELECT Id, ProjectName FROM Projects ORDER BY Id"));
        QStringList names;
        while (q.Step())
            names << QStringLiteral("%1:%2").arg(q.Column(0).ToInt()).arg(q.Column(1).ToString());
        return names;
    }

    QString m_root;
    QByteArray m_oldRoot;
    QStringList m_shown;
    std::atomic<bool> m_inMain{true};
    std::unique_ptr<IInteractionService> m_old;
};

TEST_F(History, DatabaseFileName_IsInOrvaneFlowFolderOfCommonAppData) {
    EXPECT_EQ(HistoryDatabaseFileName(), m_root + QStringLiteral("/OrvaneFlow/OVLog.sqlite"));
}

TEST_F(History, Run_WithHistoryAndWriteLog_RowHoldsStatusTriggeredByAndLogWithoutClosingLine) {
    TFlowProject project;
    project.SetFileName(QStringLiteral("/work/p/one.ovproj"));
    project.SetHistory(true);
    project.SetWriteLog(true);
    project.SetTriggeredBy(QStringLiteral("OrvaneFlow desktop"));
    // Three sources of log text: a message of the action that contains a line break, one without
    // an action, which is filed under "Project", and an exception, which ends up as the action's
    // error.
    AddProbe(project, QStringLiteral("A"), [](TProbe* self) {
        self->GetProject()->Log(self, QStringLiteral("first\r\nsecond"), mtActionExecuted);
        self->GetProject()->Log(nullptr, QStringLiteral("note"), mtInfo);
        throw Exception(QStringLiteral("boom"));
    });
    ASSERT_EQ(Run(project), rrError);
    EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join('\n').toStdString();
    EXPECT_EQ(ProjectNames(), QStringList{"1:/work/p/one.ovproj"});
    const QList<THistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].project, 1);
    EXPECT_EQ(rows[0].status, 3);
    EXPECT_EQ(rows[0].triggeredBy, QStringLiteral("OrvaneFlow desktop"));
    // The line break inside the first message is kept, so "second" stands on a line without a
    // prefix. The line that closes a run, of the kind "Project: Aborted on A", is not part of the
    // stored log.
    EXPECT_EQ(rows[0].log, QStringLiteral("[OK]A: first\r\nsecond\r\n[Info]Project: note\r\n"
                                          "[Error]A: boom\r\n"));
    // Times are ISO 8601 text that reads back as the run's own start and end.
    TDateTime start = 0, end = 0;
    ASSERT_TRUE(SQLiteTextToDateTime(rows[0].startTime, start)) << rows[0].startTime.toStdString();
    ASSERT_TRUE(SQLiteTextToDateTime(rows[0].endTime, end));
    EXPECT_EQ(rows[0].startTime, SQLiteDateTimeText(project.StartTime()));
    EXPECT_EQ(rows[0].endTime, SQLiteDateTimeText(project.EndTime()));
    EXPECT_LE(rows[0].startTime, rows[0].endTime);
    // Ten characters of date, the T at index 10 and twelve of time with milliseconds: 10 + 1 + 12
    // = 23.
    EXPECT_EQ(rows[0].startTime.size(), 23);
    EXPECT_EQ(rows[0].startTime.at(10), QLatin1Char('T'));
}

TEST_F(History, Run_WriteLogOff_EmptyLogAndLaterRunsReuseProjectRow) {
    TFlowProject project;
    project.SetFileName(QStringLiteral("/work/p/two.ovproj"));
    project.SetHistory(true);
    // WriteLog is not switched on, so this message must not reach the row; the row itself depends
    // on SetHistory alone.
    AddProbe(project, QStringLiteral("A"), [](TProbe* self) {
        self->GetProject()->Log(self, QStringLiteral("x"), mtActionExecuted);
    });
    ASSERT_EQ(Run(project), rrSuccess);
    ASSERT_EQ(Run(project), rrSuccess);
    EXPECT_EQ(ProjectNames(), QStringList{"1:/work/p/two.ovproj"});
    const QList<THistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2);
    for (const THistoryRow& row : rows) {
        EXPECT_EQ(row.project, 1);
        EXPECT_EQ(row.status, 0);
        EXPECT_TRUE(row.log.isEmpty());
        EXPECT_TRUE(row.triggeredBy.isEmpty());
    }
}

TEST_F(History, Run_TwoSpellingsOfOnePath_TwoProjectRows) {
    // Projects are told apart by the text of the path. Both names lead to the same file, but the
    // ".." is not resolved, so the second gets its own Id.
    for (const char* name : {"/work/p/Three.ovproj", "/work/p/../p/Three.ovproj"}) {
        TFlowProject project;
        project.SetFileName(QString::fromLatin1(name));
        project.SetHistory(true);
        ASSERT_EQ(Run(project), rrSuccess);
    }
    EXPECT_EQ(ProjectNames(),
              (QStringList{"1:/work/p/Three.ovproj", "2:/work/p/../p/Three.ovproj"}));
}

TEST_F(History, Run_HistoryOff_WritesNothing) {
    TFlowProject project;
    project.SetFileName(QStringLiteral("/work/p/off.ovproj"));
    project.SetWriteLog(true);
    ASSERT_EQ(Run(project), rrSuccess);
    EXPECT_FALSE(QFile::exists(HistoryDatabaseFileName()));
}

TEST_F(History, Run_UnwritableDatabase_ShowsWriteLogErrorAndKeepsResultAndClosingLine) {
    // The second pass fails in a threaded run, where the box still has to appear in the main
    // thread.
    for (bool threaded : {false, true}) {
        m_shown.clear();
        QDir().mkpath(m_root + QStringLiteral("/OrvaneFlow"));
        QFile file(HistoryDatabaseFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x')); // not a database
        file.close();

        TFlowProject project;
        project.SetFileName(QStringLiteral("/work/p/bad.ovproj"));
        project.SetHistory(true);
        project.SetWriteLog(true);
        // Abort gives a result other than success or error, so a history failure that altered the
        // result would show.
        AddProbe(project, QStringLiteral("A"), [](TProbe*) { Abort(); });
        EXPECT_EQ(Run(project, threaded), rrAborted);
        ASSERT_EQ(m_shown.size(), 1);
        EXPECT_TRUE(m_shown[0].startsWith(QStringLiteral("Error|WriteLog error: ")))
            << m_shown[0].toStdString();
        // Part of SQLite's own message for a file without a valid header, so the cause reaches the
        // user.
        EXPECT_TRUE(m_shown[0].contains(QStringLiteral("not a database")));
        EXPECT_EQ(project.Messages().last().Text, QStringLiteral("Project: Aborted on A"));
        EXPECT_TRUE(m_inMain);
        QFile::remove(HistoryDatabaseFileName());
    }
}

TEST_F(History, ConcurrentFirstRuns_OneProjectRowAndEveryRunRecorded) {
    constexpr int Runs = 6;
    std::vector<std::unique_ptr<TFlowProject>> projects;
    for (int i = 0; i < Runs; ++i) {
        auto project = std::make_unique<TFlowProject>();
        project->SetFileName(QStringLiteral("/work/p/same.ovproj"));
        project->SetHistory(true);
        project->SetSynchronous(false);
        project->PrepareRun();
        projects.push_back(std::move(project));
    }
    // All projects are prepared first and then started in a row, so their runs can overlap while
    // neither database nor project row exists yet.
    for (auto& project : projects)
        project->Start();
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (auto& project : projects)
                if (project->Busy())
                    return false;
            return true;
        },
        20000));
    EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join('\n').toStdString();
    EXPECT_EQ(ProjectNames(), QStringList{"1:/work/p/same.ovproj"});
    EXPECT_EQ(Rows().size(), Runs);
}

TEST_F(History, GetProjectId_RacingConnections_AddOneRowPerName) {
    TSQLiteDatabase setup;
    // Creates the tables before the threads start, so they race only for the rows. The connection
    // stays open for the checks at the end.
    OpenHistoryDatabase(setup, HistoryDatabaseFileName());
    constexpr int Threads = 4;
    constexpr int Names = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            // An exception leaving a std::thread function ends the whole process, so failures are
            // counted and checked after the join.
            try {
                TSQLiteDatabase db;
                OpenHistoryDatabase(db, HistoryDatabaseFileName());
                for (int n = 0; n < Names; ++n)
                    GetProjectId(db, QStringLiteral("p%1").arg(n), true);
            } catch (const Exception&) {
                ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    TSQLiteStatement q(setup, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT ProjectName) "
                                             "FROM Projects"));
    ASSERT_TRUE(q.Step());
    // 4 threads asking for 25 names make 100 calls, yet 25 rows. The distinct count would be lower
    // than the total if a name had been added twice.
    EXPECT_EQ(q.Column(0).ToInt(), Names);
    EXPECT_EQ(q.Column(1).ToInt(), Names);
    // Each thread asks for p0, p1 and p2 before p3, so p3 is the fourth row whichever thread wins.
    EXPECT_EQ(GetProjectId(setup, QStringLiteral("p3"), false), 4);
    // With false an unknown name gives 0 instead of a new row.
    EXPECT_EQ(GetProjectId(setup, QStringLiteral("unknown"), false), 0);
}

TEST_F(History, TriggersTable_TakesTheServerStatements) {
    TSQLiteDatabase db;
    OpenHistoryDatabase(db, HistoryDatabaseFileName());
    // Trigger is also an SQL keyword; SQLite takes it as a column name here without quotes.
    TSQLiteStatement insert(db, QStringLiteral("INSERT INTO Triggers (Trigger, VarName, VarValue) "
                                               "VALUES (:Trigger, :VarName, :VarValue)"));
    insert.Bind(QStringLiteral(":Trigger"), Variant("Nightly"));
    insert.Bind(QStringLiteral(":VarName"), Variant("LastExecuted"));
    insert.Bind(QStringLiteral(":VarValue"), Variant("2024-05-01 10:00:00"));
    EXPECT_FALSE(insert.Step());
    TSQLiteStatement select(db, QStringLiteral("SELECT VarValue FROM Triggers WHERE Trigger = "
                                               ":Trigger and VarName = :VarName"));
    select.Bind(QStringLiteral(":Trigger"), Variant("Nightly"));
    select.Bind(QStringLiteral(":VarName"), Variant("LastExecuted"));
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.Column(0).ToString(), QStringLiteral("2024-05-01 10:00:00"));
}

TEST(HistoryLog, Text_PrefixesByTypeAndEndsEachLineWithCrLf) {
    const QList<TFlowMessage> messages{{QStringLiteral("A: ok"), mtOk},
                                       {QStringLiteral("A: ran"), mtActionExecuted},
                                       {QStringLiteral("A: bad"), mtError},
                                       {QStringLiteral("A: failed"), mtActionError},
                                       {QStringLiteral("A: fyi"), mtInfo}};
    // Five types map to three prefixes: both mtOk and mtActionExecuted give [OK], both mtError and
    // mtActionError give [Error].
    EXPECT_EQ(HistoryLogText(messages),
              QStringLiteral("[OK]A: ok\r\n[OK]A: ran\r\n[Error]A: bad\r\n[Error]A: failed\r\n"
                             "[Info]A: fyi\r\n"));
}

TEST(HistoryLog, ControlCharactersAreShownEscapedAndNoLineIsLost) {
    const QList<TFlowMessage> messages = {
        {QStringLiteral("A: before"), mtOk},
        {QStringLiteral("A: nul ") + QChar(0) + QStringLiteral(" bell \a esc \x1b del \x7f"),
         mtActionExecuted},
        {QStringLiteral("A: tab\tstays"), mtInfo},
        {QStringLiteral("A: after"), mtError}};
    const QString text = HistoryLogText(messages);
    // Control characters become a backslash, x and two capital hex digits, so NUL is written as
    // \x00. Tab is kept as it is.
    EXPECT_EQ(text, QStringLiteral("[OK]A: before\r\n"
                                   "[OK]A: nul \\x00 bell \\x07 esc \\x1B del \\x7F\r\n"
                                   "[Info]A: tab\tstays\r\n"
                                   "[Error]A: after\r\n"));
    // Readers that take the column as a C string see every line.
    EXPECT_EQ(QString::fromUtf8(text.toUtf8().constData()), text);
}

} // namespace
