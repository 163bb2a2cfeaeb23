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
    QString Text() const;
    int Percent() const { return m_percent.load(std::memory_order_relaxed); }
    // Draws the bar while the action runs, where a window layer has installed the painter.
    void Paint(const TFlowAction* action, QPainter* canvas, const QRect& rect) const;

private:
    mutable QMutex m_lock;
    QString m_text;
    std::atomic<int> m_percent{0};
};

// The status cell is painted by the windows' layer, which the action libraries do not link: it
// installs the routine that draws a progress bar (TFlowAction::DrawProgressBar) when it starts.
using TProgressPainter = void (*)(const TFlowAction* action, QPainter* canvas, const QRect& rect,
                                  const QString& text, int percent);
void SetProgressPainter(TProgressPainter painter);
