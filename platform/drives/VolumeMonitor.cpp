#include "VolumeMonitor.h"

#include "DriveMap.h"

#include <QFile>
#include <QSocketNotifier>

namespace {

// Only devices are volumes; pseudo file systems, binds of folders and shares are not.
bool IsVolume(const TMountEntry& entry) {
    return entry.Source.startsWith(QLatin1String("/dev/"));
}

} // namespace

TVolumeMonitor::TVolumeMonitor(const QString& mountTable, QObject* parent)
    : QObject(parent), m_mountTable(mountTable) {}

TVolumeMonitor::~TVolumeMonitor() {
    Stop();
}

void TVolumeMonitor::Start() {
    if (m_active)
        return;
    m_known.clear();
    for (const TMountEntry& entry : ReadMountTable(m_mountTable))
        m_known.insert(entry.Id);
    m_active = true;
    // The kernel marks the open mount table as exceptional when it changes.
    m_file = std::make_unique<QFile>(m_mountTable);
    if (m_mountTable.startsWith(QLatin1String("/proc/")) && m_file->open(QIODevice::ReadOnly)) {
        m_notifier =
            std::make_unique<QSocketNotifier>(m_file->handle(), QSocketNotifier::Exception);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this]() {
            // Reading the table to its end acknowledges the change.
            m_file->seek(0);
            m_file->readAll();
            Recheck();
        });
    }
}

void TVolumeMonitor::Stop() {
    m_notifier.reset();
    m_file.reset();
    m_active = false;
}

void TVolumeMonitor::Recheck() {
    if (!m_active)
        return;
    QSet<QString> now;
    QStringList arrived;
    for (const TMountEntry& entry : ReadMountTable(m_mountTable)) {
        now.insert(entry.Id);
        if (!m_known.contains(entry.Id) && IsVolume(entry))
            arrived << entry.MountPoint;
    }
    m_known = now;
    for (const QString& mountPoint : std::as_const(arrived))
        Q_EMIT VolumeArrived(mountPoint);
}
