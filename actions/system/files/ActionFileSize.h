/*
 * Holds the path, the name of the result variable and the choice of unit; Execute reads all three
 * afresh on each run.
 */
#pragma once

// The size of a file, or of all files below a folder, into a number variable.

#include "flow/FlowAction.h"

class TFileSizeAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, AssignToVar: String; ResultInMB: Boolean")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool ResultInMB READ ResultInMB WRITE SetResultInMB)
public:
    Q_INVOKABLE explicit TFileSizeAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }
    bool ResultInMB() const { return m_resultInMB; }
    void SetResultInMB(bool value) { m_resultInMB = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 63; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // May name a file or a folder, and may contain variables, which are expanded at run time.
    QString m_fileName;
    QString m_assignToVar;
    // False gives bytes, true gives units of 1024 * 1024 bytes; the log line shows the number in
    // the same unit but doesn't name it.
    bool m_resultInMB = false;
};
