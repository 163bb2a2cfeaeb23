/*
 * Runs the server's main window: a tree of triggers with their runs as child rows, kept in step
 * with the trigger list. Start loads the list, builds the tree and starts the timer; each tick
 * fires what is due, and the list's start and finish callbacks open and close the run rows. In
 * configure mode neither timer nor remote server runs, and the rows come from reports over a pipe.
 * Commands change list and tree together, taking the list's lock to add, remove or move a trigger.
 * Ending stops the timer, asks, aborts the runs, waits for them and then closes.
 */
#include "FMainServer.h"

#include "FNewTrigger.h"
#include "FQuickRun.h"
#include "FSettings.h"
#include "FTCPServer.h"
#include "FTriggerEdit.h"
#include "FlowServerClasses.h"
#include "HotKeys.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "core/qzTranslatorStrings.h"
#include "flow/FlowProject.h"
#include "flow/forms/DMFlow.h"
#include "flow/forms/FAbout.h"
#include "flow/forms/FProjectStats.h"
#include "platform/shell/ShellOpen.h"
#include "platform/x11/X11HotKeys.h"
#include "qzPipes.h"
#include "stream/qzClassRegistry.h"
#include "stream/qzComponentStream.h"
#include "ui/FTriggerFrame.h"
#include "ui/ImageList.h"
#include "ui/qzMsgBox.h"
#include "ui/qzTranslators.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The longest text a run row keeps, in characters.
constexpr int MaxRunText = 255;

QString NowText() {
    return ShortDateLongTimeText(Now());
}

QString LongTimeText(TDateTime value) {
    return FormatDateTime(FormatSettings().LongTimeFormat, value);
}

// Translates the pattern first and fills in the value afterwards, so the translation is looked up
// by the fixed text with its %s still in place.
QString Fill(const char* text, const QString& value) {
    return Format(TranslateText(QString::fromLatin1(text)), {Variant(value)});
}

} // namespace

// Cuts the text at the limit. EndRunNode passes the old text with an addition, so the limit
// applies to the sum of both.
void TTriggerNode::SetText(const QString& text) {
    Text = text.left(MaxRunText);
}

TOrvaneFlowServerMainForm::TOrvaneFlowServerMainForm(bool configureMode,
                                                     const QString& settingsFolder, QWidget* parent)
    : QMainWindow(parent), m_configureMode(configureMode),
      m_list(std::make_unique<TFlowServerFile>()) {
    setObjectName(QStringLiteral("OrvaneFlowServerMainForm"));
    setWindowTitle(QStringLiteral("OrvaneFlow Server"));
    setWindowIcon(ApplicationIcon());
    resize(560, 420);
    MsgBoxGlyphs = false;
    m_translator = CreateGlobalTranslator(this);

    m_settingsFolder = settingsFolder;
    // Without a given folder, configure mode works on the settings common to the machine and the
    // normal mode on those of the user.
    if (m_settingsFolder.isEmpty())
        m_settingsFolder = (m_configureMode ? CommonAppDataRoot() : UserAppDataRoot()) +
                           QStringLiteral("/OrvaneFlow/");
    // The file name is appended directly to the folder, so the folder has to end in a delimiter.
    m_settingsFolder = IncludeTrailingPathDelimiter(m_settingsFolder);
    m_list->SetFileName(m_settingsFolder + QString::fromLatin1(TriggersFileName));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pErrors = new QLabel(QStringLiteral("There are time triggers on the server but timer is "
                                          "disabled."),
                           central);
    m_pErrors->setObjectName(QStringLiteral("pErrors"));
    m_pErrors->setStyleSheet(QStringLiteral("QLabel { background: #ffe0e0; padding: 4px; }"));
    m_pErrors->hide();
    layout->addWidget(m_pErrors);
    m_tree = new QTreeWidget(central);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status")});
    m_tree->setRootIsDecorated(true);
    // The tree's own context menu is off because eventFilter opens the popup itself on a right
    // click.
    m_tree->setContextMenuPolicy(Qt::NoContextMenu);
    m_tree->setColumnWidth(1, 90);
    // Both filters are needed: key presses arrive at the tree, while mouse and resize events
    // arrive at its viewport.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    layout->addWidget(m_tree, 1);
    setCentralWidget(central);
    // This label lies in no layout; StopAll sizes it, centres it over the window and shows it
    // while it waits.
    m_eStopping = new QLabel(QStringLiteral("Stopping triggers, please wait..."), this);
    m_eStopping->setObjectName(QStringLiteral("eStopping"));
    m_eStopping->setAlignment(Qt::AlignCenter);
    m_eStopping->setFrameShape(QFrame::Panel);
    m_eStopping->setAutoFillBackground(true);
    m_eStopping->hide();
    m_statusPanel = new QLabel(statusBar());
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    statusBar()->addWidget(m_statusPanel, 1);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    // A first value; SetTimerActive replaces it with the list's own interval.
    m_timer->setInterval(10000);
    connect(m_timer, &QTimer::timeout, this,
            [this]() { RunShowingErrors([this]() { TimerTick(); }); });

    CreateActions();

    m_trayIcon = new QSystemTrayIcon(ApplicationIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setToolTip(QStringLiteral("OrvaneFlow Server"));
    m_trayIcon->setContextMenu(TrayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    ShowMainWindow();
            });

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { acEditTrigger->trigger(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, &TOrvaneFlowServerMainForm::TreeClicked);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this]() { UpdateActions(); });

    // In configure mode the runs take place in another process, which reports them over this pipe.
    // The handler is set before Open, so that the first message already finds it.
    if (m_configureMode) {
        acClose->setText(QStringLiteral("Exit"));
        m_pipe = std::make_unique<TPipeServer>(QString::fromLatin1(PipeName), PipeMessageSize);
        m_pipe->OnMessage = [this](const QByteArray& message) { PipeMessage(message); };
        try {
            m_pipe->Open();
        } catch (const Exception&) {
            // Without the pipe the window shows no runs of the service; it works otherwise.
        }
    } else {
        // Closing the window hides it in the tray. With Qt's default setting, the last window to
        // close would end the program.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    LoadColumns();
    // Comes after the widgets, actions and menus are built, so that the form is complete when it
    // is translated.
    TranslateForm(this);

    // The callbacks are in place before Start arms the triggers, so a run that begins right then
    // already gets its row.
    m_list->OnTriggerStart = [this](TTriggerThread* thread) { TriggerStarted(thread); };
    m_list->OnTriggerFinish = [this](TTriggerThread* thread) { TriggerFinished(thread); };

    // Log-off and shut-down: the session manager asks first, as "Exit" does; when the
    // session ends, the runs are stopped before the program goes.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            // Without leave to ask, the question's own answer after its count-down: Yes.
            if (!manager.allowsInteraction())
                return;
            // CanEndSession may put up a question, which the session manager permits between
            // allowsInteraction and release. The answer is kept so that the interaction is
            // released before the shut-down is cancelled.
            const bool mayEnd = CanEndSession();
            manager.release();
            if (!mayEnd)
                manager.cancel();
        });
        // Also reached after Exit, which has already stopped the runs; StopAll then finds none to
        // wait for.
        connect(app, &QCoreApplication::aboutToQuit, this, [this]() {
            SetTimerActive(false);
            StopAll();
        });
    }
}

