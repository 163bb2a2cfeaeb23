/*
 * Handles failures inside a flow, ends a run early and exports its log. Try runs its children,
 * turns an exception into a stored message and returns normally, so the flow can go on to the next
 * sibling. Catch reads that message from the Try right before it and runs its children only when
 * there is one; Finally checks its place and runs its children without looking at the message.
 * Raise exception and Stop work by throwing, so a Try around them sees them first. Export log
 * writes the project's messages into a variable.
 */
#include "ActionErrors.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

// ---------------------------------------------------------------- Try

TTryAction::TTryAction(QObject* owner) : TFlowActionContainer(owner) {}

void TTryAction::Execute() {
    TFlowAction* next = NextAction();
    // Checked before any child runs, so a misplaced Try has no side effects. When Try is the last
    // action and there is no next one, both casts give null and it fails as well.
    if (!qobject_cast<TCatchAction*>(next) && !qobject_cast<TFinallyAction*>(next))
        throw Exception(ActionText("Only Catch or Finally can be placed after Try."));
    // Without this, a message from an earlier pass would make Catch run after a pass that went
    // well.
    m_errorMsg.clear();
    try {
        ExecuteChildren();
    } catch (const Exception& e) {
        // Every kind ends here: plain failures, stop, loop break and the silent abort.
        m_errorMsg = e.Message();
        // The exception is not raised again, so this entry and the stored message are what remains
        // of it.
        GetProject()->Log(this, e.Message(), mtActionError);
    }
}

QString TTryAction::GetCaption() const {
    return QStringLiteral("Try");
}
QString TTryAction::GetCategory() const {
    return QStringLiteral("Error handling");
}
QString TTryAction::GetHint() const {
    return QStringLiteral("Catch exceptions with try/catch.");
}

// ---------------------------------------------------------------- Catch

TCatchAction::TCatchAction(QObject* owner) : TFlowActionContainer(owner) {}

void TCatchAction::Execute() {
    auto* tryAction = qobject_cast<TTryAction*>(PreviousAction());
    if (!tryAction)
        throw Exception(ActionText("Catch can only be used after Try."));
    const QString message = tryAction->ErrorMsg();
    // The message doubles as the flag: an empty one means that nothing was caught.
    if (message.isEmpty())
        return;
    LogExecuted(this, ActionText("%s catched.", {GetProject()->LogText(m_assignToVar, message)}));
    // Assigned before the children run, so they can use the message. An empty name means no
    // assignment; a name without a variable fails here, and the children do not run.
    if (!m_assignToVar.isEmpty())
        GetProject()->VariableByName(m_assignToVar)->SetValue(Variant(message));
    ExecuteChildren();
}

QString TCatchAction::GetCaption() const {
    return QStringLiteral("Catch");
}
QString TCatchAction::GetCategory() const {
    return QStringLiteral("Error handling");
}
QString TCatchAction::GetHint() const {
    return QStringLiteral("Catch will execute if there was exception in try block.");
}
QString TCatchAction::GetDescription() const {
    QStringList lines;
    if (!m_assignToVar.isEmpty())
        lines << ActionText("Assign exception message to %s", {m_assignToVar});
    return DescriptionWith(this, lines);
}

// ---------------------------------------------------------------- Finally

TFinallyAction::TFinallyAction(QObject* owner) : TFlowActionContainer(owner) {}

void TFinallyAction::Execute() {
    TFlowAction* previous = PreviousAction();
    // Both are accepted because a Catch may stand between Try and Finally; after anything else, or
    // as the first action, it fails.
    if (!qobject_cast<TTryAction*>(previous) && !qobject_cast<TCatchAction*>(previous))
        throw Exception(ActionText("Finally can only be used after Try or Catch."));
    ExecuteChildren();
}

QString TFinallyAction::GetCaption() const {
    return QStringLiteral("Finally");
}
QString TFinallyAction::GetCategory() const {
    return QStringLiteral("Error handling");
}
QString TFinallyAction::GetHint() const {
    return QStringLiteral("Always execute actions under Finally even when there was an exception.");
}

