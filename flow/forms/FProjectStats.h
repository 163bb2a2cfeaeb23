#pragma once

// "Projects statistics": the counts and the last run of one project, and its runs with
// their logs, read from the history database. The designer opens it for its project, the
// trigger server for a trigger's.

#include <QDialog>

#include <memory>

class QTabWidget;
class THistoryFrame;
class TSQLiteDatabase;
class TTriggerFrame;

class TProjectStatsForm : public QDialog {
    Q_OBJECT
public:
    explicit TProjectStatsForm(QWidget* parent = nullptr);
    ~TProjectStatsForm() override;

    // The project's full file name: its key in the database.
    void SetProjectFileName(const QString& fileName) { m_projectFileName = fileName; }
    // A title (the trigger's name) in the statistics' title band, which stays hidden without one.
    void SetTitle(const QString& title);
    // Opens the database (fileName empty: the shared one) and fills both tabs; a database
    // that cannot be opened or read raises.
    void FillStatistics(const QString& databaseFile = QString());
    // Loads the selected run's log into the history view; nothing when none is selected.
    void LoadLog();

    QTabWidget* PageControl1;
    TTriggerFrame* TriggerFrame1;
    THistoryFrame* HistoryFrame1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_projectFileName;
    std::unique_ptr<TSQLiteDatabase> m_db;
    bool m_filled = false;
};
