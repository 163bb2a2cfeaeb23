#include "ActionMapNetworkDrive.h"

#include "core/qzExceptions.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionCommon.h"
#include "platform/drives/DriveMap.h"

TMapNetworkDriveAction::TMapNetworkDriveAction(QObject* owner) : TFlowAction(owner) {}

QString TMapNetworkDriveAction::Password() const {
    // No password is written as none, not as a coded empty text.
    if (!IsWriting() || m_password.isEmpty())
        return m_password;
    return EncodePersistentPassword(Variant(m_password)).ToString();
}

void TMapNetworkDriveAction::SetPassword(const QString& text) {
    m_password = IsLoading() ? DecodePersistentPassword(Variant(text)).ToString() : text;
}

void TMapNetworkDriveAction::Execute() {
    // Reconnect asks Windows to remember the mapping for the next logon; a mount here lasts
    // until it is unmounted, and nothing asks the user for a password.
    const TDriveMap drives;
    const QString mounted = drives.MountedSource(TDriveMap::DriveFolder(m_drive));
    // A ready letter is left alone: a local drive's stand-in, or this very share. A letter
    // mapped to another share is refused by Map below.
    if (drives.IsReady(m_drive) &&
        (mounted.isEmpty() ||
         mounted.compare(TDriveMap::ShareSource(m_folder), Qt::CaseInsensitive) == 0))
        return;
    QString error;
    if (!drives.Map(m_drive, m_folder, m_userName, m_password, &error))
        throw Exception(error);
    LogExecuted(this, ActionText("Map %s as %s.", {m_folder, m_drive}));
}

QString TMapNetworkDriveAction::GetCaption() const {
    return QStringLiteral("Map or reconnect network drive");
}
QString TMapNetworkDriveAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TMapNetworkDriveAction::GetHint() const {
    return QStringLiteral("Maps or reconnects network drive.");
}
QString TMapNetworkDriveAction::GetDescription() const {
    return TFlowAction::GetDescription() + QStringLiteral("\r\n\r\n");
}