// Takes the parts down in order of dependence: timer, pipe and remote server first, since they
// call into the form or use the list, then the hot key, the tree and at last the triggers.
TOrvaneFlowServerMainForm::~TOrvaneFlowServerMainForm() {
    SaveTranslations();
    m_timer->stop();
    m_pipe.reset();
    m_remoteServer.reset();
    if (m_hotKeys && m_quickRunKey)
        m_hotKeys->Unregister(m_quickRunKey);
    // The tree refers to the list's triggers: it goes first.
    m_tree->clear();
    for (int i = 0; i < m_list->Count(); ++i)
        m_list->GetTrigger(i)->SetActive(false);
}

// Creates the commands and then the menus that share them. A command in several menus is one
// QAction, so UpdateActions enables or disables it in all of them at once.
void TOrvaneFlowServerMainForm::CreateActions() {
    // Each handler runs inside RunShowingErrors, and UpdateActions follows, since a command may
    // change the selection, the runs or the modified state.
    auto make = [this](const char* name, const char* caption, auto handler) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler]() {
            RunShowingErrors([this, handler]() { (this->*handler)(); });
            UpdateActions();
        });
        return action;
    };
    using F = TOrvaneFlowServerMainForm;
    acNewTrigger = make("acNewTrigger", "New trigger", &F::NewTrigger);
    acEditTrigger = make("acEditTrigger", "Edit trigger", &F::EditTrigger);
    acDeleteTrigger = make("acDeleteTrigger", "Delete trigger", &F::DeleteTrigger);
    acExecute = make("acExecute", "Execute", &F::Execute);
    acStop = make("acStop", "Stop", &F::Stop);
    acEditProject = make("acEditProject", "Edit project", &F::EditProject);
    acReloadProject = make("acReloadProject", "Reload project", &F::ReloadProject);
    acProjectStatistics = make("acProjectStatistics", "Project statistics", &F::ProjectStatistics);
    acReset = make("acReset", "Reset all triggers", &F::ResetTriggers);
    acSave = make("acSave", "&Save", &F::Save);
    acSave->setShortcut(QKeySequence::Save);
    acCut = make("acCut", "Cut", &F::Save);
    // The helper takes just member functions without arguments. Commands that need one, such as
    // CutOrCopy or Move, are made with Save in its place, which is disconnected at once before the
    // real handler is connected; leaving it connected would save the file on every use.
    disconnect(acCut, &QAction::triggered, this, nullptr);
    connect(acCut, &QAction::triggered, this, [this]() {
        RunShowingErrors([this]() { CutOrCopy(true); });
        UpdateActions();
    });
    acCopy = make("acCopy", "Copy", &F::Save);
    disconnect(acCopy, &QAction::triggered, this, nullptr);
    connect(acCopy, &QAction::triggered, this, [this]() {
        RunShowingErrors([this]() { CutOrCopy(false); });
        UpdateActions();
    });
    acPaste = make("acPaste", "Paste", &F::Paste);
    acMoveUp = make("acMoveUp", "Move up", &F::Save);
    disconnect(acMoveUp, &QAction::triggered, this, nullptr);
    connect(acMoveUp, &QAction::triggered, this, [this]() {
        RunShowingErrors([this]() { Move(-1); });
        UpdateActions();
    });
    acMoveDown = make("acMoveDown", "Move down", &F::Save);
    disconnect(acMoveDown, &QAction::triggered, this, nullptr);
    connect(acMoveDown, &QAction::triggered, this, [this]() {
        RunShowingErrors([this]() { Move(1); });
        UpdateActions();
    });
    acSettings = make("acSettings", "Settings", &F::Settings);
    acQuickRun = make("acQuickRun", "Quick Action Run", &F::QuickRun);
    acHelp = make("acHelp", "Help", &F::Help);
    acAbout = make("acAbout", "About", &F::About);
    acMainWindow = make("acMainWindow", "Show main window", &F::ShowMainWindow);
    acClose = make("acClose", "Close", &F::Save);
    disconnect(acClose, &QAction::triggered, this, nullptr);
    // Goes straight to close, so closeEvent decides whether the window hides or the program ends.
    connect(acClose, &QAction::triggered, this, [this]() { close(); });
    acExit = make("acExit", "E&xit", &F::Exit);
    acClearMessages = make("acClearMessages", "Clear messages", &F::ClearMessages);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->menuAction()->setObjectName(QStringLiteral("mnuFile"));
    file->addActions({acSave, acSettings});
    file->addSeparator();
    file->addAction(acClose);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->menuAction()->setObjectName(QStringLiteral("mnuEdit"));
    edit->addActions({acCut, acCopy, acPaste});
    edit->addSeparator();
    edit->addActions({acNewTrigger, acEditTrigger, acDeleteTrigger, acMoveUp, acMoveDown});
    edit->addSeparator();
    edit->addAction(acReset);
    QMenu* run = menuBar()->addMenu(QStringLiteral("Run"));
    run->menuAction()->setObjectName(QStringLiteral("mnuRun"));
    run->addActions({acExecute, acStop});
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->menuAction()->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({acHelp, acAbout});

    TreePopup = new QMenu(this);
    TreePopup->setObjectName(QStringLiteral("TreePopup"));
    // A first filling; ShowPopup clears this menu and fills it again to suit the selected row.
    TreePopup->addActions({acExecute, acStop, acEditProject, acReloadProject, acProjectStatistics});
    TreePopup->addSeparator();
    TreePopup->addActions({acNewTrigger, acEditTrigger, acDeleteTrigger});
    TreePopup->addSeparator();
    TreePopup->addAction(acClearMessages);

    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    TrayMenu->addActions({acMainWindow, acQuickRun});
    TrayMenu->addSeparator();
    TrayMenu->addAction(acExit);
}

// Has to be called before Start, which registers the quick-run key with this service. A null
// service is allowed: the program then has no quick-run key.
void TOrvaneFlowServerMainForm::SetHotKeyService(IHotKeyService* hotKeys) {
    m_hotKeys = hotKeys;
    if (m_hotKeys)
        m_hotKeys->OnPressed = [this](quint32 value) {
            // Zero means that no key is registered, so it must not match an m_quickRunKey that is
            // also zero.
            if (value && value == m_quickRunKey)
                acQuickRun->trigger();
        };
}

