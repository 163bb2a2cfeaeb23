/*
 * Builds the action tree and carries each action through a run. A container asks each child's
 * CanExecute and then calls its Run, which wraps the debugger pause, the script hooks, BeforeWork
 * and Execute; containers recurse from their own Execute. Failures travel as exceptions: Run marks
 * and logs them through Failed, then either swallows them or passes them to the parent's Run. A
 * node owns its children, and the project is found by walking up to the root, so most run steps
 * need the action to be inside a project's tree.
 */
#include "FlowAction.h"

#include "FlowProject.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzTranslate.h"

ITrigger::~ITrigger() = default;

namespace {

// The project of a tree node, or nullptr. A project is never a child, so it can only be the
// root: the walk up needs no type test on the way, only one at the top.
TFlowProject* ProjectOf(const TFlowObject* node) {
    if (!node)
        return nullptr;
    // An action outside a project ends at a root of another class, for which the casts below give
    // nullptr.
    while (TFlowObject* parent = node->Parent())
        node = parent;
    auto* root = const_cast<TFlowObject*>(node);
    // The usual case first: the project class itself, without walking the class chain.
    if (root->metaObject() == &TFlowProject::staticMetaObject)
        return static_cast<TFlowProject*>(root);
    return qobject_cast<TFlowProject*>(root);
}

} // namespace

// ---------------------------------------------------------------- TFlowObject

TFlowObject::TFlowObject(QObject* owner) : TComponent(owner) {}

TFlowObject::~TFlowObject() {
    // The parent's list is searched by node: by now this object is no longer an action.
    if (m_parent)
        m_parent->m_children.removeIf(
            [this](TFlowAction* child) { return static_cast<TFlowObject*>(child) == this; });
    while (!m_children.isEmpty()) {
        TFlowAction* child = m_children.last();
        // Unlinked before it is deleted: with its parent still set, the child's destructor would
        // search this list and remove itself from it while the loop is emptying it.
        child->m_parent = nullptr;
        m_children.removeLast();
        delete child;
    }
}

TFlowAction* TFlowObject::GetAction(int index) const {
    if (index < 0 || index >= m_children.size())
        RaiseListIndexError(index);
    return m_children.at(index);
}

int TFlowObject::ActionsCount() const {
    return int(m_children.size());
}

void TFlowObject::AddAction(TFlowAction* action) {
    InsertAction(int(m_children.size()), action);
}

// An index equal to the count appends. The action leaves its old parent before it is inserted, so
// it stands in one list and has one owner to delete it.
void TFlowObject::InsertAction(int index, TFlowAction* action) {
    if (index < 0 || index > m_children.size())
        RaiseListIndexError(index);
    if (action->m_parent)
        action->m_parent->RemoveAction(action);
    m_children.insert(index, action);
    action->m_parent = this;
}

void TFlowObject::RemoveAction(TFlowAction* action) {
    // An action that is not a child of this node keeps its parent link.
    if (m_children.removeOne(action))
        action->m_parent = nullptr;
}

