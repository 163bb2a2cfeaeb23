/*
 * Runs the designer's main window: a tree of actions above pages for messages, watches and the
 * script, all working on the one project held in m_project. The constructor builds the commands
 * first, then the pages and menus that use them, and starts with an empty project. NewProject
 * replaces the project object and rewires its signals, and LoadProjectFile fills a fresh one, so
 * commands that call them first settle a run with CheckRunning and unsaved changes with CheckSave.
 * Tree commands change the project through m_model so that the view follows, then call
 * MarkModified and UpdateState.
 */
#include "FMain.h"

#include "ActionTreeModel.h"
#include "ExtControls.h"
#include "FEvaluateForm.h"
#include "FNewAction.h"
#include "FProjectOptions.h"
#include "FProjectVariables.h"
#include "ScriptDebugHooks.h"
#include "ScriptEditor.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzLog.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/ActionTreePainter.h"
#include "flow/forms/FAbout.h"
#include "flow/forms/FActionEdit.h"
#include "flow/forms/FProjectStats.h"
#include "qzCheckVersion.h"
#include "qzCompileExe.h"
#include "qzDesignerTranslation.h"
#include "qzRecentFiles.h"
#include "stream/qzComponentStream.h"
#include "ui/DMMessages.h"
#include "ui/ImageList.h"
#include "ui/qzMsgBox.h"
#include "ui/qzWindowUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Designer {

namespace {

// Indexed by the model's column number, in which the gutter comes first: 20 for the gutter, 400
// for the name, 70 for enabled, 200 for status. They are the defaults for widths missing from the
// ini file.
const int DesignWidths[TActionTreeModel::colCount] = {20, 400, 70, 200};
const int DesignBottomPanel = 200;

QString UserIni() {
    return GetUserIniFileName(QStringLiteral("OrvaneFlow"));
}

// The owner becomes the action's QObject parent and deletes it. A QAction's shortcut does nothing
// until the action is added to a widget, so a command made here also needs a menu, toolbar or page
// to sit in.
QAction* MakeCommand(QObject* owner, const char* name, const QString& caption,
                     const QKeySequence& shortcut = {}, const char* icon = nullptr) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (icon)
        action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    return action;
}

// The rows of the actions as a selection; neighbouring rows of one parent share one range.
QItemSelection RowsOf(const TActionTreeModel* model, const QList<TFlowAction*>& actions) {
    // Rows 2, 3, 4 and 7 of one parent give two ranges, 2 to 4 and 7. Merging relies on the list's
    // order: 4, 3, 2 would give three ranges of one row, which select the same rows.
    QItemSelection selection;
    QModelIndex first, last;
    for (TFlowAction* a : actions) {
        const QModelIndex i = model->IndexOf(a, 0);
        if (!i.isValid())
            continue;
        if (last.isValid() && i.parent() == last.parent() && i.row() == last.row() + 1) {
            last = i;
            continue;
        }
        if (first.isValid())
            selection.select(first, last);
        first = last = i;
    }
    // The last range is still open when the loop ends; with an empty list first was never set and
    // the selection stays empty.
    if (first.isValid())
        selection.select(first, last);
    return selection;
}

// The tree of actions: rows are dragged within it; Enter, Delete and Insert act unless exactly
// Ctrl is held.
class TActionTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;
};

} // namespace

// Much of the order here is fixed: the pages and menus take the actions made by CreateCommands,
// the recent files need mnuFile, and NewProject empties the trees and the editor that CreatePages
// makes.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    resize(900, 700);
    Log().Auto();
    Log().Write(QStringLiteral("Log started ") + DateTimeToStr(Now()));
    MsgBoxButtonGlyphs = false;
    // Before any control or data module exists, so that each is translated when made.
    m_translation = new TDesignerTranslation(this);

    CreateCommands();
    CreatePages();
    CreateMenus();

    StatusPanel0 = new QLabel(QStringLiteral("Ready"), this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setMinimumWidth(150);
    statusBar()->addWidget(StatusPanel0);

    RecentFiles = new TqzRecentFiles(this);
    RecentFiles->SetMaxItems(4);
    RecentFiles->LoadFromIni(UserIni());
    RecentFiles->BuildMenu(mnuFile);
    connect(RecentFiles, &TqzRecentFiles::OnMenuClick, this, &TMainForm::RecentFileClick);

    const QString ini = UserIni();
    // With four columns, c = 0 reads Column1 for column 1, the name, and c = 3 wraps to column 0,
    // the gutter, from Column4. SaveSettings uses the same mapping, so the two must change
    // together.
    for (int c = 0; c < TActionTreeModel::colCount; ++c) {
        // Column<n> counts in column order Name, Enabled, Status, then the gutter.
        const int column = (c + 1) % TActionTreeModel::colCount;
        TreeActions->setColumnWidth(column, ReadIniInteger(ini, QStringLiteral("Columns"),
                                                           QStringLiteral("Column%1").arg(c + 1),
                                                           DesignWidths[column]));
    }

    // The session is ending: close as the user would.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { close(); });

    // The modified flag is set from many places (the tree, the editors, the script): the
    // title follows it on a short beat.
    auto* titleTimer = new QTimer(this);
    // A changed flag shows in the title within about a quarter of a second.
    titleTimer->setInterval(250);
    connect(titleTimer, &QTimer::timeout, this, &TMainForm::UpdateTitle);
    titleTimer->start();

    TranslateForm(this);
    // Handlers such as acSaveExecute use m_project without testing it, so a project must exist
    // before any command runs. LoadProjectFile may return without loading, and then this empty one
    // stays.
    NewProject();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        LoadProjectFile(args.at(1));
    UpdateState();
}

