#pragma once

// Our own Excel workbooks (.xlsx: a zip of XML parts), read and written without Excel.
//
// TXlsxWorkbook opens a workbook (or starts a new one of one empty worksheet "Sheet1"), gives
// the values of its cells, takes new ones and writes the workbook back. Saving changes only
// what was written: the cells themselves, the sheet's used area, the request that the
// spreadsheet program recalculate every formula when it opens the file (we calculate none),
// and the calculation chain when a formula was overwritten. Every other part (other sheets,
// styles, shared texts, merged cells, formulas, drawings) is written back byte for byte.
//
// A file that is not a workbook fails with EXlsxError; sizes are bounded so that a small
// hostile file cannot make the reader take unbounded memory.

#include "core/Variant.h"
#include "core/qzExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

OF_DECLARE_EXCEPTION(EXlsxError, Exception)

// A cell position, both 0-based.
struct TXlsxCellRef {
    int Row = 0;
    int Column = 0;
};

// A rectangle of cells, corners included, First above and left of Last.
struct TXlsxArea {
    TXlsxCellRef First;
    TXlsxCellRef Last;
    qint64 CellCount() const {
        return qint64(Last.Row - First.Row + 1) * qint64(Last.Column - First.Column + 1);
    }
};

// Excel's own limits.
constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

// The column index (0-based) of a cell reference such as "AB12"; -1 when it has no letters.
int XlsxColumnOf(QStringView reference);
// "A1", "$b$2" or an area "A1:C3" (corners in either order); false for anything else.
bool ParseXlsxArea(QStringView text, TXlsxArea& area);
// The A1 name of a cell.
QString XlsxCellName(const TXlsxCellRef& cell);

// What a text typed into a cell becomes, as Excel takes it: a number (the decimal separator
// of the format settings, or "."; a trailing "%" divides by 100), TRUE or FALSE (any case) a
// Boolean, an empty text an empty cell, anything else the text itself. A text starting with
// "=" is a formula: isFormula is set and the result is the formula without the "=".
Variant XlsxValueOfText(const QString& text, bool* isFormula = nullptr);

class TXlsxWorkbook {
public:
    // A new workbook of one empty worksheet, "Sheet1".
    TXlsxWorkbook();
    // The workbook in a file's bytes; raises EXlsxError when they are not one.
    explicit TXlsxWorkbook(const QByteArray& fileData);
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    // The sheets in workbook order (chart sheets included, which hold no cells).
    int SheetCount() const;
    QString SheetName(int sheet) const;
    // The worksheet of a name, ignoring case as Excel does; -1 when there is none.
    int FindWorksheet(const QString& name) const;
    // The names of the worksheets (chart sheets left out).
    QStringList WorksheetNames() const;

    // A cell's value: a text, a number (an integer when whole), a Boolean, a date when the
    // cell's number format shows a date, or Empty. Formulas give the result the file holds
    // (Empty for one written here, until the spreadsheet program calculates it).
    Variant Cell(int sheet, const TXlsxCellRef& cell) const;
    // The filled rows of a sheet from its first row, each as wide as its last filled cell,
    // gaps Empty; dates stay the serial numbers the file holds.
    std::vector<std::vector<Variant>> Rows(int sheet) const;

    // A new value (Empty clears the cell); the cell keeps its format.
    void SetCell(int sheet, const TXlsxCellRef& cell, const Variant& value);
    // A formula (without "="), with no result until the spreadsheet program calculates it.
    void SetFormula(int sheet, const TXlsxCellRef& cell, const QString& formula);
    // True once anything was set.
    bool Modified() const;

    // The workbook as file bytes.
    QByteArray Save() const;

private:
    struct TData;
    std::unique_ptr<TData> d;
};

// The sheets of a workbook with their rows, as TXlsxWorkbook::Rows gives them.
struct TXlsxSheet {
    QString Name;
    std::vector<std::vector<Variant>> Rows;
};
std::vector<TXlsxSheet> ReadXlsxWorkbook(const QByteArray& fileData);
