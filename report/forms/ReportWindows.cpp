/*
 * Chooses between a windowed and an offscreen Qt application from the environment, and installs
 * the preview and progress windows.
 */
#include "ReportWindows.h"

#include "FPrintPreview.h"
#include "FRirar.h"

#include <QApplication>

namespace {

bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A platform without a screen wins even when DISPLAY is set.
    if (platform == "offscreen" || platform == "minimal")
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

QCoreApplication* CreateReportApplication(int& argc, char** argv) {
    if (HasDisplay())
        return new QApplication(argc, argv);
    // Qt reads this variable while the application object is constructed, so it must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
}

bool ReportWindowsAvailable() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void InstallReportWindows() {
    InstallPrintPreviewWindow();
    InstallRirarDialog();
}
