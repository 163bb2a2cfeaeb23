#pragma once

// The file trigger: fires when a watched file, or any file of a watched folder (optionally its
// whole subtree), is created, deleted, changed or renamed, and can hand the changed file's
// full name to the run.

#include "WatchingTrigger.h"

#include <QElapsedTimer>
#include <QHash>

#include <memory>

class TDirMon;

class TFileTrigger : public TWatchingTrigger {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool MonitorFolder READ MonitorFolder WRITE SetMonitorFolder)
    Q_PROPERTY(bool SubFolders READ SubFolders WRITE SetSubFolders)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
public:
    // The kinds of change, as HandleChange is told them.
    enum TChangeKind { ckRenamed = 1, ckModified = 2, ckDeleted = 3, ckCreated = 4 };

    Q_INVOKABLE explicit TFileTrigger(QObject* owner = nullptr);
    ~TFileTrigger() override;

    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 2; }

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& value) { m_fileName = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& value) { m_assignToVar = value; }
    bool MonitorFolder() const { return m_monitorFolder; }
    void SetMonitorFolder(bool value) { m_monitorFolder = value; }
    bool SubFolders() const { return m_subFolders; }
    void SetSubFolders(bool value) { m_subFolders = value; }
    QString Mask() const { return m_mask; }
    void SetMask(const QString& value) { m_mask = value; }

    TDirMon* DirMon() const { return m_dirMon.get(); }
    // One change reported by the monitor (name relative to the watched folder).
    void HandleChange(const QString& name, int kind);

protected:
    void UpdateWatch() override;

private:
    // FileName with the loaded project's %Name% references replaced.
    QString ExpandedFileName();

    QString m_fileName;
    QString m_assignToVar;
    bool m_monitorFolder = false;
    bool m_subFolders = false;
    QString m_mask;

    std::unique_ptr<TDirMon> m_dirMon;
    QHash<QString, qint64> m_fileSizes;
    QString m_lastName;
    int m_lastKind = 0;
    qint64 m_lastTick = -1;
    QElapsedTimer m_clock;
};
