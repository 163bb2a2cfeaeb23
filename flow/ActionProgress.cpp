#include "ActionProgress.h"

#include "FlowAction.h"

#include <QMutexLocker>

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
    action->Changed();
}

QString TActionProgress::Text() const {
    QMutexLocker lock(&m_lock);
    return m_text;
}

void TActionProgress::Paint(const TFlowAction* action, QPainter* canvas, const QRect& rect) const {
    if (TProgressPainter painter = g_progressPainter.load(); painter && action->Running())
        painter(action, canvas, rect, Text(), Percent());
}