QString TOrvaneFlowServerMainForm::UserIni() const {
    return GetUserIniFileName(QStringLiteral("OrvaneFlow"));
}

// ---------------------------------------------------------------- start-up

void TOrvaneFlowServerMainForm::Start() {
    // The order matters: the list is loaded before the tree is built from it, and the timer starts
    // after every trigger has its node. An exception in one step is shown and the later steps are
    // skipped.
    RunShowingErrors([this]() {
        QDir().mkpath(m_settingsFolder);
        // On a first start there is no file yet, and the list simply stays empty.
        if (QFileInfo::exists(m_list->FileName()))
            m_list->LoadFromFile();
        LoadFormPlacement(this, UserIni());
        BuildTree();
        RegisterQuickRunHotKey();
        UpdateActions();
        UpdateRemoteServer();
        SetTimerActive(true);
        UpdateTimerWarning();
    });
}

void TOrvaneFlowServerMainForm::BuildTree() {
    m_tree->clear();
    // The nodes come before the arming below: if a trigger fires as it is armed, TriggerStarted
    // looks for its node and throws when there is none.
    for (int i = 0; i < m_list->Count(); ++i)
        AddTriggerNode(m_list->GetTrigger(i));
    if (m_configureMode) {
        // The service runs the triggers; this window only reads when they last ran.
        for (int i = 0; i < m_list->Count(); ++i)
            m_list->GetTrigger(i)->ReadLastExecuted();
    } else {
        m_list->ArmAtStart();
    }
    // The nodes were first painted before arming or reading the last run, and both can change a
    // trigger's colour, so they are painted again.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        RepaintNode(static_cast<TTriggerNode*>(m_tree->topLevelItem(i)));
}

// Puts the node at the end of the tree. The place must match the trigger's place in the list,
// because Move uses the same index for both.
TTriggerNode* TOrvaneFlowServerMainForm::AddTriggerNode(TFlowTrigger* trigger) {
    auto* node = new TTriggerNode();
    node->Trigger = trigger;
    node->NodeKind = TTriggerNode::nkTrigger;
    m_tree->addTopLevelItem(node);
    RepaintNode(node);
    return node;
}

// A trigger row shows "Running" or successes over runs: "3/5" means that three of five finished
// runs count as successes. Run rows have no status text.
QString TOrvaneFlowServerMainForm::NodeStatusText(const TTriggerNode* node) {
    if (node->NodeKind != TTriggerNode::nkTrigger)
        return QString();
    if (node->State == 5)
        return TranslateText(QStringLiteral("Running"));
    return QStringLiteral("%1/%2").arg(node->Successes).arg(node->Runs);
}

void TOrvaneFlowServerMainForm::RepaintNode(TTriggerNode* node) {
    if (!node)
        return;
    // Trigger rows take their icon from the trigger, run rows from their state. State 5 is a run
    // in progress; EndRunNode sets 0 for success or stopped, 2 for aborted and 1 for an error.
    TImageList* images = DataModuleFlow()->ImagesTriggers();
    if (node->NodeKind == TTriggerNode::nkTrigger) {
        TFlowTrigger* trigger = node->Trigger;
        QString name = trigger->DisplayName();
        if (!trigger->Description().isEmpty())
            name += QStringLiteral(" - ") + trigger->Description();
        node->setText(0, name);
        node->setText(1, NodeStatusText(node));
        node->setIcon(0, images->Icon(trigger->GetImageIndex()));
        node->setToolTip(0, trigger->GetHint());
        QColor color = palette().color(QPalette::Text);
        // Grey goes before red: a trigger that is inactive or disabled is not marked as due,
        // however late it looks.
        if (!trigger->Active() || !trigger->Enabled())
            color = QColor(Qt::gray);
        else if (trigger->LooksDue())
            color = QColor(Qt::red);
        node->setForeground(0, color);
        node->setForeground(1, color);
    } else {
        node->setText(0, node->Text);
        node->setText(1, QString());
        int image = 9;
        switch (node->State) {
        case 1:
        case 4:
            image = 10;
            break;
        case 2:
            image = 11;
            break;
        case 5:
            image = 12;
            break;
        default:
            break;
        }
        node->setIcon(0, images->Icon(image));
    }
    // Every repaint asks for a fit, but FitColumnsLater joins the requests, so repainting the
    // whole tree costs one fit.
    FitColumnsLater();
}

// ---------------------------------------------------------------- state of the commands

TTriggerNode* TOrvaneFlowServerMainForm::SelectedNode() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    // Qt can keep a current item that is not selected, for example after the selection is cleared.
    // Such a row counts as no selection here.
    return item && item->isSelected() ? static_cast<TTriggerNode*>(item) : nullptr;
}

void TOrvaneFlowServerMainForm::UpdateActions() {
    TTriggerNode* s = SelectedNode();
    const bool triggerNode = s && s->NodeKind == TTriggerNode::nkTrigger;
    // A run row whose thread pointer is null has ended, or its thread is gone, so there is nothing
    // to stop.
    const bool runningRun = s && s->NodeKind == TTriggerNode::nkRun && s->Thread;
    acExecute->setEnabled(triggerNode && !m_configureMode);
    acStop->setEnabled(runningRun && !m_configureMode);
    for (QAction* action :
         {acEditProject, acReloadProject, acProjectStatistics, acEditTrigger, acDeleteTrigger})
        action->setEnabled(triggerNode);
    // For anything but a trigger row the index is -1. With three triggers, index 0 allows just
    // moving down and index 2 just moving up.
    const int index = triggerNode ? m_tree->indexOfTopLevelItem(s) : -1;
    acMoveUp->setEnabled(triggerNode && index > 0);
    acMoveDown->setEnabled(triggerNode && index < m_tree->topLevelItemCount() - 1);
    acSave->setEnabled(m_list->Modified());
}

// The warning shows when at least one active trigger needs the timer while the timer is switched
// off in the settings. It has to be called again after a change to either side.
void TOrvaneFlowServerMainForm::UpdateTimerWarning() {
    bool needed = false;
    for (int i = 0; i < m_list->Count(); ++i) {
        TFlowTrigger* trigger = m_list->GetTrigger(i);
        needed = needed || (trigger->Active() && trigger->NeedsTimer());
    }
    m_pErrors->setVisible(needed && !m_list->TimerEnabled());
}

