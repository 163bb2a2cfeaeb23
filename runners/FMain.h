#pragma once

// The windowed runner's main window: the project's action tree with each action's enabled
// state and status, the run's messages, and the commands Open, Run, Stop, About and Exit.
// A standalone program (the runner with a project appended) runs its project as soon as
// the window is shown and offers no Open.

#include "flow/FlowTypes.h"

#include <QDateTime>
#include <QMainWindow>

#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFlowAction;
class TFlowObject;
class TFlowProject;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // programFile: the file whose appended project is run (the running program by default).
    explicit TMainForm(const QString& programFile = QString(), QWidget* parent = nullptr);
    ~TMainForm() override;

    TFlowProject* Project() const { return m_project.get(); }
    bool Embedded() const { return m_embedded; }

    void CreateProject();
    // Replaces the project by the one in lines; fileName is where its persistent variables
    // live. Raises when the text cannot be read (the old project is gone then).
    void LoadProject(const QStringList& lines, const QString& fileName);
    void RunProject();
    void UpdateState();
    // Loads and runs the project appended to the program, if any; failures are shown.
    void LoadEmbeddedProject();

    // Commands.
    void acOpenExecute();
    void acRunExecute() { RunProject(); }
    void acStopExecute();
    void acExitExecute();
    void acAboutExecute();
    void mnuClearMessagesClick();
    // Opens the named project file without the dialog (what Open does after it).
    void OpenProjectFile(const QString& fileName);

    // Run events.
    void ProjectFinished(TFlowProject* project);
    void ProjectMessage(TFlowProject* project, int messageType, const QString& text);
    void ActionStarted(TFlowAction* action);

    QTreeWidget* TreeActions = nullptr;
    QTreeWidget* TreeMessages = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QAction* acOpen = nullptr;
    QAction* acOpenSeparator = nullptr;
    QAction* acRun = nullptr;
    QAction* acStop = nullptr;
    QAction* acAbout = nullptr;
    QAction* acExit = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QMenu* MessagesPopup = nullptr;

    // Message node fields.
    enum : int { KindRole = Qt::UserRole + 1, StatusRole, TimeRole };
    static constexpr int MaxMessageLength = 255;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AddActionNodes(QTreeWidgetItem* parentNode, TFlowObject* parent);
    QTreeWidgetItem* AddMessageNode(QTreeWidgetItem* parent, int kind, int status,
                                    const QString& text);
    void RepaintAction(TFlowAction* action);
    // Asks when a run is going on; stops it and waits for its end on Yes. False: stay.
    bool ConfirmExit();

    std::unique_ptr<TFlowProject> m_project;
    QTreeWidgetItem* m_header = nullptr;
    QString m_programFile;
    bool m_embedded = false;
    bool m_shown = false;
    bool m_exitConfirmed = false;
};
