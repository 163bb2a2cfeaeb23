/*
 * Puts a text with its variables expanded onto the clipboard and logs that it did. The clipboard
 * is reached through Interaction(), so this code does not depend on a particular window library.
 * The description shows the text as stored, with its variable names still in it.
 */
#include "ActionSetClipboard.h"

#include "core/qzInteraction.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

TSetClipboardAction::TSetClipboardAction(QObject* owner) : TFlowAction(owner) {}

void TSetClipboardAction::Execute() {
    TFlowProject* project = GetProject();
    // The text is expanded twice on purpose: the clipboard gets the real values, while the log
    // line gets the form made by ReplaceVariablesForLog. Using one result for both would put the
    // real values into the log.
    Interaction().SetClipboardText(project->ReplaceVariables(m_text));
    LogExecuted(this,
                ActionText("%s copied to clipboard.", {project->ReplaceVariablesForLog(m_text)}));
}

QString TSetClipboardAction::GetCaption() const {
    return QStringLiteral("SetClipboard");
}
QString TSetClipboardAction::GetCategory() const {
    return QStringLiteral("Clipboard");
}
QString TSetClipboardAction::GetHint() const {
    return QStringLiteral("Put text on the clipboard.");
}
QString TSetClipboardAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Put %s to clipboard.", {m_text})});
}
