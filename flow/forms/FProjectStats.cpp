#include "FProjectStats.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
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

TDateTime StoredTime(const Variant& value) {
    TDateTime result = 0;
    SQLiteTextToDateTime(value.ToString(), result);
    return result;
}

void OpenExisting(TSQLiteDatabase& db) {
    const QString fileName = HistoryDatabaseFileName();
    if (!QFileInfo::exists(fileName))
        throw Exception(QStringLiteral("Cannot open file \"%1\".").arg(fileName));
    db.Open(fileName, false);
}

} // namespace

TProjectStatsForm::TProjectStatsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProjectStatsForm"));
    setWindowTitle(QStringLiteral("Projects statistics"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    TriggerFrame = new TTriggerFrame();
    TriggerFrame->TitleBand()->hide();
    PageControl1->addTab(TriggerFrame, QStringLiteral("Statistics"));
    HistoryFrame = new THistoryFrame();
    PageControl1->addTab(HistoryFrame, QStringLiteral("Logs"));
    HistoryFrame->OnDateClick = [this](THistoryFrame*) {
        try {
            LoadLog();
        } catch (const Exception& e) {
            ShowError(e.Message());
        }
    };
    TranslateForm(this);
}

void TProjectStatsForm::SetProject(const QString& fileName, const QString& title) {
    m_fileName = fileName;
    if (!title.isEmpty()) {
        TriggerFrame->lblDescription->setText(title);
        TriggerFrame->TitleBand()->show();
    }
}

void TProjectStatsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    try {
        FormShow();
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TProjectStatsForm::FormShow() {
    TSQLiteDatabase db;
    OpenExisting(db);
    int id = 0;
    {
        TSQLiteStatement query(db, QStringLiteral("SELECT Id FROM Projects\n"
                                                  "WHERE ProjectName = :ProjectName"));
        query.Bind(QStringLiteral(":ProjectName"), Variant(m_fileName));
        if (query.Step())
            id = int(query.Column(0).ToInt64());
    }
    TTriggerStatistics statistics;
    {
        TSQLiteStatement query(db, QStringLiteral("SELECT COUNT(*) AS EXECUTIONS FROM History\n"
                                                  "WHERE Project = :Project"));
        query.Bind(QStringLiteral(":Project"), Variant(id));
        if (query.Step())
            statistics.Executed = int(query.Column(0).ToInt64());
    }
    {
        TSQLiteStatement query(db, QStringLiteral("SELECT COUNT(*) AS EXECUTIONS FROM History\n"
                                                  "WHERE Project = :Project AND Status = :Status"));
        query.Bind(QStringLiteral(":Project"), Variant(id));
        query.Bind(QStringLiteral(":Status"), Variant(0));
        if (query.Step())
            statistics.Successful = int(query.Column(0).ToInt64());
    }
    if (statistics.Executed > 0) {
        TSQLiteStatement query(db, QStringLiteral("SELECT TriggeredBy, StartTime, EndTime, Status "
                                                  "FROM History\n"
                                                  "WHERE Project = :Project\n"
                                                  "ORDER BY StartTime DESC LIMIT 1"));
        query.Bind(QStringLiteral(":Project"), Variant(id));
        if (query.Step()) {
            statistics.TriggeredBy = query.Column(0).ToString();
            statistics.StartTime = StoredTime(query.Column(1));
            statistics.EndTime = StoredTime(query.Column(2));
            statistics.Status = int(query.Column(3).ToInt64());
        }
    }
    TriggerFrame->ShowStatistics(statistics);

    HistoryFrame->ClearDates();
    HistoryFrame->ClearMessages();
    TSQLiteStatement query(db, QStringLiteral("SELECT Id, TriggeredBy, StartTime FROM History\n"
                                              "WHERE Project = :Project\n"
                                              "ORDER BY Id"));
    query.Bind(QStringLiteral(":Project"), Variant(id));
    const QString pattern = TranslateText(QStringLiteral("%s triggered by %s"));
    while (query.Step()) {
        const QString text =
            Format(pattern, {Variant(ShortDateLongTimeText(StoredTime(query.Column(2)))),
                             Variant(query.Column(1).ToString())});
        HistoryFrame->AddDate(text, query.Column(0).ToInt64());
    }
}

void TProjectStatsForm::LoadLog() {
    HistoryFrame->ClearMessages();
    const std::optional<qint64> id = HistoryFrame->SelectedId();
    if (!id)
        return;
    TSQLiteDatabase db;
    OpenExisting(db);
    TSQLiteStatement query(db, QStringLiteral("SELECT Log FROM History\n"
                                              "WHERE Id = :Id\n"
                                              "ORDER BY Id"));
    query.Bind(QStringLiteral(":Id"), Variant(*id));
    if (!query.Step())
        return;
    for (const TMessageRow& row : LogToMessageRows(query.Column(0).ToString()))
        HistoryFrame->AddMessage(row);
}
