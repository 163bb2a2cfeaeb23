// The designer's run and debug commands: starting runs, what the window sends to a paused
// run, the messages of runs, the watches, and the script debugger's hooks.

#include "ActionTreeModel.h"
#include "FEvaluateForm.h"
#include "FMain.h"
#include "FWatchForms.h"
#include "ScriptDebugHooks.h"
#include "ScriptEditor.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"
#include "flow/script/FlowScript.h"
#include "ui/DMMessages.h"
#include "ui/FHistoryFrame.h"
#include "ui/ImageList.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>

namespace Designer {

namespace {

// Gives null when there is no project, or when what EnsureScriptEngine returns is not a
// TFlowProjectScript: the cast of a null or of another type yields null, so callers test one
// result for both cases.
TScriptEngine* ScriptEngineOf(TFlowProject* project) {
    auto* script =
        dynamic_cast<TFlowProjectScript*>(project ? project->EnsureScriptEngine() : nullptr);
    return script ? &script->Engine() : nullptr;
}

// Makes a text fit one tree row. A text "a\r\nb" becomes "a, b"; a lone line feed stays. The cut
// to MaxMessageLength comes after the replacement, so it cannot split a line break and leave half
// of it at the end.
QString RowText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(", "));
    return text.left(TMainForm::MaxMessageLength);
}

} // namespace

// Does nothing when the project yields no script engine; m_scriptHooks then keeps its old value,
// and the script commands test it before use.
void TMainForm::ConnectScriptHooks() {
    TScriptEngine* engine = ScriptEngineOf(m_project.get());
    if (!engine)
        return;
    m_scriptHooks = std::make_unique<TScriptDebugHooks>(this, engine);
    // The engine gets a plain pointer; the window owns the hooks through m_scriptHooks.
    engine->SetDebugHooks(m_scriptHooks.get());
    // An evaluate form made earlier holds a function with the previous hooks' pointer, which the
    // assignment above has just destroyed, so it is given one for the new hooks.
    if (m_evaluateForm)
        m_evaluateForm->SetEvaluator(
            [hooks = m_scriptHooks.get()](const QString& e) { return hooks->Evaluate(e); });
}

// Copies the editor's present state of the line, so it must be called after the toggle. Without
// hooks nothing is sent; StartRun hands over the whole set once there are hooks.
void TMainForm::SyncScriptBreakpoint(int line) {
    if (m_scriptHooks)
        m_scriptHooks->Engine()->SetBreakpoint(line, eScript->HasBreakpoint(line));
}

// ---------------------------------------------------------------- starting and stepping

void TMainForm::StartRun(TRunToCursorMode mode) {
    TFlowProject* project = m_project.get();
    TFlowAction* selected = SelectedAction();
    // For a paused run this command means "go on": the mode and the cursor target are set first
    // and the debug state last, because that state is what releases the run. The script and
    // breakpoints are not sent again here.
    if (project->Busy() && project->DebugState() == dcPaused) {
        project->SetRunToCursorMode(mode);
        if (mode != rcNone && selected)
            selected->SetCursorTarget(true);
        project->SetDebugState(dcRun);
        UpdateState();
        return;
    }
    if (project->Busy())
        return;
    // The run takes the script as it stands in the editor, including changes not yet saved.
    project->SetScript(eScript->ScriptLines());
    project->SetDebugging(DebugRun);
    project->SetRunToCursorMode(mode);
    // Requests and the stopped state left by an earlier run must not act on this one, so they are
    // cleared before Start.
    ScriptRunRequested = false;
    ScriptStopRequested = false;
    ScriptStopped = false;
    if (m_scriptHooks) {
        TScriptEngine* engine = m_scriptHooks->Engine();
        // Clearing first makes the engine's set equal to the editor's; otherwise a breakpoint
        // removed in the editor could remain in the engine.
        engine->ClearBreakpoints();
        for (int line : eScript->Breakpoints())
            engine->SetBreakpoint(line);
    }
    // A failed preparation is shown and ends the command before a message row is added or the
    // project started.
    try {
        project->PrepareRun();
    } catch (const Exception& e) {
        ShowError(Format(TranslateText(QStringLiteral("Error %s preparing for execution.")),
                         {Variant(e.Message())}));
        UpdateState();
        return;
    }
    // Marked only after preparation succeeded, so a failed start leaves no cursor target from this
    // command. Without a selected row the mode is set but no target is marked.
    if (mode != rcNone && selected)
        selected->SetCursorTarget(true);
    // The row must exist before Start: ProjectMessage drops messages while RunRow is null, and
    // ProjectFinished reads the start time from it.
    RunRow = AddMessageRow(nullptr, 0, 5,
                           Format(TranslateText(QStringLiteral("Running... (started %s)")),
                                  {Variant(DateTimeToStr(Now()))}));
    project->Start();
    UpdateState();
    TreeActions->viewport()->update();
}

