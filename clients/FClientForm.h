#pragma once

// The client program's main window: logs on to a trigger server, checks its version, and
// shows one frame per trigger that the server offers.

#include "ClientSettings.h"
#include "clients/protocol/FTCPClient.h"

#include <QDomDocument>
#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class TClientTriggerFrame;
class TConnectionForm;

class TClientForm : public QWidget {
    Q_OBJECT
public:
    explicit TClientForm(TClientSettingsFolders folders = TClientSettingsFolders::Default(),
                         QWidget* parent = nullptr);
    ~TClientForm() override;

    // Shows the log-on dialog until a connection succeeds; leaving it ends the program.
    void LogOn();
    QList<TClientTriggerFrame*> TriggerFrames() const;
    QWidget* BusyPanel() const { return m_busyPanel; }
    QScrollArea* ScrollBox() const { return m_scrollBox; }
    // The log-on dialog while it shows (tests fill it).
    TConnectionForm* ConnectionForm() const { return m_connectionForm; }

    // Ends the program; tests put their own in its place.
    std::function<void()> Terminate;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ClearTriggers();
    void VersionReceived(const QDomDocument& reply);
    void ListReceived(const QDomDocument& reply);
    void CentreBusyPanel();

    TClientSettingsFolders m_folders;
    QScrollArea* m_scrollBox;
    QWidget* m_frames;
    QVBoxLayout* m_framesLayout;
    QWidget* m_busyPanel;
    TConnectionForm* m_connectionForm = nullptr;
    // The test connection of the last log-on; it carries no request.
    TDMClient m_testClient;
    bool m_shown = false;
    bool m_passwordRefused = false; // the log-on comes back after a refused password
};
