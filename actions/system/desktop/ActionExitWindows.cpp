#include "ActionExitWindows.h"

#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "platform/session/SessionExit.h"
#include "platform/x11/X11Desktop.h"

TExitWindowsAction::TExitWindowsAction(QObject* owner) : TFlowAction(owner) {}

void TExitWindowsAction::Execute() {
    if (m_inactivityTime > 0) {
        // The time since the last input on the user's display; without one it cannot be
        // told, and that fails the action rather than shutting down a busy computer.
        const quint64 idleSeconds = TX11Desktop().IdleMilliseconds() / 1000;
        if (idleSeconds < quint64(m_inactivityTime) * 60)
            return;
    }
    TSessionManager manager;
    bool accepted = false;
    switch (m_shutDownType) {
    case sdtShutDown:
        accepted = WindowsExit(EWX_POWEROFF, manager);
        break;
    case sdtRestart:
        accepted = WindowsExit(EWX_REBOOT, manager);
        break;
    case sdtLogOff:
        accepted = WindowsExit(EWX_LOGOFF, manager);
        break;
    case sdtStandBy:
        accepted = SetSuspendState(manager);
        break;
    default:
        return;
    }
    // A refusal (no login manager, no right to do it) is a failure, not a silent success.
    if (!accepted)
        throw Exception(ActionText("The login manager refused the request."));
}

QString TExitWindowsAction::GetCaption() const {
    return QStringLiteral("Exit windows");
}
QString TExitWindowsAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TExitWindowsAction::GetHint() const {
    return QStringLiteral(
        "Shut down, restart, log off or put computer into stand by mode with this action.");
}
QString TExitWindowsAction::GetDescription() const {
    static const char* const Kinds[] = {"Shutdown", "Restart", "Logoff", "Standby"};
    QString line;
    if (m_shutDownType >= sdtShutDown && m_shutDownType <= sdtStandBy)
        line = ActionText(Kinds[m_shutDownType]);
    if (m_inactivityTime > 0)
        line += ActionText(" after %d minute(s) of inactivity", {m_inactivityTime});
    return DescriptionWith(this, {line});
}
