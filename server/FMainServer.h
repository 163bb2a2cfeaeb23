#pragma once

// The trigger server's window: the trigger list as a tree with each trigger's runs below it,
// the commands that edit the list, the timer that polls the time and idle triggers, the tray
// icon with its balloons, and the remote control. In service-window mode ("configure") it is
// only the front end of a separately installed service: it edits the common trigger list,
// shows the runs the service reports through the pipe, and never arms a trigger.

#include <QMainWindow>
#include <QPointer>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class TDMServer;
class TFlowServerFile;
class TFlowTrigger;
class TPipeServer;
class TTriggerThread;
class TqzTranslate;
class IServiceControl;
class IHotKeyService;

// One row of the tree: a trigger (top level) or one of its runs.
class TTriggerNode : public QTreeWidgetItem {
public:
    enum TNodeKind { nkTrigger = 0, nkRun = 1, nkPipeRun = 2 };
    TFlowTrigger* Trigger = nullptr; // trigger rows only
    int NodeKind = nkTrigger;
    // A run: 0 ok, 1 error, 2 aborted, 5 running; a trigger: 5 while a run of this process
    // goes, else 0.
    int State = 0;
    QString Text;                    // the run line, at most 255 characters
    QPointer<TTriggerThread> Thread; // a running run of this process
    int RunNumber = 0;               // a run reported through the pipe
    int Runs = 0;                    // a trigger: runs that ended
    int Successes = 0;               // those that ended with result 0 or 1

    void SetText(const QString& text);
};

class TOrvaneFlowServerMainForm : public QMainWindow {
    Q_OBJECT
public:
    // settingsFolder empty: the "OrvaneFlow" folder of the common application-data folder in
    // service-window mode, else of the user's.
    explicit TOrvaneFlowServerMainForm(bool configureMode, const QString& settingsFolder = {},
                                       QWidget* parent = nullptr);
    ~TOrvaneFlowServerMainForm() override;

    // Loads the list, builds the tree, arms the triggers (outside service-window mode) and
    // starts the timer and the remote control; a failure is shown and ends the start there.
    void Start();

    bool ConfigureMode() const { return m_configureMode; }
    QString SettingsFolder() const { return m_settingsFolder; }
    TFlowServerFile* TriggerList() const { return m_list.get(); }
    QTreeWidget* Tree() const { return m_tree; }
    QTimer* Timer() const { return m_timer; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QLabel* ErrorsPanel() const { return m_pErrors; }
    QLabel* StatusPanel() const { return m_statusPanel; }
    TDMServer* RemoteServer() const { return m_remoteServer.get(); }
    TPipeServer* PipeServer() const { return m_pipe.get(); }

    // The services the window uses; tests and the service window put their own in.
    void SetServiceControl(IServiceControl* service) { m_service = service; }
    void SetHotKeyService(IHotKeyService* hotKeys);
    // Seconds the exit question counts down before it answers Yes by itself.
    int ExitQuestionSeconds = 10;

    // The last balloon: title, text, and whether it was an error.
    struct TBalloon {
        QString Title;
        QString Text;
        bool Error = false;
    };
    TBalloon LastBalloon;
    int BalloonCount = 0;

    TTriggerNode* SelectedNode() const;
    TTriggerNode* FindTriggerNode(const TFlowTrigger* trigger) const;
    TTriggerNode* FindTriggerNodeByName(const QString& name) const;
    QString UniqueTriggerName(const QString& name) const;
    // The texts of a node's columns, as the tree shows them.
    static QString NodeStatusText(const TTriggerNode* node);

    void UpdateActions();
    void UpdateTimerWarning();
    void SetTimerActive(bool on);
    void UpdateRemoteServer();
    void RegisterQuickRunHotKey();
    void TimerTick();
    void TriggerStarted(TTriggerThread* thread);
    void TriggerFinished(TTriggerThread* thread);
    bool CanEndSession();
    void StopAll();
    // The handling of one pipe message (722 bytes, shorter ones padded with zeros).
    void PipeMessage(const QByteArray& message);

    // The commands.
    QAction* acNewTrigger;
    QAction* acEditTrigger;
    QAction* acDeleteTrigger;
    QAction* acExecute;
    QAction* acStop;
    QAction* acEditProject;
    QAction* acReloadProject;
    QAction* acProjectStatistics;
    QAction* acReset;
    QAction* acSave;
    QAction* acCut;
    QAction* acCopy;
    QAction* acPaste;
    QAction* acMoveUp;
    QAction* acMoveDown;
    QAction* acSettings;
    QAction* acQuickRun;
    QAction* acHelp;
    QAction* acAbout;
    QAction* acMainWindow;
    QAction* acClose;
    QAction* acExit;
    QAction* acClearMessages;
    QMenu* TreePopup;
    QMenu* TrayMenu;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_fitPending = false;
    void CreateActions();
    void BuildTree();
    TTriggerNode* AddTriggerNode(TFlowTrigger* trigger);
    void RepaintNode(TTriggerNode* node);
    // The list's columns fit their texts once the rows of one change are painted.
    void FitColumnsLater();
    void ShowBalloon(const QString& title, const QString& text, bool error);
    // The end of a run shown on its node (its trigger's node counts it): the finish time, the
    // state by the run result, and the balloon with the extra lines.
    void EndRunNode(TTriggerNode* node, TTriggerNode* run, int runResult, const QString& name,
                    const QString& extraLines);
    void ShowPopup(const QPoint& globalPos);
    void TreeClicked(QTreeWidgetItem* item, int column);
    // Runs a command: its failure is shown, never passed on into the event loop.
    bool IsRunning(const TFlowTrigger* trigger) const;
    bool AskSaveChanges();
    void LoadColumns();
    void SaveColumns();
    void SaveTranslations();
    QString UserIni() const;

    void NewTrigger();
    void EditTrigger();
    void DeleteTrigger();
    void RemoveTriggerNode(TTriggerNode* node);
    void Execute();
    void Stop();
    void EditProject();
    void ReloadProject();
    void ProjectStatistics();
    void ResetTriggers();
    void Save();
    void CutOrCopy(bool cut);
    void Paste();
    void Move(int step);
    void Settings();
    void QuickRun();
    void Help();
    void About();
    void ShowMainWindow();
    void Exit();
    void ClearMessages();

    bool m_configureMode;
    QString m_settingsFolder;
    std::unique_ptr<TFlowServerFile> m_list;
    QTreeWidget* m_tree;
    QTimer* m_timer;
    QSystemTrayIcon* m_trayIcon;
    QLabel* m_pErrors;
    QLabel* m_eStopping;
    QLabel* m_statusPanel;
    std::unique_ptr<TDMServer> m_remoteServer;
    std::unique_ptr<TPipeServer> m_pipe;
    IServiceControl* m_service = nullptr;
    IHotKeyService* m_hotKeys = nullptr;
    quint32 m_quickRunKey = 0;
    TqzTranslate* m_translator = nullptr;
    bool m_exiting = false;
};