void TMainForm::acRunExecute() {
    DebugRun = false;
    StartRun(rcNone);
}

void TMainForm::acDebugExecute() {
    DebugRun = true;
    StartRun(rcNone);
}

void TMainForm::acRunToCursorExecute() {
    DebugRun = true;
    StartRun(rcRunToCursor);
}

void TMainForm::acSkipToCursorExecute() {
    DebugRun = true;
    StartRun(rcSkipToCursor);
}

// A paused run is ended through its debug state, a moving one through an abort request. Neither
// branch waits here for the run to end.
void TMainForm::acStopExecute() {
    TFlowProject* project = m_project.get();
    if (!project->Busy())
        return;
    if (project->DebugState() == dcPaused)
        project->SetDebugState(dcAbort);
    else
        project->RequestAbort();
    UpdateState();
}

void TMainForm::acStepOverExecute() {
    TFlowProject* project = m_project.get();
    // UpdateState enables this command whenever a row is selected, even with no run, so the check
    // here is what limits it to a paused run.
    if (!project->Busy() || project->DebugState() != dcPaused)
        return;
    // Drops a run-to-cursor or skip-to-cursor mode left from an earlier command before the step is
    // released.
    project->SetRunToCursorMode(rcNone);
    project->SetDebugState(dcStepOver);
}

void TMainForm::acTraceIntoExecute() {
    TFlowProject* project = m_project.get();
    if (!project->Busy() || project->DebugState() != dcPaused)
        return;
    project->SetRunToCursorMode(rcNone);
    project->SetDebugState(dcTraceInto);
}

void TMainForm::acSkipActionExecute() {
    TFlowProject* project = m_project.get();
    if (!project->Busy() || project->DebugState() != dcPaused)
        return;
    project->SetRunToCursorMode(rcNone);
    project->SetDebugState(dcSkip);
}

// ---------------------------------------------------------------- run events

QTreeWidgetItem* TMainForm::AddMessageRow(QTreeWidgetItem* parent, int kind, int status,
                                          const QString& text) {
    // The item's constructor appends it to its parent, or to the tree's top level when parent is
    // null, and that owner deletes it later.
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeMessages);
    row->setData(0, KindRole, kind);
    // ProjectFinished reads this time back as the start of the run when the row is a run's header.
    row->setData(0, TimeRole, double(Now()));
    row->setText(0, RowText(text));
    SetMessageRowStatus(row, status);
    if (parent)
        parent->setExpanded(true);
    TreeMessages->scrollToItem(row);
    return row;
}

void TMainForm::SetMessageRowStatus(QTreeWidgetItem* row, int status) {
    row->setData(0, StatusRole, status);
    // The icon comes from the history frame's mapping, so a status looks the same in both places.
    row->setIcon(0, GetMessageImages()->Icon(THistoryFrame::StatusImage(status)));
}

void TMainForm::ProjectMessage(TFlowProject*, int messageType, const QString& text) {
    // Messages are listed for debug runs only; a plain run shows just its header row. The message
    // type serves as the row's status.
    if (!DebugRun || !RunRow)
        return;
    AddMessageRow(RunRow, 1, messageType, text);
}

