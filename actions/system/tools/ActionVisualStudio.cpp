/*
 * Runs msbuild on one solution and picks the errors out of its output. Execute scans the captured
 * lines in one pass, with the failed flag marking that the closing summary has begun, and throws
 * once the errors are logged; a run without that summary is judged by its exit code.
 */
#include "ActionVisualStudio.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TVisualStudiAction::TVisualStudiAction(QObject* owner) : TFlowAction(owner) {}

void TVisualStudiAction::Execute() {
    const QString solution = GetProject()->ReplaceVariables(m_solution);
    const TToolRun run = RunOutsideTool(this, m_msBuild, {solution}, ToolFolderPart(m_msBuild),
                                        QStringLiteral("vs"));
    bool failed = false;
    for (const QString& line : run.Lines) {
        if (!failed &&
            line.trimmed().compare(QLatin1String("Build FAILED."), Qt::CaseInsensitive) == 0)
            failed = true;
        // msbuild prints an error when it occurs and again in the summary after "Build FAILED.",
        // so waiting for the flag logs it once.
        if (failed && line.contains(QLatin1String(": error")))
            LogToolErrors(this, {line});
    }
    if (failed)
        throw Exception(ActionText("Could not compile."));
    // msbuild that gave up before its summary (a missing solution, a bad switch).
    FailIfToolFailed(this, run, ActionText("Could not compile."));
    LogExecuted(this, ActionText("%s compiled.", {solution}));
}

QString TVisualStudiAction::GetCaption() const {
    return QStringLiteral("Build Visual Studio Solution");
}
QString TVisualStudiAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString TVisualStudiAction::GetHint() const {
    return QStringLiteral("Build Visual Studio Solution.");
}
QString TVisualStudiAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Solution: %s", {m_solution})});
}
