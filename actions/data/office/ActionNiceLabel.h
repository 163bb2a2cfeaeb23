#pragma once

// Prints a label designed in the outside label program, or makes a preview picture of it and
// opens that, after giving the label's variables the values of project variables. The label
// program here is gLabels (".glabels" files), driven through platform/labels.

#include "flow/FlowAction.h"

#include <QStringList>

class TNiceLabelAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "FileName, PrinterName, Copies: String; NVarsToVar: TStrings; Preview: Boolean")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QStringList NVarsToVar READ NVarsToVar WRITE SetNVarsToVar)
    Q_PROPERTY(bool Preview READ Preview WRITE SetPreview)
    Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)
    Q_PROPERTY(QString Copies READ Copies WRITE SetCopies)
public:
    Q_INVOKABLE explicit TNiceLabelAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    const QStringList& NVarsToVar() const { return m_nVarsToVar; }
    void SetNVarsToVar(const QStringList& lines) { m_nVarsToVar = lines; }
    bool Preview() const { return m_preview; }
    void SetPreview(bool value) { m_preview = value; }
    QString PrinterName() const { return m_printerName; }
    void SetPrinterName(const QString& name) { m_printerName = name; }
    QString Copies() const { return m_copies; }
    void SetCopies(const QString& text) { m_copies = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 35; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QStringList m_nVarsToVar;
    bool m_preview = false;
    QString m_printerName;
    QString m_copies = QStringLiteral("1");
};
