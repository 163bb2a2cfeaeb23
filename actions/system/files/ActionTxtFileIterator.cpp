/*
 * Reads a text file into lines and runs the child actions once for each, in file order. Before
 * each run the current line can be put into a project variable for the children to use.
 */
#include "ActionTxtFileIterator.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TTxtFileIteratorAction::TTxtFileIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

void TTxtFileIteratorAction::Execute() {
    TFlowProject* project = GetProject();
    // Read once: what the children write to the file is not seen.
    const QStringList lines = ReadTextLines(project->ReplaceVariables(m_source));
    // An empty file gives no lines, so the children don't run and no error is raised.
    for (int i = 0; i < lines.size(); ++i) {
        // Checked before each line, so a requested abort takes effect between two iterations.
        if (project->AbortRequested())
            throw EAbort();
        // The variable is optional; without a name the children just run once per line.
        if (!m_assignToVar.isEmpty())
            project->VariableByName(m_assignToVar)->SetValue(Variant(lines.at(i)));
        LogExecuted(this, ActionText("Executed for line %d", {i + 1}));
        if (!ExecuteIteration())
            break;
    }
}

QString TTxtFileIteratorAction::GetCaption() const {
    return QStringLiteral("Text file iterator");
}
QString TTxtFileIteratorAction::GetCategory() const {
    return QStringLiteral("Iterators");
}
QString TTxtFileIteratorAction::GetHint() const {
    return QStringLiteral("For every line in input file execute child actions.");
}
QString TTxtFileIteratorAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("File: %s", {m_source}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
