/*
 * Tests at run time whether a folder exists and stores the answer as a Boolean in a project
 * variable. The path is expanded first, then checked, then the result is assigned and logged.
 */
#include "ActionFolderExists.h"

#include "FileActionCommon.h"
#include "flow/actions/ActionCommon.h"

TFolderExistsAction::TFolderExistsAction(QObject* owner) : TFlowAction(owner) {}

void TFolderExistsAction::Execute() {
    TFlowProject* project = GetProject();
    const QString path = project->ReplaceVariables(m_folder);
    // False also for an empty path, for a file of that name and for a path that can't be examined;
    // a link to a folder counts as a folder.
    const bool exists = IsExistingFolder(path);
    project->VariableByName(m_assignToVar)->SetValue(Variant(exists));
    LogExecuted(this,
                ActionText("Folder %s %s.", {path, exists ? QStringLiteral("exists")
                                                          : QStringLiteral("doesn't exist")}));
}

QString TFolderExistsAction::GetCaption() const {
    return QStringLiteral("Folder exists");
}
QString TFolderExistsAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TFolderExistsAction::GetHint() const {
    return QStringLiteral("Check if Folder exists.");
}
QString TFolderExistsAction::GetDescription() const {
    // Shows the texts as entered, with variable references not yet replaced.
    return DescriptionWith(this, {ActionText("Folder: %s", {m_folder}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
