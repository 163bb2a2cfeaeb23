#pragma once

// The service manager as the trigger server's settings dialog and window ask it whether the
// server runs as a service: systemd over D-Bus, where Windows has its service control
// manager. Every failure is a False answer: no bus, no systemd, no such service.

#include <QDBusConnection>
#include <QString>

// The desired access of a connection, as the callers pass it (its Windows value).
enum : quint32 { SC_MANAGER_ALL_ACCESS = 0xF003F };

class TServiceManager {
public:
    explicit TServiceManager(const QDBusConnection& bus = QDBusConnection::systemBus(),
                             const QString& service = QStringLiteral("org.freedesktop.systemd1"));

    // Reaches the manager of this machine; another machine or another database than the
    // active one is not reached (False). The access asked for is not checked here.
    bool Connect(const QString& machineName = QString(), const QString& databaseName = QString(),
                 quint32 desiredAccess = SC_MANAGER_ALL_ACCESS);
    // Opens the named service ("name" or "name.service") of the connected manager; False when
    // there is no connection or no such service.
    bool OpenService(const QString& serviceName);
    // True when the opened service is running.
    bool IsRunning() const;

private:
    QString UnitProperty(const QString& name) const;

    QDBusConnection m_bus;
    QString m_service;
    bool m_connected = false;
    QString m_unitPath; // the opened service's object, empty when none is open
};