TMainForm::~TMainForm() {
    // A run still going (the window destroyed without closing) must end before its project.
    if (m_project && m_project->Busy()) {
        ScriptStopRequested = true;
        m_project->RequestAbort();
        // A run paused in the debugger gets the abort as its next debug state too, since the
        // request alone may not wake it.
        if (m_project->DebugState() == dcPaused)
            m_project->SetDebugState(dcAbort);
        // Events are handled while waiting, so that what the run queued for this thread is still
        // delivered; the sleep keeps the loop from using a whole processor core.
        while (m_project->Busy()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    // Member objects are destroyed before QObject deletes the child widgets, so the tree and the
    // model outlive m_project. Detaching them here keeps them from reaching into a destroyed
    // project.
    TreeActions->setModel(nullptr);
    m_model->SetProject(nullptr);
    // In translator mode the texts collected while the program ran go to the language file.
    m_translation->WriteBack();
}

// Nothing is shown yet: CreatePages and CreateMenus place the actions made here, and one action
// may sit in several places.
void TMainForm::CreateCommands() {
    acNew = MakeCommand(this, "acNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N),
                        "document-new");
    acOpen = MakeCommand(this, "acOpen", QStringLiteral("&Open"),
                         QKeySequence(Qt::CTRL | Qt::Key_O), "document-open");
    acSave = MakeCommand(this, "acSave", QStringLiteral("&Save"),
                         QKeySequence(Qt::CTRL | Qt::Key_S), "document-save");
    acSaveAs = MakeCommand(this, "acSaveAs", QStringLiteral("Save &As..."), {}, "document-save-as");
    acExit = MakeCommand(this, "acExit", QStringLiteral("E&xit"), {}, "application-exit");
    acCut = MakeCommand(this, "acCut", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X),
                        "edit-cut");
    acCopy = MakeCommand(this, "acCopy", QStringLiteral("&Copy"),
                         QKeySequence(Qt::CTRL | Qt::Key_C), "edit-copy");
    acPaste = MakeCommand(this, "acPaste", QStringLiteral("&Paste"),
                          QKeySequence(Qt::CTRL | Qt::Key_V), "edit-paste");
    acNewAction = MakeCommand(this, "acNewAction", QStringLiteral("New action"), {}, "list-add");
    acEditAction =
        MakeCommand(this, "acEditAction", QStringLiteral("Edit action"), {}, "document-properties");
    acDeleteAction =
        MakeCommand(this, "acDeleteAction", QStringLiteral("Delete action"), {}, "list-remove");
    acMoveUp = MakeCommand(this, "acMoveUp", QStringLiteral("Move up"),
                           QKeySequence(Qt::CTRL | Qt::Key_Up), "go-up");
    acMoveDown = MakeCommand(this, "acMoveDown", QStringLiteral("Move down"),
                             QKeySequence(Qt::CTRL | Qt::Key_Down), "go-down");
    acMoveLeft = MakeCommand(this, "acMoveLeft", QStringLiteral("Move left"), {}, "go-previous");
    acMoveRight = MakeCommand(this, "acMoveRight", QStringLiteral("Move right"), {}, "go-next");
    acOptions = MakeCommand(this, "acOptions", QStringLiteral("Options"), {}, "preferences-system");
    acVariables =
        MakeCommand(this, "acVariables", QStringLiteral("Variables"), {}, "x-office-spreadsheet");
    acHistory =
        MakeCommand(this, "acHistory", QStringLiteral("History"), {}, "document-open-recent");
    acCompile =
        MakeCommand(this, "acCompile", QStringLiteral("Compile project into standalone exe"), {},
                    "application-x-executable");
    acRun = MakeCommand(this, "acRun", QStringLiteral("Run"), Qt::Key_F9);
    // A filled green triangle: the theme's hollow grey one looks disabled while Run is enabled.
    acRun->setIcon(QIcon(QStringLiteral(":/designer/run.svg")));
    acDebug = MakeCommand(this, "acDebug", QStringLiteral("Debug"),
                          QKeySequence(Qt::CTRL | Qt::Key_F9), "system-run");
    acStop = MakeCommand(this, "acStop", QStringLiteral("Stop"),
                         QKeySequence(Qt::CTRL | Qt::Key_F2), "media-playback-stop");
    acStepOver =
        MakeCommand(this, "acStepOver", QStringLiteral("Step over"), Qt::Key_F8, "go-jump");
    acTraceInto =
        MakeCommand(this, "acTraceInto", QStringLiteral("Trace into"), Qt::Key_F7, "go-bottom");
    acSkipAction =
        MakeCommand(this, "acSkipAction", QStringLiteral("Skip action"), Qt::Key_F6, "go-last");
    acRunToCursor = MakeCommand(this, "acRunToCursor", QStringLiteral("Run to Cursor"), Qt::Key_F4);
    acSkipToCursor =
        MakeCommand(this, "acSkipToCursor", QStringLiteral("Skip to Cursor"), Qt::Key_F5);
    acHelp = MakeCommand(this, "acHelp", QStringLiteral("Help"), Qt::Key_F1, "help-contents");
    acAbout = MakeCommand(this, "acAbout", QStringLiteral("About"), {}, "help-about");
    acAddWatch = MakeCommand(this, "acAddWatch", QStringLiteral("Add watch"));
    acDeleteWatch = MakeCommand(this, "acDeleteWatch", QStringLiteral("Delete watch"));
    mnuClearMessages = MakeCommand(this, "mnuClearMessages", QStringLiteral("Clear messages"));
    acBreakpoint = MakeCommand(this, "acBreakpoint", QStringLiteral("Toggle Breakpoint"));
    acScriptStepOver = MakeCommand(this, "acScriptStepOver", QStringLiteral("Step Over"));
    acScriptTraceInto = MakeCommand(this, "acScriptTraceInto", QStringLiteral("Trace Into"));
    acScriptRun = MakeCommand(this, "acScriptRun", QStringLiteral("Run"));
    acScriptStop = MakeCommand(this, "acScriptStop", QStringLiteral("Stop"));
    // Ctrl+F7 acts while the focus is inside the script page: its context is narrowed below, and
    // CreatePages adds the action to that page.
    acEvaluate = MakeCommand(this, "acEvaluate", QStringLiteral("Evaluate"),
                             QKeySequence(Qt::CTRL | Qt::Key_F7));
    // The window-wide shortcuts of the script page would take F7/F8 from the tree.
    for (QAction* a :
         {acBreakpoint, acScriptStepOver, acScriptTraceInto, acScriptRun, acScriptStop, acEvaluate})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(acNew, &QAction::triggered, this, &TMainForm::acNewExecute);
    connect(acOpen, &QAction::triggered, this, &TMainForm::acOpenExecute);
    connect(acSave, &QAction::triggered, this, &TMainForm::acSaveExecute);
    connect(acSaveAs, &QAction::triggered, this, &TMainForm::acSaveAsExecute);
    connect(acExit, &QAction::triggered, this, &TMainForm::acExitExecute);
    connect(acCut, &QAction::triggered, this, &TMainForm::acCutExecute);
    connect(acCopy, &QAction::triggered, this, &TMainForm::acCopyExecute);
    connect(acPaste, &QAction::triggered, this, &TMainForm::acPasteExecute);
    connect(acEditAction, &QAction::triggered, this, &TMainForm::acEditActionExecute);
    connect(acDeleteAction, &QAction::triggered, this, &TMainForm::acDeleteActionExecute);
    connect(acMoveUp, &QAction::triggered, this, &TMainForm::acMoveUpExecute);
    connect(acMoveDown, &QAction::triggered, this, &TMainForm::acMoveDownExecute);
    connect(acMoveLeft, &QAction::triggered, this, &TMainForm::acMoveLeftExecute);
    connect(acMoveRight, &QAction::triggered, this, &TMainForm::acMoveRightExecute);
    connect(acHistory, &QAction::triggered, this, &TMainForm::acHistoryExecute);
    connect(acOptions, &QAction::triggered, this, &TMainForm::acOptionsExecute);
    connect(acVariables, &QAction::triggered, this, &TMainForm::acVariablesExecute);
    connect(acCompile, &QAction::triggered, this, &TMainForm::acCompileExecute);
    connect(acNewAction, &QAction::triggered, this, &TMainForm::acNewActionExecute);
    connect(acRun, &QAction::triggered, this, &TMainForm::acRunExecute);
    connect(acDebug, &QAction::triggered, this, &TMainForm::acDebugExecute);
    connect(acStop, &QAction::triggered, this, &TMainForm::acStopExecute);
    connect(acStepOver, &QAction::triggered, this, &TMainForm::acStepOverExecute);
    connect(acTraceInto, &QAction::triggered, this, &TMainForm::acTraceIntoExecute);
    connect(acSkipAction, &QAction::triggered, this, &TMainForm::acSkipActionExecute);
    connect(acRunToCursor, &QAction::triggered, this, &TMainForm::acRunToCursorExecute);
    connect(acSkipToCursor, &QAction::triggered, this, &TMainForm::acSkipToCursorExecute);
    connect(acHelp, &QAction::triggered, this, &TMainForm::acHelpExecute);
    connect(acAbout, &QAction::triggered, this, &TMainForm::acAboutExecute);
    connect(acAddWatch, &QAction::triggered, this, &TMainForm::acAddWatchExecute);
    connect(acDeleteWatch, &QAction::triggered, this,
            [this] { DeleteWatch(TreeWatches->currentItem(), false); });
    connect(mnuClearMessages, &QAction::triggered, this, &TMainForm::mnuClearMessagesClick);
    connect(acBreakpoint, &QAction::triggered, this, &TMainForm::acBreakpointExecute);
    connect(acScriptStepOver, &QAction::triggered, this, &TMainForm::acScriptStepOverExecute);
    connect(acScriptTraceInto, &QAction::triggered, this, &TMainForm::acScriptTraceIntoExecute);
    connect(acScriptRun, &QAction::triggered, this, &TMainForm::acScriptRunExecute);
    connect(acScriptStop, &QAction::triggered, this, &TMainForm::acScriptStopExecute);
    connect(acEvaluate, &QAction::triggered, this, &TMainForm::acEvaluateExecute);
}

// Menu, toolbar and context menu share the same QAction objects, so enabling or disabling a
// command shows in all of them at once.
void TMainForm::CreateMenus() {
    // Kept in a member, since the recent files are built into this menu again after a good load or
    // a save.
    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addActions({acNew, acOpen, acSave, acSaveAs});
    mnuFile->addSeparator();
    mnuFile->addAction(acExit);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->addActions({acCut, acCopy, acPaste});
    edit->addSeparator();
    edit->addActions({acNewAction, acEditAction, acDeleteAction});
    edit->addSeparator();
    edit->addActions({acMoveUp, acMoveDown, acMoveLeft, acMoveRight});
    QMenu* project = menuBar()->addMenu(QStringLiteral("Project"));
    project->setObjectName(QStringLiteral("mnuProject"));
    project->addActions({acOptions, acVariables});
    project->addSeparator();
    project->addAction(acHistory);
    project->addAction(acCompile);
    QMenu* run = menuBar()->addMenu(QStringLiteral("Run"));
    run->addActions({acRun, acDebug, acStop});
    run->addSeparator();
    run->addActions({acStepOver, acTraceInto, acSkipAction});
    run->addSeparator();
    run->addActions({acRunToCursor, acSkipToCursor});
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addActions({acHelp, acAbout});

    QToolBar* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->addActions({acNew, acOpen, acSave});
    bar->addSeparator();
    bar->addActions({acRun, acDebug, acStop, acStepOver, acTraceInto, acSkipAction});
    bar->addSeparator();
    bar->addActions({acOptions, acVariables});
    bar->addSeparator();
    bar->addActions({acNewAction, acEditAction, acDeleteAction});
    bar->addSeparator();
    bar->addActions({acMoveUp, acMoveDown, acMoveLeft, acMoveRight});

    ActionsPopup = new QMenu(this);
    ActionsPopup->addActions({acRun, acStop});
    ActionsPopup->addSeparator();
    ActionsPopup->addActions({acNewAction, acEditAction, acDeleteAction});
    connect(ActionsPopup, &QMenu::aboutToShow, this, &TMainForm::UpdateState);
}

// The model stays the same object for the window's life; NewProject swaps the project inside it,
// so the view, its selection model and the connections made here stay valid.
void TMainForm::CreatePages() {
    Splitter1 = new TSplitter(Qt::Vertical);

    m_model = new TActionTreeModel(this);
    TreeActions = new TActionTreeView(Splitter1);
    TreeActions->setObjectName(QStringLiteral("TreeActions"));
    TreeActions->setModel(m_model);
    // The painter gets a function and not a pointer, because NewProject replaces the project
    // object: each call reads the current m_project.
    TreeActions->setItemDelegate(new TActionCellPainter(
        TreeActions, [this]() -> const TFlowProject* { return m_project.get(); }));
    // The expand arrows go into the name column; by default they would sit in column 0, which is
    // the gutter here.
    TreeActions->setTreePosition(TActionTreeModel::colName);
    TreeActions->setUniformRowHeights(true);
    TreeActions->setIconSize(QSize(18, 18));
    TreeActions->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeActions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeActions->setDragEnabled(true);
    TreeActions->setAcceptDrops(true);
    TreeActions->setDropIndicatorShown(true);
    TreeActions->setDragDropMode(QAbstractItemView::InternalMove);
    TreeActions->setDefaultDropAction(Qt::MoveAction);
    // A double click opens the editor, so it must not also open or close the row.
    TreeActions->setExpandsOnDoubleClick(false);
    // A stretched last section would take the leftover width, and SaveSettings would store that in
    // place of the width the user chose.
    TreeActions->header()->setStretchLastSection(false);
    TreeActions->header()->setMinimumSectionSize(16);
    TreeActions->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeActions->installEventFilter(this);
    connect(TreeActions, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        ActionsPopup->exec(TreeActions->viewport()->mapToGlobal(p));
    });
    // The open or closed state is kept in the action too, so that ExpandFromAction can restore it
    // when the rows are made anew.
    connect(TreeActions, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (TFlowAction* a = m_model->ActionAt(i))
            a->SetExpanded(true);
    });
    connect(TreeActions, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (TFlowAction* a = m_model->ActionAt(i))
            a->SetExpanded(false);
    });
    connect(TreeActions, &QTreeView::clicked, this, &TMainForm::TreeClicked);
    connect(TreeActions, &QTreeView::doubleClicked, this, [this] { acEditActionExecute(); });
    // The rows have already moved when this runs; what is left is to restore their open state,
    // selection and current row, and to note the change.
    connect(m_model, &TActionTreeModel::ActionsDropped, this,
            [this](const QList<TFlowAction*>& actions) {
                for (TFlowAction* a : actions)
                    ExpandFromAction(a);
                // One selection change for all moved rows: selecting them one by one costs a
                // merge and a state update per row.
                TreeActions->selectionModel()->select(RowsOf(m_model, actions),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
                // NoUpdate moves the current row without touching the selection just made.
                // SelectedAction needs a current row that is also selected, so the next command
                // acts on the first moved action.
                if (!actions.isEmpty())
                    TreeActions->selectionModel()->setCurrentIndex(
                        m_model->IndexOf(actions.first(), 0), QItemSelectionModel::NoUpdate);
                MarkModified();
                UpdateState();
            });

    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TreeMessages = new QTreeWidget();
    TreeMessages->setObjectName(QStringLiteral("TreeMessages"));
    TreeMessages->setHeaderHidden(true);
    TreeMessages->setUniformRowHeights(true);
    TreeMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    MessagesPopup = new QMenu(this);
    MessagesPopup->addAction(mnuClearMessages);
    connect(TreeMessages, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        MessagesPopup->exec(TreeMessages->viewport()->mapToGlobal(p));
    });
    PageControl1->addTab(TreeMessages, QStringLiteral("Messages"));

    TreeWatches = new QTreeWidget();
    TreeWatches->setObjectName(QStringLiteral("TreeWatches"));
    TreeWatches->setColumnCount(2);
    TreeWatches->setHeaderLabels({QStringLiteral("Watch Name"), QStringLiteral("Value")});
    TreeWatches->setColumnWidth(0, 150);
    TreeWatches->setColumnWidth(1, 500);
    TreeWatches->setRootIsDecorated(false);
    TreeWatches->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeWatches->installEventFilter(this);
    WatchesPopup = new QMenu(this);
    WatchesPopup->addActions({acAddWatch, acDeleteWatch});
    connect(TreeWatches, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        WatchesPopup->exec(TreeWatches->viewport()->mapToGlobal(p));
    });
    connect(TreeWatches, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { EditWatchValue(row); });
    PageControl1->addTab(TreeWatches, QStringLiteral("Watches"));

    auto* scriptPage = new QWidget();
    scriptPage->setObjectName(QStringLiteral("tsScript"));
    auto* scriptLayout = new QVBoxLayout(scriptPage);
    scriptLayout->setContentsMargins(0, 0, 0, 0);
    auto* scriptBar = new QToolBar(scriptPage);
    scriptBar->setObjectName(QStringLiteral("ToolBarScript"));
    scriptBar->addActions(
        {acBreakpoint, acScriptRun, acScriptStepOver, acScriptTraceInto, acScriptStop, acEvaluate});
    scriptLayout->addWidget(scriptBar);
    eScript = new TScriptEditor(scriptPage);
    eScript->setObjectName(QStringLiteral("eScript"));
    scriptLayout->addWidget(eScript);
    // The toolbar alone is not enough: in this context a shortcut works when the focus is inside a
    // widget that holds the action, and the editor is not a child of the toolbar.
    scriptPage->addActions(
        {acBreakpoint, acScriptStepOver, acScriptTraceInto, acScriptRun, acScriptStop, acEvaluate});
    connect(eScript, &TScriptEditor::GutterClicked, this, [this](int line) {
        eScript->ToggleBreakpoint(line);
        SyncScriptBreakpoint(line);
    });
    // The signal also comes with false, when a save or load resets the document; that must not
    // mark the project as changed.
    connect(eScript, &QPlainTextEdit::modificationChanged, this, [this](bool changed) {
        if (changed)
            MarkModified();
    });
    PageControl1->addTab(scriptPage, QStringLiteral("Script"));

    // addWidget puts each at the end in turn, which makes the tree index 0 and the pages index 1.
    // The stretch factors and the sizes in showEvent rely on that order.
    Splitter1->addWidget(TreeActions);
    Splitter1->addWidget(PageControl1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    pNewVersion = new TNewVersionBand(central);
    pNewVersion->setVisible(false);
    centralLayout->addWidget(pNewVersion);
    centralLayout->addWidget(Splitter1, 1);
    setCentralWidget(central);
    // A view makes its selection model in setModel, so this must come after that call; giving the
    // tree another model would leave these connections on the old one.
    connect(TreeActions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::UpdateState);
    connect(TreeActions->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainForm::UpdateState);
}

