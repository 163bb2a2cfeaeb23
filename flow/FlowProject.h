#pragma once

// The root of a project: its variables, script, messages and run state. The run itself is
// in ProjectThread.h.

#include "FlowAction.h"
#include "core/Variant.h"
#include "core/qzFormat.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;
class TFlowProject;
class TFlowVariables;
class TProjectThread;
class IProjectScript;
class TqzRPNExpr;

// What log lines show in place of a password variable's value.
inline constexpr char PasswordLogMask[] = "********";

class TFlowVariable : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString VariableName READ VariableName WRITE SetVariableName)
    Q_PROPERTY(bool Persistent READ Persistent WRITE SetPersistent)
    Q_PROPERTY(bool Prompt READ Prompt WRITE SetPrompt)
    Q_PROPERTY(bool Password READ Password WRITE SetPassword)
    Q_PROPERTY(Variant DefaultValue READ GetDefaultValue WRITE SetDefaultValue)
    Q_PROPERTY(FlowTypes::TVariableDataType DataType READ DataType WRITE SetDataType)
    Q_CLASSINFO("default:Persistent", "false")
    Q_CLASSINFO("default:Prompt", "false")
    Q_CLASSINFO("default:Password", "false")
public:
    using TValueGetter = std::function<Variant()>;

    explicit TFlowVariable(TCollection* collection = nullptr);

    QString VariableName() const { return m_name; }
    void SetVariableName(const QString& name) { m_name = name; }
    bool Persistent() const { return m_persistent; }
    void SetPersistent(bool value) { m_persistent = value; }
    bool Prompt() const { return m_prompt; }
    void SetPrompt(bool value) { m_prompt = value; }
    bool Password() const { return m_password; }
    void SetPassword(bool value) { m_password = value; }
    TVariableDataType DataType() const { return m_dataType; }
    void SetDataType(TVariableDataType type) { m_dataType = type; }

    // The getter's result when one is set, else the current value.
    Variant GetValue() const;
    void SetValue(const Variant& value) { m_value = value; }
    // Persistent variables store their current value as their default; password defaults
    // are coded while the project is read or written.
    Variant GetDefaultValue() const;
    void SetDefaultValue(const Variant& value);
    // The default as held, whatever the flags say.
    const Variant& StoredDefault() const { return m_default; }
    void ResetValue();
    // A value of this variable as log lines show it: a password variable's value is always
    // PasswordLogMask, so that neither the password nor its length shows. Every log line
    // that shows a variable's value takes it from here.
    QString LogText(const Variant& value) const;

    bool IsSystem() const { return m_system; }
    void SetSystem(bool value) { m_system = value; }
    void SetGetter(TValueGetter getter) { m_getter = std::move(getter); }

    TFlowProject* GetProject() const;
    TComponent::TStoredRule IsStored(const char* propertyName) const override;

private:
    QString m_name;
    bool m_persistent = false;
    bool m_prompt = false;
    bool m_password = false;
    TVariableDataType m_dataType = vdtAny;
    Variant m_value;
    Variant m_default;
    bool m_system = false;
    TValueGetter m_getter;
};

class TFlowVariables : public TCollection {
    Q_OBJECT
public:
    explicit TFlowVariables(TFlowProject* project);

    TFlowVariable* Add() { return static_cast<TFlowVariable*>(AddItem()); }
    TFlowVariable* GetItem(int index) const { return static_cast<TFlowVariable*>(Item(index)); }
    TFlowVariable* FindByName(const QString& name) const;
    TFlowProject* Project() const { return m_project; }

protected:
    TCollectionItem* CreateItem() override;

private:
    TFlowProject* m_project;
};

struct TFlowMessage {
    QString Text; // source, ": " and the text
    TMessageType Type;
};

