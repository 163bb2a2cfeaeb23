#pragma once

// The eleven trigger kinds. The polled kinds (time, idle) are in TimeTrigger.h and the kinds
// with a watcher in files of their own; the others here load, save and fire by hand until
// their own watcher and properties come with them.

#include "FileTrigger.h"
#include "FlowServerClasses.h"
#include "TcpIpTrigger.h"
#include "TimeTrigger.h"

class TManualTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TManualTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 5; }
    bool IsManual() const override { return true; }
};

class TStartupTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStartupTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 0; }
};

class TCopyToClipboardTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCopyToClipboardTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 4; }
};

class THotKeyTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit THotKeyTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 3; }
};

class TInsertDriveTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInsertDriveTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 7; }
};

class TTapiTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTapiTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 8; }
};

class TShutdownTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TShutdownTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    int GetImageIndex() const override { return 13; }
};

// Registers the kinds, in this order, for the triggers file and the kind registry.
void RegisterTriggers();
