// OrvaneFlowServer: starts projects when their triggers fire and answers remote clients.
// By default it lives in the notification area with its window hidden; with the argument
// "configure" it is the window of a separately installed service (it arms no trigger). With
// "--headless" it runs without a window: it reads the trigger list from the user's settings
// folder, arms the triggers that arm themselves, serves the TCP remote control when the list
// enables it, and runs until it is told to end (SIGINT or SIGTERM).

#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzLog.h"
#include "core/qzPaths.h"
#include "flow/forms/DMFlow.h"
#include "platform/x11/X11Desktop.h"
#include "server/FMainServer.h"
#include "server/FTCPServer.h"
#include "server/FTriggerEdit.h"
#include "server/FlowServerClasses.h"
#include "server/HotKeys.h"
#include "server/ServiceSetup.h"
#include "server/SingleInstance.h"
#include "server/TriggerKinds.h"
#include "startup/EngineStartup.h"
#include "ui/qzGuiInteraction.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

volatile std::sig_atomic_t g_endRequested = 0;

void RequestEnd(int) {
    g_endRequested = 1;
}

void Say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    Log().Write(QStringLiteral("Server"), line);
}

int RunHeadless() {
    const QString folder = UserAppDataRoot() + QStringLiteral("/OrvaneFlow/");
    QDir().mkpath(folder);
    TFlowServerFile triggers;
    triggers.SetFileName(folder + QString::fromLatin1(TriggersFileName));
    if (QFileInfo::exists(triggers.FileName()))
        triggers.LoadFromFile();
    triggers.ArmAtStart(); // start-up triggers fire here
    Say(QStringLiteral("%1 triggers read from %2").arg(triggers.Count()).arg(triggers.FileName()));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        for (int i = 0; i < triggers.Count(); ++i) {
            const TFlowTrigger* trigger = triggers.GetTrigger(i);
            if (trigger->NeedsDisplay() && trigger->Active())
                Say(QStringLiteral("Trigger %1 (%2) needs a display and does not fire without one")
                        .arg(trigger->DisplayName(), trigger->GetKindName()));
        }
    }

    // Time and idle triggers are asked on the window's schedule.
    QTimer poll;
    poll.setInterval(qMax(1, triggers.TimerInterval()));
    QObject::connect(&poll, &QTimer::timeout, [&triggers]() {
        try {
            triggers.FireDueTriggers();
        } catch (...) {
            Say(CurrentExceptionMessage());
        }
    });
    if (triggers.TimerEnabled())
        poll.start();

    std::unique_ptr<TDMServer> server;
    if (triggers.EnableRemoteConnections()) {
        server = std::make_unique<TDMServer>(&triggers, TRemoteServerSettings::FromIni());
        server->SetDefaultPort(triggers.Port());
        server->Activate();
        if (triggers.Password().isEmpty())
            Say(QStringLiteral("No password is set: remote control listens on the loopback "
                               "address only"));
        Say(QStringLiteral("Listening on %1:%2").arg(server->ListenAddress()).arg(server->Port()));
    }

    std::signal(SIGINT, RequestEnd);
    std::signal(SIGTERM, RequestEnd);
    QTimer endCheck;
    QObject::connect(&endCheck, &QTimer::timeout, []() {
        if (g_endRequested)
            QCoreApplication::quit();
    });
    endCheck.start(100);
    const int rc = QCoreApplication::exec();
    if (server)
        server->Deactivate();
    Say(QStringLiteral("Server stopped"));
    return rc;
}

int RunWindow(bool configureMode) {
    // A second start in the same mode shows the first one's window and ends.
    TSingleInstance instance(configureMode ? QStringLiteral("OrvaneFlowServerConfigure")
                                           : QStringLiteral("OrvaneFlowServer"));
    if (!instance.Acquire())
        return 0;
    SetInteraction(std::make_unique<TGuiInteraction>());
    StartEngine(TEngineHost::Windows);
    RegisterTriggers();
    RegisterTriggerEditors();
    DataModuleFlow();
    // Made before the window, which lets its quick-run key go when it ends.
    std::unique_ptr<TX11HotKeyService> hotKeys;
    try {
        hotKeys = std::make_unique<TX11HotKeyService>();
    } catch (const EX11Error& e) {
        Log().Write(QStringLiteral("Server"),
                    QStringLiteral("No quick-run hot key: ") + e.Message());
    }
    TOrvaneFlowServerMainForm form(configureMode);
    form.SetHotKeyService(hotKeys.get());
    TSystemdServiceControl service;
    form.SetServiceControl(&service);
    instance.OnActivate = [&form]() { form.acMainWindow->trigger(); };
    if (configureMode)
        form.show();
    else
        form.TrayIcon()->show();
    form.Start();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    // Run by the service window with the rights to change system units.
    if (argc == 2 && (std::strcmp(argv[1], "--install-service") == 0 ||
                      std::strcmp(argv[1], "--uninstall-service") == 0)) {
        QCoreApplication app(argc, argv);
        return std::strcmp(argv[1], "--install-service") == 0 ? InstallServiceUnit()
                                                              : UninstallServiceUnit();
    }
    bool headless = false;
    bool configureMode = false;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        headless =
            headless || argument.compare(QLatin1String("--headless"), Qt::CaseInsensitive) == 0;
        configureMode =
            configureMode || argument.compare(QLatin1String("configure"), Qt::CaseInsensitive) == 0;
    }
    if (!headless) {
        QApplication app(argc, argv);
        Log().Auto();
        return RunWindow(configureMode);
    }
    QCoreApplication app(argc, argv);
    Log().Auto();
    SetInteraction(std::make_unique<TUnattendedInteraction>(FileLogSink(QStringLiteral("Server"))));
    StartEngine(TEngineHost::Console);
    RegisterTriggers();
    try {
        return RunHeadless();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
}
