/*
 * Lays out and fills the labels for a project's run counts and its last run. The constructor
 * builds the title band and two grids whose values start as dashes, and ShowStatistics later
 * writes one set of numbers into them. The free functions turn ratios, durations and times into
 * text and hold no state of their own, so they can be used without a frame.
 */
#include "FTriggerFrame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

QString SuccessRatioText(int executed, int successful) {
    // Also keeps the division below from having zero as its divisor.
    if (executed < 1)
        return QStringLiteral("-");
    // The cast comes before the division; with whole numbers 11 / 12 would be 0 instead of 0.9167,
    // which times 100 is 91.67.
    return FormatFloat(QStringLiteral("0%"), double(successful) / executed * 100);
}

QString DurationText(TDateTime start, TDateTime end) {
    // Whole days go before the time of day, so that a run of 25 hours does not read as one.
    const qint64 msPerDay = 86400000;
    // Fractions of a day are inexact as doubles, so the difference is rounded to whole
    // milliseconds before it is split. Without this, a run of exactly one day could fall just
    // short of it.
    const qint64 ms = std::llround((end - start) * double(msPerDay));
    if (ms < msPerDay)
        return FormatDateTime(QStringLiteral("hh:nn:ss"), end - start);
    const qint64 days = ms / msPerDay;
    // For 25 hours ms is 90000000: one whole day, and a rest of 3600000, which is 1/24 of a day
    // and reads "01:00:00".
    const QString time =
        FormatDateTime(QStringLiteral("hh:nn:ss"), double(ms % msPerDay) / double(msPerDay));
    return QStringLiteral("%1 %2 %3")
        .arg(days)
        .arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"), time);
}

QString ShortDateLongTimeText(TDateTime value) {
    return FormatDateTime(FormatSettings().ShortDateFormat + QLatin1Char(' ') +
                              FormatSettings().LongTimeFormat,
                          value);
}

namespace {

QLabel* AddRow(QGridLayout* grid, int row, const QString& caption, const char* name) {
    grid->addWidget(new QLabel(caption), row, 0);
    // The dash stands until ShowStatistics is first called.
    auto* value = new QLabel(QStringLiteral("-"));
    value->setObjectName(QString::fromLatin1(name));
    grid->addWidget(value, row, 1);
    return value;
}

QLabel* Heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TTriggerFrame::TTriggerFrame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    m_titleBand = new QWidget(this);
    // Without the automatic fill the band would not paint its background role.
    m_titleBand->setAutoFillBackground(true);
    m_titleBand->setBackgroundRole(QPalette::Mid);
    m_titleLayout = new QHBoxLayout(m_titleBand);
    m_titleLayout->setContentsMargins(6, 2, 6, 2);
    lblDescription = new QLabel(QStringLiteral("Trigger:"), m_titleBand);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    QFont titleFont = lblDescription->font();
    titleFont.setBold(true);
    lblDescription->setFont(titleFont);
    // The title takes the spare width, so widgets the owner adds after it end up at the right.
    m_titleLayout->addWidget(lblDescription, 1);
    layout->addWidget(m_titleBand);

    auto* columns = new QHBoxLayout;
    auto* lastRun = new QGridLayout;
    lastRun->addWidget(Heading(QStringLiteral("Last run")), 0, 0, 1, 2);
    lblStatus = AddRow(lastRun, 1, QStringLiteral("Status:"), "lblStatus");
    lblDuration = AddRow(lastRun, 2, QStringLiteral("Duration:"), "lblDuration");
    lblStartedAt = AddRow(lastRun, 3, QStringLiteral("Started at:"), "lblStartedAt");
    lblFinishedAt = AddRow(lastRun, 4, QStringLiteral("Finished at:"), "lblFinishedAt");
    lblTriggeredBy = AddRow(lastRun, 5, QStringLiteral("Triggered by:"), "lblTriggeredBy");
    auto* counts = new QGridLayout;
    counts->addWidget(Heading(QStringLiteral("Project statistics")), 0, 0, 1, 2);
    lblTotalRuns = AddRow(counts, 1, QStringLiteral("Total runs:"), "lblTotalRuns");
    lblSuccessfule = AddRow(counts, 2, QStringLiteral("Successful:"), "lblSuccessfule");
    lblFailed = AddRow(counts, 3, QStringLiteral("Failed:"), "lblFailed");
    lblRation = AddRow(counts, 4, QStringLiteral("Success ratio:"), "lblRation");
    // Row 5 is empty here and takes the spare height, which keeps the four counts together at the
    // top beside the longer grid.
    counts->setRowStretch(5, 1);
    // The values start right after the captions, at the same place in every frame, and the
    // spare room goes after them, so no value is cut while another column has room.
    for (QGridLayout* grid : {lastRun, counts}) {
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(1, 1);
    }
    columns->addLayout(lastRun, 1);
    columns->addLayout(counts, 1);
    // Here the grids join the frame's layout, and the labels created without a parent become
    // children of the frame, which then shows and deletes them.
    layout->addLayout(columns);
}

void TTriggerFrame::ShowStatistics(const TTriggerStatistics& s) {
    lblTotalRuns->setText(QString::number(s.Executed));
    lblSuccessfule->setText(QString::number(s.Successful));
    // Failures are derived, not stored: 12 runs with 11 successful leave 1.
    lblFailed->setText(QString::number(s.Executed - s.Successful));
    lblRation->setText(SuccessRatioText(s.Executed, s.Successful));
    if (s.Executed < 1) {
        for (QLabel* label :
             {lblTriggeredBy, lblStartedAt, lblFinishedAt, lblDuration, lblStatus}) {
            label->setText(QStringLiteral("-"));
            // A frame that showed a run before would otherwise keep its green or red on the dash.
            label->setStyleSheet(QString());
        }
        return;
    }
    lblTriggeredBy->setText(s.TriggeredBy);
    lblStartedAt->setText(ShortDateLongTimeText(s.StartTime));
    lblFinishedAt->setText(ShortDateLongTimeText(s.EndTime));
    lblDuration->setText(DurationText(s.StartTime, s.EndTime));
    // Any status other than 0 counts as failed.
    const bool success = s.Status == 0;
    lblStatus->setText(success ? QStringLiteral("Success") : QStringLiteral("Failed"));
    lblStatus->setStyleSheet(success ? QStringLiteral("color: green")
                                     : QStringLiteral("color: red"));
}
