#pragma once

// The trigger server's model: a trigger is a stored rule "when this happens, run that
// project"; the trigger list holds the triggers in order together with the server's
// settings and is kept as the triggers file "OVServer.triggers"; every firing runs the
// trigger's project once, from a fresh copy of its file, in a trigger thread.

#include "core/qzFormat.h"
#include "core/qzSQLite.h"
#include "flow/FlowTypes.h"
#include "stream/qzComponent.h"

#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TFlowProject;
class TFlowServerFile;
class TTriggerThread;

class TFlowTrigger : public TComponent, public ITrigger {
    Q_OBJECT
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QStringList Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString ProjectName READ ProjectName WRITE SetProjectName)
    Q_PROPERTY(bool AutoActivate READ AutoActivate WRITE SetAutoActivate)
    Q_PROPERTY(bool PauseOnFailure READ PauseOnFailure WRITE SetPauseOnFailure)
    Q_PROPERTY(bool PauseAfterExecution READ PauseAfterExecution WRITE SetPauseAfterExecution)
    Q_PROPERTY(bool EnableRemoteExecution READ EnableRemoteExecution WRITE SetEnableRemoteExecution)
    Q_CLASSINFO("default:AutoActivate", "true")
    Q_CLASSINFO("default:PauseOnFailure", "false")
    Q_CLASSINFO("default:PauseAfterExecution", "false")
public:
    explicit TFlowTrigger(QObject* owner = nullptr);
    ~TFlowTrigger() override;

    QString DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString& text) { m_displayName = text; }
    QString Description() const { return m_description; }
    void SetDescription(const QString& text) { m_description = text; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) override;
    const QStringList& Comment() const { return m_comment; }
    void SetComment(const QStringList& lines) { m_comment = lines; }
    QString ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& name);
    bool AutoActivate() const { return m_autoActivate; }
    void SetAutoActivate(bool value) { m_autoActivate = value; }
    bool PauseOnFailure() const { return m_pauseOnFailure; }
    void SetPauseOnFailure(bool value) { m_pauseOnFailure = value; }
    bool PauseAfterExecution() const { return m_pauseAfterExecution; }
    void SetPauseAfterExecution(bool value) { m_pauseAfterExecution = value; }
    bool EnableRemoteExecution() const { return m_enableRemoteExecution; }
    void SetEnableRemoteExecution(bool value) { m_enableRemoteExecution = value; }

    void SetParentComponent(TComponent* parent) override;

    TFlowServerFile* ServerFile() const { return m_serverFile; }
    bool Active() const { return m_active; }
    // Arms or disarms; kinds with a watcher call this and then update their watch.
    virtual void SetActive(bool value);
    virtual bool IsManual() const { return false; }
    virtual QString GetHint() const;
    virtual bool IsDue() { return false; }
    // IsDue for painting: kinds whose question uses up a firing answer here without that.
    virtual bool LooksDue() { return IsDue(); }
    bool ShouldFire() { return Enabled() && IsDue(); }
    virtual bool NeedsTimer() const { return false; }
    // Kinds that watch the desktop (keys, clipboard, user input) fire only with a display.
    virtual bool NeedsDisplay() const { return false; }
    virtual int GetImageIndex() const { return -1; }
    virtual QString GetKindDescription() const { return QString(); }
    // The kind's name, the key of the kind registry.
    virtual QString GetKindName() const = 0;

    // The project as last loaded from ProjectName (loaded on first use, never run); an empty
    // project when the file does not exist.
    TFlowProject* GetProject();
    void ReloadProject();
    void ListProjectVariables(QStringList& names);

    TDateTime LastExecuted() const { return m_lastExecuted; }
    bool HasLastExecuted() const { return m_hasLastExecuted; }
    void ReadLastExecuted();
    void WriteLastExecuted();

    // A run of this trigger's project, loaded and prepared; raises what loading or preparing
    // raises. The caller ends every thread it makes with Fire or Cancel.
    TTriggerThread* CreateThread();
    // Starts the run in the thread's own thread.
    void Fire(TTriggerThread* thread);
    // Runs it in the calling thread and answers its result; the caller then calls Cancel.
    TRunResult FireAndWait(TTriggerThread* thread);
    void DoFinished(TTriggerThread* thread);

private:
    friend class TFlowServerFile;
    // The start hook and the last execution, on the main thread; a failure there ends the run
    // before it starts.
    void StartFiring(TTriggerThread* thread);

    QString m_displayName;
    QString m_description;
    bool m_enabled = false;
    QStringList m_comment;
    QString m_projectName;
    bool m_autoActivate = true;
    bool m_pauseOnFailure = false;
    bool m_pauseAfterExecution = false;
    bool m_enableRemoteExecution = false;

    TFlowServerFile* m_serverFile = nullptr;
    bool m_active = false;
    std::unique_ptr<TFlowProject> m_project;
    TDateTime m_lastExecuted = 0;
    bool m_hasLastExecuted = false;
};

class TFlowServerFile : public TComponent {
    Q_OBJECT
    Q_PROPERTY(
        bool EnableRemoteConnections READ EnableRemoteConnections WRITE SetEnableRemoteConnections)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Password READ StoredPassword WRITE SetStoredPassword)
    Q_PROPERTY(int TimerInterval READ TimerInterval WRITE SetTimerInterval)
    Q_PROPERTY(bool TimerEnabled READ TimerEnabled WRITE SetTimerEnabled)
    Q_PROPERTY(QString HotKey READ HotKey WRITE SetHotKey)
    Q_PROPERTY(uint HotKeyVar READ HotKeyVar WRITE SetHotKeyVar)
    Q_CLASSINFO("default:Port", "4700")
    Q_CLASSINFO("default:TimerInterval", "10000")
