#pragma once

// The eleven trigger kinds: the polled kinds (time, idle) in TimeTrigger.h, the kinds with a
// watcher in files of their own, and here the manual kind, which only a user or a remote
// client fires.

#include "EventTriggers.h"
#include "FileTrigger.h"
#include "FlowServerClasses.h"
#include "TapiTrigger.h"
#include "TcpIpTrigger.h"
#include "TimeTrigger.h"

class TManualTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TManualTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 5; }
    bool IsManual() const override { return true; }
};

// Registers the kinds, in this order, for the triggers file and the kind registry.
void RegisterTriggers();
