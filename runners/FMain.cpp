/*
 * Shows a project as a tree of actions, runs it and lists its messages below. Both ways of loading
 * go through LoadProject, which makes a fresh project, reads the lines into it and builds a node
 * for each action. RunProject prepares the project, adds a header node for the run and starts it;
 * messages then gather under that header until ProjectFinished sets its status. Action changes
 * arrive in the run thread and reach the widgets only as posted calls. Whether the project is busy
 * decides which commands are enabled, and closing during a run first aborts it and waits for its
 * end.
 */
#include "FMain.h"

#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/ProjectThread.h"
#include "flow/forms/ActionTreePainter.h"
#include "flow/forms/DMFlow.h"
#include "flow/forms/FAbout.h"
#include "flow/qzStandalone.h"
#include "stream/qzComponentStream.h"
#include "ui/DMMessages.h"
#include "ui/ImageList.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Columns of the action tree, by display position.
enum : int { colMarker, colName, colEnabled, colStatus, colCount };
const int DesignWidths[colCount] = {20, 400, 70, 200};

// A node of the action tree: its texts, icon and hint are read from the action when shown,
// so a repaint is all a change needs.
class TActionNode : public QTreeWidgetItem {
public:
    TActionNode(TFlowAction* action, QTreeWidgetItem* parent)
        : QTreeWidgetItem(parent), m_action(action) {}
    TActionNode(TFlowAction* action, QTreeWidget* parent)
        : QTreeWidgetItem(parent), m_action(action) {}

    // UserRole answers the action for every column, so an index of any cell leads to it. For the
    // other roles only the name column has data here; what the marker, enabled and status cells
    // show has to come from the item delegate.
    QVariant data(int column, int role) const override {
        if (role == Qt::UserRole)
            return QVariant::fromValue<void*>(m_action);
        if (column != colName)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole: {
            QString text = m_action->DisplayName();
            if (!m_action->Description().isEmpty())
                text += QStringLiteral(" - ") + m_action->Description();
            return text;
        }
        case Qt::DecorationRole:
            return GetActionImages()->Icon(m_action->GetImageIndex());
        case Qt::ToolTipRole:
            return m_action->GetDescription();
        default:
            return QVariant();
        }
    }

private:
    // Borrowed from the project and not to be read once the action is gone, which is why
    // CreateProject empties the tree before it replaces the project.
    TFlowAction* m_action;
};

// Icons of the message image list by node status.
int MessageImage(int status) {
    // Several statuses share an image: 1 and 4 both give image 1. RunProject creates a header with
    // status 5, so a run in progress shows image 6 until ProjectFinished changes the status to 0
    // or 1. An unlisted status gives -1.
    switch (status) {
    case 0:
    case 3:
        return 0;
    case 1:
    case 4:
        return 1;
    case 2:
        return 2;
    case 5:
        return 6;
    default:
        return -1;
    }
}

// A node of the message tree; a header shows its time after its text.
class TMessageNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The time is joined on when the text is read, so the stored text stays as it was set. Stored
    // values are read through the base class by name, because a plain data() call for the display
    // text would enter this override again without end.
    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::DisplayRole &&
            QTreeWidgetItem::data(0, TMainForm::KindRole).toInt() == 0) {
            const double time = QTreeWidgetItem::data(0, TMainForm::TimeRole).toDouble();
            return QTreeWidgetItem::data(0, Qt::DisplayRole).toString() + DateTimeToStr(time);
        }
        if (column == 0 && role == Qt::DecorationRole)
            return GetMessageImages()->Icon(
                MessageImage(QTreeWidgetItem::data(0, TMainForm::StatusRole).toInt()));
        return QTreeWidgetItem::data(column, role);
    }
};

} // namespace

