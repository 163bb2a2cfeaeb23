/*
 * Hooks triggers to events of the desktop. Each watching kind overrides UpdateWatch, which reads
 * Watching() and either sets up its event source or drops it, so a repeated call does not double a
 * hook. An event then goes to FireTriggerFromEvent; the clipboard and drive kinds also pass a
 * callback that puts the event's value into a run variable. The shut-down kind instead runs its
 * project through FireAndWait, which holds the caller until the run ends, and the start-up kind
 * has no source and fires from SetActive. The login manager and the mount table are shared by the
 * whole process and are read when a trigger is hooked.
 */
#include "EventTriggers.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzLog.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "platform/drives/VolumeMonitor.h"
#include "platform/session/ShutdownWatch.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11HotKeys.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

// Title and line are translated separately and the separator is not, so both texts need their own
// entry in the translation. "Startup trigger", "\r\n" and "Executes when triggers are loaded" give
// a hint of two lines.
QString Hint(const char* title, const char* separator, const char* line) {
    return Tr(title) + QString::fromLatin1(separator) + Tr(line);
}

// An empty Bus stands for the system bus; UpdateWatch makes that choice when it builds the watch.
struct TLoginManager {
    std::unique_ptr<QDBusConnection> Bus;
    QString Service = QStringLiteral("org.freedesktop.login1");
};

// A static inside the function is built on first use, so it is ready however early SetLoginManager
// is called.
TLoginManager& LoginManager() {
    static TLoginManager manager;
    return manager;
}

QString& MountTable() {
    static QString fileName = QStringLiteral("/proc/self/mountinfo");
    return fileName;
}

} // namespace

// ---------------------------------------------------------------- start-up

void TStartupTrigger::SetActive(bool value) {
    // Only the arming at program start fires: the window disarms and arms a trigger around an
    // edit or a deletion, and arms a new one, none of which is a program start.
    TFlowServerFile* list = ServerFile();
    // A trigger that belongs to no list has no program start to react to and just gets armed.
    if (value && !m_fired && Enabled() && list && list->ArmingAtStart()) {
        // Set before firing, so an arming that happens while the trigger fires cannot fire it
        // again. Nothing here clears it: disarming and arming again leaves it set.
        m_fired = true;
        FireTriggerFromEvent(this);
    }
    TFlowTrigger::SetActive(value);
}

QString TStartupTrigger::GetKindName() const {
    return Tr("Startup trigger");
}

QString TStartupTrigger::GetKindDescription() const {
    return Tr("Startup trigger will be executed once, when Orvane Flow starts.");
}

QString TStartupTrigger::GetHint() const {
    return Hint("Startup trigger", "\r\n", "Executes when triggers are loaded");
}

// ---------------------------------------------------------------- shut-down

TShutdownTrigger::TShutdownTrigger(QObject* owner) : TWatchingTrigger(owner) {}

// The session-end connection calls into this object, so it is cut before the members go.
// Disconnecting a handle that was never connected does nothing.
TShutdownTrigger::~TShutdownTrigger() {
    disconnect(m_sessionEnd);
}

// Counts for watches made afterwards. A trigger that is already hooked keeps its watch until it is
// disarmed and armed again, because UpdateWatch returns early while m_watch exists.
void TShutdownTrigger::SetLoginManager(const QDBusConnection& bus, const QString& service) {
    LoginManager().Bus = std::make_unique<QDBusConnection>(bus);
    LoginManager().Service = service;
}

// Listens to two sources, the login manager through m_watch and the desktop session through
// m_sessionEnd; both lead to QueryEndSession. Under a plain QCoreApplication the second one stays
// unconnected.
void TShutdownTrigger::UpdateWatch() {
    if (!Watching()) {
        m_watch.reset();
        disconnect(m_sessionEnd);
        return;
    }
    if (m_watch)
        return;
    const TLoginManager& manager = LoginManager();
    m_watch = std::make_unique<TShutdownWatch>(
        manager.Bus ? *manager.Bus : QDBusConnection::systemBus(), manager.Service);
    // Connected before Start, so nothing the watch reports from then on is missed.
    connect(m_watch.get(), &TShutdownWatch::QueryEndSession, this,
            &TShutdownTrigger::QueryEndSession);
    // A failed start is only logged. The watch object stays, so Hooked() still answers true and
    // the start is not tried again until the trigger has been disarmed.
    if (!m_watch->Start())
        Log().Write(QStringLiteral("Log"),
                    QStringLiteral("No login manager: %1 hears only the end of the session")
                        .arg(DisplayName()));
    // The end of the desktop session comes from its session manager through the application.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_sessionEnd = connect(app, &QGuiApplication::commitDataRequest, this,
                               [this](QSessionManager&) { QueryEndSession(); });
}

