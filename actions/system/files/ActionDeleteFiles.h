/*
 * Keeps what to delete as one text, folder and mask together, which Execute expands and resolves
 * at run time. The separate folder and mask of older projects are merged into that text as they
 * are read, and their getters return empty text.
 */
#pragma once

// Deletes one file, or every file a folder and mask select.

#include "flow/FlowAction.h"

class TDeleteFilesAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Files: String; IncludeSubFolders: Boolean")
    Q_PROPERTY(QString Files READ Files WRITE SetFiles)
    Q_PROPERTY(bool IncludeSubFolders READ IncludeSubFolders WRITE SetIncludeSubFolders)
    Q_PROPERTY(bool BreakOnZeroFiles READ BreakOnZeroFiles WRITE SetBreakOnZeroFiles)
    // Older project files kept the folder and the mask apart; never written.
    Q_PROPERTY(QString Folder READ Folder WRITE ReadFolder STORED false)
    Q_PROPERTY(QString Mask READ Mask WRITE AppendMask STORED false)
    Q_CLASSINFO("default:IncludeSubFolders", "false")
    Q_CLASSINFO("default:BreakOnZeroFiles", "false")
public:
    Q_INVOKABLE explicit TDeleteFilesAction(QObject* owner = nullptr);

    QString Files() const { return m_files; }
    void SetFiles(const QString& text) { m_files = text; }
    bool IncludeSubFolders() const { return m_includeSubFolders; }
    void SetIncludeSubFolders(bool value) { m_includeSubFolders = value; }
    bool BreakOnZeroFiles() const { return m_breakOnZeroFiles; }
    void SetBreakOnZeroFiles(bool value) { m_breakOnZeroFiles = value; }
    QString Folder() const { return QString(); }
    void ReadFolder(const QString& folder) {
        if (m_files.isEmpty())
            m_files = folder;
    }
    QString Mask() const { return QString(); }
    // Joins the text as it is, so the folder must already end in a separator.
    void AppendMask(const QString& mask) { m_files += mask; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 32; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_files;
    bool m_includeSubFolders = false;
    // When set, an empty selection makes Execute throw instead of logging zero deletions.
    bool m_breakOnZeroFiles = false;
};
