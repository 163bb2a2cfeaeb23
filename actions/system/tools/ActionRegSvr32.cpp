/*
 * Runs regsvr32 silently on one library, to register or unregister it as the mode tells. Execute
 * replaces the variables in the library name, builds the argument list and the text for the log
 * side by side, and hands the list to RunOutsideTool. A failed run leaves through the exception of
 * FailIfToolFailed, so the executed entry is written only after success.
 */
#include "ActionRegSvr32.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TRegSvr32Action::TRegSvr32Action(QObject* owner) : TFlowAction(owner) {}

void TRegSvr32Action::Execute() {
    TFlowProject* project = GetProject();
    const QString dll = project->ReplaceVariables(m_dllName);
    QStringList arguments{QStringLiteral("/s")};
    QString shown = QStringLiteral("regsvr32 /s ");
    if (m_mode == rmUnregister) {
        arguments << QStringLiteral("/u");
        shown += QStringLiteral("/u ");
    }
    arguments << dll;
    const TToolRun run = RunOutsideTool(this, QStringLiteral("regsvr32"), arguments,
                                        ToolFolderPart(dll), QStringLiteral("rs"));
    FailIfToolFailed(this, run,
                     m_mode == rmUnregister ? ActionText("Could not unregister %s.", {dll})
                                            : ActionText("Could not register %s.", {dll}));
    // The name is expanded a second time, with ReplaceVariablesForLog, so the log shows that
    // call's text and not the dll passed to the tool.
    LogExecuted(this, shown + project->ReplaceVariablesForLog(m_dllName));
}

QString TRegSvr32Action::GetCaption() const {
    return QStringLiteral("Register or unregister dll");
}
QString TRegSvr32Action::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TRegSvr32Action::GetHint() const {
    return QStringLiteral("Register or unregister dll using regsvr32.");
}
QString TRegSvr32Action::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Dll: %s", {m_dllName}),
               ActionText("Action: %s", {m_mode == rmUnregister ? QStringLiteral("Unregister")
                                                                : QStringLiteral("Register")})});
}
