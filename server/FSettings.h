#pragma once

// The server's settings dialog: timer, quick-run hot key, remote connections, and either the
// start with the session (tray mode) or the service (service-window mode). The window fills
// the fields before and reads them after an OK.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFlowServerFile;

// What the "Check" button learns about a hot-key text.
enum class THotKeyState {
    Registered, // the server's own quick-run key now
    Unknown,    // no hot key
    Free,
    Taken
};

// The answer of a hot-key "Check" button: an information or an error box.
void ShowHotKeyState(THotKeyState state);

// The service of the service-window mode, as the settings dialog controls it.
class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    virtual bool IsRunning() = 0;
    // Install or remove it; neither waits for the outcome nor reports a failure.
    virtual void Install() = 0;
    virtual void Uninstall() = 0;
};

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* parent = nullptr);

    TFlowServerFile* TriggerList = nullptr;
    bool ConfigureMode = false;
    IServiceControl* Service = nullptr;
    // Answers the state of a hot-key text; unset: every text is unknown.
    std::function<THotKeyState(const QString&)> CheckHotKey;

    // Handlers.
    void FormShow();
    void btnCheckClick();
    void btnOkClick();

    QLineEdit* eTimerInterval = nullptr;
    QCheckBox* cbTimerEnabled = nullptr;
    QLineEdit* eHotkey = nullptr;
    QPushButton* btnCheck = nullptr;
    QLineEdit* ePassword = nullptr;
    QLineEdit* ePort = nullptr;
    QCheckBox* cbRemoteConnections = nullptr;
    QCheckBox* cbAtStartup = nullptr;
    QCheckBox* cbService = nullptr;
    QLabel* lblServiceStatus = nullptr;
    QLabel* lblLanguage = nullptr;
    QComboBox* eLanguage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_serviceRunning = false;
};

// The file that starts the server with the user's session: "OrvaneFlow Server.desktop" in
// the autostart folder of the XDG config home.
QString ShortcutPath();
// Writes it for the running program, started from the program's folder; False on failure.
bool CreateShortcut();
