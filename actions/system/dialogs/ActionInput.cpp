/*
 * Asks for one line of text, on the console or in a window, and assigns it to a variable. Both
 * ways look the variable up before asking, so a missing one fails before the user has typed
 * anything.
 */
#include "ActionInput.h"

#include "DialogActionSupport.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

TInputAction::TInputAction(QObject* owner) : TFlowAction(owner) {}

void TInputAction::Execute() {
    TFlowProject* project = GetProject();
    // The console callback captures the local project pointer by reference, so it is valid only
    // while Execute is running.
    RunDialogByMode(
        this,
        [&] {
            TFlowVariable* variable = ActionVariable(this, m_assignToVar);
            ConsoleWriteLine(QStringLiteral("Input:"));
            ConsoleWritePrompt(project->ReplaceVariables(m_prompt) + QStringLiteral(": "));
            QString answer;
            ConsoleReadLine(answer);
            // On the console an empty line counts as giving up: the exception leaves the variable
            // with its old value.
            if (answer.isEmpty())
                throw EStopException(QString());
            AssignAnswer(this, m_assignToVar, variable, answer);
            return;
        },
        [this] { ShowDialog(); });
}

void TInputAction::ShowDialog() {
    TFlowProject* project = GetProject();
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    // The current value is passed to the form, which replaces it with the answer. Here the form's
    // result, not an empty text, decides whether the user gave up.
    QString value = variable->GetValue().ToString();
    if (!RequireDialogActionForms().ShowInput(project->ReplaceVariables(m_prompt), value))
        throw EStopException(QString());
    AssignAnswer(this, m_assignToVar, variable, value);
}

QString TInputAction::GetCaption() const {
    return QStringLiteral("Input");
}
QString TInputAction::GetCategory() const {
    return QStringLiteral("Dialogs");
}
QString TInputAction::GetHint() const {
    return QStringLiteral("Shows input dialog to set variable.");
}
QString TInputAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Prompt: %s", {m_prompt}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
