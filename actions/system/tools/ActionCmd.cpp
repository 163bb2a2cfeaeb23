#include "ActionCmd.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TCmdAction::TCmdAction(QObject* owner) : TFlowAction(owner) {}

void TCmdAction::Execute() {
    TFlowProject* project = GetProject();
    const QString cmd = project->ReplaceVariables(m_cmd);
    const QString parameters = project->ReplaceVariables(m_parameters);
    // The user wrote a command line: the shell reads it as the user expects.
    const TToolRun run = RunShellCommand(this, cmd + QLatin1Char(' ') + parameters,
                                         ToolFolderPart(cmd), QStringLiteral("hm"));
    if (!m_outputToVar.isEmpty()) {
        QString output;
        for (const QString& line : run.Lines)
            output += line + QStringLiteral("\r\n");
        project->VariableByName(m_outputToVar)->SetValue(Variant(output));
    }
    for (const QString& line : run.Lines)
        project->Log(this, line, mtActionExecuted);
    if (m_checkExitCode) {
        TToolRun errorsOnly = run; // its output is in the log already
        errorsOnly.Lines.clear();
        FailIfToolFailed(this, errorsOnly,
                         run.Crashed
                             ? ActionText("The command crashed.")
                             : ActionText("The command ended with exit code %d.", {run.ExitCode}));
    }
}

QString TCmdAction::GetCaption() const {
    return QStringLiteral("Cmd");
}
QString TCmdAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TCmdAction::GetHint() const {
    return QStringLiteral("Run cmd.");
}
QString TCmdAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Cmd: %s", {m_cmd}), ActionText("Parametes: %s", {m_parameters})});
}
