#pragma once

// What the kinds that watch something share: the watcher exists exactly while the trigger is
// both Active and Enabled, and an event fires a run with some of its variables set.

#include "FlowServerClasses.h"

#include <functional>

class TFlowProject;

class TWatchingTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    explicit TWatchingTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}

    void SetActive(bool value) override;
    void SetEnabled(bool value) override;
    bool Watching() const { return Active() && Enabled(); }

protected:
    // Arms the watcher when Watching, else removes it.
    virtual void UpdateWatch() = 0;
};

// CreateThread, then setup on the run's project, then Fire. Raises what they raise.
void FireTriggerRun(TFlowTrigger* trigger, const std::function<void(TFlowProject*)>& setup = {});
// The same for an event: a failure goes to the error display instead of the event's caller
// (an event loop, which must not see it).
void FireTriggerFromEvent(TFlowTrigger* trigger,
                          const std::function<void(TFlowProject*)>& setup = {});

// Sets the current value of the named variable of a run's project; a name that is empty or
// no variable of the project is passed over.
void SetRunVariable(TFlowProject* project, const QString& name, const QString& value);
