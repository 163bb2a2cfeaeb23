#pragma once

// Reads a range of a worksheet of the workbook of the Excel action above it into a variable:
// a cell's value, or for an area an array of rows.

#include "flow/FlowAction.h"

class TReadExcelAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Worksheet, Range, AssignToVar: String")
    Q_PROPERTY(QString Worksheet READ Worksheet WRITE SetWorksheet)
    Q_PROPERTY(QString Range READ Range WRITE SetRange)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TReadExcelAction(QObject* owner = nullptr);

    QString Worksheet() const { return m_worksheet; }
    void SetWorksheet(const QString& text) { m_worksheet = text; }
    QString Range() const { return m_range; }
    void SetRange(const QString& text) { m_range = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 108; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_worksheet;
    QString m_range;
    QString m_assignToVar;
};
