/*
 * Shows one project's run counts, last run and run logs from the SQLite history database in a
 * two-tab dialog. The first show triggers FillStatistics, which turns the project's file name into
 * its Projects.Id and uses that id for the counts, the last run and the list of runs. The
 * connection opened there stays in m_db, because LoadLog reads a log from it only when a run is
 * clicked. The project file name therefore has to be set before the form is shown or filled.
 */
#include "FProjectStats.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzSQLite.h"
#include "core/qzTranslate.h"
#include "flow/FlowHistory.h"
#include "ui/FHistoryFrame.h"
#include "ui/FTriggerFrame.h"

#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Reads a time that may be stored as text or as a number: text goes through SQLiteTextToDateTime,
// another non-null value is taken as the TDateTime number itself. NULL or empty gives 0.
TDateTime ColumnTime(const TSQLiteStatement& query, int column) {
    TDateTime value = 0;
    const Variant v = query.Column(column);
    if (v.IsString())
        SQLiteTextToDateTime(v.ToString(), value);
    else if (!v.IsNull() && !v.IsEmpty())
        value = v.ToDouble();
    return value;
}

} // namespace

// Both frames are made without a parent; addTab hands them to the tab widget, which then owns
// them. TranslateForm comes last so that the widgets and tab titles already exist when it runs.
TProjectStatsForm::TProjectStatsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProjectStatsForm"));
    setWindowTitle(QStringLiteral("Projects statistics"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    TriggerFrame1 = new TTriggerFrame();
    TriggerFrame1->lblDescription->setVisible(false);
    TriggerFrame1->TitleBand()->setVisible(false);
    PageControl1->addTab(TriggerFrame1, QStringLiteral("Statistics"));
    HistoryFrame1 = new THistoryFrame();
    PageControl1->addTab(HistoryFrame1, QStringLiteral("Logs"));
    layout->addWidget(PageControl1);
    HistoryFrame1->OnDateClick = [this](THistoryFrame*) { LoadLog(); };
    TranslateForm(this);
}

// Defined here because the header only forward-declares TSQLiteDatabase, and unique_ptr needs the
// complete type to delete it.
TProjectStatsForm::~TProjectStatsForm() = default;

// An empty title hides both the label and its band again, the state the constructor starts with.
void TProjectStatsForm::SetTitle(const QString& title) {
    TriggerFrame1->lblDescription->setText(title);
    TriggerFrame1->lblDescription->setVisible(!title.isEmpty());
    TriggerFrame1->TitleBand()->setVisible(!title.isEmpty());
}

void TProjectStatsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Puts the dialog's centre on the parent's: at 640 x 420 rect().center() is (319, 209), so a
    // parent centred at (500, 400) gives a top left of (181, 191).
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    if (m_filled)
        return;
    // Set before the attempt, so a fill that fails reports its error once and is not tried again
    // at each later show.
    m_filled = true;
    try {
        FillStatistics();
    } catch (const Exception& e) {
        // The error ends here as a message, since an exception must not leave a Qt event handler.
        ShowError(e.Message());
    }
}

// Raises on a missing file and lets database errors through, so callers other than showEvent
// handle them. m_db is replaced before the file is checked, so after such a failure it is set but
// not open; LoadLog tests for both.
void TProjectStatsForm::FillStatistics(const QString& databaseFile) {
    const QString file = databaseFile.isEmpty() ? HistoryDatabaseFileName() : databaseFile;
    m_db = std::make_unique<TSQLiteDatabase>();
    // Only read here: a missing database is a failure, not a new empty one.
    if (!QFileInfo::exists(file))
        throw Exception(QStringLiteral("Cannot open file \"%1\".").arg(file));
    m_db->Open(file, false);
    // Marks the form as filled for a direct call too, so that showEvent does not replace the data
    // of a database passed in here with that of the shared one.
    m_filled = true;

    // Stays 0 when the project has no row in Projects; the queries below then look for runs of
    // project 0.
    qint64 id = 0;
    {
        TSQLiteStatement query(*m_db, QStringLiteral("SELECT Id FROM Projects\n"
                                                     "WHERE ProjectName = :ProjectName"));
        query.Bind(QStringLiteral(":ProjectName"), Variant(m_projectFileName));
        if (query.Step())
            id = query.Column(0).ToInt64();
    }
    TTriggerStatistics s;
    {
        TSQLiteStatement query(*m_db, QStringLiteral("SELECT COUNT(*) AS EXECUTIONS FROM History\n"
                                                     "WHERE Project = :Project"));
        query.Bind(QStringLiteral(":Project"), Variant(id));
        if (query.Step())
            s.Executed = int(query.Column(0).ToInt64());
    }
    {
        TSQLiteStatement query(*m_db,
                               QStringLiteral("SELECT COUNT(*) AS EXECUTIONS FROM History\n"
                                              "WHERE Project = :Project AND Status = :Status"));
        query.Bind(QStringLiteral(":Project"), Variant(id));
        // Status 0 is what counts as a successful run.
        query.Bind(QStringLiteral(":Status"), Variant(0));
        if (query.Step())
            s.Successful = int(query.Column(0).ToInt64());
    }
    // The newest start time gives the last run. Without runs this is skipped and the frame gets
    // the statistics with their initial values.
    if (s.Executed > 0) {
        TSQLiteStatement query(*m_db, QStringLiteral("SELECT TriggeredBy, StartTime, EndTime, "
                                                     "Status FROM History\n"
                                                     "WHERE Project = :Project\n"
                                                     "ORDER BY StartTime DESC LIMIT 1"));
        query.Bind(QStringLiteral(":Project"), Variant(id));
        if (query.Step()) {
            s.TriggeredBy = query.Column(0).ToString();
            s.StartTime = ColumnTime(query, 1);
            s.EndTime = ColumnTime(query, 2);
            s.Status = int(query.Column(3).ToInt64());
        }
    }
    TriggerFrame1->ShowStatistics(s);

    // Emptied first, so filling the form a second time does not list the runs twice.
    HistoryFrame1->ClearDates();
    HistoryFrame1->ClearMessages();
    TSQLiteStatement runs(*m_db, QStringLiteral("SELECT Id, TriggeredBy, StartTime FROM History\n"
                                                "WHERE Project = :Project\n"
                                                "ORDER BY Id"));
    runs.Bind(QStringLiteral(":Project"), Variant(id));
    // Translated once, before the loop. The first %s takes the start time and the second the
    // trigger, so a translation has to keep them in that order.
    const QString format = TranslateText(QStringLiteral("%s triggered by %s"));
    while (runs.Step())
        HistoryFrame1->AddDate(
            Format(format, {Variant(ShortDateLongTimeText(ColumnTime(runs, 2))), runs.Column(1)}),
            runs.Column(0).ToInt64());
}

// The view is cleared before the checks, so without a selection or an open database it ends up
// empty and does not keep the previous run's log. The selected id is the History.Id that
// FillStatistics passed along with each date.
void TProjectStatsForm::LoadLog() {
    HistoryFrame1->ClearMessages();
    const std::optional<qint64> id = HistoryFrame1->SelectedId();
    if (!id || !m_db || !m_db->IsOpen())
        return;
    try {
        TSQLiteStatement query(*m_db, QStringLiteral("SELECT Log FROM History\n"
                                                     "WHERE Id = :Id\n"
                                                     "ORDER BY Id"));
        query.Bind(QStringLiteral(":Id"), Variant(*id));
        if (query.Step())
            for (const TMessageRow& row : LogToMessageRows(query.Column(0).ToString()))
                HistoryFrame1->AddMessage(row);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}
