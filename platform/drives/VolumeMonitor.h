#pragma once

// New volumes as they are mounted, where Windows announces an arriving drive letter: a device
// mounted after the monitor started (a USB stick that the desktop mounts, a disc) is reported
// with its mount point. The mount table tells, and the kernel signals each change of it.

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QFile;
class QSocketNotifier;

class TVolumeMonitor : public QObject {
    Q_OBJECT
public:
    // mountTable stands in for /proc/self/mountinfo in tests.
    explicit TVolumeMonitor(const QString& mountTable = QStringLiteral("/proc/self/mountinfo"),
                            QObject* parent = nullptr);
    ~TVolumeMonitor() override;

    // What is mounted now is known and not reported; later mounts are.
    void Start();
    void Stop();
    bool Active() const { return m_active; }
    // Reads the table again and reports the devices mounted since the last reading.
    void Recheck();

Q_SIGNALS:
    void VolumeArrived(const QString& mountPoint);

private:
    QString m_mountTable;
    bool m_active = false;
    QSet<QString> m_known; // ids of the mounts seen
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
