#include "ServiceManager.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSysInfo>

namespace {

const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// A manager that does not answer must not hang a window.
constexpr int CallTimeoutMs = 5000;

QVariant Unwrapped(const QVariant& value) {
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

bool IsThisMachine(const QString& name) {
    QString n = name;
    while (n.startsWith(QLatin1Char('\\')))
        n.remove(0, 1);
    return n.isEmpty() || n.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           n == QLatin1String(".") ||
           n.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

TServiceManager::TServiceManager(const QDBusConnection& bus, const QString& service)
    : m_bus(bus), m_service(service) {}

bool TServiceManager::Connect(const QString& machineName, const QString& databaseName,
                              quint32 /*desiredAccess*/) {
    m_connected = false;
    m_unitPath.clear();
    if (!IsThisMachine(machineName))
        return false;
    if (!databaseName.isEmpty() &&
        databaseName.compare(QLatin1String("ServicesActive"), Qt::CaseInsensitive) != 0)
        return false;
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, ManagerPath, PropertiesInterface, "Get");
    call.setArguments({ManagerInterface, QStringLiteral("Version")});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    m_connected = reply.type() == QDBusMessage::ReplyMessage;
    return m_connected;
}

bool TServiceManager::OpenService(const QString& serviceName) {
    m_unitPath.clear();
    if (!m_connected || serviceName.isEmpty())
        return false;
    const QString unit = serviceName.contains(QLatin1Char('.'))
                             ? serviceName
                             : serviceName + QStringLiteral(".service");
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, ManagerPath, ManagerInterface, "LoadUnit");
    call.setArguments({unit});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    m_unitPath = reply.arguments().first().value<QDBusObjectPath>().path();
    // systemd answers every name with an object; one it found no file for is no service.
    if (m_unitPath.isEmpty() ||
        UnitProperty(QStringLiteral("LoadState")) != QLatin1String("loaded")) {
        m_unitPath.clear();
        return false;
    }
    return true;
}

bool TServiceManager::IsRunning() const {
    if (m_unitPath.isEmpty())
        return false;
    return UnitProperty(QStringLiteral("ActiveState")) == QLatin1String("active") &&
           UnitProperty(QStringLiteral("SubState")) == QLatin1String("running");
}

QString TServiceManager::UnitProperty(const QString& name) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, m_unitPath, PropertiesInterface, "Get");
    call.setArguments({UnitInterface, name});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return Unwrapped(reply.arguments().first()).toString();
}
