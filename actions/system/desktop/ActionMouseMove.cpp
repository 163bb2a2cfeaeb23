/*
 * Moves the mouse pointer to the stored coordinates through the X11 desktop layer and logs the
 * position.
 */
#include "ActionMouseMove.h"

#include "flow/actions/ActionCommon.h"
#include "platform/x11/X11Desktop.h"

TMouseMoveAction::TMouseMoveAction(QObject* owner) : TFlowAction(owner) {}

void TMouseMoveAction::Execute() {
    // The coordinates go on as stored, negative ones included; the desktop object is a temporary
    // that is destroyed at the end of this statement.
    TX11Desktop().MoveMouse(m_x, m_y);
    LogExecuted(this, ActionText("Mouse moved to x=%d y=%d.", {m_x, m_y}));
}

QString TMouseMoveAction::GetCaption() const {
    return QStringLiteral("Mouse move");
}
QString TMouseMoveAction::GetCategory() const {
    return QStringLiteral("GUI automation");
}
QString TMouseMoveAction::GetHint() const {
    return QStringLiteral("Move mouse to selected position");
}
QString TMouseMoveAction::GetDescription() const {
    return DescriptionWith(this,
                           {QStringLiteral("X %1").arg(m_x), QStringLiteral("Y %1").arg(m_y)});
}