// Placement and splitter sizes are restored at the first showing only, so hiding and showing the
// window again keeps what the user has set since.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    LoadFormPlacement(this, UserIni());
    const int bottom = ReadIniInteger(UserIni(), QStringLiteral("Settings"),
                                      QStringLiteral("BottomPanel"), DesignBottomPanel);
    // Read after the placement is loaded, as that may change the window's height. A height of 600
    // with a stored 200 gives 400 and 200; at 220 the tree would get 20, so 50 takes its place.
    const int total = Splitter1->height();
    Splitter1->setSizes({qMax(50, total - bottom), bottom});
}

// ---------------------------------------------------------------- project

void TMainForm::NewProject() {
    // This asks nothing and waits for nothing, so the old project must have stopped, and its
    // changes been dealt with, before the call.
    TreeMessages->clear();
    RunRow = nullptr;
    // The model lets go of the old project before the assignment to m_project below destroys it.
    m_model->SetProject(nullptr);
    if (m_project)
        m_project->disconnect(this);
    m_scriptHooks.reset();
    m_project = std::make_unique<TFlowProject>();
    TFlowProject* project = m_project.get();
    project->SetTriggeredBy(QStringLiteral("OrvaneFlow desktop"));
    // These connections are automatic: a signal raised in the run thread is queued and its handler
    // runs in this window's thread, where widgets may be touched.
    connect(project, &TFlowProject::OnFinished, this, &TMainForm::ProjectFinished);
    connect(project, &TFlowProject::OnMessage, this, &TMainForm::ProjectMessage);
    connect(project, &TFlowProject::OnBreakpoint, this, &TMainForm::ProjectPaused);
    // Raised in the run thread: only a posted repaint may leave it.
    connect(project, &TFlowProject::OnActionChanged, this, &TMainForm::ActionChanged,
            Qt::DirectConnection);
    ConnectScriptHooks();
    m_model->SetProject(project);
    TreeWatches->clear();
    eScript->SetScriptText(QString());
    eScript->ClearBreakpoints();
    m_diskCopy.clear();
    // An empty m_diskCopy could also be the content of an empty file, so a separate flag says
    // whether the bytes are known.
    m_diskCopyKnown = false;
    m_damagedFile.clear();
    project->SetModified(false); // emptying the script editor is no change of the project
    // This is a title and no file name: the project's FileName() stays empty, which makes
    // acSaveExecute ask for one.
    SetTitle(QStringLiteral("untitled"));
}

