#include "TriggerKinds.h"

#include "core/qzTranslate.h"

QString TManualTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Manual trigger"));
}

QString TStartupTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Startup trigger"));
}

QString TCopyToClipboardTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Copy to clipboard trigger"));
}

QString THotKeyTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Hot key trigger"));
}

QString TInsertDriveTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Insert drive trigger"));
}

QString TTapiTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Tapi trigger"));
}

QString TShutdownTrigger::GetKindName() const {
    return TranslateText(QStringLiteral("Shutdown trigger"));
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
