#pragma once

// Shuts the computer down, restarts it, logs the user off or puts it into stand-by, when
// asked only after a time without keyboard or mouse input.

#include "flow/FlowAction.h"

namespace ExitWindowsActionTypes {
Q_NAMESPACE
enum TShutDownType { sdtShutDown, sdtRestart, sdtLogOff, sdtStandBy };
Q_ENUM_NS(TShutDownType)
} // namespace ExitWindowsActionTypes
using namespace ExitWindowsActionTypes;

class TExitWindowsAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ShutDownType: TShutDownType; InactivityTime: Integer")
    Q_PROPERTY(
        ExitWindowsActionTypes::TShutDownType ShutDownType READ ShutDownType WRITE SetShutDownType)
    Q_PROPERTY(int InactivityTime READ InactivityTime WRITE SetInactivityTime)
public:
    Q_INVOKABLE explicit TExitWindowsAction(QObject* owner = nullptr);

    TShutDownType ShutDownType() const { return m_shutDownType; }
    void SetShutDownType(TShutDownType value) { m_shutDownType = value; }
    int InactivityTime() const { return m_inactivityTime; }
    void SetInactivityTime(int minutes) { m_inactivityTime = minutes; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 41; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    TShutDownType m_shutDownType = sdtShutDown;
    int m_inactivityTime = 0;
};