void TOrvaneFlowServerMainForm::SetTimerActive(bool on) {
    // The interval is in milliseconds. The lower bound of 1 matters because a QTimer with interval
    // 0 fires on every pass of the event loop.
    m_timer->setInterval(qMax(1, m_list->TimerInterval()));
    // Asking for the timer is a request only: in configure mode, or with the timer switched off in
    // the settings, it stays stopped. Callers can therefore pass true without checking. Starting a
    // running timer begins its interval anew.
    if (on && !m_configureMode && m_list->TimerEnabled())
        m_timer->start();
    else
        m_timer->stop();
}

void TOrvaneFlowServerMainForm::UpdateRemoteServer() {
    // The old server goes first, so that its port is free again when the new one opens, perhaps on
    // the same number.
    m_remoteServer.reset();
    if (!m_list->EnableRemoteConnections() || m_configureMode)
        return;
    auto server = std::make_unique<TDMServer>(m_list.get(), TRemoteServerSettings::FromIni());
    server->SetDefaultPort(m_list->Port());
    server->Activate();
    // The server is kept after Activate has succeeded. If that throws, the local pointer deletes
    // it and m_remoteServer stays empty.
    m_remoteServer = std::move(server);
}

void TOrvaneFlowServerMainForm::RegisterQuickRunHotKey() {
    // The old key is released before the new one is tested; otherwise an unchanged key would be
    // found taken by this program itself.
    if (m_hotKeys && m_quickRunKey)
        m_hotKeys->Unregister(m_quickRunKey);
    m_quickRunKey = 0;
    quint32 value = HotKeyValueOfText(m_list->HotKey());
    // The tests run from left to right, so Register is tried just for a valid key that is free. If
    // any of them fails, the value becomes 0, which stands for no key in the form and in the list.
    if (!m_hotKeys || !value || !m_hotKeys->IsFree(value) || !m_hotKeys->Register(value))
        value = 0;
    m_quickRunKey = value;
    m_list->SetHotKeyVar(value);
}

// ---------------------------------------------------------------- timer and runs

void TOrvaneFlowServerMainForm::TimerTick() {
    // Stopped for the length of the check, so a slow check cannot be entered a second time.
    // TRestart starts it again on every way out, which means the next interval counts from the end
    // of this check.
    SetTimerActive(false);
    // A trigger whose run cannot start stops the tick there; the timer runs on.
    struct TRestart {
        TOrvaneFlowServerMainForm* Form;
        ~TRestart() { Form->SetTimerActive(true); }
    } restart{this};
    // The tree shows the list in its order.
    m_list->FireDueTriggers();
    m_statusPanel->setText(Fill("Last check %s", NowText()));
    // Due colours and status texts may have changed even for triggers that did not fire.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        RepaintNode(static_cast<TTriggerNode*>(m_tree->topLevelItem(i)));
}

// Read from the tree, not from the trigger, so in configure mode it also covers runs reported over
// the pipe.
bool TOrvaneFlowServerMainForm::IsRunning(const TFlowTrigger* trigger) const {
    TTriggerNode* node = FindTriggerNode(trigger);
    return node && node->State == 5;
}

TTriggerNode* TOrvaneFlowServerMainForm::FindTriggerNode(const TFlowTrigger* trigger) const {
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        auto* node = static_cast<TTriggerNode*>(m_tree->topLevelItem(i));
        if (node->Trigger == trigger)
            return node;
    }
    return nullptr;
}

// Pipe messages carry a display name in place of a pointer. If two triggers share a name, the
// first one in the tree is taken.
TTriggerNode* TOrvaneFlowServerMainForm::FindTriggerNodeByName(const QString& name) const {
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        auto* node = static_cast<TTriggerNode*>(m_tree->topLevelItem(i));
        if (node->Trigger && node->Trigger->DisplayName() == name)
            return node;
    }
    return nullptr;
}

// Called when a run begins. It adds a row that holds the thread, and that pointer is how
// TriggerFinished finds the row again and how Stop and StopAll reach the run.
void TOrvaneFlowServerMainForm::TriggerStarted(TTriggerThread* thread) {
    TTriggerNode* node = FindTriggerNode(thread->Trigger());
    if (!node)
        throw Exception(Fill("Can't find node for trigger %s.", thread->Trigger()->DisplayName()));
    node->State = 5;
    auto* run = new TTriggerNode();
    run->NodeKind = TTriggerNode::nkRun;
    run->Thread = thread;
    run->State = 5;
    TFlowProject* project = thread->Project();
    // Who triggered the run is read here once, so the name and the suffix must be set on the
    // thread before it is fired.
    run->SetText(project->GetDisplayName() +
                 Format(TranslateText(QStringLiteral(" triggered by %s, started %s")),
                        {Variant(project->TriggeredBy() + thread->Suffix()), Variant(NowText())}));
    node->addChild(run);
    node->setExpanded(true);
    RepaintNode(run);
    RepaintNode(node);
    UpdateActions();
}

void TOrvaneFlowServerMainForm::TriggerFinished(TTriggerThread* thread) {
    TTriggerNode* node = FindTriggerNode(thread->Trigger());
    if (!node)
        throw Exception(Fill("Can't find node for trigger %s.", thread->Trigger()->DisplayName()));
    // Several runs of one trigger can be open at once, so the row is found by its thread and not
    // by its position.
    TTriggerNode* run = nullptr;
    for (int i = 0; i < node->childCount(); ++i) {
        auto* child = static_cast<TTriggerNode*>(node->child(i));
        if (child->NodeKind == TTriggerNode::nkRun && child->Thread.data() == thread)
            run = child;
    }
    node->Runs += 1;
    node->State = 0;
    // The pointer is cleared before the loop below, or this run would count as one that is still
    // going and the trigger would stay at "Running".
    if (run)
        run->Thread = nullptr;
    // Another run of the same trigger may still be going.
    for (int i = 0; i < node->childCount(); ++i) {
        auto* child = static_cast<TTriggerNode*>(node->child(i));
        if (child->NodeKind == TTriggerNode::nkRun && child->Thread)
            node->State = 5;
    }
    // The row can be missing, because ClearMessages deletes the rows of open runs too. The run has
    // been counted by then, and the trigger row is painted without a balloon.
    if (!run) {
        RepaintNode(node);
        UpdateActions();
        return;
    }
    EndRunNode(node, run, thread->RunResult(), thread->Trigger()->DisplayName(),
               thread->Project()->BalloonText());
}

