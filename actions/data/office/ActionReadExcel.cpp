/*
 * Finds the enclosing Excel action, expands the variables in the worksheet and range texts, and
 * lets that action resolve and read the range. The value comes from the workbook in memory, so it
 * includes what earlier Write Excel actions of the same run put there, before anything is saved.
 */
#include "ActionReadExcel.h"

#include "ActionExcel.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TReadExcelAction::TReadExcelAction(QObject* owner) : TFlowAction(owner) {}

void TReadExcelAction::Execute() {
    TExcelAction* excel = RunningExcelAction(this);
    if (!excel)
        throw Exception(ActionText("Read Excel can only be used in Excel."));
    TFlowProject* project = GetProject();
    const QString worksheet = project->ReplaceVariables(m_worksheet);
    const QString range = project->ReplaceVariables(m_range);
    // A wrong worksheet or range throws here, before the target variable is looked up or changed.
    const TExcelRange source = excel->Range(worksheet, range);
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    variable->SetValue(excel->RangeValue(source));
    LogExecuted(this, ActionText("Read %s returns %s.", {worksheet + QLatin1Char(' ') + range,
                                                         ExcelValueText(variable->GetValue())}));
}

QString TReadExcelAction::GetCaption() const {
    return QStringLiteral("Read Excel");
}
QString TReadExcelAction::GetCategory() const {
    return QStringLiteral("OLE");
}
QString TReadExcelAction::GetHint() const {
    return QStringLiteral("Read Excel.");
}
QString TReadExcelAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Worksheet: %s", {m_worksheet}),
                                  ActionText("Range: %s", {m_range}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
