/*
 * Supplies the manual kind's texts, translated anew at each call, and registers the trigger kinds
 * for the rest of the program.
 */
#include "TriggerKinds.h"

#include "core/qzTranslate.h"

QString TManualTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Manual trigger"));
}

QString TManualTrigger::GetKindDescription() const {
    return TranslateText(QStringLiteral("Manual trigger can only be executed manually."));
}

QString TManualTrigger::GetHint() const {
    // Title and instruction are translated separately and joined by an empty line, so a
    // translation of the title serves both here and in GetKindName.
    return TranslateText(QStringLiteral("Manual trigger")) + QStringLiteral("\r\n\r\n") +
           TranslateText(QStringLiteral("Execute this trigger manually"));
}

void RegisterTriggers() {
    RegisterTrigger<TManualTrigger>();
    RegisterTrigger<TTimeTrigger>();
    RegisterTrigger<TFileTrigger>();
    RegisterTrigger<TStartupTrigger>();
    RegisterTrigger<TCopyToClipboardTrigger>();
    RegisterTrigger<THotKeyTrigger>();
    RegisterTrigger<TTcpIpTrigger>();
    RegisterTrigger<TInsertDriveTrigger>();
    RegisterTrigger<TTapiTrigger>();
    RegisterTrigger<TIdleTrigger>();
    RegisterTrigger<TShutdownTrigger>();
}