// The common end of a run for TriggerFinished and PipeMessage. The caller has already added to
// Runs, so only Successes is counted here: a trigger at 2/3 goes to 3/4 after a success and to 2/4
// after an error.
void TOrvaneFlowServerMainForm::EndRunNode(TTriggerNode* node, TTriggerNode* run, int runResult,
                                           const QString& name, const QString& extraLines) {
    run->SetText(run->Text + Fill(", finished %s", LongTimeText(Now())));
    QString balloon;
    bool error = false;
    switch (runResult) {
    case rrSuccess:
    // A run that was stopped counts as a success and gets the same balloon as one that ran to its
    // end.
    case rrStopped:
        node->Successes += 1;
        run->State = 0;
        balloon = Fill("%s executed successfuly", name);
        break;
    // An aborted run is no success, and with the balloon text left empty no message appears.
    case rrAborted:
        run->State = 2;
        break;
    // Every other result is treated as an error, including values this window does not know.
    default:
        run->State = 1;
        error = true;
        balloon = Fill("Error on %s", name);
        break;
    }
    if (!balloon.isEmpty()) {
        if (!extraLines.isEmpty())
            balloon += QStringLiteral("\r\n") + extraLines;
        ShowBalloon(TranslateText(error ? QStringLiteral("Error") : QStringLiteral("Success")),
                    balloon, error);
    }
    RepaintNode(run);
    RepaintNode(node);
    UpdateActions();
}

void TOrvaneFlowServerMainForm::ShowBalloon(const QString& title, const QString& text, bool error) {
    // The last balloon and the number of balloons are kept besides showing them, so both can be
    // read whatever the desktop does with the message.
    LastBalloon = TBalloon{title, text, error};
    ++BalloonCount;
    m_trayIcon->showMessage(
        title, text, error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 10000);
}

// ---------------------------------------------------------------- the pipe

void TOrvaneFlowServerMainForm::PipeMessage(const QByteArray& bytes) {
    try {
        const TPipeMessage message = TPipeMessage::Parse(bytes);
        if (message.Kind != TPipeMessage::pmRunStarted &&
            message.Kind != TPipeMessage::pmRunFinished)
            return;
        TTriggerNode* node = FindTriggerNodeByName(message.TriggerName);
        if (!node)
            throw Exception(Fill("Can't find node for trigger %s.", message.TriggerName));
        if (message.Kind == TPipeMessage::pmRunStarted) {
            node->State = 5;
            auto* run = new TTriggerNode();
            run->NodeKind = TTriggerNode::nkPipeRun;
            // Takes the place of the thread pointer: the finish message carries the same number,
            // which is how its row is found.
            run->RunNumber = message.RunNumber;
            run->State = 5;
            // Without a named source, the message's own text is shown as what triggered the run.
            QString source = message.Source.isEmpty() ? message.Text : message.Source;
            if (message.Remote)
                source += QStringLiteral(" (remote)");
            run->SetText(message.Text +
                         Format(TranslateText(QStringLiteral(" triggered by %s, started %s")),
                                {Variant(source), Variant(NowText())}));
            node->addChild(run);
            node->setExpanded(true);
            RepaintNode(run);
            RepaintNode(node);
            UpdateActions();
            return;
        }
        node->State = 0;
        node->Runs += 1;
        TTriggerNode* run = nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            auto* child = static_cast<TTriggerNode*>(node->child(i));
            if (child->NodeKind == TTriggerNode::nkPipeRun && child->RunNumber == message.RunNumber)
                run = child;
        }
        // A finish can come without a row, for instance when the window was opened after the run
        // had begun. The run is still counted.
        if (!run) {
            RepaintNode(node);
            return;
        }
        run->Thread = nullptr;
        EndRunNode(node, run, message.Status, message.Text, message.Message);
    } catch (...) {
        // A report the window cannot place is dropped; the service goes on regardless.
    }
}

// ---------------------------------------------------------------- ending

bool TOrvaneFlowServerMainForm::CanEndSession() {
    // The timer is stopped first, so that no new run starts while the question is open. It stays
    // off when the answer is true, because the program is about to end; a No starts it again.
    SetTimerActive(false);
    bool running = false;
    for (int i = 0; i < m_tree->topLevelItemCount() && !running; ++i) {
        QTreeWidgetItem* node = m_tree->topLevelItem(i);
        // Looks for rows with a live thread. Rows from the pipe get none, so runs of the other
        // process do not hold up the exit. Both loops end at the first hit.
        for (int j = 0; j < node->childCount() && !running; ++j)
            running = static_cast<TTriggerNode*>(node->child(j))->Thread != nullptr;
    }
    if (!running)
        return true;
    auto box =
        CreateMessageBox(TranslateText(QStringLiteral("Projects are still running. Exit anyway?")),
                         TranslateText(QStringLiteral("Question")), mbbYesNo, mbiQuestion);
    box->setObjectName(QStringLiteral("ExitQuestion"));
    // The limit is given in milliseconds. When it runs out, the box answers Yes by itself, so an
    // unattended exit is not blocked.
    box->SetTimer(ExitQuestionSeconds * 1000);
    box->OnTimer = [](TqzMessageBox* b) { b->done(mrYes); };
    if (box->exec() == mrYes)
        return true;
    SetTimerActive(true);
    return false;
}

