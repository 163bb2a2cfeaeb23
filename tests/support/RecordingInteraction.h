#pragma once

// An interaction service for tests: records what would be shown and answers questions from a
// preset result; TInstalledRecorder installs one for a scope.

#include "core/qzInteraction.h"

#include <QStringList>

#include <memory>

// Records messages and answers questions from a preset result.
class TRecordingService : public IInteractionService {
public:
    int answer = mrNo;
    QStringList shown;
    void ShowMessage(TDialogKind, const QString& caption, const QString& text) override {
        shown.append(caption + ": " + text);
    }
    int Ask(TDialogKind, const QString& caption, const QString& text, TDialogButtons,
            int) override {
        shown.append(caption + "? " + text);
        return answer;
    }
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    QString ClipboardText() override { return {}; }
    void SetClipboardText(const QString&) override {}
    bool IsInteractive() const override { return true; }
};

struct TInstalledRecorder {
    TRecordingService* service;
    std::unique_ptr<IInteractionService> old;
    TInstalledRecorder() {
        auto s = std::make_unique<TRecordingService>();
        service = s.get();
        old = SetInteraction(std::move(s));
    }
    ~TInstalledRecorder() { SetInteraction(std::move(old)); }
};
