#pragma once

// What the tests of the server's windows share: the engine with its editors, the trigger
// kinds and their editors started once, and small project files.

#include <QString>

#include <QWidget>

#include <functional>

// A project file in folder with one expression action; with failing, a second action that
// raises "planned failure"; with sleepMs, a first action that waits that long.
QString WriteFormsProject(const QString& folder, const QString& name, bool failing = false,
                          int sleepMs = 0);

// Runs fn on the next modal dialog that opens (polled from the event loop).
void WhenModalOpens(std::function<void(QWidget*)> fn);
