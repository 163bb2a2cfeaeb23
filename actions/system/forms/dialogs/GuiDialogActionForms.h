#pragma once

// The run-time forms of the dialog actions in the programs with windows; installed when such
// a program starts the engine.

#include "actions/system/dialogs/DialogActionSupport.h"

class TGuiDialogActionForms : public IDialogActionForms {
public:
    // Only a widget application can show them: a program started without a display has
    // none, and the actions then fail with a message instead of crashing.
    bool CanShow() const override;
    bool ShowInput(const QString& prompt, QString& value) override;
    bool ShowSelect(const QString& prompt, const QStringList& values, QString& value) override;
    bool ShowCheckList(const QString& prompt, const QStringList& values, QString& value) override;
    bool BrowseForFolder(QString& folder) override;
    bool PromptForFile(const QString& filter, bool saveDialog, bool multiSelect,
                       QString& result) override;
};

// A stored file filter ("Text (*.txt)|*.txt|All files (*.*)|*.*") as a file dialog takes it;
// "*.*" matches every file, with or without an extension.
QStringList FileDialogFilters(const QString& filter);

void InstallDialogActionForms();
