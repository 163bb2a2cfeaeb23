/*
 * Declares the action that checks for a folder; its two texts are Qt properties, and a run reads
 * them without changing them.
 */
#pragma once

// Whether a path names an existing folder, into a Boolean variable.

#include "flow/FlowAction.h"

class TFolderExistsAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Folder, AssignToVar: String")
    Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TFolderExistsAction(QObject* owner = nullptr);

    QString Folder() const { return m_folder; }
    void SetFolder(const QString& name) { m_folder = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 53; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Kept as entered; variables in it are replaced anew on each run, so a later run may test
    // another path.
    QString m_folder;
    // The name of the variable, used as it stands without replacement.
    QString m_assignToVar;
};
