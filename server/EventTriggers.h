#pragma once

// The kinds that fire on events of the desktop rather than on the timer: start-up, shut-down,
// hot key, clipboard and inserted drive (the manual kind needs no watcher and lives with the
// other kinds). Every event arrives on the main thread.

#include "WatchingTrigger.h"

#include <QMetaObject>

#include <memory>

class QDBusConnection;
class TShutdownWatch;
class TVolumeMonitor;
class TX11HotKeys;

// Fires once per program start, when its list arms the triggers at start (ArmAtStart).
class TStartupTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStartupTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 0; }
    // Arming during the list's ArmAtStart fires once; arming later or disarming never fires.
    void SetActive(bool value) override;
    bool Fired() const { return m_fired; }

private:
    bool m_fired = false;
};

// Fires when the system is about to shut down or the session to end; the run goes to its end
// before the shut-down may go on.
class TShutdownTrigger : public TWatchingTrigger {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TShutdownTrigger(QObject* owner = nullptr);
    ~TShutdownTrigger() override;
    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 13; }

    // Runs the project in the calling thread and answers when it ended.
    void QueryEndSession();
    bool Hooked() const { return m_watch != nullptr; }

    // The bus and service of the login manager that watches are made on (tests set a fake).
    static void SetLoginManager(const QDBusConnection& bus, const QString& service);

protected:
    void UpdateWatch() override;

private:
    std::unique_ptr<TShutdownWatch> m_watch;
    QMetaObject::Connection m_sessionEnd;
};

class THotKeyTrigger : public TWatchingTrigger {
    Q_OBJECT
    Q_PROPERTY(QString HotKey READ HotKey WRITE SetHotKey)
public:
    Q_INVOKABLE explicit THotKeyTrigger(QObject* owner = nullptr);
    ~THotKeyTrigger() override;
    QString GetKindName() const override;
    bool NeedsDisplay() const override { return true; }
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 3; }

    QString HotKey() const { return m_hotKey; }
    void SetHotKey(const QString& value) { m_hotKey = value; }
    // The registered value; 0 when no key is registered.
    quint32 HotKeyValue() const { return m_hotKeyValue; }

protected:
    void UpdateWatch() override;

private:
    void Pressed(quint32 value);

    QString m_hotKey;
    std::unique_ptr<TX11HotKeys> m_manager;
    quint32 m_hotKeyValue = 0;
};

class TCopyToClipboardTrigger : public TWatchingTrigger {
    Q_OBJECT
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TCopyToClipboardTrigger(QObject* owner = nullptr);
    ~TCopyToClipboardTrigger() override;
    QString GetKindName() const override;
    bool NeedsDisplay() const override { return true; }
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 4; }

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& value) { m_assignToVar = value; }
    bool Viewing() const { return bool(m_viewer); }

protected:
    void UpdateWatch() override;

private:
    void ClipboardChanged();

    QString m_assignToVar;
    QMetaObject::Connection m_viewer;
};

class TInsertDriveTrigger : public TWatchingTrigger {
    Q_OBJECT
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TInsertDriveTrigger(QObject* owner = nullptr);
    ~TInsertDriveTrigger() override;
    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 7; }

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& value) { m_assignToVar = value; }
    TVolumeMonitor* Monitor() const { return m_monitor.get(); }

    // The mount table that monitors read (tests set their own).
    static void SetMountTable(const QString& fileName);

protected:
    void UpdateWatch() override;

private:
    QString m_assignToVar;
    std::unique_ptr<TVolumeMonitor> m_monitor;
};
