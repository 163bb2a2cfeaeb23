#include "ActionGetClipboard.h"

#include "core/qzInteraction.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

// The clipboard goes through the host's interaction service: the window programs use the
// display's clipboard in the main thread; hosts without a display keep one of their own.

TGetClipboardAction::TGetClipboardAction(QObject* owner) : TFlowAction(owner) {}

void TGetClipboardAction::Execute() {
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    variable->SetValue(Variant(Interaction().ClipboardText()));
    const QString again = Interaction().ClipboardText();
    LogExecuted(this, ActionText("Data on clipboard: %s.",
                                 {GetProject()->LogText(m_assignToVar, Variant(again))}));
}

QString TGetClipboardAction::GetCaption() const {
    return QStringLiteral("GetClipboard");
}
QString TGetClipboardAction::GetCategory() const {
    return QStringLiteral("Clipboard");
}
QString TGetClipboardAction::GetHint() const {
    return QStringLiteral("Assign value of the clipboard to the variable.");
}
QString TGetClipboardAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Assign value of clipboard to: %s", {m_assignToVar})});
}
