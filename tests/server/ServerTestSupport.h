#pragma once

// What the server tests share: the engine and the trigger kinds started once, small project
// files, and an interaction service that keeps what it was asked to show.

#include "core/qzInteraction.h"

#include <QString>
#include <QStringList>

class TRecordingInteraction : public TUnattendedInteraction {
public:
    void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) override {
        Shown << text;
        TUnattendedInteraction::ShowMessage(kind, caption, text);
    }
    QStringList Shown;
};

// A project file in folder: one expression action that stores Who into the persistent
// variable Seen, or, with failing, an action that raises "planned failure".
QString WriteTestProject(const QString& folder, const QString& name, bool failing = false);
// The number of History rows of the project in the engine's history database.
int HistoryRowsOf(const QString& projectFile);
