/*
 * Runs HelpNDoc on the expanded project path and judges the result in two steps: the output must
 * contain the word "Success", and the run must then pass the general tool check. Only after both
 * is the project logged as compiled.
 */
#include "ActionHelpNDoc.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

THelpNDocAction::THelpNDocAction(QObject* owner) : TFlowAction(owner) {}

void THelpNDocAction::Execute() {
    const QString projectName = GetProject()->ReplaceVariables(m_projectName);
    const TToolRun run = RunOutsideTool(
        this, m_helpmanApp, {projectName, QStringLiteral("/c"), QStringLiteral("/silent")},
        ToolFolderPart(projectName), QStringLiteral("hm"));
    bool success = false;
    // The match is case-sensitive and may be anywhere in a line; the first hit is enough.
    for (const QString& line : run.Lines)
        if (line.contains(QLatin1String("Success"))) {
            success = true;
            break;
        }
    if (!success) {
        // All output lines are handed over here, since the exception that follows names no cause.
        LogToolErrors(this, run.Lines);
        throw Exception(ActionText("Could not compile."));
    }
    FailIfToolFailed(this, run, ActionText("Could not compile."));
    LogExecuted(this, ActionText("%s compiled.", {projectName}));
}

QString THelpNDocAction::GetCaption() const {
    return QStringLiteral("Compile HelpNDoc project");
}
QString THelpNDocAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString THelpNDocAction::GetHint() const {
    return QStringLiteral("Create help with HelpNDoc.");
}
QString THelpNDocAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Project: %s", {m_projectName})});
}