TMainForm::TMainForm(const QString& programFile, QWidget* parent)
    : QMainWindow(parent),
      m_programFile(programFile.isEmpty() ? CurrentProgramFile() : programFile) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("OrvaneFlow"));
    resize(900, 600);

    // Commands and tool bar.
    acOpen = new QAction(QStringLiteral("&Open"), this);
    acOpen->setObjectName(QStringLiteral("acOpen"));
    acOpen->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    acRun = new QAction(QStringLiteral("Run"), this);
    acRun->setObjectName(QStringLiteral("acRun"));
    acRun->setShortcut(Qt::Key_F9);
    acRun->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
    acStop = new QAction(QStringLiteral("Stop"), this);
    acStop->setObjectName(QStringLiteral("acStop"));
    acStop->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-stop")));
    acAbout = new QAction(QStringLiteral("About"), this);
    acAbout->setObjectName(QStringLiteral("acAbout"));
    acAbout->setIcon(QIcon::fromTheme(QStringLiteral("help-browser")));
    acExit = new QAction(QStringLiteral("E&xit"), this);
    acExit->setObjectName(QStringLiteral("acExit"));
    acExit->setIcon(QIcon::fromTheme(QStringLiteral("system-log-out")));
    QToolBar* toolBar = addToolBar(QStringLiteral("ToolBar1"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setMovable(false);
    toolBar->addAction(acOpen);
    acOpenSeparator = toolBar->addSeparator();
    toolBar->addAction(acRun);
    toolBar->addAction(acStop);
    toolBar->addAction(acAbout);
    toolBar->addAction(acExit);
    connect(acOpen, &QAction::triggered, this, &TMainForm::acOpenExecute);
    connect(acRun, &QAction::triggered, this, &TMainForm::acRunExecute);
    connect(acStop, &QAction::triggered, this, &TMainForm::acStopExecute);
    connect(acAbout, &QAction::triggered, this, &TMainForm::acAboutExecute);
    connect(acExit, &QAction::triggered, this, &TMainForm::acExitExecute);

    // Action tree above, messages below.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    TreeActions = new QTreeWidget(central);
    TreeActions->setObjectName(QStringLiteral("TreeActions"));
    TreeActions->setColumnCount(colCount);
    TreeActions->setHeaderLabels(
        {QString(), QStringLiteral("Name"), QStringLiteral("Enabled"), QStringLiteral("Status")});
    // The painter gets a function instead of a pointer, because CreateProject replaces the project
    // while the painter stays.
    TreeActions->setItemDelegate(
        new TActionCellPainter(TreeActions, [this]() -> const TFlowProject* { return Project(); }));
    TreeActions->setUniformRowHeights(true);
    TreeActions->setIconSize(QSize(20, 20));
    TreeActions->header()->setStretchLastSection(false);
    TreeActions->header()->setMinimumSectionSize(16); // the marker column is 20 pixels
    // Branches and indentation belong to the name column; by default they would be drawn in the
    // narrow marker column, which comes first.
    TreeActions->setTreePosition(colName);
    const QString ini = GetUserIniFileName(QStringLiteral("OrvaneFlow"));
    // Keys count from 1 and columns from 0: the name column, index 1, is read from Column2 with
    // 400 as its default.
    for (int c = 0; c < colCount; ++c)
        TreeActions->setColumnWidth(c, ReadIniInteger(ini, QStringLiteral("Columns"),
                                                      QStringLiteral("Column%1").arg(c + 1),
                                                      DesignWidths[c]));
    // The open or closed state of a node is kept in its action, where AddActionNodes reads it when
    // it builds the tree.
    connect(TreeActions, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        if (auto* a = TActionCellPainter::ActionOf(item->treeWidget()->indexFromItem(item)))
            a->SetExpanded(true);
    });
    connect(TreeActions, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
        if (auto* a = TActionCellPainter::ActionOf(item->treeWidget()->indexFromItem(item)))
            a->SetExpanded(false);
    });
    connect(TreeActions, &QTreeWidget::currentItemChanged, this, &TMainForm::UpdateState);
    layout->addWidget(TreeActions, 3);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent, because addTab hands the page over to the tab widget, which then
    // owns it.
    TreeMessages = new QTreeWidget();
    TreeMessages->setObjectName(QStringLiteral("TreeMessages"));
    TreeMessages->setHeaderHidden(true);
    TreeMessages->setUniformRowHeights(true);
    TreeMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    MessagesPopup = new QMenu(this);
    QAction* clear = MessagesPopup->addAction(QStringLiteral("Clear messages"));
    clear->setObjectName(QStringLiteral("mnuClearMessages"));
    connect(clear, &QAction::triggered, this, &TMainForm::mnuClearMessagesClick);
    // For a scrolling view this point is relative to the viewport, so it is mapped from there and
    // not from the tree widget, whose frame would shift the menu.
    connect(TreeMessages, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        MessagesPopup->exec(TreeMessages->viewport()->mapToGlobal(p));
    });
    PageControl1->addTab(TreeMessages, QStringLiteral("Messages"));
    layout->addWidget(PageControl1, 2);
    setCentralWidget(central);

    StatusPanel0 = new QLabel(QStringLiteral("Ready"), this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    statusBar()->addWidget(StatusPanel0, 1);

    // The session is ending: close as the user would (asking when a run is going on).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { close(); });

    // These three come last and in this order: the translation needs the finished widgets,
    // CreateProject clears the action tree, and UpdateState reads the new project and sets the
    // label and the commands.
    TranslateForm(this);
    CreateProject();
    UpdateState();
}