void TOrvaneFlowServerMainForm::StopAll() {
    // Guarded pointers, because a thread object may be deleted by the events that are handled
    // while waiting; the entry then turns null.
    QList<QPointer<TTriggerThread>> threads;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = m_tree->topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j) {
            auto* run = static_cast<TTriggerNode*>(node->child(j));
            if (run->NodeKind == TTriggerNode::nkRun && run->Thread) {
                threads << run->Thread;
                // All runs are asked to abort before any is waited for, so they wind down side by
                // side and the wait is about as long as the slowest one.
                run->Thread->Project()->RequestAbort();
            }
        }
    }
    if (!threads.isEmpty()) {
        m_eStopping->resize(260, 60);
        m_eStopping->move((width() - m_eStopping->width()) / 2,
                          (height() - m_eStopping->height()) / 2);
        m_eStopping->show();
        m_eStopping->raise();
        // Draws the label at once, without waiting for the event loop to reach its paint event.
        m_eStopping->repaint();
    }
    // The runs' ends come through the event loop, which runs while waiting.
    for (const QPointer<TTriggerThread>& thread : threads) {
        while (thread && thread->isRunning()) {
            QEventLoop wait;
            // The wait with a deadline of 0 just tests whether the thread has ended. If so, the
            // loop quits on its next pass, otherwise after 100 ms, and the test is repeated.
            QTimer::singleShot(thread->wait(QDeadlineTimer(0)) ? 0 : 100, &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    // Delivers what the ending runs have posted to this thread, so their rows are closed before
    // the triggers are switched off.
    QCoreApplication::sendPostedEvents();
    m_eStopping->hide();
    for (int i = 0; i < m_list->Count(); ++i)
        m_list->GetTrigger(i)->SetActive(false);
}

// True means that closing may go on: nothing was changed, the changes were saved, or the user
// chose not to save. Cancel gives false.
bool TOrvaneFlowServerMainForm::AskSaveChanges() {
    if (!m_list->Modified())
        return true;
    switch (AskYesNoCancel(TranslateText(QStringLiteral("Save changes?")))) {
    case mrYes:
        m_list->SaveToFile();
        return true;
    case mrNo:
        return true;
    default:
        return false;
    }
}

void TOrvaneFlowServerMainForm::closeEvent(QCloseEvent* event) {
    // Starts as false, so the window stays open when saving throws: RunShowingErrors shows the
    // error and the assignment never takes place.
    bool proceed = false;
    RunShowingErrors([&]() { proceed = AskSaveChanges(); });
    if (!proceed) {
        // Forgets a pending Exit. Otherwise the next plain close would end the program instead of
        // hiding the window.
        m_exiting = false;
        event->ignore();
        return;
    }
    SaveColumns();
    SaveFormPlacement(this, UserIni());
    // The program ends in configure mode or after Exit. An ordinary close in normal mode goes on
    // to hide the window, with the columns and placement saved either way.
    if (m_configureMode || m_exiting) {
        if (m_pipe)
            m_pipe->Stop();
        event->accept();
        if (m_exiting || m_configureMode)
            QCoreApplication::quit();
        return;
    }
    // The tray keeps the program running.
    hide();
    event->ignore();
}

// The one command that ends the program in normal mode. The runs are stopped before m_exiting is
// set and the window closed, so closeEvent has just the unsaved changes left to ask about.
void TOrvaneFlowServerMainForm::Exit() {
    SetTimerActive(false);
    if (!CanEndSession())
        return;
    StopAll();
    m_exiting = true;
    close();
}

void TOrvaneFlowServerMainForm::LoadColumns() {
    for (int i = 0; i < m_tree->columnCount(); ++i) {
        const int width = ReadIniInteger(UserIni(), QStringLiteral("Columns"),
                                         QStringLiteral("Column%1").arg(i + 1), 0);
        // Zero is the default for a missing entry, so the width set in the constructor stays. The
        // keys count from 1: the first column is "Column1".
        if (width > 0)
            m_tree->setColumnWidth(i, width);
    }
}

void TOrvaneFlowServerMainForm::SaveColumns() {
    for (int i = 0; i < m_tree->columnCount(); ++i)
        WriteIniInteger(UserIni(), QStringLiteral("Columns"), QStringLiteral("Column%1").arg(i + 1),
                        m_tree->columnWidth(i));
}

void TOrvaneFlowServerMainForm::SaveTranslations() {
    // Writes the language file back only when the translator is translating, its mode is switched
    // on in the user's settings and its engine keeps strings. In all other cases the file is left
    // alone.
    if (!m_translator || m_translator->State() != tsTranslate)
        return;
    const QString ini = UserIni();
    if (ReadIniInteger(ini, QStringLiteral("Settings"), QStringLiteral("TranslatorMode"), 0) == 0)
        return;
    auto* engine = qobject_cast<TqzTranslateEngineStrings*>(m_translator->TranslateEngine());
    if (!engine)
        return;
    // The file is found in two steps: "eLanguage" gives the language, and the entry of that name
    // under "Languages" gives a file name relative to the program's folder. A language without an
    // entry is not saved.
    const QString language = ReadIniString(ini, QStringLiteral("Settings"),
                                           QStringLiteral("eLanguage"), QStringLiteral("English"));
    const QString file = ReadIniString(ini, QStringLiteral("Languages"), language, QString());
    if (!file.isEmpty() && !engine->SaveToFile(GetExePath() + file))
        ShowError(Fill("Cannot create file \"%s\".", GetExePath() + file));
}

// ---------------------------------------------------------------- tree handling

void TOrvaneFlowServerMainForm::FitColumnsLater() {
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        FitFillingColumn(m_tree, 0);
    });
}

