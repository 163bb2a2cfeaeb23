#pragma once

// The telephone trigger: fires on the call states of one line device (a call coming in, its
// answer, dialling, a connected outgoing call, a hang-up) and can hand the event's name and
// the number to the run. It hears the events of its own line only.

#include "WatchingTrigger.h"

#include <memory>

class TqzTapi;
struct TTapiStateRecord;

class TTapiTrigger : public TWatchingTrigger {
    Q_OBJECT
public:
    enum TTapiTriggerOption {
        ttoIncoming = 0x01,
        ttoAnswer = 0x02,
        ttoDialing = 0x04,
        ttoConnected = 0x08,
        ttoDisconnect = 0x10
    };
    Q_DECLARE_FLAGS(TTapiTriggerOptions, TTapiTriggerOption)
    Q_FLAG(TTapiTriggerOptions)
private:
    Q_PROPERTY(QString Device READ Device WRITE SetDevice)
    Q_PROPERTY(QString ActionVar READ ActionVar WRITE SetActionVar)
    Q_PROPERTY(QString NumberVar READ NumberVar WRITE SetNumberVar)
    Q_PROPERTY(TTapiTriggerOptions Options READ Options WRITE SetOptions)
public:
    Q_INVOKABLE explicit TTapiTrigger(QObject* owner = nullptr);
    ~TTapiTrigger() override;

    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 8; }

    QString Device() const { return m_device; }
    void SetDevice(const QString& value) { m_device = value; }
    QString ActionVar() const { return m_actionVar; }
    void SetActionVar(const QString& value) { m_actionVar = value; }
    QString NumberVar() const { return m_numberVar; }
    void SetNumberVar(const QString& value) { m_numberVar = value; }
    TTapiTriggerOptions Options() const { return m_options; }
    void SetOptions(TTapiTriggerOptions value) { m_options = value; }

    TqzTapi* Tapi() const { return m_tapi.get(); }
    // A line is open for the trigger's Device.
    bool LineOpen() const { return m_lineOpen; }

protected:
    void UpdateWatch() override;

private:
    void StateChanged(TqzTapi* sender, const TTapiStateRecord& record);
    void FireEvent(const QString& action, bool withNumber);
    void Release();

    QString m_device;
    QString m_actionVar;
    QString m_numberVar;
    TTapiTriggerOptions m_options;

    std::unique_ptr<TqzTapi> m_tapi;
    bool m_lineOpen = false;
    bool m_incomingSeen = false;
    bool m_inCall = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TTapiTrigger::TTapiTriggerOptions)