// What the engine needs of a project script; the script unit provides the implementation.
class IProjectScript {
public:
    virtual ~IProjectScript();
    // Compiles the lines; false with the compiler's messages, one per line, on failure.
    virtual bool Compile(const QStringList& lines, QStringList& messages) = 0;
    // Runs the main body; raises with "<message> at <procedure>.<position>" on failure.
    virtual void ExecuteMain() = 0;
    virtual bool ProcedureExists(const QString& name) const = 0;
    // Calls a procedure without arguments; a failure raises.
    virtual void CallProcedure(const QString& name, QObject* sender) = 0;
    // Ends the script running now (any thread) at its next statement or loop round.
    virtual void Stop() {}
};

using TProjectScriptFactory = std::function<std::unique_ptr<IProjectScript>(TFlowProject*)>;
// The script unit installs its factory at engine start; without one a project that uses its
// script cannot be prepared.
void SetProjectScriptFactory(TProjectScriptFactory factory);
TProjectScriptFactory& ProjectScriptFactory();

class TFlowProject : public TFlowObject {
    Q_OBJECT
    Q_PROPERTY(QString DisplayName READ GetDisplayName WRITE SetDisplayName)
    Q_PROPERTY(TFlowVariables* Variables READ Variables WRITE SetVariables)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName STORED false)
    Q_PROPERTY(QStringList Script READ Script WRITE SetScript)
    Q_PROPERTY(QStringList Watches READ Watches WRITE SetWatches)
    Q_PROPERTY(bool History READ History WRITE SetHistory)
    Q_PROPERTY(bool WriteLog READ WriteLog WRITE SetWriteLog)
    Q_PROPERTY(bool UseScript READ UseScript WRITE SetUseScript)
