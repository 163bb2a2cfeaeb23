/*
 * Holds the selection text, the subfolder flag and the name of the variable that carries the
 * current file to the children. The children are run by the iterator base class, and Execute
 * decides how often.
 */
#pragma once

// Runs its children once for each file a folder and mask select.

#include "flow/FlowAction.h"

class TFilesIteratorAction : public TFlowActionIterator {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Source: String; IncludeSubFolders: Boolean; AssignToVar: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(bool IncludeSubFolders READ IncludeSubFolders WRITE SetIncludeSubFolders)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    // Older project files kept the mask apart; it is appended to Source and never written.
    Q_PROPERTY(QString Mask READ Mask WRITE AppendMask STORED false)
    Q_CLASSINFO("default:IncludeSubFolders", "false")
public:
    Q_INVOKABLE explicit TFilesIteratorAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    bool IncludeSubFolders() const { return m_includeSubFolders; }
    void SetIncludeSubFolders(bool value) { m_includeSubFolders = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    QString Mask() const { return QString(); }
    void AppendMask(const QString& mask) { m_source += mask; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 34; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    bool m_includeSubFolders = false;
    // May be empty; the children then run without being told the file.
    QString m_assignToVar;
};
