#pragma once

// Creates or opens an Excel workbook (.xlsx), runs its children against it and saves it: a
// new workbook always, an opened one only when a Write Excel below it wrote into it. Our own
// workbook layer stands where the spreadsheet program was driven.

#include "core/Variant.h"
#include "flow/FlowAction.h"

#include <memory>

class TXlsxWorkbook;

namespace ExcelTypes {
Q_NAMESPACE
enum TExcelOperation { eoCreate, eoOpen };
Q_ENUM_NS(TExcelOperation)
} // namespace ExcelTypes
using namespace ExcelTypes;

// A range of one worksheet of the running Excel action's workbook.
struct TExcelRange {
    int Sheet = -1;
    int FirstRow = 0, FirstColumn = 0, LastRow = 0, LastColumn = 0;
    bool IsCell() const { return FirstRow == LastRow && FirstColumn == LastColumn; }
};

class TExcelAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName: String; FileOperation: TExcelOperation")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(ExcelTypes::TExcelOperation FileOperation READ FileOperation WRITE SetFileOperation)
public:
    Q_INVOKABLE explicit TExcelAction(QObject* owner = nullptr);
    ~TExcelAction() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    TExcelOperation FileOperation() const { return m_fileOperation; }
    void SetFileOperation(TExcelOperation value) { m_fileOperation = value; }

    // The open workbook while the action runs; none otherwise.
    TXlsxWorkbook* Workbook() const { return m_workbook.get(); }
    // A write into the workbook: an opened workbook is saved at the end.
    void SetWritten() { m_written = true; }
    // The worksheet (by name, ignoring case) and range (a cell or an area in A1 notation) of
    // the open workbook; fails with a message that names what is wrong.
    TExcelRange Range(const QString& worksheet, const QString& range) const;
    // A range's value: the cell's, or for an area an array of rows, each an array of values.
    Variant RangeValue(const TExcelRange& range) const;

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 107; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    TExcelOperation m_fileOperation = eoCreate;

    std::unique_ptr<TXlsxWorkbook> m_workbook;
    QString m_openFile;
    bool m_written = false;
};

// The nearest Excel action above an action (its parent first); nullptr when there is none
// or it does not run.
TExcelAction* RunningExcelAction(const TFlowAction* action);

// A range's value as the run log shows it: an area's rows separated by "; ", its cells by
// ", ".
QString ExcelValueText(const Variant& value);
