#pragma once

// The editors of the kinds with a watcher and of the manual kind, each on the base editor
// with a tab of its own (the manual and start-up kinds have none).

#include "FTriggerEdit.h"

class QComboBox;
class QRadioButton;

class TManualTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TManualTriggerEditor(QWidget* parent = nullptr);
};

class TStartupTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStartupTriggerEditor(QWidget* parent = nullptr);
};

class TShutdownTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TShutdownTriggerEditor(QWidget* parent = nullptr);
};

class TFileTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFileTriggerEditor(QWidget* parent = nullptr);
    void LoadFromTrigger() override;
    void SaveToTrigger() override;
    void FillVariableLists() override;
    // Enables only the chosen radio button's controls.
    void RadioChange();

    QRadioButton* rbFile = nullptr;
    QRadioButton* rbFolder = nullptr;
    QLineEdit* eFile = nullptr;
    QPushButton* btnFile = nullptr;
    QLineEdit* eFolder = nullptr;
    QPushButton* btnFolder = nullptr;
    QCheckBox* cbSubFolders = nullptr;
    QLineEdit* eMask = nullptr;
    QComboBox* eAssignToVar = nullptr;
};

class TTcpIpTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTcpIpTriggerEditor(QWidget* parent = nullptr);
    void ValidateInput() override;
    void LoadFromTrigger() override;
    void SaveToTrigger() override;
    void FillVariableLists() override;
    void AnswerChange();

    QLineEdit* ePort = nullptr;
    QComboBox* eAssignToVar = nullptr;
    QCheckBox* eAnswer = nullptr;
    QLabel* lblAnswer = nullptr;
    QLineEdit* eAnswerText = nullptr;
};

class THotKeyTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit THotKeyTriggerEditor(QWidget* parent = nullptr);
    void ValidateInput() override;
    void LoadFromTrigger() override;
    void SaveToTrigger() override;
    // Says whether the text is a hot key.
    void btnCheckClick();

    QLineEdit* eHotKey = nullptr;
    QPushButton* btnCheck = nullptr;
};

// The clipboard and inserted-drive editors: one variable on a tab of the kind's own.
class TAssignToVarTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    TAssignToVarTriggerEditor(const QString& tab, QWidget* parent);
    void LoadFromTrigger() override;
    void SaveToTrigger() override;
    void FillVariableLists() override;

    QComboBox* eAssignToVar = nullptr;
};

class TCopyToClipboardTriggerEditor : public TAssignToVarTriggerEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCopyToClipboardTriggerEditor(QWidget* parent = nullptr);
};

class TInsertDriveTriggerEditor : public TAssignToVarTriggerEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInsertDriveTriggerEditor(QWidget* parent = nullptr);
};

class TTapiTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTapiTriggerEditor(QWidget* parent = nullptr);
    void LoadFromTrigger() override;
    void SaveToTrigger() override;
    void FillVariableLists() override;

    QComboBox* eDevice = nullptr;
    QComboBox* eAction = nullptr;
    QComboBox* eNumber = nullptr;
    QCheckBox* cbOptions[5] = {}; // incoming, answer, dialling, connected, disconnect
};

// The kinds' editors of this file, for RegisterTriggerEditors.
void RegisterEventTriggerEditors();