// ---------------------------------------------------------------- Raise exception

TRaiseExceptionAction::TRaiseExceptionAction(QObject* owner) : TFlowAction(owner) {}

void TRaiseExceptionAction::Execute() {
    // Variables are filled in when the action runs, while the description shows the text as
    // entered.
    throw Exception(GetProject()->ReplaceVariables(m_errorMsg));
}

QString TRaiseExceptionAction::GetCaption() const {
    return QStringLiteral("Raise exception");
}
QString TRaiseExceptionAction::GetCategory() const {
    return QStringLiteral("Error handling");
}
QString TRaiseExceptionAction::GetHint() const {
    return QStringLiteral("Raise exception.");
}
QString TRaiseExceptionAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Raise exception %s", {m_errorMsg})});
}

// ---------------------------------------------------------------- Abort

TAbortAction::TAbortAction(QObject* owner) : TFlowAction(owner) {}

void TAbortAction::Execute() {
    Abort();
}

QString TAbortAction::GetCaption() const {
    return QStringLiteral("Abort");
}
QString TAbortAction::GetCategory() const {
    return QStringLiteral("Error handling");
}
QString TAbortAction::GetHint() const {
    return QStringLiteral("Abort.");
}
QString TAbortAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Abort")});
}

// ---------------------------------------------------------------- Stop

TStopAction::TStopAction(QObject* owner) : TFlowAction(owner) {}

void TStopAction::Execute() {
    LogExecuted(this, ActionText("Stop!"));
    // The run loop gives this type its own result, rrStopped, apart from rrError. The log line has
    // to come first because nothing after the throw runs.
    throw EStopException(QString());
}

QString TStopAction::GetCaption() const {
    return QStringLiteral("Stop");
}
QString TStopAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TStopAction::GetHint() const {
    return QStringLiteral("Stop execution of project.");
}
QString TStopAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Stops execution")});
}

// ---------------------------------------------------------------- Export log

QString ExportLogText(const TFlowProject& project, bool exportVariables) {
    static const QString crlf = QStringLiteral("\r\n");
    QString text;
    for (const TFlowMessage& message : project.Messages()) {
        // The prefixes are padded to seven characters so that the texts line up: an mtActionError
        // with the text "x" gives "error: x". Only the first line of a longer text gets a prefix.
        switch (message.Type) {
        case mtOk:
        case mtActionExecuted:
            text += QStringLiteral("ok:    ");
            break;
        case mtError:
        case mtActionError:
            text += QStringLiteral("error: ");
            break;
        case mtInfo:
            text += QStringLiteral("info:  ");
            break;
        }
        text += message.Text + crlf;
    }
    if (!exportVariables)
        return text;
    text += QString(39, QLatin1Char('-')) + crlf;
    // The project's own variables come first, then the runtime ones, as name=value. An Empty or
    // Null value leaves nothing after the equals sign.
    for (const TFlowVariables* variables : {project.Variables(), project.RuntimeVariables()})
        for (int i = 0; i < variables->Count(); ++i) {
            const TFlowVariable* v = variables->GetItem(i);
            text += v->VariableName() + QLatin1Char('=') + v->GetValue().ToString() + crlf;
        }
    return text;
}

TExportLogAction::TExportLogAction(QObject* owner) : TFlowAction(owner) {}

void TExportLogAction::Execute() {
    TFlowProject* project = GetProject();
    // The text is complete before the variable is set, so an export that includes variables shows
    // the target with its former value.
    const QString text = ExportLogText(*project, m_exportVariables);
    project->VariableByName(m_assignToVar)->SetValue(Variant(text));
}

QString TExportLogAction::GetCaption() const {
    return QStringLiteral("Export log");
}
QString TExportLogAction::GetHint() const {
    return QStringLiteral("Export log to variable.");
}
QString TExportLogAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Export log to %s", {m_assignToVar})});
}
