#pragma once

// The service of the service-window mode: a systemd unit "OrvaneFlowServer.service" that runs
// the service program "OrvaneFlowService" of the program folder (a program outside this
// system). Installing writes the unit and enables and starts it; removing stops, disables
// and deletes it. Both need the right to change system units: the window starts this program
// with "--install-service" or "--uninstall-service" through the desktop's elevation helper
// (pkexec) and does not wait for it.

#include "FSettings.h"

#include <QString>

inline constexpr char ServiceName[] = "OrvaneFlowServer";

class TSystemdServiceControl : public IServiceControl {
public:
    TSystemdServiceControl();
    // Asks the service manager (systemd over D-Bus); False when it cannot be asked.
    bool IsRunning() override;
    void Install() override;
    void Uninstall() override;

    // The program started with "--install-service"/"--uninstall-service": this program.
    QString HelperProgram;
};

// $ORVANEFLOW_SYSTEMD_UNIT_DIR, else /etc/systemd/system; followed by the unit's name.
QString ServiceUnitFileName();
// The unit for a service program.
QString ServiceUnitText(const QString& serviceProgram);
// The work of "--install-service" and "--uninstall-service" (systemctl, or the program that
// $ORVANEFLOW_SYSTEMCTL names); 0 on success, else 1 with the reason on standard error.
int InstallServiceUnit();
int UninstallServiceUnit();