public:
    explicit TFlowProject(QObject* owner = nullptr);
    ~TFlowProject() override;

    // Stored properties.
    QString GetDisplayName() const;
    void SetDisplayName(const QString& text) { m_displayName = text; }
    TFlowVariables* Variables() const { return m_variables.get(); }
    void SetVariables(TFlowVariables* variables);
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    const QStringList& Script() const { return m_script; }
    void SetScript(const QStringList& lines) { m_script = lines; }
    const QStringList& Watches() const { return m_watches; }
    void SetWatches(const QStringList& lines) { m_watches = lines; }
    bool History() const { return m_history; }
    void SetHistory(bool value) { m_history = value; }
    bool WriteLog() const { return m_writeLog; }
    void SetWriteLog(bool value) { m_writeLog = value; }
    bool UseScript() const { return m_useScript; }
    void SetUseScript(bool value) { m_useScript = value; }

    TFlowVariables* SystemVariables() const { return m_systemVariables.get(); }
    TFlowVariables* RuntimeVariables() const { return m_runtimeVariables.get(); }

    // Variables.
    TFlowVariable* FindVariable(const QString& name) const;
    TFlowVariable* VariableByName(const QString& name) const;
    void ResetVariables();
    void BuildSystemVariables();
    // Flags bit 0: project variables, bit 1: system variables; each line carries its
    // variable in the second list.
    void GetVariableNames(QStringList& names, QList<TFlowVariable*>* objects, int flags,
                          bool separator) const;
    QString ReplaceVariables(const QString& text) const;
    // The same expansion for a log line: password variables give their mask, not their value.
    QString ReplaceVariablesForLog(const QString& text) const;
    // A value assigned to the named variable as log lines show it (see TFlowVariable::LogText;
    // a name that is no variable shows the value).
    QString LogText(const QString& variableName, const Variant& value) const;
    // Empties the expression's variables, then adds every project variable and every system
    // variable with its current value (run-time variables reach expressions only as %Name%).
    void LoadExprVariables(TqzRPNExpr* expression) const;
    // Expands %Name% references, then compiles and evaluates the text with the project's own
    // expression object; errors pass to the caller.
    Variant CalcExpression(const QString& text);
    TqzRPNExpr* Expression() const { return m_expression.get(); }

    // Messages.
    void Log(const TFlowAction* action, const QString& text, TMessageType type);
    void AddSourceMessage(const QString& source, const QString& text, TMessageType type);
    void AddMessage(TMessageType type, const QString& text);
    [[noreturn]] void RaiseException(const QString& text);
    QList<TFlowMessage> Messages() const;
    // Empties the list at the start of a run and settles whether this run keeps its messages
    // (see SetKeepMessages).
    void ClearMessages();
    // Whether a run keeps every message in the list even when nothing of the project reads
    // it (its history log, an action that exports the log). Hosts that only show each message
    // as it comes turn it off, so that a long run's memory does not grow with its messages.
    // On by default.
    bool KeepMessages() const { return m_keepMessages; }
    void SetKeepMessages(bool value) { m_keepMessages = value; }
    // Whether something of the project reads the message list: the history log or an action
    // of the tree (TFlowAction::ReadsMessages).
    bool MessagesRead() const;
    // Whether a message logged now goes anywhere: into the kept list or to an OnMessage
    // receiver. A loop that logs every pass spares itself making messages nobody gets.
    bool MessagesWanted() const;

    TFlowAction* ActionByIndex(int index) const { return GetAction(index); }
    void GetChildren(const std::function<void(TComponent*)>& proc) const override;

    // Run-time fields.
    TProjectRunMode RunMode() const { return m_runMode; }
    void SetRunMode(TProjectRunMode mode) { m_runMode = mode; }
    QString TriggeredBy() const { return m_triggeredBy; }
    void SetTriggeredBy(const QString& text) { m_triggeredBy = text; }
    ITrigger* Trigger() const { return m_trigger; }
    void SetTrigger(ITrigger* trigger) { m_trigger = trigger; }
    QString BalloonText() const { return m_balloonText; }
    void AddBalloonLine(const QString& text) { m_balloonText += QStringLiteral("\r\n") + text; }
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

    // Project file and persistent-variables file (FlowProjectFile.cpp).
    void LoadFromFile();
    void LoadFromStrings(const QStringList& lines);
    void SaveToFile();
    void SaveToStream(QIODevice& stream);
    // Reads the persistent values when the file can be read; one that cannot be read is
    // reported as a warning and leaves the project's own values.
    void LoadVariables();
    // Writes back the persistent values this project changed since it last read or wrote
    // the file, under a lock on "<variables file>.lock"; the file's other values stay.
    void SaveVariables();
    QString VariablesFileName() const;

    // Running (ProjectThread.cpp).
    void PrepareRun();
    void Start();
    void Run();
    void Finished();
    // Debugger pause in the run thread: waits for the host's answer.
    void PauseAt(TFlowAction* action);
    // Runs method in the host's main thread and waits for it.
    void Synchronize(const std::function<void()>& method, TFlowAction* action = nullptr);
    // Calls a script procedure when the compiled script has it; silently skipped otherwise.
    void CallScriptProcedure(const QString& name, QObject* sender);
    IProjectScript* ScriptEngine() const { return m_scriptEngine.get(); }
    // The script engine, made by the installed factory when there is none yet (nullptr
    // without a factory); a debugger attaches to it before the first run.
    IProjectScript* EnsureScriptEngine();

    bool AbortRequested() const { return m_abort.load(std::memory_order_relaxed); }
    void RequestAbort();
    bool Busy() const { return m_busy.load(); }
    bool Synchronous() const { return m_synchronous; }
    void SetSynchronous(bool value) { m_synchronous = value; }
    TProjectThread* RunThread() const { return m_runThread; }
    // Set by every action that starts: a plain release store, which other threads see with
    // everything the run wrote before it, without the full fence of a sequential store.
    TFlowAction* CurrentAction() const { return m_currentAction.load(std::memory_order_acquire); }
    void SetCurrentAction(TFlowAction* action) {
        m_currentAction.store(action, std::memory_order_release);
    }
    // Whether anything is connected to OnActionChanged: actions emit it twice a run each,
    // and skip that when nobody listens.
    bool ActionChangesWatched() const {
        return m_actionChangeWatchers.load(std::memory_order_relaxed) > 0;
    }
    bool Debugging() const { return m_debugging.load(std::memory_order_relaxed); }
    void SetDebugging(bool value) { m_debugging.store(value); }
    TFlowAction* PausedAt() const { return m_pausedAt.load(); }
    TDebugCommand DebugState() const { return m_debugState.load(); }
    void SetDebugState(TDebugCommand command) { m_debugState.store(command); }
    bool StepFlag() const { return m_stepFlag.load(std::memory_order_relaxed); }
    void SetStepFlag(bool value) { m_stepFlag.store(value); }
    TRunToCursorMode RunToCursorMode() const { return m_runToCursor.load(); }
    void SetRunToCursorMode(TRunToCursorMode mode) { m_runToCursor.store(mode); }
    TDateTime StartTime() const { return m_startTime; }
    TDateTime EndTime() const { return m_endTime; }
    TRunResult LastResult() const { return m_lastResult.load(); }