void TMainForm::ProjectPaused(TFlowProject* project) {
    // State and watches are refreshed before the test for a paused action, so they are up to date
    // even when there is none to select.
    UpdateState();
    RepaintWatches();
    TFlowAction* paused = project->PausedAt();
    if (!paused)
        return;
    // The first row, depth-first, whose action has the paused action's name.
    std::function<TFlowAction*(const TFlowObject*)> find =
        [&](const TFlowObject* node) -> TFlowAction* {
        // Each action is tested before its children, so an outer match wins over a nested one.
        // Case is ignored, "Copy" matches "copy", and of several equal names the first is taken.
        for (TFlowAction* a : node->GetActionList()) {
            if (a->DisplayName().compare(paused->DisplayName(), Qt::CaseInsensitive) == 0)
                return a;
            if (TFlowAction* inner = find(a))
                return inner;
        }
        return nullptr;
    };
    // With no match the selection stays where the user left it.
    if (TFlowAction* row = find(project)) {
        SelectAction(row);
        TreeActions->setFocus();
    }
    TreeActions->viewport()->update();
}

void TMainForm::ActionChanged(TFlowAction* action) {
    // In the run thread: post the repaint, never wait for it.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<TFlowAction>(action)] {
            // The action may be deleted between posting and running; the QPointer is then null and
            // only the state is updated.
            if (target)
                m_model->Refresh(target);
            UpdateState();
        },
        Qt::QueuedConnection);
}

void TMainForm::ProjectFinished(TFlowProject* project) {
    if (RunRow) {
        // The start is read from the row rather than the project, which is why
        // mnuClearMessagesClick puts the true start time into a row it recreates.
        const double started = RunRow->data(0, TimeRole).toDouble();
        RunRow->setText(
            0, RowText(Format(TranslateText(QStringLiteral("Executed (started %s, finished %s)")),
                              {Variant(DateTimeToStr(started)),
                               Variant(FormatDateTime(QStringLiteral("tt"), Now()))})));
        const TRunResult result = project->LastResult();
        // A run stopped on purpose counts like a success and gets 0; any other result gets 1.
        SetMessageRowStatus(RunRow, (result == rrSuccess || result == rrStopped) ? 0 : 1);
    }
    // Cleared before UpdateState, which reads ScriptStopped for the run commands and the status
    // text.
    ScriptStopped = false;
    ScriptLine = 0;
    RepaintWatches();
    TreeMessages->viewport()->update();
    TreeActions->viewport()->update();
    eScript->viewport()->update();
    UpdateState();
}

void TMainForm::mnuClearMessagesClick() {
    TreeMessages->clear();
    // clear() has deleted the row RunRow pointed to, so the pointer must go before anything uses
    // it again.
    RunRow = nullptr;
    // A run going on keeps a header row for its later messages and its end.
    if (m_project && m_project->Busy()) {
        RunRow = AddMessageRow(nullptr, 0, 5,
                               Format(TranslateText(QStringLiteral("Running... (started %s)")),
                                      {Variant(DateTimeToStr(m_project->StartTime()))}));
        // AddMessageRow stamped the row with the present time; the run's real start replaces it so
        // that the final "Executed" text is right.
        RunRow->setData(0, TimeRole, double(m_project->StartTime()));
    }
}

// ---------------------------------------------------------------- state

