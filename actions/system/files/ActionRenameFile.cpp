/*
 * Renames or moves one file to a new path, with variables in both paths replaced at run time. The
 * work is done by MoveFileTo, which copies and then deletes when the target lies on another file
 * system. A failed move raises an exception.
 */
#include "ActionRenameFile.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TRenameFileAction::TRenameFileAction(QObject* owner) : TFlowAction(owner) {}

void TRenameFileAction::Execute() {
    TFlowProject* project = GetProject();
    const QString source = project->ReplaceVariables(m_source);
    // Both paths are expanded before the disk is touched, so a failure there moves nothing.
    const QString destination = project->ReplaceVariables(m_destination);
    // An existing destination is replaced only by the move itself, never removed before.
    if (!MoveFileTo(source, destination, m_overwrite))
        throw Exception(QStringLiteral("Can't rename %1 to %2").arg(source, destination));
    // Reached after a successful move only, as a failure has thrown by now.
    LogExecuted(this, ActionText("%s renamed to %s.", {source, destination}));
}

QString TRenameFileAction::GetCaption() const {
    return QStringLiteral("Rename file");
}
QString TRenameFileAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TRenameFileAction::GetHint() const {
    return QStringLiteral("Rename file .");
}
QString TRenameFileAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Destination: %s", {m_destination})});
}
