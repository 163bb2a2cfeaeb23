/*
 * Replaces the extension in a file name and puts the new name into a variable. This is work on
 * text only: no file is opened or renamed, and the name need not exist. Execute expands the source
 * and the extension, passes them to ChangeFileExtension and logs both names.
 */
#include "ActionChangeExt.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

// The extension must bring its own dot: "a.b.txt" with ".md" gives "a.b.md", but with "md" it
// gives "a.bmd". An empty extension just removes the old one.
QString ChangeFileExtension(const QString& text, const QString& extension) {
    const qsizetype last = LastDelimiter(text);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last delimiter, so one in a folder name is left alone: in
    // "dir.d/file" the dot is at 3 and the slash at 5, and the extension is appended.
    return (dot > last ? text.left(dot) : text) + extension;
}

TChangeExtensionAction::TChangeExtensionAction(QObject* owner) : TFlowAction(owner) {}

void TChangeExtensionAction::Execute() {
    TFlowProject* project = GetProject();
    const QString source = project->ReplaceVariables(m_source);
    const QString result = ChangeFileExtension(source, project->ReplaceVariables(m_newExtension));
    project->VariableByName(m_assignToVar)->SetValue(Variant(result));
    LogExecuted(this, ActionText("%s changed to %s.", {source, result}));
}

QString TChangeExtensionAction::GetCaption() const {
    return QStringLiteral("Change extension");
}
QString TChangeExtensionAction::GetHint() const {
    return QStringLiteral("Change file extension");
}
QString TChangeExtensionAction::GetDescription() const {
    // The extension as it will be used; as stored while the action is in no project.
    QString extension = m_newExtension;
    // If either call throws, the assignment does not take place and the stored text remains, so a
    // description can be given outside a project too.
    try {
        extension = GetProject()->ReplaceVariables(m_newExtension);
    } catch (const Exception&) {
    }
    return DescriptionWith(this, {ActionText("Change file extension to %s", {extension})});
}
