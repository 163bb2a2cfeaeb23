/*
 * Declares the backup action, whose folders and masks are stored as typed. Execute replaces the
 * variables in Source, Destination and Include into local copies on each run, so the properties
 * keep their original text and a later run sees new variable values.
 */
#pragma once

// Mirrors the changed files of a folder tree into a backup folder: a file is copied when the
// backup has none of that name or one with other contents.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

#include <QStringList>

class TBackupAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination: String; Include, Exclude: TStrings")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(QStringList Include READ Include WRITE SetInclude)
    Q_PROPERTY(QStringList Exclude READ Exclude WRITE SetExclude)
public:
    Q_INVOKABLE explicit TBackupAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& folder) { m_source = folder; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& folder) { m_destination = folder; }
    const QStringList& Include() const { return m_include; }
    void SetInclude(const QStringList& lines) { m_include = lines; }
    const QStringList& Exclude() const { return m_exclude; }
    void SetExclude(const QStringList& lines) { m_exclude = lines; }

    const TActionProgress& Progress() const { return m_progress; }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 73; }
    QString GetHint() const override;

private:
    QString m_source;
    QString m_destination;
    // With no lines here no files are collected, and the run ends with zero files checked.
    QStringList m_include;
    // Used without replacing variables, and compared with the full path, not just the file name;
    // one match is enough to leave a file out.
    QStringList m_exclude;
    // Updated by Execute and drawn by PaintProgress; Progress lets others read it but not change
    // it.
    TActionProgress m_progress;
};
