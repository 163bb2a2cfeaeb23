/*
 * Holds the text and percentage a running action displays, and has the action announce each
 * update. The mutex covers only the text and the percentage is a separate atomic, so a reader can
 * briefly pair a new text with the old percentage.
 */
#include "ActionProgress.h"

#include "FlowAction.h"

#include <QMutexLocker>

#include <cmath>

namespace {
std::atomic<TProgressPainter> g_progressPainter{nullptr};
} // namespace

void SetProgressPainter(TProgressPainter painter) {
    g_progressPainter.store(painter);
}

void TActionProgress::Set(TFlowAction* action, const QString& text, int percent) {
    {
        QMutexLocker lock(&m_lock);
        m_text = text;
    }
    m_percent.store(percent, std::memory_order_relaxed);
    // The lock is released by now: a handler that repaints at once calls Text(), which takes the
    // same non-recursive mutex.
    action->Changed();
}

void TActionProgress::SetShare(TFlowAction* action, qint64 done, qint64 total, int whenEmpty) {
    // 1 of 3 gives 33.33, so 33; working in double keeps done * 100 from overflowing.
    const int percent =
        total > 0 ? int(std::lround(double(done) * 100.0 / double(total))) : whenEmpty;
    if (percent != Percent())
        SetPercent(action, percent);
}

QString TActionProgress::Text() const {
    QMutexLocker lock(&m_lock);
    return m_text;
}

void TActionProgress::Paint(const TFlowAction* action, QPainter* canvas, const QRect& rect) const {
    if (TProgressPainter painter = g_progressPainter.load(); painter && action->Running())
        painter(action, canvas, rect, Text(), Percent());
}
