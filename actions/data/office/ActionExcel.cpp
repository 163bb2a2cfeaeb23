/*
 * Holds an .xlsx workbook in memory while the child actions run, then writes it back to its file.
 * Children find it through RunningExcelAction, turn worksheet and range texts into indices with
 * Range, and report changes with SetWritten, which decides whether an opened file is rewritten.
 * The workbook exists only during Execute; Range and RangeValue use it without a check, so they
 * may be called only while the action runs.
 */
#include "ActionExcel.h"

#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"
#include "platform/spreadsheet/XlsxWorkbook.h"

#include <QFile>

namespace {

// More cells than one whole column of a sheet is taken for a mistake, not read or written.
constexpr qint64 MaxRangeCells = XlsxMaxRows;

// Lets names with backslashes work: "data\a.xlsx" is accessed as "data/a.xlsx". Messages keep the
// name as it was given.
QString LocalPath(QString text) {
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QByteArray ReadWorkbookFile(const QString& fileName) {
    QFile file(LocalPath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    // An .xlsx file is a ZIP archive and so begins with "PK". Other ZIP files pass this test too;
    // what is inside is left to the workbook class.
    if (!data.startsWith("PK"))
        throw Exception(QStringLiteral("%1 is no Excel workbook in the .xlsx format; older "
                                       "Excel files (.xls) cannot be read: save it as .xlsx")
                            .arg(fileName));
    return data;
}

} // namespace

TExcelAction::TExcelAction(QObject* owner) : TFlowActionContainer(owner) {}

TExcelAction::~TExcelAction() = default;

void TExcelAction::Execute() {
    TFlowProject* project = GetProject();
    const QString fileName = project->ReplaceVariables(m_fileName);
    // The same action object can run more than once, and a write from an earlier run must not
    // cause a save in this one.
    m_written = false;
    // The workbook is reachable from below only while this action runs, and a failure
    // anywhere below leaves it unsaved.
    struct TClose {
        TExcelAction* Action;
        // Runs on every way out of Execute, exceptions included; afterwards RunningExcelAction
        // returns nullptr for this action.
        ~TClose() {
            Action->m_workbook.reset();
            Action->m_openFile.clear();
        }
    } close{this};
    // Workbook errors do not carry the file name, so it is put in front of them here. The children
    // run outside this block and their errors pass through unchanged.
    try {
        if (m_fileOperation == eoOpen) {
            m_workbook = std::make_unique<TXlsxWorkbook>(ReadWorkbookFile(fileName));
            LogExecuted(this, ActionText("%s opened.", {fileName}));
        } else {
            m_workbook = std::make_unique<TXlsxWorkbook>();
            LogExecuted(this, ActionText("%s created.", {fileName}));
        }
    } catch (const EXlsxError& e) {
        throw Exception(QStringLiteral("%1: %2").arg(fileName, e.Message()));
    }
    m_openFile = fileName;

    ExecuteChildren();

    if (m_fileOperation == eoOpen && !m_written)
        return;
    QString error;
    if (!SafeRewriteFile(LocalPath(fileName), m_workbook->Save(), &error))
        throw Exception(QStringLiteral("Cannot save file \"%1\". %2").arg(fileName, error));
    LogExecuted(this, ActionText("%s saved.", {fileName}));
}

TExcelRange TExcelAction::Range(const QString& worksheet, const QString& range) const {
    TExcelRange r;
    r.Sheet = m_workbook->FindWorksheet(worksheet);
    if (r.Sheet < 0)
        throw Exception(ActionText(
            "Worksheet \"%s\" does not exist in %s (its worksheets: %s).",
            {worksheet, m_openFile, m_workbook->WorksheetNames().join(QStringLiteral(", "))}));
    TXlsxArea area;
    if (!ParseXlsxArea(range, area))
        throw Exception(
            ActionText("Range \"%s\" is not a cell or an area such as A1 or A1:C3.", {range}));
    // Checked before any cell is touched: an area of one full column's height passes, the same
    // height over two columns does not.
    if (area.CellCount() > MaxRangeCells)
        throw Exception(ActionText("Range \"%s\" is too large: it may hold at most %d cells.",
                                   {range, int(MaxRangeCells)}));
    r.FirstRow = area.First.Row;
    r.FirstColumn = area.First.Column;
    r.LastRow = area.Last.Row;
    r.LastColumn = area.Last.Column;
    return r;
}

// A1:B2 gives two rows of two values, {{A1, B1}, {A2, B2}}. An area of one row, such as A1:C1, is
// still an array that holds one row.
Variant TExcelAction::RangeValue(const TExcelRange& range) const {
    if (range.IsCell())
        return m_workbook->Cell(range.Sheet, {range.FirstRow, range.FirstColumn});
    QList<Variant> rows;
    for (int r = range.FirstRow; r <= range.LastRow; ++r) {
        QList<Variant> cells;
        for (int c = range.FirstColumn; c <= range.LastColumn; ++c)
            cells << m_workbook->Cell(range.Sheet, {r, c});
        rows << Variant(cells);
    }
    return Variant(rows);
}

// The search ends at the first Excel action found, even when that one has no workbook; an outer
// one that is running is not used instead.
TExcelAction* RunningExcelAction(const TFlowAction* action) {
    for (TFlowAction* a = action->ParentAction(); a; a = a->ParentAction())
        if (auto* excel = qobject_cast<TExcelAction*>(a))
            return excel->Workbook() ? excel : nullptr;
    return nullptr;
}

// The rows {1, 2} and {3, 4} become "1, 2; 3, 4". A plain value is returned as its own text, and a
// row that is no array counts as a single entry.
QString ExcelValueText(const Variant& value) {
    if (!value.IsArray())
        return value.ToString();
    QStringList rows;
    for (const Variant& row : value.ToArray()) {
        if (!row.IsArray()) {
            rows << row.ToString();
            continue;
        }
        QStringList cells;
        for (const Variant& cell : row.ToArray())
            cells << ExcelValueText(cell);
        rows << cells.join(QStringLiteral(", "));
    }
    return rows.join(QStringLiteral("; "));
}

QString TExcelAction::GetCaption() const {
    return QStringLiteral("Create or open excel file");
}
QString TExcelAction::GetCategory() const {
    return QStringLiteral("OLE");
}
QString TExcelAction::GetHint() const {
    return QStringLiteral("Create or open excel file.");
}
QString TExcelAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("File: %s", {m_fileName})});
}
