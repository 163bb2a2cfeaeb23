#pragma once

// Copies one file, or every file a folder and mask select, into a destination folder (or to
// a file name when one file is copied), showing its progress in the action's status cell.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

class TCopyFilesAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination: String; IncludeSubFolders: Boolean")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(bool IncludeSubFolders READ IncludeSubFolders WRITE SetIncludeSubFolders)
    Q_PROPERTY(bool Overwrite READ Overwrite WRITE SetOverwrite)
    Q_PROPERTY(bool BreakOnZeroFiles READ BreakOnZeroFiles WRITE SetBreakOnZeroFiles)
    // Older project files kept the mask apart; it is appended to Source and never written.
    Q_PROPERTY(QString Mask READ Mask WRITE AppendMask STORED false)
    Q_CLASSINFO("default:IncludeSubFolders", "false")
    Q_CLASSINFO("default:Overwrite", "false")
    Q_CLASSINFO("default:BreakOnZeroFiles", "false")
public:
    Q_INVOKABLE explicit TCopyFilesAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    bool IncludeSubFolders() const { return m_includeSubFolders; }
    void SetIncludeSubFolders(bool value) { m_includeSubFolders = value; }
    bool Overwrite() const { return m_overwrite; }
    void SetOverwrite(bool value) { m_overwrite = value; }
    bool BreakOnZeroFiles() const { return m_breakOnZeroFiles; }
    void SetBreakOnZeroFiles(bool value) { m_breakOnZeroFiles = value; }
    QString Mask() const { return QString(); }
    void AppendMask(const QString& mask) { m_source += mask; }

    // Run state shown in the status cell: the file being copied and the share done.
    QString CurrentFile() const { return m_progress.Text(); }
    int Percent() const { return m_progress.Percent(); }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 9; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    QString m_destination;
    bool m_includeSubFolders = false;
    bool m_overwrite = false;
    bool m_breakOnZeroFiles = false;
    TActionProgress m_progress;
};