void TMainForm::SetTitle(const QString& fileName) {
    m_titleName = fileName;
    UpdateTitle();
}

void TMainForm::UpdateTitle() {
    QString title = QStringLiteral("OrvaneFlow");
    if (!m_titleName.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(m_titleName).fileName();
    if (m_project && m_project->Modified())
        title += QStringLiteral(" *");
    // The timer comes here four times a second, so an unchanged title is left alone.
    if (title != windowTitle())
        setWindowTitle(title);
}

// Returns true when the caller may go on: nothing is running, or the user agreed and the run has
// ended by the time of the return. The question comes in untranslated.
bool TMainForm::CheckRunning(const QString& question) {
    TFlowProject* project = m_project.get();
    if (!project || !project->Busy())
        return true;
    if (!AskYesNo(TranslateText(question)))
        return false;
    // The run uses the project object until it ends: stop it and wait for that end.
    ScriptStopRequested = true;
    // The script, the project and a pause in the debugger are each told to stop, because the run
    // may be in any of them when the user answers.
    if (IProjectScript* script = project->ScriptEngine())
        script->Stop();
    project->RequestAbort();
    if (project->DebugState() == dcPaused)
        project->SetDebugState(dcAbort);
    // There is no time limit: this waits until Busy() turns false, however long that takes.
    while (project->Busy()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Returns true when the present project may be dropped: it is unchanged, was saved, or the user
// answered No. Cancel and a failed save give false.
bool TMainForm::CheckSave() {
    if (!m_project || !m_project->Modified())
        return true;
    switch (AskYesNoCancel(TranslateText(QStringLiteral("Save changes?")))) {
    case mrCancel:
        return false;
    case mrYes:
        // A save that did not happen (its dialog cancelled, a failure) ends the command, so
        // that the unsaved project is not dropped.
        if (m_project->FileName().isEmpty())
            return acSaveAsExecute();
        return SaveProject();
    default:
        return true;
    }
}

void TMainForm::acNewExecute() {
    if (!CheckRunning(QStringLiteral("Still running. Stop it?")) || !CheckSave())
        return;
    NewProject();
    UpdateState();
}

void TMainForm::acOpenExecute() {
    if (!CheckRunning(QStringLiteral("Still running. Stop it?")) || !CheckSave())
        return;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setNameFilter(TranslateText(QStringLiteral("OrvaneFlow project (*.ovproj)")));
    dialog.setDefaultSuffix(QStringLiteral("ovproj"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadProjectFile(dialog.selectedFiles().first());
    UpdateState();
}

// Returns false when CheckRunning or CheckSave held the command back. True does not mean that a
// file was loaded: a missing file also gives true.
bool TMainForm::OpenProjectFile(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return true;
    if (!CheckRunning(QStringLiteral("Still running. Stop it?")) || !CheckSave())
        return false;
    LoadProjectFile(fileName);
    UpdateState();
    return true;
}

// Replaces the current project without asking. A path that is no plain file leaves all as it was,
// while a file that fails during reading still becomes the shown project, with whatever was read.
void TMainForm::LoadProjectFile(const QString& fileName) {
    if (!QFileInfo(fileName).isFile())
        return;
    NewProject();
    const QString fullName = QFileInfo(fileName).absoluteFilePath();
    SetTitle(fullName);
    m_project->SetFileName(fullName);
    // The tree shows whatever was read, also when the reading stopped halfway.
    m_model->SetProject(nullptr);
    // Two flags for three outcomes: a good read changes neither; a parse error clears whole, and
    // the part read counts as changed; another error sets unreadable, which keeps the file out of
    // the recent list.
    bool whole = true;
    bool unreadable = false;
    try {
        QFile file(fullName);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(fullName), file.errorString()));
        // The raw bytes are kept before any decoding: DiskCopyChanged compares bytes, so a change
        // of encoding or line ends by another program is noticed too.
        m_diskCopy = file.readAll();
        m_diskCopyKnown = true;
        m_project->LoadFromStrings(DecodeComponentText(m_diskCopy).split(QLatin1Char('\n')));
    } catch (const EParserError& e) {
        whole = false;
        ShowError(e.Message() + QStringLiteral("\n\n") +
                  TranslateText(QStringLiteral("The project shows what could be read. Saving it "
                                               "will replace the damaged file.")));
    } catch (const Exception& e) {
        unreadable = true;
        ShowError(e.Message());
    } catch (const std::exception& e) {
        unreadable = true;
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    // Attached again after the reading and before ExpandFromAction, which needs the rows to exist.
    m_model->SetProject(m_project.get());
    for (TFlowAction* action : m_project->GetActionList())
        ExpandFromAction(action);
    eScript->SetScriptText(m_project->Script().join(QLatin1Char('\n')));
    for (const QString& name : m_project->Watches())
        AddWatchRow(name);
    // A damaged file counts as changed, so that closing asks and saving asks before it
    // replaces the file.
    m_project->SetModified(!whole);
    m_damagedFile = whole ? QString() : fullName;
    // Resetting the document can raise modificationChanged with false, which marks nothing, so the
    // project's flag set above stays.
    eScript->document()->setModified(false);
    // Only files that read well are offered again.
    if (whole && !unreadable) {
        RecentFiles->AddFile(fullName);
        RecentFiles->BuildMenu(mnuFile);
    }
    UpdateTitle();
}

// Goes on below a closed row too, so that a branch opened later shows its inner rows as they were.
void TMainForm::ExpandFromAction(TFlowAction* action) {
    // Rows keep the expanded state their actions were saved with.
    if (action->Expanded())
        TreeActions->setExpanded(m_model->IndexOf(action, 0), true);
    for (TFlowAction* child : action->GetActionList())
        ExpandFromAction(child);
}

// Tells whether saving would overwrite content this window has not seen. Bytes are compared and
// not times, so a file rewritten with the same content raises no question.
bool TMainForm::DiskCopyChanged() const {
    const QString name = m_project->FileName();
    QFile file(name);
    if (!file.exists())
        return false;
    if (!m_diskCopyKnown)
        return true; // another file of that name, made since this project got its name
    if (!file.open(QIODevice::ReadOnly))
        return false; // the save itself reports why it cannot write
    return file.readAll() != m_diskCopy;
}

// Reads the file back after a save to learn what is now on disk. If that fails the copy counts as
// unknown and the next save asks before overwriting.
void TMainForm::RememberDiskCopy() {
    QFile file(m_project->FileName());
    m_diskCopyKnown = file.open(QIODevice::ReadOnly);
    m_diskCopy = m_diskCopyKnown ? file.readAll() : QByteArray();
}

// Writes to the project's present file name, which must not be empty, and returns false if the
// user declined or the writing failed. Both questions come before anything is written.
bool TMainForm::SaveProject() {
    m_project->SetScript(eScript->ScriptLines());
    if (DiskCopyChanged() &&
        !AskYesNo(Format(TranslateText(QStringLiteral(
                             "The file %s has been changed by another program. Overwrite it?")),
                         {Variant(m_project->FileName())})))
        return false;
    // Asked when the damaged file itself is the target; saving under another name leaves it alone
    // and needs no question.
    if (!m_damagedFile.isEmpty() && m_project->FileName() == m_damagedFile &&
        !AskYesNo(Format(TranslateText(QStringLiteral(
                             "The file %s could not be read whole. Replace it with what was "
                             "read?")),
                         {Variant(QDir::toNativeSeparators(m_damagedFile))})))
        return false;
    try {
        m_project->SaveToFile();
    } catch (const Exception& e) {
        ShowError(e.Message());
        return false;
    }
    // Must follow SaveToFile: without the fresh copy the next save would take this window's own
    // output for a change by another program.
    RememberDiskCopy();
    if (m_project->FileName() == m_damagedFile)
        m_damagedFile.clear();
    eScript->document()->setModified(false);
    RecentFiles->AddFile(m_project->FileName());
    RecentFiles->BuildMenu(mnuFile);
    UpdateTitle();
    return true;
}

void TMainForm::acSaveExecute() {
    if (m_project->FileName().isEmpty())
        acSaveAsExecute();
    else
        SaveProject();
}

// Returns true when the project has been written under the chosen name; CheckSave relies on false
// after Cancel or a failed save.
bool TMainForm::acSaveAsExecute() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(TranslateText(QStringLiteral("OrvaneFlow project (*.ovproj)")));
    dialog.setDefaultSuffix(QStringLiteral("ovproj"));
    if (!m_project->FileName().isEmpty())
        dialog.selectFile(m_project->FileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString name = dialog.selectedFiles().first();
    const QString oldName = m_project->FileName();
    // The new name is set first, because SaveProject writes to FileName() and runs its checks
    // against it; a failure puts the old name back.
    m_project->SetFileName(name);
    // A file chosen (and confirmed) in the dialog is the user's to replace.
    m_diskCopyKnown = false;
    QFile existing(name);
    // With the chosen file's bytes taken as known, DiskCopyChanged finds no difference and the
    // user is not asked about overwriting a second time. For a name without a file it returns
    // false anyway.
    if (existing.open(QIODevice::ReadOnly)) {
        m_diskCopy = existing.readAll();
        m_diskCopyKnown = true;
    }
    if (!SaveProject()) {
        m_project->SetFileName(oldName);
        return false;
    }
    // SaveProject has already refreshed the title, but with the old name in m_titleName.
    SetTitle(name);
    return true;
}

void TMainForm::acExitExecute() {
    // close() leads to closeEvent, which runs the same check again; the run has ended by then, so
    // the question comes once.
    if (!CheckRunning(QStringLiteral("Still running. Exit anyway?")))
        return;
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. The settings are written after both checks have
    // passed, so a close that was called off stores nothing.
    if (!CheckRunning(QStringLiteral("Still running. Exit anyway?")) || !CheckSave()) {
        event->ignore();
        return;
    }
    SaveSettings();
    if (m_evaluateForm)
        m_evaluateForm->hide();
    event->accept();
}

void TMainForm::SaveSettings() {
    const QString ini = UserIni();
    RecentFiles->SaveToIni(ini);
    for (int c = 0; c < TActionTreeModel::colCount; ++c)
        WriteIniInteger(ini, QStringLiteral("Columns"), QStringLiteral("Column%1").arg(c + 1),
                        TreeActions->columnWidth((c + 1) % TActionTreeModel::colCount));
    SaveFormPlacement(this, ini);
    // showEvent reads this back as the lower panel's size; the tree's height is not stored, as it
    // takes the rest.
    WriteIniInteger(ini, QStringLiteral("Settings"), QStringLiteral("BottomPanel"),
                    PageControl1->height());
}

void TMainForm::RecentFileClick(QAction* item) {
    OpenProjectFile(TqzRecentFiles::FileOfItem(item));
}

void TMainForm::acAboutExecute() {
    ShowAboutBox(QStringLiteral("Orvane Flow"), ProductWebPage(), QString(), QString(), this);
}

void TMainForm::acHelpExecute() {
    // The desktop's viewer for the help file opens it at its start, its table of contents.
    OpenDocumentFile(GetExePath() + QStringLiteral("OrvaneFlow.chm"));
}

void TMainForm::acHistoryExecute() {
    // The statistics form is given the project's file name, so a project that was never saved has
    // nothing to hand it.
    if (!m_project || m_project->Busy() || m_project->FileName().isEmpty())
        return;
    if (!m_project->History()) {
        ShowInfo(TranslateText(QStringLiteral("Enable history in Project options.")));
        return;
    }
    TProjectStatsForm form(this);
    form.SetProjectFileName(m_project->FileName());
    form.exec();
}

void TMainForm::acOptionsExecute() {
    if (EditProjectOptions(m_project.get(), this))
        MarkModified();
    UpdateState();
}

void TMainForm::acVariablesExecute() {
    if (EditProjectVariables(m_project.get(), this)) {
        MarkModified();
        RepaintWatches();
    }
    UpdateState();
}

void TMainForm::acCompileExecute() {
    // The program carries the script as the editor shows it now, saved or not.
    CompileToStandaloneExe(*m_project, eScript->ScriptLines(), this);
}

void TMainForm::MarkModified() {
    if (m_project)
        m_project->SetModified(true);
}

// ---------------------------------------------------------------- tree commands

TFlowAction* TMainForm::SelectedAction() const {
    // The current row and the selection are separate in Qt: a Ctrl+click can leave the current row
    // unselected, and then the result is null. With several rows selected, commands still act on
    // the current one alone.
    const QModelIndex current = TreeActions->selectionModel()->currentIndex();
    if (!current.isValid() ||
        !TreeActions->selectionModel()->isRowSelected(current.row(), current.parent()))
        return nullptr;
    return m_model->ActionAt(current);
}

// Opens the ancestors first, so the row can be seen, then makes it both current and selected.
// Whole rows are selected because SelectedAction tests isRowSelected.
void TMainForm::SelectAction(TFlowAction* action) {
    const QModelIndex index = m_model->IndexOf(action, 0);
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        TreeActions->setExpanded(p, true);
    TreeActions->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    TreeActions->scrollTo(index);
}

// A click in the enabled column or the gutter flips that flag of the clicked action; clicks in
// other columns return early. A breakpoint counts as a change of the project just as the enabled
// flag does.
void TMainForm::TreeClicked(const QModelIndex& index) {
    TFlowAction* action = m_model->ActionAt(index);
    if (!action)
        return;
    if (index.column() == TActionTreeModel::colEnabled)
        action->SetEnabled(!action->Enabled());
    else if (index.column() == TActionTreeModel::colMarker)
        action->SetBreakPoint(!action->BreakPoint());
    else
        return;
    MarkModified();
    m_model->Refresh(action);
    UpdateState();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Delete passes this test and deletes like Delete alone, while Ctrl+Enter goes on to
        // the tree.
        const bool onlyCtrl = key->modifiers() == Qt::ControlModifier;
        if (watched == TreeActions && !onlyCtrl) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                acEditActionExecute();
                return true;
            case Qt::Key_Delete:
                acDeleteActionExecute();
                return true;
            case Qt::Key_Insert:
                // trigger() does nothing while the command is disabled; the key is taken in either
                // case and does not reach the tree.
                if (acNewAction->isVisible())
                    acNewAction->trigger();
                return true;
            default:
                break;
            }
        }
        if (watched == TreeWatches && key->key() == Qt::Key_Delete) {
            DeleteWatch(TreeWatches->currentItem(), true);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::acNewActionExecute() {
    if (m_project->Busy())
        return;
    // A null entry adds nothing. Otherwise the new object goes to AddNewAction, which either puts
    // it into the project or deletes it.
    if (const TRegisteredFlowAction* entry = SelectNewAction(this))
        AddNewAction(entry->Create());
    UpdateState();
}

// The action is in the project before its editor opens, and a cancelled editor takes it out and
// deletes it, so the caller must not use the pointer after false is returned.
bool TMainForm::AddNewAction(TFlowAction* action, bool showEditor) {
    TFlowAction* selected = SelectedAction();
    TFlowObject* parent = selected ? selected->Parent() : m_project.get();
    // The new action becomes the next sibling of the selected one: index 2 gives position 3.
    // Without a selection, a project of 5 top-level actions gives 5, the end.
    const int position = selected ? int(parent->GetActionList().indexOf(selected)) + 1
                                  : int(parent->GetActionList().size());
    action->SetEnabled(true);
    m_model->Insert(parent, position, action);
    if (showEditor) {
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action, this));
        if (editor) {
            editor->PrepareNew();
            if (editor->exec() != QDialog::Accepted) {
                // The model gives up the row before the object is deleted, so that the tree holds
                // no pointer to freed memory.
                m_model->Remove(action);
                delete action;
                return false;
            }
        }
    }
    if (selected)
        TreeActions->expandRecursively(m_model->IndexOf(selected, 0));
    else
        TreeActions->expandAll();
    SelectAction(action);
    MarkModified();
    UpdateState();
    return true;
}

void TMainForm::acEditActionExecute() {
    TFlowAction* action = SelectedAction();
    if (!action)
        return;
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action, this));
    if (!editor)
        return;
    editor->PrepareEdit();
    if (editor->exec() == QDialog::Accepted) {
        MarkModified();
        m_model->Refresh(action);
    }
    UpdateState();
}

