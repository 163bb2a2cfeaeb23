#include "TapiTrigger.h"

#include "core/qzLog.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "platform/telephony/qzTapi.h"

namespace {

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

QString TrArg(const char* format, const QString& value) {
    return Tr(format).replace(QStringLiteral("%s"), value);
}

void LogTapi(const QString& group, const QString& text) {
    Log().Write(group, text);
}

} // namespace

TTapiTrigger::TTapiTrigger(QObject* owner) : TWatchingTrigger(owner) {}

TTapiTrigger::~TTapiTrigger() {
    Release();
}

void TTapiTrigger::Release() {
    m_tapi.reset();
    m_lineOpen = false;
}

void TTapiTrigger::UpdateWatch() {
    if (!Watching()) {
        LogTapi(QStringLiteral("Tapi"), QStringLiteral("Terminate line %1").arg(m_device));
        Release();
        return;
    }
    LogTapi(QStringLiteral("Tapi"), QStringLiteral("Init %1").arg(m_device));
    Release();
    m_tapi = std::make_unique<TqzTapi>();
    m_tapi->OnStateChange = [this](TqzTapi* sender, const TTapiStateRecord& record) {
        StateChanged(sender, record);
    };
    m_tapi->Initialize();
    QStringList devices;
    m_tapi->ListDevices(devices);
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).compare(m_device, Qt::CaseInsensitive) != 0)
            continue;
        LogTapi(QStringLiteral("Tapi"), QStringLiteral("Init line %1").arg(m_device));
        m_tapi->OpenLine(i);
        m_lineOpen = true;
        break;
    }
}

void TTapiTrigger::StateChanged(TqzTapi* sender, const TTapiStateRecord& record) {
    LogTapi(QStringLiteral("TapiTrigger"), TapiStateName(record.State) +
                                               QStringLiteral(", param = ") +
                                               QString::number(record.Param));
    if (sender != m_tapi.get())
        return;
    LogTapi(QStringLiteral("TapiTrigger"), QStringLiteral("Check state"));
    switch (record.State) {
    case tsInitLineOK:
    case tsLineReplyError:
        m_incomingSeen = false;
        break;
    case tsReady:
    case tsDisconnect:
        if (m_inCall) {
            m_inCall = false;
            if (m_options.testFlag(ttoDisconnect))
                FireEvent(QStringLiteral("Disconnect"), false);
        }
        m_incomingSeen = false;
        break;
    case tsIncoming:
        if (!m_incomingSeen && !m_inCall) {
            m_incomingSeen = true;
            if (m_options.testFlag(ttoIncoming))
                FireEvent(QStringLiteral("Incoming"), true);
        }
        break;
    case tsDialing:
        m_incomingSeen = false;
        if (m_options.testFlag(ttoDialing))
            FireEvent(QStringLiteral("Dialing"), true);
        break;
    case tsConnected:
        m_inCall = true;
        if (m_incomingSeen) {
            if (m_options.testFlag(ttoAnswer))
                FireEvent(QStringLiteral("Answer"), false);
        } else if (m_options.testFlag(ttoConnected)) {
            FireEvent(QStringLiteral("Connected"), false);
        }
        break;
    default:
        break;
    }
}

void TTapiTrigger::FireEvent(const QString& action, bool withNumber) {
    const QString number = m_tapi ? m_tapi->Number() : QString();
    FireTriggerFromEvent(this, [&](TFlowProject* project) {
        SetRunVariable(project, m_actionVar, action);
        if (withNumber)
            SetRunVariable(project, m_numberVar, number);
    });
}

QString TTapiTrigger::GetKindName() const {
    return Tr("Tapi trigger");
}

QString TTapiTrigger::GetKindDescription() const {
    return Tr("Tapi trigger will be executed each time incoming call arrives.");
}

QString TTapiTrigger::GetHint() const {
    return Tr("Tapi trigger") + QStringLiteral("\r\n\r\n") + Tr("Device: ") + m_device +
           QStringLiteral("\r\n") + TrArg("Assign action to %s", m_actionVar) +
           QStringLiteral("\r\n") + TrArg("Assign number to %s", m_numberVar);
}
