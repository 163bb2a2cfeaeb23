/*
 * Holds the path text and the name of the result variable, both stored unchanged by their setters
 * and used only when Execute runs.
 */
#pragma once

// Whether a path names an existing file, into a Boolean variable.

#include "flow/FlowAction.h"

class TFileExistsAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, AssignToVar: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TFileExistsAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 49; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Kept unexpanded, so a run inside a loop can test a different path each time.
    QString m_fileName;
    // Names the variable that gets true or false.
    QString m_assignToVar;
};