bool TOrvaneFlowServerMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The names fill the list but are never cut: a run's row is long.
    if (watched == m_tree->viewport() && event->type() == QEvent::Resize)
        FitFillingColumn(m_tree, 0);
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Goes through the action, so the key gets the same error handling and update as the
            // menu. Returning true keeps the key from the tree, which would otherwise act on it
            // too.
            acEditTrigger->trigger();
            return true;
        case Qt::Key_Delete:
            acDeleteTrigger->trigger();
            return true;
        case Qt::Key_Insert:
            acNewTrigger->trigger();
            return true;
        default:
            break;
        }
    }
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = m_tree->itemAt(mouse->position().toPoint());
        if (mouse->button() == Qt::RightButton && mouse->modifiers() == Qt::NoModifier && item) {
            // The row is selected before the popup opens, because both ShowPopup and the commands
            // work on the selected node and not on the mouse position.
            m_tree->setCurrentItem(item);
            ShowPopup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TOrvaneFlowServerMainForm::ShowPopup(const QPoint& globalPos) {
    UpdateActions();
    TTriggerNode* node = SelectedNode();
    if (!node)
        return;
    // Rebuilt for each use, as trigger rows and run rows offer different commands. Clearing does
    // not delete the commands, since they belong to the window and not to the menu.
    TreePopup->clear();
    if (node->NodeKind == TTriggerNode::nkTrigger) {
        TreePopup->addActions({acExecute, acEditProject, acReloadProject, acProjectStatistics});
        TreePopup->addSeparator();
        TreePopup->addActions({acNewTrigger, acEditTrigger, acDeleteTrigger});
        TreePopup->addSeparator();
        TreePopup->addAction(acClearMessages);
    } else if (node->NodeKind == TTriggerNode::nkRun && node->Thread) {
        TreePopup->addAction(acStop);
    }
    // The row of a finished run, or one from the pipe, adds nothing to the menu, so no empty popup
    // appears.
    if (!TreePopup->isEmpty())
        TreePopup->popup(globalPos);
}

void TOrvaneFlowServerMainForm::TreeClicked(QTreeWidgetItem* item, int column) {
    auto* node = static_cast<TTriggerNode*>(item);
    // A click on the status column switches the trigger on or off; a click on the name just
    // selects it. The change reaches the file when the list is saved.
    if (column == 1 && node && node->NodeKind == TTriggerNode::nkTrigger) {
        node->Trigger->SetEnabled(!node->Trigger->Enabled());
        m_list->SetModified(true);
        RepaintNode(node);
    }
    UpdateActions();
}

// ---------------------------------------------------------------- commands

namespace {

// The timer is off while a dialog edits triggers, so that no firing meets a half-edited one.
struct TTimerPause {
    TOrvaneFlowServerMainForm* Form;
    explicit TTimerPause(TOrvaneFlowServerMainForm* form) : Form(form) {
        Form->SetTimerActive(false);
    }
    // Runs on early returns and exceptions too. SetTimerActive still checks the settings, so a
    // timer that is switched off is not started by this.
    ~TTimerPause() { Form->SetTimerActive(true); }
};

} // namespace

void TOrvaneFlowServerMainForm::NewTrigger() {
    TTimerPause pause(this);
    TNewTriggerForm chooser(this);
    if (chooser.exec() != QDialog::Accepted)
        return;
    // Until the dialog is accepted the new trigger belongs to this pointer alone, so each early
    // return deletes it and the list never sees it.
    std::unique_ptr<TFlowTrigger> trigger(CreateTriggerOfKind(chooser.SelectedKind(), nullptr));
    if (!trigger)
        return;
    trigger->SetEnabled(true);
    std::unique_ptr<TTriggerEditForm> editor(CreateTriggerEditor(trigger.get(), this));
    editor->IsNew = true;
    editor->TriggerList = m_list.get();
    if (editor->exec() != QDialog::Accepted)
        return;
    // From here on the list is the owner. It is changed under its lock because the remote server
    // reads it under the same one.
    TFlowTrigger* added = trigger.release();
    {
        QMutexLocker guard(&m_list->Lock());
        added->setParent(m_list.get());
        m_list->AddTrigger(added);
    }
    m_list->SetModified(true);
    TTriggerNode* node = AddTriggerNode(added);
    m_tree->setCurrentItem(node);
    // Comes after the node is added: a trigger that fires on activation needs its row in
    // TriggerStarted.
    if (added->AutoActivate())
        added->SetActive(true);
    RepaintNode(node);
    UpdateTimerWarning();
}

void TOrvaneFlowServerMainForm::EditTrigger() {
    TTriggerNode* node = SelectedNode();
    if (!node || node->NodeKind != TTriggerNode::nkTrigger)
        return;
    TTimerPause pause(this);
    TFlowTrigger* trigger = node->Trigger;
    // Inactive while the dialog changes it, so it cannot fire half-edited. TRearm switches it on
    // again on every way out, after a cancel or an exception as well.
    trigger->SetActive(false);
    struct TRearm {
        TFlowTrigger* Trigger;
        ~TRearm() { Trigger->SetActive(true); }
    } rearm{trigger};
    std::unique_ptr<TTriggerEditForm> editor(CreateTriggerEditor(trigger, this));
    editor->NameBeforeEdit = trigger->DisplayName();
    editor->TriggerList = m_list.get();
    if (editor->exec() == QDialog::Accepted) {
        // The edit may have chosen another project file, so the project is loaded again. A
        // cancelled dialog leaves the project and the modified flag as they were.
        trigger->ReloadProject();
        m_list->SetModified(true);
    }
    RepaintNode(node);
}

// The caller makes sure beforehand that no run is going and switches the trigger off. The order is
// fixed: out of the list under its lock, then the node, which points to the trigger, and the
// trigger last.
void TOrvaneFlowServerMainForm::RemoveTriggerNode(TTriggerNode* node) {
    TFlowTrigger* trigger = node->Trigger;
    {
        QMutexLocker guard(&m_list->Lock());
        m_list->RemoveTrigger(trigger);
    }
    delete node;
    delete trigger;
    m_list->SetModified(true);
    UpdateTimerWarning();
}

void TOrvaneFlowServerMainForm::DeleteTrigger() {
    TTriggerNode* node = SelectedNode();
    if (!node || node->NodeKind != TTriggerNode::nkTrigger)
        return;
    // A run reports its end to its trigger: a trigger with a run going stays.
    if (IsRunning(node->Trigger))
        ShowErrorAbort(Fill("Trigger %s is running. Stop it first.", node->Trigger->DisplayName()));
    TTimerPause pause(this);
    // Switched off before the question, so that it cannot fire while the box is open. A No
    // switches it back on.
    node->Trigger->SetActive(false);
    if (AskYesNo(Fill("Delete trigger %s?", node->Trigger->DisplayName())))
        RemoveTriggerNode(node);
    else
        node->Trigger->SetActive(true);
}

void TOrvaneFlowServerMainForm::Execute() {
    TTriggerNode* node = SelectedNode();
    if (!node || node->NodeKind != TTriggerNode::nkTrigger || m_configureMode)
        return;
    TTriggerThread* thread = node->Trigger->CreateThread();
    // Set before Fire, since TriggerStarted puts this text into the run's row.
    thread->Project()->SetTriggeredBy(QStringLiteral("OrvaneFlow server (manually)"));
    node->Trigger->Fire(thread);
}

void TOrvaneFlowServerMainForm::Stop() {
    TTriggerNode* node = SelectedNode();
    // Merely asks the run to abort. The row stays open until the run has ended and TriggerFinished
    // closes it.
    if (node && node->NodeKind == TTriggerNode::nkRun && node->Thread && !m_configureMode)
        node->Thread->Project()->RequestAbort();
}

void TOrvaneFlowServerMainForm::EditProject() {
    if (TTriggerNode* node = SelectedNode(); node && node->Trigger)
        StartDesigner(node->Trigger->ProjectName());
}

void TOrvaneFlowServerMainForm::ReloadProject() {
    if (TTriggerNode* node = SelectedNode(); node && node->Trigger)
        node->Trigger->ReloadProject();
}

void TOrvaneFlowServerMainForm::ProjectStatistics() {
    TTriggerNode* node = SelectedNode();
    if (!node || !node->Trigger)
        return;
    auto* form = new TProjectStatsForm(this);
    // The window is not modal and nobody keeps the pointer, so it deletes itself when it is
    // closed.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetProjectFileName(node->Trigger->ProjectName());
    form->SetTitle(node->Trigger->DisplayName());
    form->show();
}

void TOrvaneFlowServerMainForm::ResetTriggers() {
    // The last runs decide which triggers look due, so all rows are painted again afterwards.
    m_list->ResetLastExecuted();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        RepaintNode(static_cast<TTriggerNode*>(m_tree->topLevelItem(i)));
}

void TOrvaneFlowServerMainForm::Save() {
    m_list->SaveToFile();
}

void TOrvaneFlowServerMainForm::CutOrCopy(bool cut) {
    TTriggerNode* node = SelectedNode();
    // Acts only while the tree has the focus, so that the command does not replace the clipboard
    // when the user is somewhere else.
    if (!m_tree->hasFocus() || !node || node->NodeKind != TTriggerNode::nkTrigger)
        return;
    if (cut && IsRunning(node->Trigger))
        ShowErrorAbort(Fill("Trigger %s is running. Stop it first.", node->Trigger->DisplayName()));
    // The trigger goes to the clipboard as text before a cut deletes it, and Paste builds a new
    // trigger from the same text.
    Interaction().SetClipboardText(WriteComponentToText(node->Trigger));
    if (cut) {
        node->Trigger->SetActive(false);
        RemoveTriggerNode(node);
    }
}

void TOrvaneFlowServerMainForm::Paste() {
    if (!m_tree->hasFocus())
        return;
    try {
        const QString text = Interaction().ClipboardText();
        // The first line names the component's class: "object Name: TClass" or "object TClass".
        const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.startsWith(QLatin1String("object "), Qt::CaseInsensitive))
            return;
        // Skips the seven characters of "object " and takes what follows the last colon: "object
        // Job: TMyTrigger" gives "TMyTrigger". Without a colon the whole rest is the class name.
        const QString className = first.mid(7).section(QLatin1Char(':'), -1).trimmed();
        std::unique_ptr<TComponent> component(CreateComponent(className, nullptr));
        // The text may name a component of another kind. The cast then gives null, and the smart
        // pointer deletes what was created.
        auto* trigger = qobject_cast<TFlowTrigger*>(component.get());
        if (!trigger)
            return;
        ReadComponentFromText(trigger, text, [](const QString&) { return true; });
        // The new name is chosen before the trigger joins the list, so the search for a free name
        // cannot find the trigger itself.
        trigger->SetDisplayName(UniqueTriggerName(trigger->DisplayName()));
        component.release();
        {
            QMutexLocker guard(&m_list->Lock());
            trigger->setParent(m_list.get());
            m_list->AddTrigger(trigger);
        }
        TTriggerNode* node = AddTriggerNode(trigger);
        m_tree->setCurrentItem(node);
        m_list->SetModified(true);
    } catch (const Exception&) {
        // Whatever the clipboard holds that is no trigger is passed over.
    }
}

