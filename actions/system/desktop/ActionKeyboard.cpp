#include "ActionKeyboard.h"

#include "flow/actions/ActionCommon.h"
#include "platform/x11/X11Desktop.h"

TKeyboardAction::TKeyboardAction(QObject* owner) : TFlowAction(owner) {}

void TKeyboardAction::Execute() {
    // A bad key text fails the action with the key sender's message before anything is
    // typed; no box is shown from the run thread.
    const QList<TKeyStroke> strokes = ParseKeyText(m_text);
    if (!strokes.isEmpty())
        TX11Desktop().SendKeys(strokes);
    LogExecuted(this, ActionText("Key(s) %s sent.", {m_text}));
}

QString TKeyboardAction::GetCaption() const {
    return QStringLiteral("Send keys");
}
QString TKeyboardAction::GetCategory() const {
    return QStringLiteral("GUI automation");
}
QString TKeyboardAction::GetHint() const {
    return QStringLiteral("Send keys. Special charachters like this {INS}.");
}
QString TKeyboardAction::GetDescription() const {
    return DescriptionWith(this, {QStringLiteral("Send keybord %1").arg(m_text)});
}
