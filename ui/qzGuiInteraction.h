#pragma once

// The interaction service of the windowed programs: boxes and prompts are shown in the main
// thread; a run thread that asks waits in a blocking queued call and gets any exception back.

#include "core/qzInteraction.h"

class TGuiInteraction : public IInteractionService {
public:
    void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) override;
    // One box whose text lists them, one a line.
    void ShowMessages(TDialogKind kind, const QString& caption, const QStringList& texts) override;
    int Ask(TDialogKind kind, const QString& caption, const QString& text, TDialogButtons buttons,
            int defaultResult) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;
    // The login dialog, centred on the active window.
    bool PromptLogin(QString& userName, QString& password, bool userNameEnabled,
                     bool passwordEnabled) override;
    QString ClipboardText() override;
    void SetClipboardText(const QString& text) override;
    bool IsInteractive() const override { return true; }
};
