#pragma once

// The statistics window of a project: the counts and the last run of its history on the tab
// "Statistics", and its runs with their logs on the tab "Logs", read from the history
// database. The designer opens it for its project, the trigger server for a trigger's.

#include <QDialog>

class QTabWidget;
class THistoryFrame;
class TTriggerFrame;
struct TTriggerStatistics;

class TProjectStatsForm : public QDialog {
    Q_OBJECT
public:
    explicit TProjectStatsForm(QWidget* parent = nullptr);

    // The project's file name (its key in the history database); a title shows in the
    // statistics' title band, which stays hidden without one.
    void SetProject(const QString& fileName, const QString& title = QString());
    QString ProjectFileName() const { return m_fileName; }

    // Fills both tabs; raises when the database cannot be read.
    void FormShow();
    // Loads the log of the run selected in the history view.
    void LoadLog();

    QTabWidget* PageControl1 = nullptr;
    TTriggerFrame* TriggerFrame = nullptr;
    THistoryFrame* HistoryFrame = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_fileName;
    bool m_shown = false;
};
