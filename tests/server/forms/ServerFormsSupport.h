#pragma once

// What the tests of the server's windows share: the engine with its editors, the trigger
// kinds and their editors started once, and small project files.

#include <QString>

// A project file in folder with one expression action; with failing, a second action that
// raises "planned failure".
QString WriteFormsProject(const QString& folder, const QString& name, bool failing = false);
