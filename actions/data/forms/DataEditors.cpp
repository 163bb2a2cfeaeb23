#include "DataEditors.h"

#include "ArchiveEditors.h"
#include "actions/data/DataActionProgress.h"
#include "flow/FlowAction.h"

void RegisterDataEditors() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each group of actions adds the registration of its editors here.
    RegisterArchiveEditors();
    // The status cells of the data actions show their progress bars where there are windows.
    SetDataProgressPainter(
        [](const TFlowAction* action, QPainter* canvas, const QRect& rect, const QString& text,
           int percent) { action->DrawProgressBar(canvas, rect, text, percent); });
}
