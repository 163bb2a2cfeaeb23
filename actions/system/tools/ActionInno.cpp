/*
 * Runs the Inno Setup compiler with the script as its only argument. Anything the program reports
 * as error lines makes the action fail, and those lines travel in the exception text instead of
 * being logged here.
 */
#include "ActionInno.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TInnoSetupAction::TInnoSetupAction(QObject* owner) : TFlowAction(owner) {}

void TInnoSetupAction::Execute() {
    const QString projectName = GetProject()->ReplaceVariables(m_projectName);
    const TToolRun run = RunOutsideTool(this, m_innoApp, {projectName}, ToolFolderPart(projectName),
                                        QStringLiteral("svn"));
    // A single error line is enough, whatever the exit code; the check further down handles runs
    // that failed without one.
    if (!run.ErrorLines.isEmpty()) {
        // The general text comes first, then each error line on a line of its own.
        QString message = ActionText("Could not compile.") + QStringLiteral("\r\n");
        for (const QString& line : run.ErrorLines)
            message += line + QStringLiteral("\r\n");
        throw Exception(message);
    }
    FailIfToolFailed(this, run, ActionText("Could not compile."));
    LogExecuted(this, ActionText("%s compiled.", {projectName}));
}

QString TInnoSetupAction::GetCaption() const {
    return QStringLiteral("Inno setup");
}
QString TInnoSetupAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString TInnoSetupAction::GetHint() const {
    return QStringLiteral("Create setup with Inno setup.");
}
QString TInnoSetupAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Project: %s", {m_projectName})});
}
