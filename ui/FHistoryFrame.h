#pragma once

// The history view: a list of runs on the left (each entry carrying the run's history Id) and
// the messages of the selected run's log on the right. The designer's statistics window, the
// trigger server's window and the client program fill it, from the history database or from
// the server's replies.

#include "core/qzFormat.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QSplitter;
class QTreeWidget;

// One row of a run's messages: Kind 0 a run header, 1 a message; Status the message type
// (0 success, 1 error, 2 information, 3 warning, 4 debug, 5 running).
struct TMessageRow {
    int Kind = 1;
    int Status = 1;
    TDateTime Time = 0;
    QString Text;
};

inline constexpr int MessageRowTextMaxLength = 255;

// A stored log line: the tag up to and including its first "]" gives the status ("[OK]" 0,
// "[Info]" 2, any other or none 1, ignoring case) and the rest after the "]" is the text,
// cut to 255 characters; a line without "]" is all text.
TMessageRow LogLineToMessageRow(const QString& line);
// The rows of a whole log, one per line.
QList<TMessageRow> LogToMessageRows(const QString& log);

class THistoryFrame : public QWidget {
    Q_OBJECT
public:
    explicit THistoryFrame(QWidget* parent = nullptr);

    QListWidget* eDates() const { return m_dates; }
    QTreeWidget* TreeMessages() const { return m_tree; }

    void ClearDates();
    void AddDate(const QString& text, qint64 id);
    // The Id of the selected entry; none when no entry is selected.
    std::optional<qint64> SelectedId() const;

    void ClearMessages();
    void AddMessage(const TMessageRow& row);
    // The text a row shows: a header its Text followed by its Time, a message its Text.
    static QString RowText(const TMessageRow& row);
    // The picture of a status: 0 and 3 picture 0, 1 and 4 picture 1, 2 picture 2.
    static int StatusImage(int status);

    // Fired when the user clicks the date list.
    std::function<void(THistoryFrame*)> OnDateClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The lists widen to their texts once the rows of one fill are in.
    void FitLater();

    bool m_fitPending = false;
    QListWidget* m_dates;
    QSplitter* m_splitter;
    QTreeWidget* m_tree;
};
