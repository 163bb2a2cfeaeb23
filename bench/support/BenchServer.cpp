#include "BenchServer.h"

#include "server/TriggerKinds.h"
#include "startup/EngineStartup.h"

TBenchServer::TBenchServer(const QString& password, int triggerCount) {
    qputenv("ORVANEFLOW_COMMON_APPDATA", Folder.path().toUtf8());
    StartEngine(TEngineHost::Console);
    RegisterTriggers();
    Triggers.SetPassword(password);
    for (int i = 0; i < triggerCount; ++i) {
        auto* trigger = new TManualTrigger(&Triggers);
        trigger->SetDisplayName(QStringLiteral("Trigger %1").arg(i));
        trigger->SetDescription(QStringLiteral("A trigger of the benchmark"));
        trigger->SetProjectName(Folder.path() + QStringLiteral("/p%1.ovproj").arg(i));
        trigger->SetEnableRemoteExecution(true);
        Triggers.AddTrigger(trigger);
    }
    Server = std::make_unique<TDMServer>(&Triggers, TRemoteServerSettings());
    Server->SetHistoryFileName(Folder.path() + QStringLiteral("/OVLog.sqlite"));
    Server->SetDefaultPort(0);
    Server->Activate();
}
