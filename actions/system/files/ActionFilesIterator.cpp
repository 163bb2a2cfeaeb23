/*
 * Selects the files first, then for each one sets the variable and runs the children through
 * ExecuteIteration. Names that are not valid text are logged and passed over, and an exception
 * reports them after the loop.
 */
#include "ActionFilesIterator.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

TFilesIteratorAction::TFilesIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

void TFilesIteratorAction::Execute() {
    TFlowProject* project = GetProject();
    // Taken once: files the children create are not visited, deleted ones still are.
    const QStringList files =
        SelectFiles(project, project->ReplaceVariables(m_source), m_includeSubFolders);
    int notText = 0;
    for (const QString& file : files) {
        // Checked before each file, so an abort raised while children run stops the loop before
        // the next file.
        if (project->AbortRequested())
            throw EAbort();
        // A name the file system holds but that is no text cannot be a variable's value.
        if (!IsPlainText(file)) {
            ++notText;
            project->Log(
                this,
                ActionText("Can't hand on %s: the name is not valid text.", {ShownFsName(file)}),
                mtActionError);
            continue;
        }
        // The variable is optional: with no name given, the children still run once per file.
        if (!m_assignToVar.isEmpty())
            project->VariableByName(m_assignToVar)->SetValue(Variant(file));
        LogExecuted(this, ActionText("Executed for %s.", {file}));
        // False ends the loop early without an error of its own; the files left are not visited.
        if (!ExecuteIteration())
            break;
    }
    // Counts only names reached before the loop ended.
    if (notText > 0)
        throw Exception(ActionText("%d file(s) could not be handed on.", {notText}));
}

QString TFilesIteratorAction::GetCaption() const {
    return QStringLiteral("Files iterator");
}
QString TFilesIteratorAction::GetCategory() const {
    return QStringLiteral("Iterators");
}
QString TFilesIteratorAction::GetHint() const {
    return QStringLiteral("For every file in source folder that fits mask execute child actions.");
}
QString TFilesIteratorAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
