#pragma once

// Telephone line devices (modems, telephony cards) and the states of their calls, where
// Windows has its Telephony API. A provider lists the line devices and opens one; an open
// line reports the events of its own calls only. The provider is ModemManager on the system
// bus unless another is installed (tests install the scripted one).

#include "core/qzExceptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

OF_DECLARE_EXCEPTION(ETapiError, Exception)

enum TTapiState {
    tsInactive,
    tsInitLineOK,
    tsLineReplyOK,
    tsLineReplyError,
    tsReady,
    tsIncoming,
    tsDialing,
    tsConnected,
    tsNoDialTone,
    tsDisconnect,
    tsBusy,
    tsDialTone,
    tsCallInfo,
    tsUnknownMsg,
    tsUnknownParam1,
    tsUnknownParam2
};

// The name of a state as the log shows it ("tsIncoming").
QString TapiStateName(TTapiState state);

// One event of a line, as a provider reports it.
struct TLineEvent {
    enum TKind { CallState, CallInfo, Reply, Other };
    enum TCallState {
        Idle,
        Offering,
        DialTone,
        Dialing,
        Busy,
        Connected,
        Disconnected,
        OtherState
    };
    TKind Kind = CallState;
    TCallState State = Idle;
    qint64 Param = 0; // the state's own parameter, a reply's result, another event's number
    QString Number;   // the caller (offering) or the number dialled (dialling), when known
};

class TLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void Event(const TLineEvent& event);
};

class TLineProvider {
public:
    virtual ~TLineProvider() = default;
    // The line devices' names, in device order; raises ETapiError when the provider cannot be
    // reached at all.
    virtual QStringList ListDevices() = 0;
    // Opens the device with that index; raises ETapiError when it cannot be opened.
    virtual std::unique_ptr<TLine> OpenLine(int index) = 0;
};

// The provider that wrappers use from now on (nullptr: ModemManager again).
void SetLineProvider(std::shared_ptr<TLineProvider> provider);
std::shared_ptr<TLineProvider> LineProvider();

// Named line devices whose calls a test plays: each event reaches the lines open on its
// device only.
class TScriptedLineProvider : public TLineProvider {
public:
    explicit TScriptedLineProvider(const QStringList& devices) : m_devices(devices) {}
    QStringList ListDevices() override { return m_devices; }
    std::unique_ptr<TLine> OpenLine(int index) override;
    // Delivers the event to every open line of the device.
    void Send(const QString& device, const TLineEvent& event);
    // Lines open now on the device.
    int OpenCount(const QString& device) const;
    // Makes opening the device fail (a line that is busy or gone).
    QStringList Refused;

private:
    struct TOpen {
        QString Device;
        QPointer<TLine> Line;
    };
    QStringList m_devices;
    QList<TOpen> m_open;
};

// The state record handed to OnStateChange.
struct TTapiStateRecord {
    TTapiState State = tsInactive;
    TTapiState PreviousState = tsInactive;
    QString Number;
    QString Name;
    qint64 Param = 0;
};

// One open line and the states of its calls, delivered on the wrapper's thread in the order
// of the events.
class TqzTapi : public QObject {
    Q_OBJECT
public:
    explicit TqzTapi(QObject* parent = nullptr);
    ~TqzTapi() override;

    // Raises "Can't initialize TAPI" when there is no provider to reach.
    void Initialize();
    // One line per device, "Unnamed" for a device without a name.
    void ListDevices(QStringList& strings);
    // Nothing for -1; raises "Can't open line " and the index when the line does not open.
    void OpenLine(int index);
    void Close();
    // The caller of the last offered call, or the number of the last call dialled.
    QString Number() const { return m_number; }
    TTapiState State() const { return m_state; }

    std::function<void(TqzTapi* sender, const TTapiStateRecord& record)> OnStateChange;

protected:
    virtual void DoStateChange(TTapiState state, qint64 param);

private:
    void LineEvent(const TLineEvent& event);
    // With a number, the state's handling makes it the current number first.
    void Post(TTapiState state, qint64 param, std::optional<QString> number = std::nullopt);

    std::shared_ptr<TLineProvider> m_provider;
    std::unique_ptr<TLine> m_line;
    QString m_number;
    TTapiState m_state = tsInactive;
};
