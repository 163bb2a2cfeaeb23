#pragma once

// What the report kinds' tests share: a login prompt that answers as told and counts its calls.

#include "support/RecordingInteraction.h"

#include <memory>

class TScriptedLogin : public TRecordingService {
public:
    bool confirm = true;
    QString user, password; // the answers on OK
    int asked = 0;
    QString shownUser; // what the prompt was given
    QString shownPassword;
    bool PromptLogin(QString& userName, QString& pw, bool, bool) override {
        ++asked;
        shownUser = userName;
        shownPassword = pw;
        if (!confirm)
            return false;
        userName = user;
        pw = password;
        return true;
    }
};

// Installs a scripted login for a scope.
struct TInstalledLogin {
    TScriptedLogin* login;
    std::unique_ptr<IInteractionService> old;
    TInstalledLogin() {
        auto s = std::make_unique<TScriptedLogin>();
        login = s.get();
        old = SetInteraction(std::move(s));
    }
    ~TInstalledLogin() { SetInteraction(std::move(old)); }
};
