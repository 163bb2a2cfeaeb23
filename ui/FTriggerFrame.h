#pragma once

// The statistics of a project's runs as labels: a title band, then the last run (status,
// duration, start, end, who started it) and the counts (total, successful, failed, ratio).
// The designer fills it from the history database, the client program from the server.

#include "core/qzFormat.h"

#include <QFrame>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;

struct TTriggerStatistics {
    int Executed = 0;
    int Successful = 0;
    // The latest run; read only when Executed is 1 or more.
    QString TriggeredBy;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    int Status = 0;
};

class TTriggerFrame : public QFrame {
    Q_OBJECT
public:
    explicit TTriggerFrame(QWidget* parent = nullptr);

    // The band that holds the title; its owner may add to its layout.
    QWidget* TitleBand() const { return m_titleBand; }
    QHBoxLayout* TitleLayout() const { return m_titleLayout; }

    // The counts and the last run; with fewer than one run the ratio and the last run's
    // values show "-".
    void ShowStatistics(const TTriggerStatistics& statistics);

    QLabel* lblDescription;
    QLabel* lblStatus;
    QLabel* lblDuration;
    QLabel* lblStartedAt;
    QLabel* lblFinishedAt;
    QLabel* lblTriggeredBy;
    QLabel* lblTotalRuns;
    QLabel* lblSuccessfule;
    QLabel* lblFailed;
    QLabel* lblRation;

private:
    QWidget* m_titleBand;
    QHBoxLayout* m_titleLayout;
};

// Successful / Executed * 100 as a whole number and a percent sign; "-" for no runs.
QString SuccessRatioText(int executed, int successful);
// The difference as "hh:nn:ss", after its whole days when it lasted one or more ("1 day
// 01:00:00" for a run of 25 hours).
QString DurationText(TDateTime start, TDateTime end);
// The system's short date and long time format.
QString ShortDateLongTimeText(TDateTime value);