public:
    using THook = std::function<void(TTriggerThread*)>;

    explicit TFlowServerFile(QObject* owner = nullptr);
    ~TFlowServerFile() override;

    bool EnableRemoteConnections() const { return m_enableRemoteConnections; }
    void SetEnableRemoteConnections(bool value) { m_enableRemoteConnections = value; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString Password() const { return m_password; }
    void SetPassword(const QString& value) { m_password = value; }
    int TimerInterval() const { return m_timerInterval; }
    void SetTimerInterval(int value) { m_timerInterval = value; }
    bool TimerEnabled() const { return m_timerEnabled; }
    void SetTimerEnabled(bool value) { m_timerEnabled = value; }
    QString HotKey() const { return m_hotKey; }
    void SetHotKey(const QString& value) { m_hotKey = value; }
    uint HotKeyVar() const { return m_hotKeyVar; }
    void SetHotKeyVar(uint value) { m_hotKeyVar = value; }

    // The password as the file holds it: coded and marked, so that plain values of older
    // files still read as they are.
    QString StoredPassword() const;
    void SetStoredPassword(const QString& value);

    int Count() const { return int(m_triggers.size()); }
    TFlowTrigger* GetTrigger(int index) const { return m_triggers.at(index); }
    void AddTrigger(TFlowTrigger* trigger);
    void RemoveTrigger(TFlowTrigger* trigger);
    // Moves the trigger at index from to index to.
    void MoveTrigger(int from, int to);
    TFlowTrigger* FindTrigger(const QString& name) const;
    // The same among the triggers that remote clients may list, read and run.
    TFlowTrigger* FindRemoteTrigger(const QString& name) const;
    void GetChildren(const std::function<void(TComponent*)>& proc) const override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }
    // Reading reports each property or object it cannot read (an unknown trigger kind among
    // them) and skips it.
    void LoadFromFile();
    void SaveToFile();

    void ResetLastExecuted();
    // Program start: reads every trigger's last execution and arms those that arm themselves.
    // Only while this runs do start-up triggers fire on being armed.
    void ArmAtStart();
    bool ArmingAtStart() const { return m_armingAtStart; }
    // One tick of the server timer: fires, in list order, every trigger that should fire
    // now. An exception (a project that does not load) ends the tick at that trigger.
    void FireDueTriggers();
    // "OVLog.sqlite" beside the triggers file, opened (and made) on first use; main thread.
    TSQLiteDatabase& Database();

    // Taken by remote-control connections while they look triggers up and read them, and by
    // whoever changes the list.
    QRecursiveMutex& Lock() const { return m_lock; }

    THook OnTriggerStart;
    THook OnTriggerFinish;

private:
    bool m_enableRemoteConnections = false;
    int m_port = 4700;
    QString m_password;
    int m_timerInterval = 10000;
    bool m_timerEnabled = false;
    QString m_hotKey;
    uint m_hotKeyVar = 0;

    QList<TFlowTrigger*> m_triggers;
    QString m_fileName;
    bool m_modified = false;
    bool m_armingAtStart = false;
    TSQLiteDatabase m_db;
    mutable QRecursiveMutex m_lock;
};

// The registry of trigger kinds, by kind name.
struct TRegisteredFlowTrigger {
    const QMetaObject* TriggerClass = nullptr;
    QString KindName;
};

// Sorted by kind name, ignoring case.
const QList<TRegisteredFlowTrigger>& RegisteredTriggers();
// Makes the class known to the triggers file's reader and to the registry.
template <class T> void RegisterTrigger();
void RegisterTriggerClass(const QMetaObject* meta, std::function<TFlowTrigger*(QObject*)> create);
// A new trigger of the named kind, or nullptr.
TFlowTrigger* CreateTriggerOfKind(const QString& kindName, QObject* owner);

template <class T> void RegisterTrigger() {
    RegisterTriggerClass(&T::staticMetaObject,
                         [](QObject* owner) -> TFlowTrigger* { return new T(owner); });
}

// Runs started by Fire since the program started.
int RunCounter();

// One run of a trigger's project. The thread object frees itself when its run has ended or
// when it is cancelled.
class TTriggerThread : public QThread {
    Q_OBJECT
public:
    explicit TTriggerThread(TFlowTrigger* trigger);
    ~TTriggerThread() override;

    TFlowTrigger* Trigger() const { return m_trigger; }
    TFlowProject* Project() const { return m_project.get(); }
    TRunResult RunResult() const { return m_runResult; }
    QString Suffix() const { return m_suffix; }
    void SetSuffix(const QString& text) { m_suffix = text; }
    int RunNumber() const { return m_runNumber; }
    QString ErrorMessage() const { return m_errorMessage; }
    int LastMessageType() const;
    QString LastMessageText() const;

    // Thread objects alive in the process (made and not yet freed).
    static int LiveCount();

    // The run: nothing when cancelled; never raises.
    void Execute();
    // Disposes of a thread that will not run (again): it ends and frees itself.
    void Cancel();

protected:
    void run() override { Execute(); }

private:
    friend class TFlowTrigger;
    void Deactivate();

    TFlowTrigger* m_trigger;
    std::unique_ptr<TFlowProject> m_project;
    TRunResult m_runResult = rrSuccess;
    QString m_suffix;
    int m_runNumber = 0;
    std::atomic<bool> m_skip{false};
    QString m_errorMessage;
    mutable QMutex m_messageLock;
    int m_lastMessageType = -1;
    QString m_lastMessageText;
};

inline constexpr char TriggersFileName[] = "OVServer.triggers";
inline constexpr char ServerTriggeredBy[] = "OrvaneFlow server";
