/*
 * Expands the script path once and uses the result both as the single argument for brcc32 and as
 * the source of the folder passed along with it. Execute checks the finished run before it logs
 * success, so the order of its last two calls matters.
 */
#include "ActionBrcc.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TCompileResAction::TCompileResAction(QObject* owner) : TFlowAction(owner) {}

void TCompileResAction::Execute() {
    const QString rcFile = GetProject()->ReplaceVariables(m_rcFile);
    const TToolRun run = RunOutsideTool(this, QStringLiteral("brcc32"), {rcFile},
                                        ToolFolderPart(rcFile), QStringLiteral("brcc"));
    FailIfToolFailed(this, run, ActionText("Could not compile."));
    LogExecuted(this, ActionText("Compiled."));
}

QString TCompileResAction::GetCaption() const {
    return QStringLiteral("Compile res file");
}
QString TCompileResAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString TCompileResAction::GetHint() const {
    return QStringLiteral("Compile res file with Borland Resource compiler.");
}
QString TCompileResAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("RC file: %s", {m_rcFile})});
}