// Cancel is called once on either path: after a finished run, or before the exception is passed on
// to the outer handler. If CreateThread itself throws, there is no thread to cancel and the
// message is shown directly.
void TShutdownTrigger::QueryEndSession() {
    try {
        TTriggerThread* thread = CreateThread();
        try {
            FireAndWait(thread);
        } catch (...) {
            thread->Cancel();
            throw;
        }
        thread->Cancel();
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

QString TShutdownTrigger::GetKindName() const {
    return Tr("Shutdown trigger");
}

QString TShutdownTrigger::GetKindDescription() const {
    return Tr("Shutdown trigger will be executed when system shuts down.");
}

QString TShutdownTrigger::GetHint() const {
    return Hint("Shutdowne trigger", "\r\n", "Executes when system shuts down");
}

// ---------------------------------------------------------------- hot key

THotKeyTrigger::THotKeyTrigger(QObject* owner) : TWatchingTrigger(owner) {}

// Defined here because the header only declares TX11HotKeys, and unique_ptr needs the complete
// type to delete it.
THotKeyTrigger::~THotKeyTrigger() = default;

// Unlike the other kinds, this one does its work again on each call while armed: SetHotKey only
// stores the text, and a changed key takes effect when this method runs next. The X11 connection
// object is kept between calls.
void THotKeyTrigger::UpdateWatch() {
    if (!Watching()) {
        m_manager.reset(); // its keys go with it
        m_hotKeyValue = 0;
        return;
    }
    if (!m_manager) {
        try {
            m_manager = std::make_unique<TX11HotKeys>();
        } catch (const EX11Error& e) {
            // Armed without a key, like a key that is taken: it never fires.
            Log().Write(QStringLiteral("Log"), DisplayName() + QStringLiteral(": ") + e.Message());
            // m_manager is still empty here, so the next call tries to reach the display again.
            m_hotKeyValue = 0;
            return;
        }
        connect(m_manager.get(), &TX11HotKeys::Pressed, this, &THotKeyTrigger::Pressed);
    }
    // The old key is given back first; otherwise it would stay registered beside the new one once
    // m_hotKeyValue is overwritten.
    if (m_hotKeyValue != 0)
        m_manager->Unregister(m_hotKeyValue);
    // Text that names no key gives 0, and a refused registration is set back to 0 as well, so a
    // value other than 0 means that the key is really held.
    m_hotKeyValue = HotKeyValueOfText(m_hotKey);
    if (m_hotKeyValue != 0 && !m_manager->Register(m_hotKeyValue))
        m_hotKeyValue = 0;
}

// The test for 0 keeps a trigger without a key from matching.
void THotKeyTrigger::Pressed(quint32 value) {
    if (value != 0 && value == m_hotKeyValue)
        FireTriggerFromEvent(this);
}

QString THotKeyTrigger::GetKindName() const {
    return Tr("Hot key trigger");
}

QString THotKeyTrigger::GetKindDescription() const {
    return Tr("Hot key trigger will be executed when user hits registered hot key.");
}

QString THotKeyTrigger::GetHint() const {
    return Hint("Hot key trigger", "\r\n", "Executes when registered hot key is pressed");
}

// ---------------------------------------------------------------- clipboard

TCopyToClipboardTrigger::TCopyToClipboardTrigger(QObject* owner) : TWatchingTrigger(owner) {}

TCopyToClipboardTrigger::~TCopyToClipboardTrigger() {
    disconnect(m_viewer);
}

void TCopyToClipboardTrigger::UpdateWatch() {
    if (!Watching()) {
        disconnect(m_viewer);
        // The empty handle is what Viewing() and the next arming read as not connected.
        m_viewer = {};
        return;
    }
    if (m_viewer)
        return;
    // Without a windowing system there is no clipboard to watch.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_viewer = connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
                       [this](QClipboard::Mode mode) {
                           // X11 also reports the mouse selection through this signal; without the
                           // test, merely marking text would fire the trigger.
                           if (mode == QClipboard::Clipboard)
                               ClipboardChanged();
                       });
}

void TCopyToClipboardTrigger::ClipboardChanged() {
    // The trigger fires for whatever was copied, but the variable is set only for text. After
    // copying an image without a text form, the run starts with the variable untouched.
    FireTriggerFromEvent(this, [this](TFlowProject* project) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data && data->hasText())
            SetRunVariable(project, m_assignToVar, data->text());
    });
}

QString TCopyToClipboardTrigger::GetKindName() const {
    return Tr("Copy to clipboard trigger");
}

QString TCopyToClipboardTrigger::GetKindDescription() const {
    return Tr("Copy to clipboard trigger will be executed each time something is copied to "
              "clipboard.");
}

QString TCopyToClipboardTrigger::GetHint() const {
    return Hint("Copy to clipboard trigger", "\r\n",
                "Executes when something is copied to clipboard");
}

// ---------------------------------------------------------------- inserted drive

TInsertDriveTrigger::TInsertDriveTrigger(QObject* owner) : TWatchingTrigger(owner) {}

TInsertDriveTrigger::~TInsertDriveTrigger() = default;

void TInsertDriveTrigger::SetMountTable(const QString& fileName) {
    MountTable() = fileName;
}

void TInsertDriveTrigger::UpdateWatch() {
    if (!Watching()) {
        m_monitor.reset();
        return;
    }
    if (m_monitor)
        return;
    // The table's name is read here, so a later SetMountTable reaches this trigger only when it is
    // armed anew.
    m_monitor = std::make_unique<TVolumeMonitor>(MountTable());
    connect(m_monitor.get(), &TVolumeMonitor::VolumeArrived, this,
            [this](const QString& mountPoint) {
                // mountPoint is captured by reference and belongs to the signal, so the callback
                // has to run before FireTriggerFromEvent returns.
                FireTriggerFromEvent(this, [this, &mountPoint](TFlowProject* project) {
                    SetRunVariable(project, m_assignToVar, mountPoint);
                });
            });
    // Started after connecting, so that a volume reported during the start is heard too.
    m_monitor->Start();
}

QString TInsertDriveTrigger::GetKindName() const {
    return Tr("Insert drive trigger");
}

QString TInsertDriveTrigger::GetKindDescription() const {
    return Tr("Insert drive trigger will be executed when new drive is inserted.");
}

QString TInsertDriveTrigger::GetHint() const {
    return Hint("Insert drive trigger", "\r\n", "Executes when new drive is inserted");
}