void TMainForm::acDeleteActionExecute() {
    TFlowAction* action = SelectedAction();
    // Nothing is deleted during a run, which may be using the action.
    if (!action || m_project->Busy())
        return;
    if (!AskYesNo(Format(TranslateText(QStringLiteral("Delete action %s?")),
                         {Variant(action->DisplayName())})))
        return;
    m_model->Remove(action);
    delete action;
    MarkModified();
    UpdateState();
}

// Trades places with the previous sibling; the first of its list stays put. With A, B, C, moving C
// from 2 to 1 gives A, C, B.
void TMainForm::acMoveUpExecute() {
    TFlowAction* action = SelectedAction();
    if (!action || !action->PreviousAction())
        return;
    TFlowObject* parent = action->Parent();
    m_model->Move({action}, parent, int(parent->GetActionList().indexOf(action)) - 1);
    SelectAction(action);
    MarkModified();
    UpdateState();
}

void TMainForm::acMoveDownExecute() {
    TFlowAction* action = SelectedAction();
    if (!action || !action->NextAction())
        return;
    TFlowObject* parent = action->Parent();
    // The target is counted while the action is still in its old place, so one step down is index
    // + 2: in A, B, C, moving A to 2 puts it before C, which gives B, A, C.
    m_model->Move({action}, parent, int(parent->GetActionList().indexOf(action)) + 2);
    SelectAction(action);
    MarkModified();
    UpdateState();
}