// Where names repeat, the first one in tree order wins, so an action nested in an earlier
// container hides a later sibling of that container.
TFlowAction* TFlowObject::ActionByName(const QString& name) const {
    for (TFlowAction* child : m_children) {
        if (child->DisplayName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        if (child->IsContainer())
            if (TFlowAction* found = child->ActionByName(name))
                return found;
    }
    return nullptr;
}

void TFlowObject::SetParentComponent(TComponent* parent) {
    auto* node = qobject_cast<TFlowObject*>(parent);
    auto* self = qobject_cast<TFlowAction*>(this);
    // Naming the current parent again changes nothing, so the child keeps its place among its
    // siblings. A null parent is ignored as well; this call never detaches.
    if (node && self && node != m_parent)
        node->AddAction(self);
}

// ---------------------------------------------------------------- TFlowAction

// Actions are owned by their tree parent, never by a QObject owner.
TFlowAction::TFlowAction(QObject*) : TFlowObject(nullptr) {}

TFlowAction::~TFlowAction() = default;

void TFlowAction::SetEnabled(bool value) {
    m_enabled = value;
}

void TFlowAction::SetDisplayName(const QString& text) {
    m_displayName = text;
}

QString TFlowAction::GetCategory() const {
    return QStringLiteral("Miscellaneous");
}

TFlowProject* TFlowAction::GetProject() const {
    if (TFlowProject* project = ProjectOf(m_parent))
        return project;
    throw Exception(TranslateText(QStringLiteral("Action is not in a project.")));
}

TFlowAction* TFlowAction::ParentAction() const {
    // The parent of a top-level action is the project, which is a node but not an action, so the
    // cast gives nullptr there.
    return qobject_cast<TFlowAction*>(m_parent);
}

TFlowAction* TFlowAction::NextAction() const {
    if (!m_parent)
        return nullptr;
    const QList<TFlowAction*>& siblings = m_parent->GetActionList();
    const qsizetype i = siblings.indexOf(const_cast<TFlowAction*>(this));
    return i >= 0 && i + 1 < siblings.size() ? siblings.at(i + 1) : nullptr;
}

TFlowAction* TFlowAction::PreviousAction() const {
    if (!m_parent)
        return nullptr;
    const QList<TFlowAction*>& siblings = m_parent->GetActionList();
    const qsizetype i = siblings.indexOf(const_cast<TFlowAction*>(this));
    return i > 0 ? siblings.at(i - 1) : nullptr;
}

// Does nothing for an action outside a project or while nobody listens, so progress code may call
// it often. Handlers connected directly run inside this call.
void TFlowAction::Changed() {
    TFlowProject* project = ProjectOf(m_parent);
    if (project && project->ActionChangesWatched())
        Q_EMIT project->OnActionChanged(this);
}

// Clears what a run and the debugger left behind. The break point is a stored property and stays.
void TFlowAction::Reset() {
    m_skipRequest = false;
    m_stepInto = false;
    m_cursorTarget = false;
    m_status.store(asNotRun, std::memory_order_relaxed);
}

// The status is stored before the variable is looked up, so it holds even when VariableByName
// raises for an unknown name. The variable receives the enumerator's number, not its name.
void TFlowAction::SetStatus(TActionStatus status) {
    m_status.store(status, std::memory_order_relaxed);
    if (!m_executeResultVariable.isEmpty())
        GetProject()->VariableByName(m_executeResultVariable)->SetValue(Variant(int(status)));
}

bool TFlowAction::CanExecute() {
    // A disabled action is skipped without evaluating its condition, so a faulty condition does no
    // harm there.
    bool answer = m_enabled;
    if (answer && !m_executeCondition.isEmpty()) {
        TFlowProject* project = GetProject();
        try {
            answer = project->CalcExpression(m_executeCondition).ToBool();
        } catch (const Exception& e) {
            // The run ends on it; its messages say which action's condition it was.
            SetStatus(asError);
            project->Log(this, e.Message(), mtActionError);
            Changed();
            // This happens outside the action's own Run, so its IgnoreFailure has no say; the
            // exception goes to whoever asked.
            throw;
        }
    }
    if (!answer) {
        SetStatus(asSkipped);
        Changed();
    }
    return answer;
}

QString TFlowAction::GetDescription() const {
    QString text = GetCaption() + QStringLiteral(" action\r\n\r\n") +
                   Format(TranslateText(QStringLiteral("Name: %s")), {Variant(m_displayName)});
    if (!m_description.isEmpty())
        text += QStringLiteral("\r\n") +
                Format(TranslateText(QStringLiteral("Description: %s")), {Variant(m_description)});
    return text;
}

void TFlowAction::Run() {
    // A call that arrives while the action is already running, for instance from one of its own
    // children, returns without effect and without an error.
    if (m_running.load(std::memory_order_relaxed))
        return;
    m_running.store(true, std::memory_order_relaxed);
    // Looked up once and used both for this signal and for the run below; calling Changed() here
    // would walk up the tree a second time.
    TFlowProject* const startProject = ProjectOf(m_parent);
    if (startProject && startProject->ActionChangesWatched())
        Q_EMIT startProject->OnActionChanged(this);
    // However the steps below end, the action is no longer running afterwards.
    struct TRunningGuard {
        TFlowAction* action;
        // The guard lives outside the try block, so it fires after the handlers: Failed and the
        // OnException script still see the action as running. The flag is cleared before
        // Changed(), so that the repaint finds the action idle.
        ~TRunningGuard() {
            action->m_running.store(false, std::memory_order_relaxed);
            action->Changed();
        }
    } guard{this};

    // Stays null when GetProject raises, which tells Failed that there is nowhere to log.
    TFlowProject* project = nullptr;
    try {
        project = startProject ? startProject : GetProject(); // raises when there is none
        // The pause has to come before the skip test below, because the host sets the skip request
        // while the run is paused here.
        project->SetCurrentAction(this);
        if (project->Debugging() &&
            (m_breakPoint || m_stepInto || project->StepFlag() || m_cursorTarget))
            project->PauseAt(this);
        const bool useScript = project->UseScript();
        if (m_skipRequest || project->RunToCursorMode() == rcSkipToCursor) {
            SetStatus(asSkipped);
        } else {
            if (useScript)
                project->CallScriptProcedure(m_displayName + QStringLiteral("BeforeExecute"), this);
            // Inside the try block, so a failure in the preparation counts as a failure of the
            // action.
            BeforeWork();
            Execute();
            SetStatus(asSuccess);
        }
        // Called for skipped actions too, although these get no BeforeExecute. If this script
        // raises, the status set above is replaced by asError.
        if (useScript)
            project->CallScriptProcedure(m_displayName + QStringLiteral("AfterExecute"), this);
    } catch (const Exception& e) {
        // Failed is evaluated first, so a stop exception is marked and logged like any other and
        // then passes on even with IgnoreFailure set. The bare throw keeps the exception's own
        // type for the callers.
        if (!Failed(project, e.Message()) || dynamic_cast<const EStopException*>(&e))
            throw;
    } catch (...) {
        // Anything else (out of memory, a library's own exception) fails the action the same
        // way and goes on as one of ours, so the wrappers above and the run see its text.
        const QString message = CurrentExceptionMessage();
        if (!Failed(project, message))
            throw Exception(message);
    }
}

bool TFlowAction::Failed(TFlowProject* project, const QString& message) {
    // A result variable that does not exist fails here again, and that failure passes on
    // unlogged whatever IgnoreFailure says.
    SetStatus(asError);
    if (!project)
        return false;
    project->Log(this, message, mtActionError);
    // The script runs after the message is logged; if it raises, its exception leaves Run in place
    // of the first one.
    if (project->UseScript())
        project->CallScriptProcedure(m_displayName + QStringLiteral("OnException"), this);
    return m_ignoreFailure;
}

void TFlowAction::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TFlowAction* child : GetActionList())
        proc(child);
}

