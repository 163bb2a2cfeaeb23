/*
 * Runs the Subversion client's commit on one folder and logs how many items it reported as sent.
 * That number comes from the client's captured output, which is read after FailIfToolFailed has
 * let the run pass.
 */
#include "ActionSubversionCommit.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TCommitSubversionAction::TCommitSubversionAction(QObject* owner) : TFlowAction(owner) {}

void TCommitSubversionAction::Execute() {
    const QString folder = GetProject()->ReplaceVariables(m_folder);
    // The empty text after -m is the log message; with it given, the client does not open an
    // editor to ask for one.
    const TToolRun run = RunOutsideTool(
        this, m_svnApp, {QStringLiteral("commit"), folder, QStringLiteral("-m"), QString()},
        ToolFolderPart(folder), QStringLiteral("svn"));
    FailIfToolFailed(this, run, ActionText("Could not commit."));
    int sent = 0;
    for (const QString& line : run.Lines)
        if (line.startsWith(QLatin1String("Sending")))
            ++sent;
    LogExecuted(this, ActionText("Commited %d files", {sent}));
}

QString TCommitSubversionAction::GetCaption() const {
    return QStringLiteral("Commit Subversion");
}
QString TCommitSubversionAction::GetCategory() const {
    return QStringLiteral("Version control");
}
QString TCommitSubversionAction::GetHint() const {
    return QStringLiteral("Commit Subversion.");
}
QString TCommitSubversionAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Folder: %s", {m_folder})});
}
