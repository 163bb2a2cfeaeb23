/*
 * Resolves the target range through the enclosing Excel action, converts the expanded text once
 * and puts the same value into each cell of the range. Only the workbook in memory changes; the
 * file is written by the Excel action after its children have finished, which for an opened file
 * depends on the SetWritten call made here.
 */
#include "ActionWriteExcel.h"

#include "ActionExcel.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "platform/spreadsheet/XlsxWorkbook.h"

TWriteExcelAction::TWriteExcelAction(QObject* owner) : TFlowAction(owner) {}

void TWriteExcelAction::Execute() {
    TExcelAction* excel = RunningExcelAction(this);
    if (!excel)
        throw Exception(ActionText("Write Excel can only be used in Excel."));
    TFlowProject* project = GetProject();
    const QString worksheet = project->ReplaceVariables(m_worksheet);
    const QString range = project->ReplaceVariables(m_range);
    const TExcelRange target = excel->Range(worksheet, range);
    bool formula = false;
    // Variables are expanded before the text is interpreted, so a variable's content can itself
    // turn the value into a number or a formula.
    const Variant value = XlsxValueOfText(project->ReplaceVariables(m_value), &formula);
    // A formula's references would have to follow each cell of an area; we calculate none.
    if (formula && !target.IsCell())
        throw Exception(
            ActionText("A formula can be written into one cell only, not into %s.", {range}));
    TXlsxWorkbook* workbook = excel->Workbook();
    // Both bounds are inclusive: A1:B2 receives the value four times.
    for (int r = target.FirstRow; r <= target.LastRow; ++r)
        for (int c = target.FirstColumn; c <= target.LastColumn; ++c) {
            if (formula)
                workbook->SetFormula(target.Sheet, {r, c}, value.ToString());
            else
                workbook->SetCell(target.Sheet, {r, c}, value);
        }
    excel->SetWritten();
    // The range is read back for the log, so the entry shows what the workbook now holds and not
    // the text that was typed.
    LogExecuted(this, ActionText("Write %s to %s.", {ExcelValueText(excel->RangeValue(target)),
                                                     worksheet + QLatin1Char(' ') + range}));
}

QString TWriteExcelAction::GetCaption() const {
    return QStringLiteral("Write Excel");
}
QString TWriteExcelAction::GetCategory() const {
    return QStringLiteral("OLE");
}
QString TWriteExcelAction::GetHint() const {
    return QStringLiteral("Write Excel.");
}
QString TWriteExcelAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Worksheet: %s", {m_worksheet}),
                                  ActionText("Range: %s", {m_range}),
                                  ActionText("Value: %s", {m_value})});
}
