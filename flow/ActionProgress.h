#pragma once

// What an action with a progress bar shows in its status cell while it runs: a text and the
// share done. The run thread writes it, the window that paints the tree reads it.

#include <QMutex>
#include <QRect>
#include <QString>

#include <atomic>

class QPainter;
class TFlowAction;

class TActionProgress {
public:
    // Stores both and asks the host to repaint the action.
    void Set(TFlowAction* action, const QString& text, int percent);
    void SetText(TFlowAction* action, const QString& text) { Set(action, text, Percent()); }
    void SetPercent(TFlowAction* action, int percent) { Set(action, Text(), percent); }
    // The share done in whole percent (rounded); total 0 gives whenEmpty. Repaints only when
    // the percentage changes, so a caller may report every block it moves.
    void SetShare(TFlowAction* action, qint64 done, qint64 total, int whenEmpty = 100);
    QString Text() const;
    int Percent() const { return m_percent.load(std::memory_order_relaxed); }
    // Draws the bar while the action runs, where a window layer has installed the painter.
    void Paint(const TFlowAction* action, QPainter* canvas, const QRect& rect) const;

private:
    mutable QMutex m_lock;
    QString m_text;
    std::atomic<int> m_percent{0};
};

// Puts the status cell back to idle however the work ends: the text goes and, with
// clearPercent, the percentage too.
class TProgressIdleOnExit {
public:
    TProgressIdleOnExit(TActionProgress& progress, TFlowAction* action, bool clearPercent)
        : m_progress(progress), m_action(action), m_clearPercent(clearPercent) {}
    ~TProgressIdleOnExit() {
        m_progress.Set(m_action, QString(), m_clearPercent ? 0 : m_progress.Percent());
    }
    TProgressIdleOnExit(const TProgressIdleOnExit&) = delete;
    TProgressIdleOnExit& operator=(const TProgressIdleOnExit&) = delete;

private:
    TActionProgress& m_progress;
    TFlowAction* m_action;
    bool m_clearPercent;
};

// The status cell is painted by the windows' layer, which the action libraries do not link: it
// installs the routine that draws a progress bar (TFlowAction::DrawProgressBar) when it starts.
using TProgressPainter = void (*)(const TFlowAction* action, QPainter* canvas, const QRect& rect,
                                  const QString& text, int percent);
void SetProgressPainter(TProgressPainter painter);