TComponent::TStoredRule TFlowAction::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Comment") == 0)
        return m_comment.isEmpty() ? TStoredRule::No : TStoredRule::Yes;
    return TStoredRule::Default;
}

// ---------------------------------------------------------------- containers

int TFlowActionContainer::ActionsCount() const {
    return int(GetActionList().size());
}

void TFlowActionContainer::Execute() {
    ExecuteChildren();
}

void TFlowActionContainer::Reset() {
    TFlowAction::Reset();
    for (TFlowAction* child : GetActionList())
        child->Reset();
}

void TFlowActionContainer::ExecuteChildren() {
    TFlowProject* project = GetProject();
    // The count is taken once, so children appended during the pass wait for the next one.
    // Removing children meanwhile would make GetAction raise the list index error.
    const int count = int(GetActionList().size());
    for (int i = 0; i < count; ++i) {
        if (project->AbortRequested())
            throw EAbort();
        TFlowAction* child = GetAction(i);
        // A false answer has already marked the child as skipped, and the pass goes on with the
        // next one.
        if (child->CanExecute())
            child->Run();
    }
}

void TFlowActionIterator::Reset() {
    TFlowActionContainer::Reset();
    m_breakLoop = false;
}

// The answer comes from the flag and not from the catch. Exceptions of other kinds, such as an
// abort, leave the loop altogether.
bool TFlowActionIterator::ExecuteIteration() {
    try {
        ExecuteChildren();
    } catch (const EBreakLoop&) {
    }
    return !m_breakLoop;
}

void TFlowActionIterator::SetBreakLoop(bool value) {
    // Set before the throw, because ExecuteIteration reads the flag after catching the exception.
    m_breakLoop = value;
    if (value)
        throw EBreakLoop(QString());
}
