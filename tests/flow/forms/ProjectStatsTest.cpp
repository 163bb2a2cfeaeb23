// The statistics window of a project, read from the history database.

#include "FormsTestSupport.h"
#include "core/Variant.h"
#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "flow/forms/FProjectStats.h"
#include "ui/FHistoryFrame.h"
#include "ui/FTriggerFrame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

namespace {

// Runs of a project written straight into the history database.
void AddRun(const QString& project, const QString& by, const QString& start, const QString& end,
            int status, const QString& log) {
    TSQLiteDatabase db;
    OpenHistoryDatabase(db, HistoryDatabaseFileName());
    // The flag true lets GetProjectId add the project when it has no row yet; History.Project
    // holds the returned id, not the path.
    const int id = GetProjectId(db, project, true);
    TSQLiteStatement insert(db, QStringLiteral("INSERT INTO History (Project, TriggeredBy, "
                                               "StartTime, EndTime, Status, Log) VALUES "
                                               "(:P, :B, :S, :E, :St, :L)"));
    insert.Bind(QStringLiteral(":P"), Variant(id));
    insert.Bind(QStringLiteral(":B"), Variant(by));
    insert.Bind(QStringLiteral(":S"), Variant(start));
    insert.Bind(QStringLiteral(":E"), Variant(end));
    insert.Bind(QStringLiteral(":St"), Variant(status));
    insert.Bind(QStringLiteral(":L"), Variant(log));
    // The INSERT runs only here, after the binds, and gives no result row, so its return value is
    // not looked at.
    insert.Step();
}

TEST(ProjectStatsForm, CountsLastRunAndRunList) {
    // Records message boxes from here on, so a failed history read during show() turns up in
    // Messages.
    TInteractionScope boxes;
    const QString project = QStringLiteral("/stats/three-runs.ovproj");
    // Inserted out of time order: the list keeps Id order, "Last run" takes the latest start.
    AddRun(project, QStringLiteral("A"), QStringLiteral("2024-05-02T10:00:00.000"),
           QStringLiteral("2024-05-03T11:00:05.000"), 0, QStringLiteral("[OK] first"));
    // The latest start of the three, though it is neither first nor last by Id. Status 3 makes it
    // the one failed run.
    AddRun(project, QStringLiteral("B"), QStringLiteral("2024-05-04T08:00:00.000"),
           QStringLiteral("2024-05-04T08:00:30.000"), 3,
           QStringLiteral("[Info] started\n[Error] it broke\nplain line"));
    // Has the highest Id and the earliest start: taking the newest row as the last run would show
    // C and one second.
    AddRun(project, QStringLiteral("C"), QStringLiteral("2024-05-01T09:00:00.000"),
           QStringLiteral("2024-05-01T09:00:01.000"), 0, QString());
    TProjectStatsForm form;
    form.SetProjectFileName(project);
    form.show();
    ASSERT_TRUE(boxes->Messages.isEmpty()) << boxes->Messages.join('|').toStdString();
    TTriggerFrame* stats = form.TriggerFrame1;
    EXPECT_EQ(stats->lblTotalRuns->text(), QStringLiteral("3"));
    EXPECT_EQ(stats->lblSuccessfule->text(), QStringLiteral("2"));
    EXPECT_EQ(stats->lblFailed->text(), QStringLiteral("1"));
    // 2 of 3 runs succeeded: 66.7 percent, shown rounded to a whole number.
    EXPECT_EQ(stats->lblRation->text(), QStringLiteral("67%"));
    EXPECT_EQ(stats->lblTriggeredBy->text(), QStringLiteral("B"));
    // From 08:00:00 to 08:00:30. Run A would have given more than a day, 25 hours and 5 seconds.
    EXPECT_EQ(stats->lblDuration->text(), QStringLiteral("00:00:30"));
    QListWidget* dates = form.HistoryFrame1->eDates();
    ASSERT_EQ(dates->count(), 3);
    EXPECT_TRUE(dates->item(0)->text().endsWith(QStringLiteral(" triggered by A")));
    EXPECT_TRUE(dates->item(2)->text().endsWith(QStringLiteral(" triggered by C")));

    // No entry selected: nothing loads.
    form.LoadLog();
    EXPECT_EQ(form.HistoryFrame1->TreeMessages()->topLevelItemCount(), 0);
    // Row 1 is run B, the only one whose log has several lines.
    dates->setCurrentRow(1);
    form.LoadLog();
    QTreeWidget* tree = form.HistoryFrame1->TreeMessages();
    // Each log line becomes a top-level item. The bracketed prefix is cut off but the space after
    // it stays; a line without a prefix is kept whole.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral(" it broke"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("plain line"));
}

TEST(ProjectStatsForm, ProjectWithoutRuns_ShowsZeroAndDashes) {
    TInteractionScope boxes;
    // Gives the database a run of another project, so the zeros below come from filtering by
    // project and not from an empty table.
    AddRun(QStringLiteral("/stats/other.ovproj"), QStringLiteral("X"),
           QStringLiteral("2024-05-02T10:00:00.000"), QStringLiteral("2024-05-02T10:00:01.000"), 0,
           QString());
    TProjectStatsForm form;
    form.SetProjectFileName(QStringLiteral("/stats/never-ran.ovproj"));
    form.SetTitle(QStringLiteral("Nightly"));
    form.show();
    EXPECT_TRUE(boxes->Messages.isEmpty()) << boxes->Messages.join('|').toStdString();
    EXPECT_EQ(form.TriggerFrame1->lblTotalRuns->text(), QStringLiteral("0"));
    // With no runs there is nothing to divide by, so the ratio is a dash and not 0%.
    EXPECT_EQ(form.TriggerFrame1->lblRation->text(), QStringLiteral("-"));
    EXPECT_EQ(form.TriggerFrame1->lblStatus->text(), QStringLiteral("-"));
    EXPECT_EQ(form.TriggerFrame1->lblDescription->text(), QStringLiteral("Nightly"));
    EXPECT_EQ(form.HistoryFrame1->eDates()->count(), 0);
}

} // namespace
