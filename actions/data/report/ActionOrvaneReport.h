#pragma once

// Prints a report template, exports it to a PDF file or shows its preview, after handing
// project variables to the template's report variables. The report code lives in the report
// library, loaded at run time on the action's first run and kept for its later runs.

#include "flow/FlowAction.h"

#include <QStringList>

#include <memory>

class TOQViewerLibrary;

namespace ReportActionTypes {
Q_NAMESPACE
enum TPrintAction { paPrint, paPdf, paPreview };
Q_ENUM_NS(TPrintAction)
} // namespace ReportActionTypes
using namespace ReportActionTypes;

class TOrvaneReportAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, PrinterName, Pdf: String; NVarsToVar: TStrings; "
                                    "Action: TPrintAction")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QStringList NVarsToVar READ NVarsToVar WRITE SetNVarsToVar)
    Q_PROPERTY(ReportActionTypes::TPrintAction Action READ Action WRITE SetAction)
    Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)
    Q_PROPERTY(QString Pdf READ Pdf WRITE SetPdf)
public:
    Q_INVOKABLE explicit TOrvaneReportAction(QObject* owner = nullptr);
    ~TOrvaneReportAction() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    const QStringList& NVarsToVar() const { return m_nVarsToVar; }
    void SetNVarsToVar(const QStringList& lines) { m_nVarsToVar = lines; }
    TPrintAction Action() const { return m_action; }
    void SetAction(TPrintAction value) { m_action = value; }
    QString PrinterName() const { return m_printerName; }
    void SetPrinterName(const QString& name) { m_printerName = name; }
    QString Pdf() const { return m_pdf; }
    void SetPdf(const QString& name) { m_pdf = name; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 66; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // The report calls between opening and closing the template; false when one failed.
    bool RunReport(const QString& fileName);

    QString m_fileName;
    QStringList m_nVarsToVar;
    TPrintAction m_action = paPrint;
    QString m_printerName;
    QString m_pdf;
    std::unique_ptr<TOQViewerLibrary> m_library;
};
