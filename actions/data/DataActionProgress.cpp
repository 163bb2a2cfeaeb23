/*
 * Forwards paint requests to one process-wide function pointer, atomic so that installing it
 * cannot race with a paint.
 */
#include "DataActionProgress.h"

#include <atomic>

namespace {
std::atomic<TDataProgressPainter> g_painter{nullptr};
} // namespace

void SetDataProgressPainter(TDataProgressPainter painter) {
    g_painter.store(painter);
}

void PaintDataActionProgress(const TFlowAction* action, QPainter* canvas, const QRect& rect,
                             const QString& text, int percent) {
    // Loaded once, so the pointer tested is the pointer called.
    if (TDataProgressPainter painter = g_painter.load())
        painter(action, canvas, rect, text, percent);
}
