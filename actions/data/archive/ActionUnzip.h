#pragma once

// The extracting actions: unzip, unrar and 7-zip. Each extracts an archive, or the entries
// of it that fit a mask, into a folder; they differ in the name of their archive property, in
// how the mask is read, whether folders are kept and what they log.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

class TArchiveExtractAction : public TFlowAction {
    Q_OBJECT
public:
    explicit TArchiveExtractAction(QObject* owner = nullptr) : TFlowAction(owner) {}

    QString ArchiveName() const { return m_archiveName; }
    void SetArchiveName(const QString& name) { m_archiveName = name; }
    QString OutputDir() const { return m_outputDir; }
    void SetOutputDir(const QString& folder) { m_outputDir = folder; }
    QString ExtractFiles() const { return m_extractFiles; }
    void SetExtractFiles(const QString& mask) { m_extractFiles = mask; }
    bool RecreateDirs() const { return m_recreateDirs; }
    void SetRecreateDirs(bool value) { m_recreateDirs = value; }
    // Coded in the project file; a plain value of an older file still reads.
    QString Password() const;
    void SetPassword(const QString& text);

    const TActionProgress& Progress() const { return m_progress; }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 94; }

protected:
    // Whether an entry of this name is extracted under the mask ExtractFiles.
    virtual bool Accepts(const QString& name) const = 0;
    virtual bool KeepsFolders() const { return m_recreateDirs; }
    virtual QString ExecutedText(int count) const = 0;

private:
    QString m_archiveName;
    QString m_outputDir;
    QString m_extractFiles;
    bool m_recreateDirs = false;
    QString m_password;
    TActionProgress m_progress;
};

class TUnzipAction : public TArchiveExtractAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "ZipName, OutputDir, ExtractFiles, Password: String; RecreateDirs: Boolean")
    Q_PROPERTY(QString ZipName READ ArchiveName WRITE SetArchiveName)
    Q_PROPERTY(QString OutputDir READ OutputDir WRITE SetOutputDir)
    Q_PROPERTY(QString ExtractFiles READ ExtractFiles WRITE SetExtractFiles)
    Q_PROPERTY(bool RecreateDirs READ RecreateDirs WRITE SetRecreateDirs)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
public:
    Q_INVOKABLE explicit TUnzipAction(QObject* owner = nullptr) : TArchiveExtractAction(owner) {}
    QString GetCaption() const override;
    QString GetHint() const override;

protected:
    // An empty mask takes every entry; any other, "*.*" too, is matched.
    bool Accepts(const QString& name) const override;
    QString ExecutedText(int count) const override;
};

class TUnrarAction : public TArchiveExtractAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "RarName, OutputDir, ExtractFiles, Password: String; RecreateDirs: Boolean")
    Q_PROPERTY(QString RarName READ ArchiveName WRITE SetArchiveName)
    Q_PROPERTY(QString OutputDir READ OutputDir WRITE SetOutputDir)
    Q_PROPERTY(QString ExtractFiles READ ExtractFiles WRITE SetExtractFiles)
    Q_PROPERTY(bool RecreateDirs READ RecreateDirs WRITE SetRecreateDirs)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
public:
    Q_INVOKABLE explicit TUnrarAction(QObject* owner = nullptr) : TArchiveExtractAction(owner) {}
    QString GetCaption() const override;
    QString GetHint() const override;

protected:
    // Empty and "*.*" take every entry.
    bool Accepts(const QString& name) const override;
    QString ExecutedText(int count) const override;
};

class TUnSevenZipAction : public TArchiveExtractAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "ZipName, OutputDir, ExtractFiles, Password: String; RecreateDirs: Boolean")
    Q_PROPERTY(QString ZipName READ ArchiveName WRITE SetArchiveName)
    Q_PROPERTY(QString OutputDir READ OutputDir WRITE SetOutputDir)
    Q_PROPERTY(QString ExtractFiles READ ExtractFiles WRITE SetExtractFiles)
    Q_PROPERTY(bool RecreateDirs READ RecreateDirs WRITE SetRecreateDirs)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
public:
    Q_INVOKABLE explicit TUnSevenZipAction(QObject* owner = nullptr)
        : TArchiveExtractAction(owner) {}
    QString GetCaption() const override;
    QString GetHint() const override;

protected:
    bool Accepts(const QString& name) const override;
    // 7-Zip entries always keep the folders stored in the archive.
    bool KeepsFolders() const override { return true; }
    QString ExecutedText(int count) const override;
};

// Coding of the archive actions' passwords in project files.
QString StoredPassword(const TFlowAction* action, const QString& password);
QString LoadedPassword(const TFlowAction* action, const QString& text);
