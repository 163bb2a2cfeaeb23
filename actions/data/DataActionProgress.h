#pragma once

// The status cell of the data actions is painted by the windows' layer, which the actions do
// not link: it installs the routine that draws a progress bar (TFlowAction::DrawProgressBar)
// when it starts. Without one nothing is painted.

class QPainter;
class QRect;
class QString;
class TFlowAction;

using TDataProgressPainter = void (*)(const TFlowAction* action, QPainter* canvas,
                                      const QRect& rect, const QString& text, int percent);
void SetDataProgressPainter(TDataProgressPainter painter);
void PaintDataActionProgress(const TFlowAction* action, QPainter* canvas, const QRect& rect,
                             const QString& text, int percent);
