#pragma once

// The project tree: TFlowObject is a node with ordered children; TFlowAction is the base of
// every action with its stored properties, status and the run wrapper through which every
// action runs; containers run their children, iterators run them once per item.

#include "FlowTypes.h"
#include "stream/qzComponent.h"

#include <QStringList>

#include <atomic>

class QPainter;
class QRect;
class TFlowAction;
class TFlowProject;

class TFlowObject : public TComponent {
    Q_OBJECT
public:
    explicit TFlowObject(QObject* owner = nullptr);
    // Detaches from the parent, then frees the children from the last to the first.
    ~TFlowObject() override;

    TFlowObject* Parent() const { return m_parent; }
    virtual bool IsContainer() const { return false; }

    // Opaque data of the hosting window (its tree node); the engine never reads it.
    void* HostData() const { return m_hostData; }
    void SetHostData(void* data) { m_hostData = data; }

    const QList<TFlowAction*>& GetActionList() const { return m_children; }
    TFlowAction* GetAction(int index) const; // raises the list index error when out of range
    // Children of a container or of a project; 0 for any other action.
    virtual int ActionsCount() const;
    void AddAction(TFlowAction* action);
    void InsertAction(int index, TFlowAction* action);
    // Clears the action's parent and removes it from the list; the caller owns it then.
    void RemoveAction(TFlowAction* action);
    // Depth-first, a node before its children, descending only into containers; names
    // compare ignoring case.
    TFlowAction* ActionByName(const QString& name) const;

    void SetParentComponent(TComponent* parent) override;

protected:
    TFlowObject* m_parent = nullptr;

private:
    QList<TFlowAction*> m_children; // owned
    void* m_hostData = nullptr;
};

class TFlowAction : public TFlowObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
    Q_PROPERTY(QStringList Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString ExecuteCondition READ ExecuteCondition WRITE SetExecuteCondition)
    Q_PROPERTY(bool IgnoreFailure READ IgnoreFailure WRITE SetIgnoreFailure)
    Q_PROPERTY(
        QString ExecuteResultVariable READ ExecuteResultVariable WRITE SetExecuteResultVariable)
    Q_PROPERTY(bool BreakPoint READ BreakPoint WRITE SetBreakPoint)
    Q_CLASSINFO("default:Expanded", "false")
    Q_CLASSINFO("default:IgnoreFailure", "false")
public:
    explicit TFlowAction(QObject* owner = nullptr);
    ~TFlowAction() override;

    // Stored properties.
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool value);
    QString DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString& text);
    QString Description() const { return m_description; }
    void SetDescription(const QString& text) { m_description = text; }
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value) { m_expanded = value; }
    const QStringList& Comment() const { return m_comment; }
    void SetComment(const QStringList& lines) { m_comment = lines; }
    QString ExecuteCondition() const { return m_executeCondition; }
    void SetExecuteCondition(const QString& text) { m_executeCondition = text; }
    bool IgnoreFailure() const { return m_ignoreFailure; }
    void SetIgnoreFailure(bool value) { m_ignoreFailure = value; }
    QString ExecuteResultVariable() const { return m_executeResultVariable; }
    void SetExecuteResultVariable(const QString& name) { m_executeResultVariable = name; }
    bool BreakPoint() const { return m_breakPoint; }
    void SetBreakPoint(bool value) { m_breakPoint = value; }

    // Run state.
    bool Running() const { return m_running.load(std::memory_order_relaxed); }
    TActionStatus Status() const { return m_status.load(std::memory_order_relaxed); }
    bool SkipRequest() const { return m_skipRequest; }
    void SetSkipRequest(bool value) { m_skipRequest = value; }
    bool StepInto() const { return m_stepInto; }
    void SetStepInto(bool value) { m_stepInto = value; }
    bool CursorTarget() const { return m_cursorTarget; }
    void SetCursorTarget(bool value) { m_cursorTarget = value; }

    // Back to the state before a run.
    virtual void Reset();
    // Stores the status and writes it into the result variable when one is named.
    virtual void SetStatus(TActionStatus status);
    // The action's own work.
    virtual void Execute() = 0;
    // The run wrapper: every action runs only through it.
    virtual void Run();
    // Paints progress into the status cell while the action runs; actions with progress
    // override it.
    virtual void PaintProgress(QPainter* /*canvas*/, const QRect& /*rect*/) {}
    // True when enabled and the condition (if any) holds; marks the action skipped if not.
    virtual bool CanExecute();
    virtual QString GetDescription() const;
    virtual int GetImageIndex() const { return -1; }
    virtual QString GetHint() const { return QString(); }

    // Class operations (answered the same by every instance of a class).
    virtual QString GetCaption() const = 0;
    virtual QString GetCategory() const;
    // The editor form class; nullptr where no editor exists.
    virtual const QMetaObject* GetEditorClass() const { return nullptr; }
    // Whether the action reads the run's message list (a run keeps its messages for it).
    virtual bool ReadsMessages() const { return false; }

    TFlowProject* GetProject() const; // raises "Action is not in a project."
    TFlowAction* ParentAction() const;
    TFlowAction* NextAction() const;
    TFlowAction* PreviousAction() const;
    TFlowAction* ActionByIndex(int index) const { return GetAction(index); }
    // Only containers count their children.
    int ActionsCount() const override { return 0; }
    // Tells the host (OnActionChanged, in the calling thread) to repaint this action.
    void Changed();
    // The status cell of the hosts' action trees (flow/forms/FlowActionPaint.cpp).
    void PaintStatus(QPainter* canvas, const QRect& rect);
    void DrawProgressBar(QPainter* canvas, const QRect& rect, const QString& fileName,
                         int percent) const;

    void GetChildren(const std::function<void(TComponent*)>& proc) const override;
    TStoredRule IsStored(const char* propertyName) const override;

protected:
    // Called by the wrapper right before Execute.
    virtual void BeforeWork() {}

private:
    // The wrapper's answer to a failure: marks and logs it, calls the script's OnException;
    // true when IgnoreFailure lets the run go on.
    bool Failed(TFlowProject* project, const QString& message);

    bool m_enabled = false;
    QString m_displayName;
    QString m_description;
    bool m_expanded = false;
    QStringList m_comment;
    QString m_executeCondition;
    bool m_ignoreFailure = false;
    QString m_executeResultVariable;
    bool m_breakPoint = false;

    // Written by the run thread, read by hosts while painting.
    std::atomic<bool> m_running{false};
    std::atomic<TActionStatus> m_status{asNotRun};
    // Debugger requests, written by the host only while the run is paused.
    bool m_skipRequest = false;
    bool m_stepInto = false;
    bool m_cursorTarget = false;
};

class TFlowActionContainer : public TFlowAction {
    Q_OBJECT
public:
    using TFlowAction::TFlowAction;
    bool IsContainer() const override { return true; }
    int ActionsCount() const override;
    void Execute() override;
    void Reset() override;
    // Runs the children in order; an abort request is honoured before each child.
    void ExecuteChildren();
};

class TFlowActionIterator : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    void Reset() override;
    // One pass over the children; a break ends the pass. False once the loop is broken.
    bool ExecuteIteration();
    bool BreakLoop() const { return m_breakLoop; }
    // Setting the flag raises EBreakLoop at once.
    void SetBreakLoop(bool value);

protected:
    void BeforeWork() override { m_breakLoop = false; }

private:
    bool m_breakLoop = false;
};
