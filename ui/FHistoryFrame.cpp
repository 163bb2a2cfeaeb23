/*
 * Turns stored log text into message rows and shows a list of runs beside the messages of one run.
 * A log is split into lines, and each line becomes a row that AddMessage can put into the tree.
 * Run entries carry their id, which SelectedId reads back, and a click only fires OnDateClick, so
 * filling the messages is the owner's task. Both add methods request one delayed width fit.
 */
#include "FHistoryFrame.h"

#include "DMMessages.h"
#include "FTriggerFrame.h"
#include "ImageList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include "qzWindowUtils.h"

TMessageRow LogLineToMessageRow(const QString& line) {
    TMessageRow row;
    const qsizetype close = line.indexOf(u']');
    if (close < 0) {
        row.Text = line.left(MessageRowTextMaxLength);
        return row;
    }
    // Everything up to the first "]" belongs to the tag: "[ok]Done" gives status 0 and "Done",
    // while "x [OK]Done" has the tag "x [OK]", matches nothing and keeps the default status 1.
    const QString tag = line.left(close + 1);
    if (tag.compare(QStringLiteral("[OK]"), Qt::CaseInsensitive) == 0)
        row.Status = 0;
    else if (tag.compare(QStringLiteral("[Info]"), Qt::CaseInsensitive) == 0)
        row.Status = 2;
    row.Text = line.mid(close + 1, MessageRowTextMaxLength);
    return row;
}

QList<TMessageRow> LogToMessageRows(const QString& log) {
    QList<TMessageRow> rows;
    // The pair comes first, or a "\r\n" would count as two breaks and add an empty row.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // An empty log splits into one empty string, which is dropped below and leaves no rows. Blank
    // lines inside a log stay as rows.
    QStringList lines = log.split(lineBreak);
    // The break after the last line starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        rows << LogLineToMessageRow(line);
    return rows;
}

THistoryFrame::THistoryFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setOpaqueResize(true);
    m_dates = new QListWidget(m_splitter);
    m_dates->setObjectName(QStringLiteral("eDates"));
    m_tree = new QTreeWidget(m_splitter);
    m_tree->setObjectName(QStringLiteral("TreeMessages"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setUniformRowHeights(true);
    m_tree->setStyleSheet(QStringLiteral("QTreeView::item { height: 20px; }"));
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 480});
    layout->addWidget(m_splitter);
    // The filter sits on the viewport because its width is what the column has to fill.
    m_tree->viewport()->installEventFilter(this);
    connect(m_dates, &QListWidget::itemClicked, this, [this]() {
        if (OnDateClick)
            OnDateClick(this);
    });
}

void THistoryFrame::ClearDates() {
    m_dates->clear();
}

void THistoryFrame::AddDate(const QString& text, qint64 id) {
    auto* item = new QListWidgetItem(text, m_dates);
    item->setData(Qt::UserRole, id);
    FitLater();
}

void THistoryFrame::FitLater() {
    if (m_fitPending)
        return;
    m_fitPending = true;
    // The zero timer fires after control is back in the event loop, so a fill of many rows is
    // measured once. With this as context, the call lapses if the frame is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fitting, so rows added later can request another fit.
        m_fitPending = false;
        FitListToText(m_dates);
        FitFillingColumn(m_tree, 0);
    });
}

bool THistoryFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree->viewport() && event->type() == QEvent::Resize)
        FitFillingColumn(m_tree, 0);
    return QWidget::eventFilter(watched, event);
}

std::optional<qint64> THistoryFrame::SelectedId() const {
    const QListWidgetItem* item = m_dates->currentItem();
    // An item can stay current after it has been deselected, so both are checked.
    if (!item || !item->isSelected())
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

void THistoryFrame::ClearMessages() {
    m_tree->clear();
}

QString THistoryFrame::RowText(const TMessageRow& row) {
    return row.Kind == 0 ? row.Text + ShortDateLongTimeText(row.Time) : row.Text;
}

int THistoryFrame::StatusImage(int status) {
    switch (status) {
    case 0:
    case 3:
        return 0;
    case 1:
    case 4:
        return 1;
    case 2:
        return 2;
    default:
        return 6; // running
    }
}

void THistoryFrame::AddMessage(const TMessageRow& row) {
    auto* item = new QTreeWidgetItem(m_tree, {RowText(row)});
    item->setData(0, Qt::UserRole, row.Status);
    item->setIcon(0, GetMessageImages()->Icon(StatusImage(row.Status)));
    FitLater();
}
