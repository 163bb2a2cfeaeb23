#include "ActionAddBallonMessage.h"

#include "flow/actions/ActionCommon.h"

TAddBallonMessageAction::TAddBallonMessageAction(QObject* owner) : TFlowAction(owner) {}

void TAddBallonMessageAction::Execute() {
    TFlowProject* project = GetProject();
    project->AddBalloonLine(project->ReplaceVariables(m_msg));
}

QString TAddBallonMessageAction::GetCaption() const {
    return QStringLiteral("Add ballon message");
}
QString TAddBallonMessageAction::GetCategory() const {
    return QStringLiteral("Miscellaneous");
}
QString TAddBallonMessageAction::GetHint() const {
    return QStringLiteral("Add ballon message.");
}
QString TAddBallonMessageAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Add %s", {m_msg})});
}
