#pragma once

// The designer's main window: the project as a tree of actions over the project itself, the
// project commands (new, open, save, save as, exit, recent files), the commands that edit the
// tree (new, edit, delete, move, drag and drop, cut, copy, paste), and the pages below it:
// the run's messages, the watches and the project script. Running and debugging are in
// FMainRun.cpp.

#include "flow/FlowTypes.h"

#include <QByteArray>
#include <QMainWindow>

#include <atomic>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TActionTreeModel;
class TDesignerTranslation;
class TEvaluateForm;
class TFlowAction;
class TNewVersionBand;
class TFlowObject;
class TFlowProject;
class TScriptEditor;
class TScriptDebugHooks;
class TSplitter;
class TqzRecentFiles;

namespace Designer {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TFlowProject* Project() const { return m_project.get(); }
    TActionTreeModel* Model() const { return m_model; }
    // The process-wide translator of the window's lifetime; in translator mode the texts it
    // collected are written back to the language file when the window goes.
    TDesignerTranslation* Translation() const { return m_translation; }

    // Project commands.
    void acNewExecute();
    void acOpenExecute();
    void acSaveExecute();
    // False when the dialog was cancelled or nothing was saved.
    bool acSaveAsExecute();
    void acExitExecute();
    void acAboutExecute();
    void acHelpExecute();
    void acHistoryExecute();
    void acOptionsExecute();
    void acVariablesExecute();
    void acCompileExecute();
    // Opens the named file (nothing when it does not exist), asking "Save changes?" and about
    // a running project first; false when the user cancelled.
    bool OpenProjectFile(const QString& fileName);
    // "Save changes?": false when the calling command is to end (Cancel, or a Yes whose save
    // did not happen, so that nothing unsaved is lost).
    bool CheckSave();
    // Stops a running project after asking; false when the user wants it to go on.
    bool CheckRunning(const QString& question);
    // Saves under the project's file name; false when it was not saved.
    bool SaveProject();

    // Edit commands.
    void acEditActionExecute();
    void acDeleteActionExecute();
    void acMoveUpExecute();
    void acMoveDownExecute();
    void acMoveLeftExecute();
    void acMoveRightExecute();
    void acCutExecute();
    void acCopyExecute();
    void acPasteExecute();
    // The new-action dialog, then AddNewAction with the chosen kind.
    void acNewActionExecute();
    // Steps of New action after the new-action dialog: puts the action after the selected row
    // (or at the end), shows its editor for a new action; on cancel frees it. True when kept.
    bool AddNewAction(TFlowAction* action, bool showEditor = true);
    // The pasted action's name: its name followed by the smallest number from 1 that no
    // action of the project carries.
    QString UniqueActionName(const QString& name) const;

    // Run and debug commands (FMainRun.cpp).
    void acRunExecute();
    void acDebugExecute();
    void acStopExecute();
    void acStepOverExecute();
    void acTraceIntoExecute();
    void acSkipActionExecute();
    void acRunToCursorExecute();
    void acSkipToCursorExecute();
    void StartRun(TRunToCursorMode mode);
    void mnuClearMessagesClick();
    // Watches: the dialog gives the name; these do the rest.
    void acAddWatchExecute();
    void AddWatch(const QString& name);
    void DeleteWatch(QTreeWidgetItem* row, bool ask);
    void EditWatchValue(QTreeWidgetItem* row);
    // Script commands.
    void acBreakpointExecute();
    void acScriptStepOverExecute();
    void acScriptTraceIntoExecute();
    void acScriptRunExecute();
    void acScriptStopExecute();
    void acEvaluateExecute();
    TEvaluateForm* EvaluateForm() const { return m_evaluateForm; }

    void UpdateState();
    void SetTitle(const QString& fileName);
    // The title again, with " *" while the project has unsaved changes.
    void UpdateTitle();
    // The action of the selected (current) row; nullptr when none is selected.
    TFlowAction* SelectedAction() const;
    void SelectAction(TFlowAction* action);

