/*
 * Lets the user choose several values from a list and stores them as one text. RunDialogByMode is
 * given a console branch and ShowDialog; both find the variable first, expand the prompt and the
 * values, and finish in AssignAnswer. On the console, CheckedByNumbers turns the typed numbers
 * into flags and CheckedValuesText turns those into text, while the window form hands back the
 * finished text. Giving up in either branch throws EStopException before anything is assigned.
 */
#include "ActionCheckList.h"

#include "DialogActionSupport.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

// Values A, B, C with flags true, false, true give "A;C;". The loop ends with the shorter list, so
// a value without a flag counts as unchecked.
QString CheckedValuesText(const QStringList& values, const QList<bool>& checked) {
    QString text;
    for (int i = 0; i < values.size() && i < checked.size(); ++i)
        if (checked.at(i))
            text += values.at(i) + QLatin1Char(';');
    return text;
}

// Values Red, Green, Blue with the text "blue;RED;" give true, false, true. An empty text splits
// into one empty part, which is dropped, so nothing is checked.
QList<bool> CheckedByText(const QStringList& values, const QString& text) {
    QList<bool> checked(values.size(), false);
    QStringList parts = text.split(QLatin1Char(';'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast(); // a final ";" adds no empty part
    for (const QString& part : parts)
        for (int i = 0; i < values.size(); ++i)
            if (values.at(i).compare(part, Qt::CaseInsensitive) == 0) {
                checked[i] = true;
                // Stopping at the first match means that of two values differing only in case, the
                // earlier one is checked.
                break;
            }
    return checked;
}

namespace {

// The numbers of a console answer ("1;3") as checked flags; false when a part is no number
// of a listed value, or when no part names one.
bool CheckedByNumbers(const QString& answer, int count, QList<bool>& checked) {
    // The flags start afresh on each call, because a rejected answer can leave some set: with
    // three values, "1;9" sets the first and then fails.
    checked = QList<bool>(count, false);
    bool any = false;
    for (const QString& part : answer.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        bool isNumber = false;
        const int n = p.toInt(&isNumber);
        if (!isNumber || n < 1 || n > count)
            return false;
        // Answers count from 1 and the list from 0, so "1;3" sets indexes 0 and 2.
        checked[n - 1] = true;
        any = true;
    }
    return any;
}

} // namespace

TCheckListAction::TCheckListAction(QObject* owner) : TFlowAction(owner) {}

void TCheckListAction::Execute() {
    TFlowProject* project = GetProject();
    RunDialogByMode(
        this,
        [&] {
            // The variable first: a missing one fails before anybody is asked.
            TFlowVariable* variable = ActionVariable(this, m_assignToVar);
            // Expanded once, so the list that is printed is also the one the numbers are matched
            // against.
            const QStringList values = ExpandedValues(this, m_values);
            ConsoleWriteLine(QStringLiteral("Check (delimit wit semicolon):"));
            ConsoleWriteLine(project->ReplaceVariables(m_prompt));
            ConsoleWriteValues(values);
            QList<bool> checked;
            for (;;) {
                ConsoleWritePrompt(QStringLiteral("(Enter value): "));
                QString answer;
                ConsoleReadLine(answer); // the end of input answers empty
                // This is the way out of the loop for a user who gives up; without it, the end of
                // input would repeat the prompt forever.
                if (answer.isEmpty())
                    throw EStopException(QString());
                if (CheckedByNumbers(answer, int(values.size()), checked))
                    break;
            }
            // The values themselves, as the window form stores them.
            const QString text = CheckedValuesText(values, checked);
            AssignAnswer(this, m_assignToVar, variable, text);
            return;
        },
        [this] { ShowDialog(); });
}

void TCheckListAction::ShowDialog() {
    TFlowProject* project = GetProject();
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    // The string goes into the form with the variable's current text and comes back as the new
    // one.
    QString value = variable->GetValue().ToString();
    if (!RequireDialogActionForms().ShowCheckList(project->ReplaceVariables(m_prompt),
                                                  ExpandedValues(this, m_values), value))
        throw EStopException(QString());
    AssignAnswer(this, m_assignToVar, variable, value);
}

QString TCheckListAction::GetCaption() const {
    return QStringLiteral("Check list");
}
QString TCheckListAction::GetCategory() const {
    return QStringLiteral("Dialogs");
}
QString TCheckListAction::GetHint() const {
    return QStringLiteral("Shows input dialog with check boxes to set variable.");
}
QString TCheckListAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Prompt: %s", {m_prompt}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}

// An empty list is left out when the properties are stored; other property names follow the base
// class.
TComponent::TStoredRule TCheckListAction::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Values") == 0)
        return m_values.isEmpty() ? TStoredRule::No : TStoredRule::Yes;
    return TFlowAction::IsStored(propertyName);
}
