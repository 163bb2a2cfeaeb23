#include "ActionKillProcess.h"

#include "flow/actions/ActionCommon.h"
#include "platform/processes/ProcessList.h"

TKillTaskAction::TKillTaskAction(QObject* owner) : TFlowAction(owner) {}

void TKillTaskAction::Execute() {
    const QString wanted = m_taskName.toUpper();
    for (const TProcessEntry& p : ProcessSnapshot()) {
        // Every match ends, not only the first; one that cannot be ended is passed over.
        if (p.ExeName.toUpper() == wanted || p.ExePath.toUpper() == wanted)
            TerminateProcessById(p.Pid);
    }
    LogExecuted(this, ActionText("Kill process %s.", {m_taskName}));
}

QString TKillTaskAction::GetCaption() const {
    return QStringLiteral("Kill task");
}
QString TKillTaskAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TKillTaskAction::GetHint() const {
    return QStringLiteral("Kill task.");
}
QString TKillTaskAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Task name: %s", {m_taskName})});
}
