/*
 * Updates a Subversion working copy and sums up the client's output by kind of change. Execute
 * runs the client, stops on a failed run, then counts item lines by their first letter and builds
 * the closing log line from the counts that are not zero. Letters, counts and Fragments share one
 * index, so they must keep the same order.
 */
#include "ActionSubversionUpdate.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TUpdateSubversionAction::TUpdateSubversionAction(QObject* owner) : TFlowAction(owner) {}

void TUpdateSubversionAction::Execute() {
    TFlowProject* project = GetProject();
    const QString folder = project->ReplaceVariables(m_folder);
    const TToolRun run = RunOutsideTool(this, m_svnApp, {QStringLiteral("update"), folder},
                                        ToolFolderPart(folder), QStringLiteral("svn"));
    FailIfToolFailed(this, run, ActionText("Could not update."));

    // An item line is its status letter and a blank ("A    path"); the lines around them
    // ("Updating '.':", "At revision 3.", "Updated to revision 3.") start with letters too.
    static const char Letters[] = "ADUCG";
    int counts[5] = {};
    for (const QString& line : run.Lines) {
        // In "Updating" the second character is p and in "At revision" it is t, so both are
        // dropped; "U    a.c" passes and raises counts[2].
        if (line.size() < 2 || line.at(1) != QLatin1Char(' '))
            continue;
        for (int i = 0; i < 5; ++i)
            if (line.at(0) == QLatin1Char(Letters[i]))
                ++counts[i];
    }
    // counts[3] belongs to C. Conflicts are logged as an error but do not end the action, which
    // still logs its summary.
    if (counts[3] > 0)
        project->Log(this, ActionText("Conflicts."), mtActionError);
    static const char* const Fragments[] = {" %d added", " %d deleted", " %d updated",
                                            " %d conflicts", " %d merged"};
    QString message = ActionText("Updated.");
    // Two A lines and one U line give "Updated. 2 added 1 updated".
    for (int i = 0; i < 5; ++i)
        if (counts[i] > 0)
            message += ActionText(Fragments[i], {counts[i]});
    LogExecuted(this, message);
}

QString TUpdateSubversionAction::GetCaption() const {
    return QStringLiteral("Update Subversion");
}
QString TUpdateSubversionAction::GetCategory() const {
    return QStringLiteral("Version control");
}
QString TUpdateSubversionAction::GetHint() const {
    return QStringLiteral("Update Subversion.");
}
QString TUpdateSubversionAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Folder: %s", {m_folder})});
}
