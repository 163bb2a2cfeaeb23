/*
 * Keeps a watcher in step with its trigger's two switches and turns an event into a run. The
 * setters store a changed value before they call UpdateWatch, because Watching reads the stored
 * values. FireTriggerFromEvent wraps FireTriggerRun, whose setup can fill the project through
 * SetRunVariable before the run is fired.
 */
#include "WatchingTrigger.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "flow/FlowProject.h"

void TWatchingTrigger::SetActive(bool value) {
    if (value == Active())
        return;
    TFlowTrigger::SetActive(value);
    UpdateWatch();
}

void TWatchingTrigger::SetEnabled(bool value) {
    if (value == Enabled())
        return;
    TFlowTrigger::SetEnabled(value);
    UpdateWatch();
}

void FireTriggerRun(TFlowTrigger* trigger, const std::function<void(TFlowProject*)>& setup) {
    TTriggerThread* thread = trigger->CreateThread();
    if (setup) {
        try {
            setup(thread->Project());
        } catch (...) {
            // This run will not be fired, so it is cancelled before the exception goes on.
            thread->Cancel();
            throw;
        }
    }
    trigger->Fire(thread);
}

void FireTriggerFromEvent(TFlowTrigger* trigger, const std::function<void(TFlowProject*)>& setup) {
    try {
        FireTriggerRun(trigger, setup);
    } catch (const Exception& e) {
        ShowError(e.Message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void SetRunVariable(TFlowProject* project, const QString& name, const QString& value) {
    if (name.isEmpty())
        return;
    if (TFlowVariable* variable = project->FindVariable(name))
        variable->SetValue(Variant(value));
}