void TMainForm::UpdateState() {
    TFlowProject* project = m_project.get();
    if (!project)
        return;
    const bool busy = project->Busy();
    TFlowAction* selected = SelectedAction();
    const bool hasActions = project->ActionsCount() > 0;
    // Read once, so the commands and the status text below agree even if the atomic changes
    // meanwhile.
    const bool scriptStopped = ScriptStopped;
    acNewAction->setEnabled(!busy);
    // Not disabled while busy, because StartRun also resumes a paused run. A script stopped at a
    // breakpoint goes on through the script commands instead.
    acRun->setEnabled(hasActions && !scriptStopped);
    acDebug->setEnabled(hasActions && !scriptStopped);
    acRunToCursor->setEnabled(hasActions);
    acSkipToCursor->setEnabled(hasActions);
    acStepOver->setEnabled(selected != nullptr);
    acEditAction->setEnabled(selected != nullptr);
    acDeleteAction->setEnabled(selected != nullptr && !busy);
    acTraceInto->setEnabled(selected != nullptr && busy);
    acSkipAction->setEnabled(selected != nullptr && busy);
    acStop->setEnabled(busy);
    acHistory->setEnabled(!busy && !project->FileName().isEmpty());
    acMoveUp->setEnabled(selected && selected->PreviousAction());
    acMoveDown->setEnabled(selected && selected->NextAction());
    const TFlowAction* parentAction = selected ? selected->ParentAction() : nullptr;
    // Moving left takes an action out of its container, so a top-level action, which has no parent
    // action, cannot do it.
    acMoveLeft->setEnabled(parentAction && parentAction->IsContainer());
    bool laterContainer = false;
    // Looks for a container anywhere among the following actions, not just the next one. With A, B
    // and container C in a row, A and B can move right; for C itself the search starts after it
    // and finds nothing.
    for (TFlowAction* a = selected ? selected->NextAction() : nullptr; a && !laterContainer;
         a = a->NextAction())
        laterContainer = a->IsContainer();
    acMoveRight->setEnabled(laterContainer);
    // Script edits live in the editor's document until they are handed to the project, so both are
    // asked.
    acSave->setEnabled(project->Modified() || eScript->document()->isModified());
    const bool scriptRunning = m_scriptHooks && m_scriptHooks->Engine()->IsRunning();
    for (QAction* a : {acScriptStepOver, acScriptTraceInto, acScriptRun, acScriptStop})
        a->setEnabled(scriptRunning);
    // The script stop is tested before the project's own debug state. While busy in another state,
    // such as just after a step command, the text stays as it was.
    if (!busy)
        StatusPanel0->setText(TranslateText(QStringLiteral("Ready")));
    else if (scriptStopped)
        StatusPanel0->setText(TranslateText(QStringLiteral("Stopped at script breakpoint")));
    else if (project->DebugState() == dcRun)
        StatusPanel0->setText(TranslateText(QStringLiteral("Running")));
    else if (project->DebugState() == dcPaused)
        StatusPanel0->setText(TranslateText(QStringLiteral("Stopped at breakpoint")));
}

// ---------------------------------------------------------------- watches

void TMainForm::AddWatchRow(const QString& name) {
    // Makes the row only; the project's list is not touched. Column 0 holds the name that later
    // refreshes, edits and deletes look up, column 1 the value.
    auto* row = new QTreeWidgetItem(TreeWatches);
    row->setText(0, name.left(MaxMessageLength));
    QString hint;
    GetVariableHint(m_project.get(), name, hint, false);
    row->setText(1, hint.left(MaxMessageLength));
}

void TMainForm::acAddWatchExecute() {
    TAddEditWatchForm form(m_project.get(), this);
    if (form.exec() == QDialog::Accepted && !form.VariableName().isEmpty())
        AddWatch(form.VariableName());
}

void TMainForm::AddWatch(const QString& name) {
    AddWatchRow(name);
    // The list is taken, extended and set back whole. Duplicates are not filtered: adding a name
    // twice gives two entries and two rows.
    QStringList watches = m_project->Watches();
    watches << name;
    m_project->SetWatches(watches);
    MarkModified();
    UpdateState();
}

void TMainForm::DeleteWatch(QTreeWidgetItem* row, bool ask) {
    if (!row)
        return;
    const QString name = row->text(0);
    if (ask &&
        !AskYesNo(Format(TranslateText(QStringLiteral("Delete watch %s?")), {Variant(name)})))
        return;
    QStringList watches = m_project->Watches();
    // Removes one entry for the one row deleted, so a second watch of the same name keeps both its
    // entry and its row.
    watches.removeOne(name);
    m_project->SetWatches(watches);
    delete row;
    MarkModified();
    UpdateState();
}

