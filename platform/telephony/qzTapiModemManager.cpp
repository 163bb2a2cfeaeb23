// Line devices of ModemManager on the system bus: each modem with voice support is a line, and
// the states of its calls are the line's events.

#include "qzTapi.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDomDocument>
#include <QRegularExpression>

namespace {

const QString Service = QStringLiteral("org.freedesktop.ModemManager1");
const QString ModemsPath = QStringLiteral("/org/freedesktop/ModemManager1/Modem");
const QString ModemInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem");
const QString VoiceInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem.Voice");
const QString CallInterface = QStringLiteral("org.freedesktop.ModemManager1.Call");
constexpr int CallTimeoutMs = 5000;

// ModemManager's call states.
enum { MmDialing = 1, MmRingingOut = 2, MmRingingIn = 3, MmActive = 4, MmTerminated = 7 };

// Reads one property with a blocking call of at most CallTimeoutMs. An error, a timeout or an
// empty reply gives an invalid QVariant, which callers turn into an empty text. Get wraps its
// result in a D-Bus variant, hence the unwrapping.
QVariant Property(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        Service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

// The modems' object paths, in the order of their numbers.
QStringList ModemPaths(const QDBusConnection& bus) {
    // The modems are found as child nodes in the introspection XML of their parent path. A failed
    // call or unreadable XML gives an empty list, not an error.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        Service, ModemsPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    QList<int> numbers;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        QDomDocument document;
        document.setContent(reply.arguments().first().toString());
        const QDomNodeList nodes =
            document.documentElement().elementsByTagName(QStringLiteral("node"));
        for (int i = 0; i < nodes.size(); ++i) {
            bool ok = false;
            const int number = nodes.at(i).toElement().attribute(QStringLiteral("name")).toInt(&ok);
            if (ok)
                numbers << number;
        }
    }
    // Sorted as numbers, because as texts "10" would come before "2". Nodes 10 and 2 give the
    // paths ending in /2 and /10, in that order.
    std::sort(numbers.begin(), numbers.end());
    QStringList paths;
    for (int number : numbers)
        paths << ModemsPath + QLatin1Char('/') + QString::number(number);
    return paths;
}

// Follows the calls of one modem. Listen subscribes to the modem's CallAdded signal, and each call
// added then gets its own StateChanged subscription, all of them served by one slot. QDBusContext
// is the base that lets this slot ask which call a signal came from.
class TModemLine : public TLine, protected QDBusContext {
    Q_OBJECT
public:
    TModemLine(const QDBusConnection& bus, const QString& modem) : m_bus(bus), m_modem(modem) {}
    ~TModemLine() override {
        m_bus.disconnect(Service, m_modem, VoiceInterface, QStringLiteral("CallAdded"), this,
                         SLOT(CallAdded(QDBusObjectPath)));
        for (const QString& path : std::as_const(m_calls))
            m_bus.disconnect(Service, path, CallInterface, QStringLiteral("StateChanged"), this,
                             SLOT(CallStateChanged(int, int, uint)));
    }
    // The subscription names this modem's object path, so calls of other modems do not arrive
    // here. False means that the signal could not be connected, which OpenLine reports as an
    // error.
    bool Listen() {
        return m_bus.connect(Service, m_modem, VoiceInterface, QStringLiteral("CallAdded"), this,
                             SLOT(CallAdded(QDBusObjectPath)));
    }

private Q_SLOTS:
    void CallAdded(const QDBusObjectPath& path) {
        // Remembered so that the destructor can end the subscription of a call that is still going
        // on.
        m_calls << path.path();
        m_bus.connect(Service, path.path(), CallInterface, QStringLiteral("StateChanged"), this,
                      SLOT(CallStateChanged(int, int, uint)));
    }
    void CallStateChanged(int, int state, uint reason) {
        // The signal's arguments do not name the call, but the path of the sending object does.
        // message() is valid only while D-Bus is invoking the slot.
        const QString path = message().path();
        TLineEvent event;
        event.Param = reason;
        switch (state) {
        case MmRingingIn:
            event.State = TLineEvent::Offering;
            // The number is not part of the signal, so it is fetched from the call object, which
            // can block this thread for up to five seconds. If that fails the number is empty, and
            // the event is still sent.
            event.Number =
                Property(m_bus, path, CallInterface, QStringLiteral("Number")).toString();
            break;
        case MmDialing:
            event.State = TLineEvent::Dialing;
            event.Number =
                Property(m_bus, path, CallInterface, QStringLiteral("Number")).toString();
            break;
        case MmActive:
            event.State = TLineEvent::Connected;
            break;
        case MmTerminated:
            // The end of a call makes two events with the same reason: Disconnected here, then
            // Idle through the common emit below. TqzTapi shows them as tsDisconnect followed by
            // tsReady.
            event.State = TLineEvent::Disconnected;
            Q_EMIT Event(event);
            event.State = TLineEvent::Idle;
            m_calls.removeAll(path);
            break;
        default:
            event.State = TLineEvent::OtherState;
            // The state's number replaces the reason, so that the receiver can tell which state it
            // was. MmRingingOut, for instance, comes through here with Param 2.
            event.Param = state;
            break;
        }
        Q_EMIT Event(event);
    }

private:
    QDBusConnection m_bus;
    QString m_modem;
    QStringList m_calls;
};

class TModemManagerProvider : public TLineProvider {
public:
    QStringList ListDevices() override {
        const QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            throw ETapiError(QStringLiteral("no system bus"));
        // Paths and returned names have the same order, so an index into the names picks the right
        // modem in OpenLine until the next ListDevices call rebuilds the list.
        m_paths = ModemPaths(bus);
        QStringList names;
        for (const QString& path : std::as_const(m_paths)) {
            const QString maker =
                Property(bus, path, ModemInterface, QStringLiteral("Manufacturer")).toString();
            const QString model =
                Property(bus, path, ModemInterface, QStringLiteral("Model")).toString();
            // When both properties are missing this trims to an empty text, which
            // TqzTapi::ListDevices shows as "Unnamed".
            names << (maker + QLatin1Char(' ') + model).trimmed();
        }
        return names;
    }

    std::unique_ptr<TLine> OpenLine(int index) override {
        // The list is empty until ListDevices has run, so before that any index is refused.
        if (index < 0 || index >= m_paths.size())
            throw ETapiError(QStringLiteral("no line %1").arg(index));
        auto line = std::make_unique<TModemLine>(QDBusConnection::systemBus(), m_paths.at(index));
        if (!line->Listen())
            throw ETapiError(QStringLiteral("no voice on line %1").arg(index));
        return line;
    }

private:
    QStringList m_paths;
};

} // namespace

// The only way into this unit: the provider class is local to it, and qzTapi.cpp declares this
// function by hand, so both signatures must change together.
std::unique_ptr<TLineProvider> MakeModemManagerProvider() {
    return std::make_unique<TModemManagerProvider>();
}

#include "qzTapiModemManager.moc"
