/*
 * Clicks the chosen mouse button through the X11 desktop layer, then logs which one it was.
 * Execute and GetDescription both use the stored enum value as an array index, so both check its
 * range first.
 */
#include "ActionMouseClick.h"

#include "flow/actions/ActionCommon.h"
#include "platform/x11/X11Desktop.h"

namespace {

const char* const ButtonNames[] = {"Left", "Right", "Middle"};

} // namespace

TMouseClickAction::TMouseClickAction(QObject* owner) : TFlowAction(owner) {}

void TMouseClickAction::Execute() {
    static const TX11Button XButtons[] = {xbLeft, xbRight, xbMiddle};
    // A value outside the three known buttons ends the action here with no click and no log entry;
    // without the check it would index past both tables.
    if (m_button < mbLeft || m_button > mbMiddle)
        return;
    TX11Desktop().ClickButton(XButtons[m_button]);
    LogExecuted(
        this, ActionText("%s mouse button clicked", {QString::fromLatin1(ButtonNames[m_button])}));
}

QString TMouseClickAction::GetCaption() const {
    return QStringLiteral("Mouse click");
}
QString TMouseClickAction::GetCategory() const {
    return QStringLiteral("GUI automation");
}
QString TMouseClickAction::GetHint() const {
    return QStringLiteral("Move click");
}
QString TMouseClickAction::GetDescription() const {
    const QString name = m_button >= mbLeft && m_button <= mbMiddle
                             ? QString::fromLatin1(ButtonNames[m_button])
                             : QString();
    return DescriptionWith(this, {QStringLiteral("Click with %1").arg(name)});
}
