#pragma once

// The editors of the process, system, service and GUI-automation actions.

#include "actions/system/forms/files/FileActionEditors.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

class TEditoShellrExecuteForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditoShellrExecuteForm(QWidget* parent = nullptr);
};

// The task list holds the program name of every running process, sorted, duplicates kept.
class TEditorKillTaskForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorKillTaskForm(QWidget* parent = nullptr);
};

class TEditorReadVersionForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorReadVersionForm(QWidget* parent = nullptr);
};

// The inactivity time is kept only while its box is checked (0 otherwise).
class TEditorExitWindowsForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorExitWindowsForm(QWidget* parent = nullptr);
    void ValidateInput() override;
    void LoadFromAction() override;
    void SaveToAction() override;

    QCheckBox* cbInactivity = nullptr;
    QLineEdit* eInactivityTime = nullptr;
};

class TEditorMapNetworkDriveForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorMapNetworkDriveForm(QWidget* parent = nullptr);
};

class TEditorAddBallonMessageForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorAddBallonMessageForm(QWidget* parent = nullptr);
};

// "Service name:" lists the installed services' display names; picking one puts its service
// name into "Service:", which is what is stored.
class TEditorServiceForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorServiceForm(QWidget* parent = nullptr);
    void LoadFromAction() override;

    QComboBox* eServiceName = nullptr;
    QStringList ServiceNames; // in the order of eServiceName's entries
};

// The window list is read again each time the editor shows.
class TEditorFindWindowForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFindWindowForm(QWidget* parent = nullptr);
};

class TEditorMouseMoveForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorMouseMoveForm(QWidget* parent = nullptr);
};

class TEditorMouseClickForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorMouseClickForm(QWidget* parent = nullptr);
};

// "..." opens a menu of key names that go into the text at the caret.
class TEditorKeyboardForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorKeyboardForm(QWidget* parent = nullptr);

    QPushButton* btnSpecialChars = nullptr;
    QMenu* KeyMenu = nullptr;
};

void RegisterSystemAutomationEditors();