void TMainForm::RepaintWatches() {
    for (int i = 0; i < TreeWatches->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = TreeWatches->topLevelItem(i);
        QString shortHint, longHint;
        // The short form goes into the value column, cut to length; the long form is the tooltip
        // of both columns, uncut.
        GetVariableHint(m_project.get(), row->text(0), shortHint, false);
        GetVariableHint(m_project.get(), row->text(0), longHint, true);
        row->setText(1, shortHint.left(MaxMessageLength));
        row->setToolTip(0, longHint);
        row->setToolTip(1, longHint);
    }
}

void TMainForm::EditWatchValue(QTreeWidgetItem* row) {
    if (!row)
        return;
    try {
        TFlowVariable* variable = m_project->VariableByName(row->text(0));
        TVariableValueForm form(row->text(0), variable->GetValue().ToString(), this);
        if (form.exec() == QDialog::Accepted)
            variable->SetValue(Variant(form.Value()));
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    // Runs after success, cancel or error, and refreshes all rows, since another watch may show
    // the same variable.
    RepaintWatches();
}

// ---------------------------------------------------------------- script debugger

void TMainForm::acBreakpointExecute() {
    // Qt counts text blocks from 0 while breakpoints count from 1, so a cursor in the first line
    // gives 1.
    const int line = eScript->textCursor().blockNumber() + 1;
    eScript->ToggleBreakpoint(line);
    SyncScriptBreakpoint(line);
}

void TMainForm::acScriptStepOverExecute() {
    if (m_scriptHooks && m_scriptHooks->Engine()->IsRunning()) {
        // Cleared before the engine is told to move; the next breakpoint reached sets it again.
        ScriptStopped = false;
        m_scriptHooks->Engine()->StepOver();
    }
    eScript->viewport()->update();
}

void TMainForm::acScriptTraceIntoExecute() {
    if (m_scriptHooks && m_scriptHooks->Engine()->IsRunning()) {
        ScriptStopped = false;
        m_scriptHooks->Engine()->StepInto();
    }
    eScript->viewport()->update();
}

void TMainForm::acScriptRunExecute() {
    // Only raises the flag and calls nothing on the engine, unlike the two step commands. StartRun
    // lowers it for the next run.
    ScriptRunRequested = true;
    eScript->viewport()->update();
}

void TMainForm::acScriptStopExecute() {
    if (m_scriptHooks)
        m_scriptHooks->Engine()->Stop();
    ScriptStopRequested = true;
}

void TMainForm::acEvaluateExecute() {
    // Made on first use and then kept; the window is its parent and deletes it.
    if (!m_evaluateForm)
        m_evaluateForm = new TEvaluateForm(this);
    TScriptDebugHooks* hooks = m_scriptHooks.get();
    // Set on each call so that the form uses the present hooks. Without hooks each expression
    // answers "Unknown Identifier".
    m_evaluateForm->SetEvaluator([hooks](const QString& e) {
        return hooks ? hooks->Evaluate(e) : QStringLiteral("Unknown Identifier");
    });
    m_evaluateForm->ShowFor(eScript->WordAtCursor());
}

void TMainForm::ScriptBreakpointReached(int line) {
    // Must come before UpdateState below, which disables Run and Debug and sets the status text by
    // this flag.
    ScriptStopped = true;
    PageControl1->setCurrentIndex(2);
    ScriptLine = line;
    ShowScriptLine(line);
    eScript->setFocus();
    UpdateState();
}

// Only moves the execution mark: unlike a breakpoint it neither sets ScriptStopped nor changes the
// page or the focus.
void TMainForm::ScriptLineReached(int line) {
    ScriptLine = line;
    ShowScriptLine(line);
}

void TMainForm::ShowScriptLine(int line) {
    eScript->SetExecutionLine(line);
    eScript->BringLineIntoView(line);
    eScript->viewport()->update();
}

} // namespace Designer
