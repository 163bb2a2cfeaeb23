/*
 * Turns the events of one telephone line into state changes for a callback. A shared provider
 * opens the line, whose Event signal reaches LineEvent; that maps each event to a state and hands
 * it to Post, which queues it, so that DoStateChange runs later from the event loop of the
 * wrapper's thread. Initialize has to come first: without a provider, ListDevices and OpenLine
 * return silently. The scripted provider feeds the same path with events a test sends.
 */
#include "qzTapi.h"

#include <QMutex>

namespace {

QMutex g_providerLock;
std::shared_ptr<TLineProvider> g_provider;

// Caller and dialled numbers as the state record carries them.
constexpr int RecordTextLength = 30;

} // namespace

std::unique_ptr<TLineProvider> MakeModemManagerProvider();

QString TapiStateName(TTapiState state) {
    // Indexed by the enum's value without a range check, so the order and number of names must
    // match TTapiState.
    static const char* const names[] = {
        "tsInactive",   "tsInitLineOK", "tsLineReplyOK",   "tsLineReplyError",
        "tsReady",      "tsIncoming",   "tsDialing",       "tsConnected",
        "tsNoDialTone", "tsDisconnect", "tsBusy",          "tsDialTone",
        "tsCallInfo",   "tsUnknownMsg", "tsUnknownParam1", "tsUnknownParam2"};
    return QString::fromLatin1(names[int(state)]);
}

void SetLineProvider(std::shared_ptr<TLineProvider> provider) {
    QMutexLocker guard(&g_providerLock);
    g_provider = std::move(provider);
}

std::shared_ptr<TLineProvider> LineProvider() {
    QMutexLocker guard(&g_providerLock);
    // Made on first use, and again after SetLineProvider(nullptr). Creating it under the lock
    // keeps two threads from each making one.
    if (!g_provider)
        g_provider = MakeModemManagerProvider();
    return g_provider;
}

// ---------------------------------------------------------------- scripted lines

std::unique_ptr<TLine> TScriptedLineProvider::OpenLine(int index) {
    if (index < 0 || index >= m_devices.size() || Refused.contains(m_devices.at(index)))
        throw ETapiError(QStringLiteral("line %1 cannot be opened").arg(index));
    auto line = std::make_unique<TLine>();
    // Only a weak pointer is kept: the caller owns the line, and the entry turns null when the
    // line is destroyed.
    m_open.append({m_devices.at(index), line.get()});
    return line;
}

void TScriptedLineProvider::Send(const QString& device, const TLineEvent& event) {
    m_open.removeIf([](const TOpen& open) { return open.Line.isNull(); });
    // A handler may open or close lines while the event is sent. Looping over a copy keeps the
    // iteration valid, and a line destroyed meanwhile is seen as null in the copy too.
    const QList<TOpen> open = m_open;
    for (const TOpen& entry : open)
        if (entry.Device == device && entry.Line)
            Q_EMIT entry.Line->Event(event);
}

int TScriptedLineProvider::OpenCount(const QString& device) const {
    int count = 0;
    for (const TOpen& entry : m_open)
        if (entry.Device == device && entry.Line)
            ++count;
    return count;
}

// ---------------------------------------------------------------- TqzTapi

TqzTapi::TqzTapi(QObject* parent) : QObject(parent) {}

TqzTapi::~TqzTapi() {
    Close();
}

void TqzTapi::Initialize() {
    try {
        m_provider = LineProvider();
        // The names are dropped here. The call shows whether the provider can be reached, and
        // makes the ModemManager provider fill the list that its OpenLine indexes.
        m_provider->ListDevices();
    } catch (const ETapiError&) {
        m_provider.reset();
        throw ETapiError(QStringLiteral("Can't initialize TAPI"));
    }
}

void TqzTapi::ListDevices(QStringList& strings) {
    if (!m_provider)
        return;
    for (const QString& name : m_provider->ListDevices())
        strings << (name.trimmed().isEmpty() ? QStringLiteral("Unnamed") : name);
}

void TqzTapi::OpenLine(int index) {
    if (index == -1 || !m_provider)
        return;
    try {
        // When opening throws, the assignment does not happen and a line opened earlier stays in
        // place.
        m_line = m_provider->OpenLine(index);
    } catch (const ETapiError&) {
        throw ETapiError(QStringLiteral("Can't open line %1").arg(index));
    }
    connect(m_line.get(), &TLine::Event, this, &TqzTapi::LineEvent);
    Post(tsInitLineOK, 0);
}

void TqzTapi::Close() {
    // The state and number are kept, and states already queued still arrive unless the wrapper
    // itself is destroyed.
    m_line.reset();
    m_provider.reset();
}

void TqzTapi::LineEvent(const TLineEvent& event) {
    switch (event.Kind) {
    case TLineEvent::CallInfo:
        Post(tsCallInfo, event.Param);
        return;
    case TLineEvent::Reply:
        Post(event.Param < 0 ? tsLineReplyError : tsLineReplyOK, event.Param);
        return;
    case TLineEvent::Other:
        Post(tsUnknownMsg, event.Param);
        return;
    case TLineEvent::CallState:
        break;
    }
    switch (event.State) {
    case TLineEvent::Idle:
        Post(tsReady, event.Param);
        break;
    case TLineEvent::Offering:
        Post(tsIncoming, event.Param, event.Number);
        break;
    case TLineEvent::DialTone:
        Post(tsDialTone, event.Param);
        break;
    case TLineEvent::Dialing:
        // The number of this call, never the one of an earlier incoming call.
        Post(tsDialing, event.Param, event.Number);
        break;
    case TLineEvent::Busy:
        Post(tsBusy, event.Param);
        break;
    case TLineEvent::Connected:
        Post(tsConnected, event.Param);
        break;
    case TLineEvent::Disconnected:
        Post(tsDisconnect, event.Param);
        break;
    case TLineEvent::OtherState:
        Post(tsUnknownParam1, event.Param);
        break;
    }
}

void TqzTapi::Post(TTapiState state, qint64 param, std::optional<QString> number) {
    // Handled after the event's own call has returned, in the order of the events; the number
    // travels with its event, so that a later call cannot overwrite it before it is handled.
    QMetaObject::invokeMethod(
        this,
        [this, state, param, number]() {
            // No number leaves the current one alone, as for tsConnected; an empty one, from a
            // caller who is not known, clears it.
            if (number)
                m_number = *number;
            DoStateChange(state, param);
        },
        Qt::QueuedConnection);
}

void TqzTapi::DoStateChange(TTapiState state, qint64 param) {
    TTapiStateRecord record;
    record.State = state;
    record.PreviousState = m_state;
    record.Number = m_number.left(RecordTextLength);
    record.Param = param;
    if (OnStateChange)
        OnStateChange(this, record);
    // Set after the callback, so State() called inside it still gives the previous state.
    m_state = state;
}