Q_SIGNALS:
    // Delivered in the host's main thread, the run thread waiting.
    void OnFinished(TFlowProject* project);
    void OnMessage(TFlowProject* project, int messageType, const QString& text);
    void OnBreakpoint(TFlowProject* project);
    // Emitted in the thread that changed the action (the run thread during a run).
    void OnActionChanged(TFlowAction* action);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    friend class TProjectThread;

    QString ExpandVariables(const QString& text, bool forLog) const;

    QString m_displayName;
    QString m_fileName;
    std::unique_ptr<TFlowVariables> m_variables;
    std::unique_ptr<TFlowVariables> m_systemVariables;
    std::unique_ptr<TFlowVariables> m_runtimeVariables;
    std::unique_ptr<TqzRPNExpr> m_expression;
    QStringList m_script;
    QStringList m_watches;
    bool m_history = false;
    bool m_writeLog = false;
    bool m_useScript = false;
    // The persistent values as last read from or written to the variables file, by
    // case-folded name, as PersistentText gives them.
    QHash<QString, QString> m_variablesAsRead;
    static QString PersistentText(const TFlowVariable& v);
    void RememberVariablesAsRead();
    // After a read: coded password values get their declared type, persistent values load.
    void PrepareReadVariables();
    // Runs the read of the project's text, then prepares the variables, a damaged text too.
    void ReadProjectText(const std::function<void()>& read);
    // SaveVariables at the end of a run: a failure becomes an error message of the run.
    void SaveVariablesReporting();

    mutable QMutex m_messagesLock; // the run thread writes, hosts read
    QList<TFlowMessage> m_messages;
    bool m_keepMessages = true;
    bool m_storeMessages = true; // this run's answer, settled by ClearMessages
    std::unique_ptr<IProjectScript> m_scriptEngine;

    TProjectRunMode m_runMode = rmGUI;
    QString m_triggeredBy;
    ITrigger* m_trigger = nullptr;
    QString m_balloonText;
    bool m_modified = false;

    // Flags shared between the host and the run thread.
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_busy{false};
    bool m_synchronous = false;
    TProjectThread* m_runThread = nullptr;
    std::atomic<TFlowAction*> m_currentAction{nullptr};
    std::atomic<int> m_actionChangeWatchers{0};
    std::atomic<bool> m_debugging{false};
    std::atomic<TFlowAction*> m_pausedAt{nullptr};
    std::atomic<TDebugCommand> m_debugState{dcRun};
    std::atomic<bool> m_stepFlag{false};
    std::atomic<TRunToCursorMode> m_runToCursor{rcNone};
    TDateTime m_startTime = 0;
    TDateTime m_endTime = 0;
    std::atomic<TRunResult> m_lastResult{rrSuccess};
};

Q_DECLARE_METATYPE(TFlowVariables*)
