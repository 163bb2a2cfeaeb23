/*
 * Holds two texts, the path to look at and the name of the variable that receives the date; the
 * work is done in Execute.
 */
#pragma once

// The last-write time of a file or folder into a date-time variable.

#include "flow/FlowAction.h"

class TFileDateAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, AssignToVar: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TFileDateAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 63; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // May contain variables; they are expanded on each run, and this text stays as entered.
    QString m_fileName;
    // Name of the variable, looked up when the action runs.
    QString m_assignToVar;
};
