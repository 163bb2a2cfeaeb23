#pragma once

// Whether a file is locked: another process holds a lock on it, or it cannot be opened for
// writing. A missing file is not locked.

#include "flow/FlowAction.h"

class TFileLockedAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, AssignToVar: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TFileLockedAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 110; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_assignToVar;
};

// True when another holder has a lock on the file or it cannot be opened for writing;
// False for a missing file.
bool IsFileLocked(const QString& fileName);
