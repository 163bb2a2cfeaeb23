/*
 * Expands the path, tests it once and hands the answer to both the variable and the log. A missing
 * file is an ordinary result here and raises no error of its own.
 */
#include "ActionFileExists.h"

#include "FileActionCommon.h"
#include "flow/actions/ActionCommon.h"

TFileExistsAction::TFileExistsAction(QObject* owner) : TFlowAction(owner) {}

void TFileExistsAction::Execute() {
    TFlowProject* project = GetProject();
    const QString path = project->ReplaceVariables(m_fileName);
    // Taken literally: a mask is no file, and neither is a folder.
    const bool exists = IsExistingFile(path);
    // Set in both cases, so a true from an earlier run can't linger when the file has since gone.
    project->VariableByName(m_assignToVar)->SetValue(Variant(exists));
    LogExecuted(this, ActionText("File %s %s.", {path, exists ? QStringLiteral("exists")
                                                              : QStringLiteral("doesn't exist")}));
}

QString TFileExistsAction::GetCaption() const {
    return QStringLiteral("File exists");
}
QString TFileExistsAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TFileExistsAction::GetHint() const {
    return QStringLiteral("Check if file exists.");
}
QString TFileExistsAction::GetDescription() const {
    // Shows the path as entered, before variables are expanded.
    return DescriptionWith(this, {ActionText("File: %s", {m_fileName}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