    // Window state of runs.
    bool DebugRun = false;
    QTreeWidgetItem* RunRow = nullptr;
    std::atomic<int> ScriptLine{0};
    std::atomic<bool> ScriptRunRequested{false};
    std::atomic<bool> ScriptStopRequested{false};
    std::atomic<bool> ScriptStopped{false};

    // Controls.
    QTreeView* TreeActions = nullptr;
    QTreeWidget* TreeMessages = nullptr;
    QTreeWidget* TreeWatches = nullptr;
    TScriptEditor* eScript = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TSplitter* Splitter1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* MessagesPopup = nullptr;
    QMenu* WatchesPopup = nullptr;
    QMenu* ActionsPopup = nullptr;
    // The notice band of the version check, hidden until a check finds a new version.
    TNewVersionBand* pNewVersion = nullptr;
    TqzRecentFiles* RecentFiles = nullptr;

    QAction *acNew, *acOpen, *acSave, *acSaveAs, *acExit;
    QAction *acCut, *acCopy, *acPaste;
    QAction *acNewAction, *acEditAction, *acDeleteAction;
    QAction *acMoveUp, *acMoveDown, *acMoveLeft, *acMoveRight;
    QAction *acOptions, *acVariables, *acHistory, *acCompile;
    QAction *acRun, *acDebug, *acStop, *acStepOver, *acTraceInto, *acSkipAction;
    QAction *acRunToCursor, *acSkipToCursor;
    QAction *acHelp, *acAbout;
    QAction *acAddWatch, *acDeleteWatch, *mnuClearMessages;
    QAction *acBreakpoint, *acScriptStepOver, *acScriptTraceInto, *acScriptRun, *acScriptStop,
        *acEvaluate;

    // Message row fields.
    enum : int { KindRole = Qt::UserRole + 1, StatusRole, TimeRole };
    static constexpr int MaxMessageLength = 255;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ::TScriptDebugHooks;
    void CreateCommands();
    void CreateMenus();
    void CreatePages();
    // A new, empty project with its events connected; the trees and the script emptied.
    void NewProject();
    void LoadProjectFile(const QString& fileName);
    void AddWatchRow(const QString& name);
    void ExpandFromAction(TFlowAction* action);
    void TreeClicked(const QModelIndex& index);
    void MarkModified();
    // The file as it was when last read or written here: a save over other content asks.
    bool DiskCopyChanged() const;
    void RememberDiskCopy();
    void RecentFileClick(QAction* item);
    void SaveSettings();

    // Run events.
    void ProjectFinished(TFlowProject* project);
    void ProjectMessage(TFlowProject* project, int messageType, const QString& text);
    void ProjectPaused(TFlowProject* project);
    void ActionChanged(TFlowAction* action);
    QTreeWidgetItem* AddMessageRow(QTreeWidgetItem* parent, int kind, int status,
                                   const QString& text);
    static void SetMessageRowStatus(QTreeWidgetItem* row, int status);
    void RepaintWatches();
    // The script debugger's hooks go on the project's script engine, made here when needed.
    void ConnectScriptHooks();
    // A breakpoint toggled in the editor reaches a script that is running.
    void SyncScriptBreakpoint(int line);
    // Script debugger hooks' window work, on the main thread.
    void ScriptBreakpointReached(int line);
    void ScriptLineReached(int line);
    void ShowScriptLine(int line);

    TDesignerTranslation* m_translation = nullptr;
    std::unique_ptr<TFlowProject> m_project;
    TActionTreeModel* m_model = nullptr;
    std::unique_ptr<TScriptDebugHooks> m_scriptHooks;
    TEvaluateForm* m_evaluateForm = nullptr;
    QByteArray m_diskCopy;
    bool m_diskCopyKnown = false;
    // The file the project was read from when its reading stopped at damage; saving over it
    // asks first.
    QString m_damagedFile;
    bool m_shown = false;
    QString m_titleName;
    bool m_closing = false;
};

} // namespace Designer
