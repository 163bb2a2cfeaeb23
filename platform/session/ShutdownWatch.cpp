#include "ShutdownWatch.h"

#include <QDBusMessage>

namespace {

const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int CallTimeoutMs = 10000;

} // namespace

TShutdownWatch::TShutdownWatch(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent), m_bus(bus), m_service(service) {}

TShutdownWatch::~TShutdownWatch() {
    Stop();
}

bool TShutdownWatch::Start() {
    if (m_listening)
        return true;
    if (!m_bus.isConnected())
        return false;
    m_listening =
        m_bus.connect(m_service, ManagerPath, ManagerInterface,
                      QStringLiteral("PrepareForShutdown"), this, SLOT(PrepareForShutdown(bool)));
    if (m_listening)
        TakeLock();
    return m_listening;
}

void TShutdownWatch::Stop() {
    if (m_listening)
        m_bus.disconnect(m_service, ManagerPath, ManagerInterface,
                         QStringLiteral("PrepareForShutdown"), this,
                         SLOT(PrepareForShutdown(bool)));
    m_listening = false;
    m_lock = QDBusUnixFileDescriptor();
}

void TShutdownWatch::TakeLock() {
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, ManagerPath, ManagerInterface,
                                                       QStringLiteral("Inhibit"));
    call.setArguments({QStringLiteral("shutdown"), QStringLiteral("OrvaneFlow"),
                       QStringLiteral("Shutdown triggers run their projects"),
                       QStringLiteral("delay")});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    // Without the lock the signal still comes, only the shut-down does not wait.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
}

void TShutdownWatch::PrepareForShutdown(bool starting) {
    if (!starting) {
        // The shut-down was called off: be ready for the next one.
        if (m_listening && !m_lock.isValid())
            TakeLock();
        return;
    }
    Q_EMIT QueryEndSession();
    m_lock = QDBusUnixFileDescriptor();
}