TMainForm::~TMainForm() {
    // A run still going (the window destroyed without Exit) must end before its project.
    if (m_project && m_project->Busy()) {
        m_project->RequestAbort();
        if (m_project->DebugState() == dcPaused)
            m_project->SetDebugState(dcAbort);
        // Events are still handled during the wait, since the run posts calls to this thread. The
        // short sleep keeps the loop from taking a whole processor core.
        while (m_project->Busy()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
}

// The caller must see to it that no run is going on, because the old project is destroyed here
// without a check.
void TMainForm::CreateProject() {
    TreeActions->clear(); // nodes point at the old project's actions
    // The message tree is not cleared, so earlier runs stay listed. Without a header, a message
    // sent before the next run becomes a top-level node instead of joining the old run.
    m_header = nullptr;
    m_project = std::make_unique<TFlowProject>();
    TFlowProject* project = m_project.get();
    project->SetTriggeredBy(QStringLiteral("OrvaneFlow desktop"));
    // These two use the default connection type: when they are raised in another thread, Qt queues
    // them and the slots run in the window's thread, where they may touch widgets.
    connect(project, &TFlowProject::OnFinished, this, &TMainForm::ProjectFinished);
    connect(project, &TFlowProject::OnMessage, this, &TMainForm::ProjectMessage);
    // Raised in the run thread: only a posted repaint may leave it.
    connect(project, &TFlowProject::OnActionChanged, this, &TMainForm::ActionStarted,
            Qt::DirectConnection);
}

void TMainForm::LoadProject(const QStringList& lines, const QString& fileName) {
    CreateProject();
    m_project->SetFileName(fileName);
    try {
        m_project->LoadFromStrings(lines);
    } catch (...) {
        // Nothing of a half-read project is usable: start from an empty one.
        CreateProject();
        // The rethrow skips the update at the end of this method, so the commands are matched to
        // the empty project here.
        UpdateState();
        throw;
    }
    // Holds back painting until all nodes are in, so a large tree is drawn once.
    TreeActions->setUpdatesEnabled(false);
    AddActionNodes(nullptr, m_project.get());
    TreeActions->setUpdatesEnabled(true);
    // Cleared only after the nodes are built, because expanding a node calls SetExpanded on its
    // action through the itemExpanded handler.
    m_project->SetModified(false);
    // The title names what runs: the project's name, else its file's.
    const QString name = m_project->GetDisplayName();
    // A project called Backup gives "OrvaneFlow - Backup".
    setWindowTitle(name.isEmpty() ? QStringLiteral("OrvaneFlow")
                                  : QStringLiteral("OrvaneFlow - ") + name);
    UpdateState();
}

// Works depth first and keeps the order of the action lists. The node constructors insert the node
// themselves, at the top level when parentNode is null.
void TMainForm::AddActionNodes(QTreeWidgetItem* parentNode, TFlowObject* parent) {
    for (TFlowAction* action : parent->GetActionList()) {
        QTreeWidgetItem* node =
            parentNode ? new TActionNode(action, parentNode) : new TActionNode(action, TreeActions);
        // The way back from an action to its node, which RepaintAction uses to find the row.
        action->SetHostData(node);
        AddActionNodes(node, action);
        if (action->Expanded())
            node->setExpanded(true);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown. Without this flag each of
    // them would centre the window and run the appended project once more.
    if (m_shown)
        return;
    m_shown = true;
    CenterWindow(this);
    // After the window has painted, so the user sees the project being run.
    QTimer::singleShot(0, this, &TMainForm::LoadEmbeddedProject);
}

void TMainForm::LoadEmbeddedProject() {
    try {
        QByteArray text;
        if (!ReadStandaloneProject(m_programFile, text))
            return;
        // Persistent variables live beside the program: "<program>.ovvars".
        LoadProject(DecodeComponentText(text).split(QLatin1Char('\n')), m_programFile);
        // Open goes only with a project that could be read: a damaged program still lets
        // the user open a project file after the error.
        m_embedded = true;
        acOpen->setVisible(false);
        acOpenSeparator->setVisible(false);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    // Reached only when a project was appended and could be read; the other paths have returned,
    // leaving Open visible.
    RunProject();
}

void TMainForm::OpenProjectFile(const QString& fileName) {
    // Checked here as well as in acOpenExecute, because this method can be called without the
    // dialog, and loading would destroy the project under its run thread.
    if (m_project && m_project->Busy())
        return;
    try {
        QFile file(fileName);
        // Thrown inside the try so that a file that cannot be opened is reported by the same
        // handler as one that cannot be read as a project. In the first case the present project
        // stays, since LoadProject has not been called yet.
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        LoadProject(DecodeComponentText(file.readAll()).split(QLatin1Char('\n')), fileName);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TMainForm::acOpenExecute() {
    if (m_project && m_project->Busy())
        return;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setNameFilter(TranslateText(QStringLiteral("OrvaneFlow project (*.ovproj)")));
    dialog.setDefaultSuffix(QStringLiteral("ovproj"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenProjectFile(dialog.selectedFiles().first());
}

void TMainForm::RunProject() {
    TFlowProject* project = m_project.get();
    // A run in progress keeps its project: nothing is prepared again under it.
    if (!project || project->Busy())
        return;
    project->SetRunToCursorMode(rcNone);
    // A project that cannot be prepared adds no header, since m_header is set only after
    // PrepareRun has returned.
    try {
        project->PrepareRun();
    } catch (const Exception& e) {
        // The text is translated with its %s still in place and the message is put in afterwards;
        // with the message already inside, the text would no longer match a fixed entry.
        ShowError(TranslateText(QStringLiteral("Error %s preparing for execution."))
                      .replace(QStringLiteral("%s"), e.Message()));
        UpdateState();
        return;
    }
    // Must exist before Start, because ProjectMessage hangs messages under it. The text ends in a
    // space since TMessageNode appends the time to it.
    m_header = AddMessageNode(nullptr, 0, 5, TranslateText(QStringLiteral("Executed at ")));
    project->Start();
    UpdateState();
    TreeActions->viewport()->update();
}

void TMainForm::ProjectFinished(TFlowProject* project) {
    // Null when the messages were cleared during the run, as the header was deleted with them.
    if (m_header) {
        // A stopped run gets status 0 like a successful one; every other result gets 1.
        const TRunResult result = project->LastResult();
        m_header->setData(0, StatusRole, (result == rrSuccess || result == rrStopped) ? 0 : 1);
    }
    UpdateState();
    TreeActions->viewport()->update();
}

void TMainForm::ProjectMessage(TFlowProject*, int messageType, const QString& text) {
    QString line = text;
    // Puts a message of several lines on one row: "a\r\nb" becomes "a, b". A lone line feed is
    // left as it is. Two characters replace two, so this does not change where the cut below
    // falls.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(", "));
    AddMessageNode(m_header, 1, messageType, line.left(MaxMessageLength));
}

QTreeWidgetItem* TMainForm::AddMessageNode(QTreeWidgetItem* parent, int kind, int status,
                                           const QString& text) {
    auto* node = parent ? new TMessageNode(parent) : new TMessageNode(TreeMessages);
    node->setData(0, KindRole, kind);
    node->setData(0, StatusRole, status);
    // Stored for each node, though only headers, which have kind 0, show it.
    node->setData(0, TimeRole, double(Now()));
    node->setText(0, text);
    if (parent)
        parent->setExpanded(true);
    // Keeps the newest message in view. As the parent is expanded above each time, a header the
    // user has folded opens again with its next message.
    TreeMessages->scrollToItem(node);
    return node;
}

void TMainForm::ActionStarted(TFlowAction* action) {
    // In the run thread: post the repaint, never wait for it.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<TFlowAction>(action)] {
            // By the time this is handled the project may have been replaced and the action
            // deleted; the pointer is then null and only the commands are updated.
            if (target)
                RepaintAction(target);
            UpdateState();
        },
        Qt::QueuedConnection);
}

void TMainForm::RepaintAction(TFlowAction* action) {
    auto* node = static_cast<QTreeWidgetItem*>(action->HostData());
    // An action without a node, or with one outside this tree, has no row to repaint.
    if (!node || node->treeWidget() != TreeActions)
        return;
    // The row is widened to the full viewport so that the marker column and the space after the
    // last column are repainted too. An action under a collapsed node has an empty rectangle whose
    // height stays 0, so nothing is painted for it.
    QRect rect = TreeActions->visualItemRect(node);
    rect.setLeft(0);
    rect.setRight(TreeActions->viewport()->width());
    TreeActions->viewport()->update(rect);
}

void TMainForm::UpdateState() {
    TFlowProject* project = m_project.get();
    // While the project is busy in a state other than dcRun, such as paused, the label keeps its
    // earlier text.
    const bool busy = project && project->Busy();
    if (!busy)
        StatusPanel0->setText(TranslateText(QStringLiteral("Ready")));
    else if (project->DebugState() == dcRun)
        StatusPanel0->setText(TranslateText(QStringLiteral("Running")));
    // Nothing replaces or prepares the project while its run thread uses it.
    acRun->setEnabled(!busy && project && project->ActionsCount() > 0);
    acOpen->setEnabled(!busy);
    acStop->setEnabled(busy);
}

void TMainForm::acStopExecute() {
    TFlowProject* project = m_project.get();
    if (!project || !project->Busy())
        return;
    if (project->DebugState() == dcPaused) {
        project->SetDebugState(dcAbort);
        UpdateState();
    } else {
        // This only asks. Stop stays enabled until the run has ended and ProjectFinished updates
        // the commands.
        project->RequestAbort();
    }
}

bool TMainForm::ConfirmExit() {
    TFlowProject* project = m_project.get();
    if (!project || !project->Busy())
        return true;
    if (!AskYesNo(TranslateText(QStringLiteral("Still running. Exit anyway?"))))
        return false;
    // The run must end before its project and this window go.
    acStopExecute();
    // For a paused run acStopExecute only sets the debug state, so the abort request is added
    // here. If the run ended while the question was open, acStopExecute does nothing and the loop
    // below is not entered.
    project->RequestAbort();
    // Handling events keeps the window painted and lets the calls posted by the run through while
    // it winds down.
    while (project->Busy()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

void TMainForm::acExitExecute() {
    if (!ConfirmExit())
        return;
    // Set before close(), which calls closeEvent, so that the exit is not put through ConfirmExit
    // a second time.
    m_exitConfirmed = true;
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing by the title bar or at the end of the session comes straight here without
    // acExitExecute, so the question is asked here. Ignoring the event keeps the window open and
    // the run going.
    if (!m_exitConfirmed && !ConfirmExit()) {
        event->ignore();
        return;
    }
    m_exitConfirmed = true;
    event->accept();
}

void TMainForm::acAboutExecute() {
    ShowAboutBox(QStringLiteral("Orvane Flow"), ProductWebPage(), QString(), QString(), this);
}

void TMainForm::mnuClearMessagesClick() {
    TreeMessages->clear();
    // The header was deleted with the tree. Later messages of a run still going become top-level
    // nodes, and its end sets no status.
    m_header = nullptr;
}