// Adds a number in every case, even if the plain name is free: "Backup" becomes "Backup1", or
// "Backup2" when that exists. A copy of "Backup1" becomes "Backup11".
QString TOrvaneFlowServerMainForm::UniqueTriggerName(const QString& name) const {
    for (int n = 1;; ++n) {
        const QString candidate = name + QString::number(n);
        if (!m_list->FindTrigger(candidate))
            return candidate;
    }
}

void TOrvaneFlowServerMainForm::Move(int step) {
    TTriggerNode* node = SelectedNode();
    if (!node || node->NodeKind != TTriggerNode::nkTrigger)
        return;
    const int from = m_tree->indexOfTopLevelItem(node);
    const int to = from + step;
    // The ends of the list are a limit and not a wrap-around: moving the first trigger up changes
    // nothing.
    if (to < 0 || to >= m_tree->topLevelItemCount())
        return;
    {
        QMutexLocker guard(&m_list->Lock());
        // List and tree make the same move, since their indexes must stay equal.
        m_list->MoveTrigger(from, to);
    }
    // Taking an item out of the tree loses its expanded state and the selection, so both are set
    // again after it is put back.
    const bool expanded = node->isExpanded();
    m_tree->takeTopLevelItem(from);
    m_tree->insertTopLevelItem(to, node);
    node->setExpanded(expanded);
    m_tree->setCurrentItem(node);
    m_list->SetModified(true);
}

void TOrvaneFlowServerMainForm::Settings() {
    TTimerPause pause(this);
    TSettingsForm form(this);
    form.TriggerList = m_list.get();
    form.ConfigureMode = m_configureMode;
    form.Service = m_service;
    // Lets the dialog test a key while it is typed. The key this program holds already is reported
    // as registered, as IsFree would count it as taken; without a hot-key service every other
    // valid key is reported as taken.
    form.CheckHotKey = [this](const QString& text) {
        const quint32 value = HotKeyValueOfText(text);
        if (!value)
            return THotKeyState::Unknown;
        if (value == m_quickRunKey)
            return THotKeyState::Registered;
        return m_hotKeys && m_hotKeys->IsFree(value) ? THotKeyState::Free : THotKeyState::Taken;
    };
    // The form shows seconds and the list keeps milliseconds: 10000 appears as 10 and is
    // multiplied by 1000 on the way back.
    form.eTimerInterval->setText(QString::number(m_list->TimerInterval() / 1000));
    form.cbTimerEnabled->setChecked(m_list->TimerEnabled());
    form.eHotkey->setText(m_list->HotKey());
    form.ePassword->setText(m_list->Password());
    form.ePort->setText(QString::number(m_list->Port()));
    form.cbRemoteConnections->setChecked(m_list->EnableRemoteConnections());
    if (form.exec() != QDialog::Accepted)
        return;
    m_list->SetTimerInterval(StrToInt(form.eTimerInterval->text()) * 1000);
    m_list->SetEnableRemoteConnections(form.cbRemoteConnections->isChecked());
    m_list->SetPassword(form.ePassword->text());
    m_list->SetPort(StrToInt(form.ePort->text()));
    m_list->SetTimerEnabled(form.cbTimerEnabled->isChecked());
    m_list->SetHotKey(form.eHotkey->text());
    // The new values are in the list by now, and each of these calls reads them from there: the
    // timer its interval, the hot key its text and the remote server its port.
    SetTimerActive(true);
    UpdateTimerWarning();
    RegisterQuickRunHotKey();
    m_list->SetModified(true);
    UpdateRemoteServer();
    UpdateActions();
}

void TOrvaneFlowServerMainForm::QuickRun() {
    // Has no parent, so it can appear while the main window is hidden in the tray.
    auto* form = new TQuickRunForm(nullptr);
    form->TriggerList = m_list.get();
    form->show();
    form->raise();
    form->activateWindow();
}

void TOrvaneFlowServerMainForm::Help() {
    QString error;
    if (!ShellOpen(GetExePath() + QStringLiteral("OrvaneFlow.chm"), QString(), &error))
        ShowError(error);
}

void TOrvaneFlowServerMainForm::About() {
    ShowAboutBox(QStringLiteral("OrvaneFlow Server"), ProductWebPage(), QString(), QString(), this);
}

void TOrvaneFlowServerMainForm::ShowMainWindow() {
    // Brings the window back from the tray as well as from its minimised state; raising and
    // activating then put it in front.
    showNormal();
    raise();
    activateWindow();
}

void TOrvaneFlowServerMainForm::ClearMessages() {
    TTriggerNode* node = SelectedNode();
    if (!node)
        return;
    // The rows are taken out of the tree first and deleted after that. The trigger keeps its
    // counts, and on a run row, which has no children, nothing happens.
    qDeleteAll(node->takeChildren());
}
