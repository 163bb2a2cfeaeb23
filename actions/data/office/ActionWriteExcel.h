#pragma once

// Writes a text into a range of a worksheet of the workbook of the Excel action above it; the
// text becomes what Excel makes of typed text (a number, a Boolean, a formula or a text).

#include "flow/FlowAction.h"

class TWriteExcelAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Worksheet, Range, Value: String")
    Q_PROPERTY(QString Worksheet READ Worksheet WRITE SetWorksheet)
    Q_PROPERTY(QString Range READ Range WRITE SetRange)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TWriteExcelAction(QObject* owner = nullptr);

    QString Worksheet() const { return m_worksheet; }
    void SetWorksheet(const QString& text) { m_worksheet = text; }
    QString Range() const { return m_range; }
    void SetRange(const QString& text) { m_range = text; }
    QString Value() const { return m_value; }
    void SetValue(const QString& text) { m_value = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 109; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_worksheet;
    QString m_range;
    QString m_value;
};
