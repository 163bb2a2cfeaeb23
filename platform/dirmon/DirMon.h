#pragma once

// Change notifications of one folder (and optionally its whole subtree) through inotify,
// reported on the thread that owns the monitor. Names are relative to the watched folder,
// with sub-folder parts separated by "/". Sub-folders that appear later are watched too.

#include "core/qzExceptions.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

OF_DECLARE_EXCEPTION(EDirMonError, Exception)

class QSocketNotifier;

class TDirMon : public QObject {
    Q_OBJECT
public:
    enum TWatchFilter {
        nfFILE_NAME = 0x01,
        nfDIR_NAME = 0x02,
        nfATTRIBUTES = 0x04,
        nfSIZE = 0x08,
        nfLAST_WRITE = 0x10,
        nfLAST_ACCESS = 0x20,
        nfCREATION = 0x40,
        nfSECURITY = 0x80
    };
    Q_DECLARE_FLAGS(TWatchFilters, TWatchFilter)
    Q_FLAG(TWatchFilters)

    explicit TDirMon(QObject* parent = nullptr);
    ~TDirMon() override;

    bool Active() const { return m_fd >= 0; }
    // True starts, False stops; raises EDirMonError when the folder cannot be watched.
    void SetActive(bool value);
    // Taken only when it names an existing folder (a trailing "/" is added); an active
    // monitor starts again on the new folder.
    QString Path() const { return m_path; }
    void SetPath(const QString& value);
    bool WatchSubtree() const { return m_watchSubtree; }
    void SetWatchSubtree(bool value) { m_watchSubtree = value; }
    TWatchFilters WatchFilters() const { return m_filters; }
    void SetWatchFilters(TWatchFilters value) { m_filters = value; }

    void Start();
    void Stop();

Q_SIGNALS:
    void OnCreated(TDirMon* sender, const QString& fileName);
    void OnDeleted(TDirMon* sender, const QString& fileName);
    void OnModified(TDirMon* sender, const QString& fileName);
    void OnRenamed(TDirMon* sender, const QString& fromFileName, const QString& toFileName);

private:
    void ReadEvents();
    // Watches folder (relative name, empty for the root) and, with the subtree, every folder
    // below it; with report, the entries already inside are reported as created (they were
    // made before their folder was watched).
    void AddWatches(const QString& relative, bool report);
    void RemoveWatchesBelow(const QString& relative);
    void RenameWatchesBelow(const QString& from, const QString& to);
    quint32 EventMask() const;

    QString m_path;
    bool m_watchSubtree = false;
    TWatchFilters m_filters;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_watches; // watch descriptor -> folder relative to Path ("" = root)
    // Entries reported from a scan of a new folder, whose own creation event may still come.
    QSet<QString> m_scanned;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TDirMon::TWatchFilters)
