/*
 * Installs, removes and queries the server's systemd service. Install and Uninstall only launch
 * the helper program with raised rights and do not wait for it; InstallServiceUnit and
 * UninstallServiceUnit change the unit file, call systemctl and return 0 or 1. Environment
 * variables can replace the unit folder, the systemctl program and the elevation command.
 */
#include "ServiceSetup.h"

#include "core/qzFileUtils.h"
#include "core/qzPaths.h"
#include "platform/services/ServiceManager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

QString UnitName() {
    return QString::fromLatin1(ServiceName) + QStringLiteral(".service");
}

// An unset and an empty variable both give the plain name, which is looked up in PATH.
QString Systemctl() {
    const QString configured = qEnvironmentVariable("ORVANEFLOW_SYSTEMCTL");
    return configured.isEmpty() ? QStringLiteral("systemctl") : configured;
}

// Starts the helper with the rights to change system units: through $ORVANEFLOW_ELEVATE
// when it is set (empty: directly), else pkexec.
void StartElevated(const QString& program, const QString& argument) {
    // qgetenv returns empty bytes for unset and for empty alike, so the next line asks separately:
    // empty runs the helper itself, unset runs pkexec, and sudo runs sudo with the helper and its
    // argument. The value is one program name and is not split into words.
    const QByteArray elevate = qgetenv("ORVANEFLOW_ELEVATE");
    if (qEnvironmentVariableIsSet("ORVANEFLOW_ELEVATE") && elevate.isEmpty())
        QProcess::startDetached(program, {argument});
    else
        QProcess::startDetached(elevate.isEmpty() ? QStringLiteral("pkexec")
                                                  : QString::fromLocal8Bit(elevate),
                                {program, argument});
}

// Blocks without a time limit until systemctl ends, its output going to our own. The exit code
// means something only after a normal exit, so that is checked first.
bool RunSystemctl(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(Systemctl(), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", Systemctl().toLocal8Bit().constData(),
                     arguments.join(QLatin1Char(' ')).toLocal8Bit().constData());
        return false;
    }
    return true;
}

// One argument of an ExecStart line: quoted, with what keeps a meaning inside quotes escaped.
QString ExecArgument(const QString& argument) {
    // systemd expands % and $ even inside quotes, and doubling them keeps them literal:
    // /opt/50%/a$b becomes "/opt/50%%/a$$b".
    QString escaped;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
        else if (c == QLatin1Char('$'))
            escaped += QLatin1Char('$');
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

TSystemdServiceControl::TSystemdServiceControl() : HelperProgram(GetExeFileName()) {}

// Also false when the manager cannot be reached or the unit cannot be opened, so false does not
// prove that the service is stopped.
bool TSystemdServiceControl::IsRunning() {
    TServiceManager manager;
    return manager.Connect() && manager.OpenService(QString::fromLatin1(ServiceName)) &&
           manager.IsRunning();
}

void TSystemdServiceControl::Install() {
    StartElevated(HelperProgram, QStringLiteral("--install-service"));
}

void TSystemdServiceControl::Uninstall() {
    StartElevated(HelperProgram, QStringLiteral("--uninstall-service"));
}

QString ServiceUnitFileName() {
    QString folder = qEnvironmentVariable("ORVANEFLOW_SYSTEMD_UNIT_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/etc/systemd/system");
    return IncludeTrailingPathDelimiter(folder) + UnitName();
}

QString ServiceUnitText(const QString& serviceProgram) {
    const QString folder = QFileInfo(serviceProgram).absolutePath();
    QString text = QStringLiteral("[Unit]\n"
                                  "Description=OrvaneFlow Server\n"
                                  "After=network.target\n"
                                  "\n"
                                  "[Service]\n"
                                  "Type=simple\n");
    text += QStringLiteral("ExecStart=") + ExecArgument(serviceProgram) + QLatin1Char('\n');
    text += QStringLiteral("WorkingDirectory=") + ExecArgument(folder) + QLatin1Char('\n');
    // on-failure brings the server back after a crash or an error exit, but not after a clean one.
    // The WantedBy line is what enable uses to start it at boot.
    text += QStringLiteral("Restart=on-failure\n"
                           "\n"
                           "[Install]\n"
                           "WantedBy=multi-user.target\n");
    return text;
}

int InstallServiceUnit() {
    QString error;
    const QString program = GetExePath() + QStringLiteral("OrvaneFlowService");
    if (!SafeRewriteFile(ServiceUnitFileName(), ServiceUnitText(program).toUtf8(), &error)) {
        std::fprintf(stderr, "%s: %s\n", ServiceUnitFileName().toLocal8Bit().constData(),
                     error.toLocal8Bit().constData());
        return 1;
    }
    // systemd must reread its unit files before enable --now starts the service, or it could act
    // on an older unit. If the reload fails, enable is not tried, and the unit file stays in
    // place.
    const bool ok = RunSystemctl({QStringLiteral("daemon-reload")}) &&
                    RunSystemctl({QStringLiteral("enable"), QStringLiteral("--now"), UnitName()});
    return ok ? 0 : 1;
}

int UninstallServiceUnit() {
    // Disabled and stopped while the unit file is still there to describe it. A failure is
    // remembered but does not keep the file from being removed.
    bool ok = RunSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), UnitName()});
    if (QFileInfo::exists(ServiceUnitFileName()) && !QFile::remove(ServiceUnitFileName())) {
        std::fprintf(stderr, "%s cannot be removed\n",
                     ServiceUnitFileName().toLocal8Bit().constData());
        ok = false;
    }
    // The call stands before && ok so that the reload runs even after an earlier step failed.
    ok = RunSystemctl({QStringLiteral("daemon-reload")}) && ok;
    return ok ? 0 : 1;
}
