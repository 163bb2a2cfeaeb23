#pragma once

// Word that the system is about to shut down, early enough to finish work first: a delay lock
// of the login manager (logind) holds the shut-down until the watchers of QueryEndSession
// have returned, then it is let go.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

class TShutdownWatch : public QObject {
    Q_OBJECT
public:
    explicit TShutdownWatch(const QDBusConnection& bus = QDBusConnection::systemBus(),
                            const QString& service = QStringLiteral("org.freedesktop.login1"),
                            QObject* parent = nullptr);
    ~TShutdownWatch() override;

    // Listens and takes the delay lock; False when there is no login manager to listen to.
    bool Start();
    void Stop();
    bool HoldsLock() const { return m_lock.isValid(); }

Q_SIGNALS:
    // Emitted on the thread of the watch while the shut-down waits for its handlers.
    void QueryEndSession();

private Q_SLOTS:
    void PrepareForShutdown(bool starting);

private:
    void TakeLock();

    QDBusConnection m_bus;
    QString m_service;
    bool m_listening = false;
    QDBusUnixFileDescriptor m_lock;
};
