// The statistics window: counts, the last run and the run list from the history database,
// and a run's log in the history view.

#include "DesignerTestSupport.h"
#include "core/qzDateUtils.h"
#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "flow/forms/FProjectStats.h"
#include "ui/FHistoryFrame.h"
#include "ui/FTriggerFrame.h"

#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

namespace {

// One row for the History table. The tests fill it by position in braces, so the order of the
// members is part of every call: project, by, start, end, status, log.
struct TRun {
    QString project;
    QString by;
    TDateTime start, end;
    // The counts expected below treat 0 as a success and 3 as a failure.
    int status;
    QString log;
};

// Builds a history database in a folder named after the test and returns its path, not the open
// database, because FillStatistics takes a file name. Rows go in as listed, so list order is id
// order.
QString MakeHistory(const QString& name, const QList<TRun>& runs) {
    const QString file = DesignerDir(name) + "/OVLog.sqlite";
    TSQLiteDatabase db;
    OpenHistoryDatabase(db, file);
    for (const TRun& r : runs) {
        // Looked up for each run: runs with the same project name have to share one id, or the
        // three runs of a.ovproj would not be counted together.
        const int id = GetProjectId(db, r.project, true);
        TSQLiteStatement insert(db,
                                "INSERT INTO History (Project, TriggeredBy, StartTime, EndTime, "
                                "Status, Log) VALUES (:P, :B, :S, :E, :St, :L)");
        insert.Bind(":P", Variant(id));
        insert.Bind(":B", Variant(r.by));
        insert.Bind(":S", Variant(SQLiteDateTimeText(r.start)));
        insert.Bind(":E", Variant(SQLiteDateTimeText(r.end)));
        insert.Bind(":St", Variant(r.status));
        insert.Bind(":L", Variant(r.log));
        insert.Step();
    }
    return file;
}

// A date-time is a count of days with the time as its fraction, so date and hour can simply be
// added: At(2, 10) is 2 March, 10:00.
TDateTime At(int day, int hour) {
    return EncodeDate(2026, 3, day) + EncodeTime(hour, 0, 0, 0);
}

} // namespace

TEST(ProjectStats, CountsLastRunAndRunListInIdOrder) {
    // Ids in order of insertion; the latest start is the second run.
    const QString db = MakeHistory(
        "stats", {{"/p/a.ovproj", "first", At(2, 10), At(2, 11), 0, "[OK] done"},
                  {"/p/a.ovproj", "latest", At(5, 9), At(6, 10), 3, "[Info] go\n[Error] broke"},
                  {"/p/a.ovproj", "third", At(3, 8), At(3, 8), 0, ""},
                  {"/p/other.ovproj", "other", At(9, 9), At(9, 9), 1, ""}});
    TProjectStatsForm form;
    form.SetProjectFileName("/p/a.ovproj");
    form.FillStatistics(db);
    TTriggerFrame* f = form.TriggerFrame1;
    EXPECT_EQ(f->lblTotalRuns->text(), "3");
    EXPECT_EQ(f->lblSuccessfule->text(), "2");
    EXPECT_EQ(f->lblFailed->text(), "1");
    // Two of three is 66.67 percent, shown rounded to a whole number.
    EXPECT_EQ(f->lblRation->text(), "67%");
    // The last run is chosen by start time: "latest" began on 5 March, while "third" has the
    // higher id but began on 3 March.
    EXPECT_EQ(f->lblTriggeredBy->text(), "latest");
    EXPECT_EQ(f->lblStatus->text(), "Failed");
    EXPECT_EQ(f->lblDuration->text(), "1 day 01:00:00"); // 25 hours
    QListWidget* dates = form.HistoryFrame1->eDates();
    ASSERT_EQ(dates->count(), 3);
    EXPECT_TRUE(dates->item(0)->text().endsWith(" triggered by first"));
    EXPECT_TRUE(dates->item(2)->text().endsWith(" triggered by third"));

    // No selection: nothing is loaded; the second run's log: one row a line.
    form.LoadLog();
    EXPECT_EQ(form.HistoryFrame1->TreeMessages()->topLevelItemCount(), 0);
    dates->setCurrentRow(1);
    form.LoadLog();
    QTreeWidget* log = form.HistoryFrame1->TreeMessages();
    ASSERT_EQ(log->topLevelItemCount(), 2);
    // The level mark is cut off the line, the space behind it stays.
    EXPECT_EQ(log->topLevelItem(1)->text(0), " broke");
}

TEST(ProjectStats, ProjectWithoutRuns_ShowsDashesAndNoRuns) {
    // The database does hold a run, but of another project, so the zero comes from filtering by
    // project.
    const QString db =
        MakeHistory("stats-empty", {{"/p/other.ovproj", "x", At(1, 1), At(1, 2), 0, ""}});
    TProjectStatsForm form;
    form.SetProjectFileName("/p/none.ovproj");
    form.FillStatistics(db);
    EXPECT_EQ(form.TriggerFrame1->lblTotalRuns->text(), "0");
    // With no runs there is no ratio to work out, hence a dash and not 0%.
    EXPECT_EQ(form.TriggerFrame1->lblRation->text(), "-");
    EXPECT_EQ(form.TriggerFrame1->lblDuration->text(), "-");
    EXPECT_EQ(form.HistoryFrame1->eDates()->count(), 0);
}

TEST(ProjectStats, MissingDatabase_Raises) {
    TProjectStatsForm form;
    form.SetProjectFileName("/p/a.ovproj");
    EXPECT_THROW(form.FillStatistics(DesignerDir("stats-missing") + "/none.sqlite"), Exception);
}

TEST(ProjectStats, DurationText_ShowsDaysFromOneDayOn) {
    // Starting at 10:00 makes the span of 23:59:59 cross midnight; it must still show no day,
    // since elapsed time counts and not the calendar date.
    const TDateTime start = At(1, 10);
    struct {
        TDateTime span;
        QString text;
    } cases[] = {
        {EncodeTime(0, 0, 30, 0), "00:00:30"},
        {EncodeTime(23, 59, 59, 0), "23:59:59"},
        {1, "1 day 00:00:00"},
        {1 + EncodeTime(1, 0, 0, 0), "1 day 01:00:00"},
        {3 + EncodeTime(0, 0, 5, 0), "3 days 00:00:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(start, start + c.span), c.text);
}

TEST_F(DesignerTest, HistoryCommand_AsksForHistoryWhenItIsOff) {
    Project()->SetFileName(DesignerDir("history-off") + "/p.ovproj");
    Project()->SetHistory(false);
    // Run after history is switched off, so the next check sees the command enabled in just that
    // state.
    Form->UpdateState();
    EXPECT_TRUE(Form->acHistory->isEnabled());
    Form->acHistoryExecute();
    EXPECT_EQ(Boxes->Messages, QStringList{"Info: Enable history in Project options."});
}