void TMainForm::acMoveLeftExecute() {
    TFlowAction* action = SelectedAction();
    TFlowAction* container = action ? action->ParentAction() : nullptr;
    if (!container || !container->IsContainer())
        return;
    TFlowObject* outer = container->Parent();
    // The action lands right before its old container in the outer list: first, loop(a, b) becomes
    // first, b, loop(a) when b is moved.
    m_model->Move({action}, outer, int(outer->GetActionList().indexOf(container)));
    SelectAction(action);
    MarkModified();
    UpdateState();
}

void TMainForm::acMoveRightExecute() {
    TFlowAction* action = SelectedAction();
    if (!action)
        return;
    TFlowAction* container = action->NextAction();
    // Looks past siblings that cannot hold actions: with a, b and a loop in one list, moving a
    // makes it the loop's first child and b stays. With no container further down nothing happens.
    while (container && !container->IsContainer())
        container = container->NextAction();
    if (!container)
        return;
    m_model->Move({action}, container, 0);
    TreeActions->setExpanded(m_model->IndexOf(container, 0), true);
    SelectAction(action);
    MarkModified();
    UpdateState();
}

void TMainForm::acCopyExecute() {
    if (eScript->hasFocus()) {
        eScript->copy();
        return;
    }
    // The clipboard gets the action as text, which acPasteExecute can read back. Copying leaves
    // the project as it is, so there is no test for a run.
    TFlowAction* action = SelectedAction();
    if (action)
        Interaction().SetClipboardText(WriteComponentToText(action));
}

