/*
 * Lets a person pick one of several values and stores the pick in a variable, on the console or in
 * a window. Execute hands both ways to RunDialogByMode, which runs at most one of them according
 * to the project's run mode. Both expand the prompt and the values when they run, and both finish
 * through AssignAnswer, so the variable and the log are treated alike. Cancelling raises
 * EStopException in either way, before the variable is changed.
 */
#include "ActionSelect.h"

#include "DialogActionSupport.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

TSelectAction::TSelectAction(QObject* owner) : TFlowAction(owner) {}

void TSelectAction::Execute() {
    TFlowProject* project = GetProject();
    // No unattended step is passed, so a remote or service run returns at once and leaves the
    // variable as it was.
    RunDialogByMode(
        this,
        [&] {
            // The variable first: a missing one fails before anybody is asked.
            TFlowVariable* variable = ActionVariable(this, m_assignToVar);
            const QStringList values = ExpandedValues(this, m_values);
            ConsoleWriteLine(QStringLiteral("Select:"));
            ConsoleWriteLine(project->ReplaceVariables(m_prompt));
            ConsoleWriteValues(values);
            for (;;) {
                ConsoleWritePrompt(QStringLiteral("(Enter value): "));
                QString answer;
                // An ended input can never give a choice: asking again would never end.
                if (!ConsoleReadLine(answer))
                    throw Exception(
                        TranslateText(QStringLiteral("No value selected: the input has ended.")));
                // An empty line is the console's way to cancel. A line of blanks is not empty: it
                // goes on to the number check, fails there and is asked again.
                if (answer.isEmpty())
                    throw EStopException(QString());
                bool isNumber = false;
                const int n = answer.trimmed().toInt(&isNumber);
                // The range check protects the index below, because the list is numbered from 1
                // and QStringList from 0. With three values, "2" takes index 1, while "0", "4" and
                // "x" lead to a new prompt. With an empty list no number passes, so only an empty
                // line or the end of input leaves the loop.
                if (!isNumber || n < 1 || n > values.size())
                    continue; // not one of the listed numbers: ask again
                const QString value = values.at(n - 1);
                AssignAnswer(this, m_assignToVar, variable, value);
                return;
            }
        },
        [this] { ShowDialog(); });
}

void TSelectAction::ShowDialog() {
    TFlowProject* project = GetProject();
    // The variable is looked up here again because the console step, with its own lookup, does not
    // run in window mode.
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    // The variable's present value is the form's preset, and the same string receives the answer.
    QString value = variable->GetValue().ToString();
    if (!RequireDialogActionForms().ShowSelect(project->ReplaceVariables(m_prompt),
                                               ExpandedValues(this, m_values), value))
        throw EStopException(QString());
    AssignAnswer(this, m_assignToVar, variable, value);
}

QString TSelectAction::GetCaption() const {
    return QStringLiteral("Select");
}
QString TSelectAction::GetCategory() const {
    return QStringLiteral("Dialogs");
}
QString TSelectAction::GetHint() const {
    return QStringLiteral("Shows input dialog with predefined values to set variable.");
}
QString TSelectAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Prompt: %s", {m_prompt}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}

TComponent::TStoredRule TSelectAction::IsStored(const char* propertyName) const {
    // An empty list is left out of what is stored; the base class decides about the other
    // properties.
    if (qstrcmp(propertyName, "Values") == 0)
        return m_values.isEmpty() ? TStoredRule::No : TStoredRule::Yes;
    return TFlowAction::IsStored(propertyName);
}
