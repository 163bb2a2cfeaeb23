/*
 * Expands the target and its parameters, hands them to ShellOpen and turns a refusal into an
 * exception that carries the reason. The description works from the unexpanded texts, as no run is
 * needed to show it.
 */
#include "ActionShellExecute.h"

#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "platform/shell/ShellOpen.h"

TShellExecuteAction::TShellExecuteAction(QObject* owner) : TFlowAction(owner) {}

void TShellExecuteAction::Execute() {
    TFlowProject* project = GetProject();
    const QString target = project->ReplaceVariables(m_executeString);
    const QString parameters = project->ReplaceVariables(m_parameters);
    QString reason;
    // Nothing opened is a failure, not a success the log would claim.
    if (!ShellOpen(target, parameters, &reason))
        throw Exception(ActionText("Cannot open %s: %s", {target, reason}));
    // Reached only when ShellOpen reported success. The entry names the expanded target but leaves
    // the parameters out.
    LogExecuted(this, ActionText("ShellExecute %s", {target}));
}

QString TShellExecuteAction::GetCaption() const {
    return QStringLiteral("Shell execute");
}
QString TShellExecuteAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TShellExecuteAction::GetHint() const {
    return QStringLiteral("Shell execute string with parameters.");
}
QString TShellExecuteAction::GetDescription() const {
    QStringList lines{ActionText("Execute string: %s", {m_executeString})};
    // Without parameters the description has one line fewer, not an empty "Parameters" line.
    if (!m_parameters.isEmpty())
        lines << ActionText("Parameters: %s", {m_parameters});
    return DescriptionWith(this, lines);
}