void TMainForm::acCutExecute() {
    if (eScript->hasFocus()) {
        eScript->cut();
        return;
    }
    TFlowAction* action = SelectedAction();
    if (!action || m_project->Busy())
        return;
    // The text is taken while the object still exists. Unlike Delete, this asks nothing, as the
    // action can be pasted back.
    Interaction().SetClipboardText(WriteComponentToText(action));
    m_model->Remove(action);
    delete action;
    MarkModified();
    UpdateState();
}

QString TMainForm::UniqueActionName(const QString& name) const {
    // For "Copy" the first try is "Copy1", then "Copy2" if that is taken. A number is added even
    // when the name itself is free, so "Copy1" becomes "Copy11" if no action has that name.
    for (int n = 1;; ++n) {
        const QString candidate = name + QString::number(n);
        if (!m_project->ActionByName(candidate))
            return candidate;
    }
}

void TMainForm::acPasteExecute() {
    if (eScript->hasFocus()) {
        eScript->paste();
        return;
    }
    if (m_project->Busy())
        return;
    // Windows line ends are replaced first: if lone carriage returns went before them, each pair
    // would become two line breaks.
    QString text = Interaction().ClipboardText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Read inside a scratch project; what is not an action's text is dropped without a word.
    TFlowAction* pasted = nullptr;
    try {
        TFlowProject scratch;
        // The text is wrapped in a project object, so that the reader meets the action as a child
        // of the scratch project. A failure here leaves the real project untouched.
        ReadComponentFromText(
            &scratch, QStringLiteral("object TFlowProject\n") + text + QStringLiteral("\nend\n"),
            [](const QString&) { return false; });
        if (scratch.GetActionList().isEmpty())
            return;
        // Only the first action is kept. It must be taken out before the scratch project goes out
        // of scope, so that it can live on in the real one.
        pasted = scratch.GetActionList().first();
        scratch.RemoveAction(pasted);
    } catch (...) {
        return;
    }
    TFlowAction* selected = SelectedAction();
    TFlowObject* parent = selected ? selected->Parent() : m_project.get();
    const int position = selected ? int(parent->GetActionList().indexOf(selected)) + 1
                                  : int(parent->GetActionList().size());
    m_model->Insert(parent, position, pasted);
    // Fresh names, the action first, then its children depth-first.
    std::function<void(TFlowAction*)> rename = [&](TFlowAction* a) {
        // The action is already in the project at this point, so a name given to one pasted action
        // can be found as taken when the next is named.
        a->SetDisplayName(UniqueActionName(a->DisplayName()));
        for (TFlowAction* child : a->GetActionList())
            rename(child);
    };
    rename(pasted);
    m_model->Refresh(pasted);
    // The view knows nothing of the new rows' open state, so it is applied from the pasted
    // actions.
    ExpandFromAction(pasted);
    SelectAction(pasted);
    MarkModified();
    UpdateState();
}

} // namespace Designer
