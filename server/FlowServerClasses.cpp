/*
 * Keeps a list of triggers, loads and saves it, and runs a trigger's project once per firing. A
 * timer tick goes from FireDueTriggers through CreateThread, which loads and prepares the project,
 * to Fire, which calls the start hook, records the time and starts the thread; Execute then runs
 * the project and reports the end through DoFinished. The hooks, the record made on firing and the
 * disarming after a run all go through RunInMainThread. Last executions live in an SQLite table
 * keyed by display name, apart from the triggers file.
 */
#include "FlowServerClasses.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowHistory.h"
#include "flow/FlowProject.h"
#include "flow/FlowProjectFile.h"
#include "stream/qzClassRegistry.h"
#include "stream/qzComponentStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "core/qzFileUtils.h"

namespace {

// Raised by Fire before the start hook runs, so a firing that fails there still uses up a number;
// FireAndWait leaves it alone.
std::atomic<int> g_runCounter{0};
std::atomic<int> g_liveThreads{0};

// A function-local static is built at first use, so a registration made while other files' globals
// are still being set up finds a ready list.
QList<TRegisteredFlowTrigger>& Registry() {
    static QList<TRegisteredFlowTrigger> registry;
    return registry;
}

const QString LastExecutedName = QStringLiteral("LastExecuted");

} // namespace

// ---------------------------------------------------------------- registry

const QList<TRegisteredFlowTrigger>& RegisteredTriggers() {
    return Registry();
}

// The kind name comes from a virtual method, so a sample is built just to ask for it: every kind
// must be constructible without an owner. Registering a class again replaces its entry.
void RegisterTriggerClass(const QMetaObject* meta, std::function<TFlowTrigger*(QObject*)> create) {
    RegisterClass(meta, [create](QObject* owner) -> TComponent* { return create(owner); });
    const std::unique_ptr<TFlowTrigger> sample(create(nullptr));
    TRegisteredFlowTrigger entry{meta, sample->GetKindName()};
    QList<TRegisteredFlowTrigger>& registry = Registry();
    registry.removeIf([meta](const TRegisteredFlowTrigger& e) { return e.TriggerClass == meta; });
    // Stops at the first name that sorts after the new one: with Alarm and Timer present, hotkey
    // goes in before Timer. With no such name, or an empty list, it is appended.
    auto at = std::find_if(registry.begin(), registry.end(), [&entry](const auto& e) {
        return e.KindName.compare(entry.KindName, Qt::CaseInsensitive) > 0;
    });
    registry.insert(at, entry);
}

// The entry holds only the meta-object, so the instance comes from the general class registry by
// class name; the cast relies on RegisterTriggerClass having put a trigger factory there.
TFlowTrigger* CreateTriggerOfKind(const QString& kindName, QObject* owner) {
    for (const TRegisteredFlowTrigger& entry : Registry()) {
        if (entry.KindName.compare(kindName, Qt::CaseInsensitive) == 0)
            return static_cast<TFlowTrigger*>(
                CreateComponent(QString::fromLatin1(entry.TriggerClass->className()), owner));
    }
    return nullptr;
}

int RunCounter() {
    return g_runCounter.load();
}

// ---------------------------------------------------------------- TFlowTrigger

TFlowTrigger::TFlowTrigger(QObject* owner) : TComponent(owner) {}

// Leaves the list so that it keeps no dangling pointer. When the list dies first, it has already
// cleared m_serverFile.
TFlowTrigger::~TFlowTrigger() {
    if (m_serverFile)
        m_serverFile->RemoveTrigger(this);
}

void TFlowTrigger::SetEnabled(bool value) {
    m_enabled = value;
}

void TFlowTrigger::SetActive(bool value) {
    m_active = value;
}

// A changed name drops the cached project, which ends the life of pointers handed out by
// GetProject; the same name keeps it.
void TFlowTrigger::SetProjectName(const QString& name) {
    if (name == m_projectName)
        return;
    m_project.reset();
    m_projectName = name;
}

// A parent that is no trigger list, or is null, is ignored, and the trigger stays in the list it
// has.
void TFlowTrigger::SetParentComponent(TComponent* parent) {
    auto* file = qobject_cast<TFlowServerFile*>(parent);
    if (file && file != m_serverFile)
        file->AddTrigger(this);
}

QString TFlowTrigger::GetHint() const {
    QString hint =
        TranslateText(QStringLiteral("Trigger: %s")).replace(QStringLiteral("%s"), GetKindName()) +
        QStringLiteral("\r\n") +
        TranslateText(QStringLiteral("Name: %s")).replace(QStringLiteral("%s"), m_displayName);
    if (!m_description.isEmpty())
        hint += QStringLiteral("\r\n") + TranslateText(QStringLiteral("Description: %s"))
                                             .replace(QStringLiteral("%s"), m_description);
    return hint;
}

// The empty project for a missing file is cached too, so a file that appears later is seen only
// after ReloadProject or a new name. If loading raises, nothing is cached and the next call tries
// again.
TFlowProject* TFlowTrigger::GetProject() {
    if (!m_project) {
        auto project = std::make_unique<TFlowProject>();
        if (!m_projectName.isEmpty() && QFileInfo(m_projectName).isFile()) {
            project->SetFileName(m_projectName);
            project->LoadFromFile();
            project->SetHistory(true);
        }
        m_project = std::move(project);
    }
    return m_project.get();
}

void TFlowTrigger::ReloadProject() {
    m_project.reset();
}

void TFlowTrigger::ListProjectVariables(QStringList& names) {
    if (m_projectName.isEmpty())
        return;
    GetProject()->GetVariableNames(names, nullptr, 1, false);
}

// Besides the time, this learns whether a row exists. Without it, WriteLastExecuted would choose
// INSERT for a row that is already stored.
void TFlowTrigger::ReadLastExecuted() {
    if (!m_serverFile)
        return;
    TSQLiteStatement query(m_serverFile->Database(),
                           QStringLiteral("SELECT VarValue FROM Triggers WHERE Trigger = :Trigger "
                                          "and VarName = :VarName"));
    query.Bind(QStringLiteral(":Trigger"), Variant(m_displayName));
    query.Bind(QStringLiteral(":VarName"), Variant(LastExecutedName));
    if (query.Step()) {
        m_hasLastExecuted = true;
        m_lastExecuted = StrToDateTime(query.Column(0).ToString());
    }
}

// The first write inserts and later ones update. Without a list the time is kept in memory only.
// The flag is set after Step, so an insert that raises is tried as an insert again next time.
void TFlowTrigger::WriteLastExecuted() {
    m_lastExecuted = Now();
    if (!m_serverFile)
        return;
    const QString sql =
        m_hasLastExecuted
            ? QStringLiteral("UPDATE Triggers SET VarValue = :VarValue WHERE Trigger = :Trigger "
                             "AND VarName = :VarName")
            : QStringLiteral("INSERT INTO Triggers (Trigger, VarName, VarValue) VALUES "
                             "(:Trigger, :VarName, :VarValue)");
    TSQLiteStatement query(m_serverFile->Database(), sql);
    query.Bind(QStringLiteral(":VarValue"), Variant(DateTimeToStr(m_lastExecuted)));
    query.Bind(QStringLiteral(":Trigger"), Variant(m_displayName));
    query.Bind(QStringLiteral(":VarName"), Variant(LastExecutedName));
    query.Step();
    m_hasLastExecuted = true;
}

TTriggerThread* TFlowTrigger::CreateThread() {
    auto* thread = new TTriggerThread(this);
    // Its end is handled by the main thread's event loop, whoever made it.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    // deleteLater needs the event loop of the thread the object lives in, hence the move above. A
    // thread that is never started emits no finished signal and must be freed through Cancel.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}

void TFlowTrigger::StartFiring(TTriggerThread* thread) {
    try {
        RunInMainThread([this, thread]() {
            if (m_serverFile && m_serverFile->OnTriggerStart)
                m_serverFile->OnTriggerStart(thread);
            // Written after the hook, so the hook still sees the time of the run before, and a
            // hook that raises leaves that time unchanged.
            WriteLastExecuted();
        });
    } catch (const Exception& e) {
        // The run is reported as ended, so that nobody waits for a run that never starts.
        thread->m_runResult = rrError;
        thread->m_errorMessage = e.Message();
        RunInMainThread([this, thread]() { DoFinished(thread); });
        throw;
    }
}

// The number is set first so that the start hook can read it. On failure the thread is cancelled,
// and so freed, before the exception goes on; after success it frees itself. Either way the caller
// must not rely on the pointer afterwards.
void TFlowTrigger::Fire(TTriggerThread* thread) {
    thread->m_runNumber = ++g_runCounter;
    try {
        StartFiring(thread);
    } catch (...) {
        thread->Cancel();
        throw;
    }
    thread->start();
}

// Execute is a plain call here: no thread starts, so nothing frees the object, and the result can
// still be read. If StartFiring raises, the caller still has to call Cancel. RunNumber stays 0.
TRunResult TFlowTrigger::FireAndWait(TTriggerThread* thread) {
    StartFiring(thread);
    thread->Execute();
    return thread->RunResult();
}

void TFlowTrigger::DoFinished(TTriggerThread* thread) {
    if (m_serverFile && m_serverFile->OnTriggerFinish)
        m_serverFile->OnTriggerFinish(thread);
}

// ---------------------------------------------------------------- TFlowServerFile

TFlowServerFile::TFlowServerFile(QObject* owner) : TComponent(owner) {}

TFlowServerFile::~TFlowServerFile() {
    // Triggers it owns go with it; they must not reach back into a list half destroyed.
    for (TFlowTrigger* trigger : m_triggers)
        trigger->m_serverFile = nullptr;
    // Base class destructors run after m_triggers and m_lock are gone, so the links have to be cut
    // here.
    m_triggers.clear();
}

// Coded only while the component is being written; any other reader of the property gets the plain
// text. An empty password stays empty.
QString TFlowServerFile::StoredPassword() const {
    if (!IsWriting() || m_password.isEmpty())
        return m_password;
    return EncodePersistentPassword(Variant(m_password)).ToString();
}

void TFlowServerFile::SetStoredPassword(const QString& value) {
    m_password = IsLoading() ? DecodePersistentPassword(Variant(value)).ToString() : value;
}

// A trigger belongs to one list at most. RemoveTrigger clears the back pointer, so it is set last.
// Adding a trigger twice keeps its one entry and its place.
void TFlowServerFile::AddTrigger(TFlowTrigger* trigger) {
    QMutexLocker guard(&m_lock);
    if (trigger->m_serverFile && trigger->m_serverFile != this)
        trigger->m_serverFile->RemoveTrigger(trigger);
    if (!m_triggers.contains(trigger))
        m_triggers.append(trigger);
    trigger->m_serverFile = this;
}

// Only unlinks: the trigger itself stays alive.
void TFlowServerFile::RemoveTrigger(TFlowTrigger* trigger) {
    QMutexLocker guard(&m_lock);
    trigger->m_serverFile = nullptr;
    m_triggers.removeAll(trigger);
}

// Both indexes must lie between 0 and Count() - 1. Moving 0 to 2 in A, B, C gives B, C, A, which
// is then also the firing order.
void TFlowServerFile::MoveTrigger(int from, int to) {
    QMutexLocker guard(&m_lock);
    m_triggers.move(from, to);
}

// The first match in list order wins. The lock ends with the call, so another thread that goes on
// using the trigger must hold Lock() around both.
TFlowTrigger* TFlowServerFile::FindTrigger(const QString& name) const {
    QMutexLocker guard(&m_lock);
    for (TFlowTrigger* trigger : m_triggers)
        if (trigger->DisplayName().compare(name, Qt::CaseInsensitive) == 0)
            return trigger;
    return nullptr;
}

// A trigger closed to remote execution is passed over, so a later one of the same name can still
// be found.
TFlowTrigger* TFlowServerFile::FindRemoteTrigger(const QString& name) const {
    QMutexLocker guard(&m_lock);
    for (TFlowTrigger* trigger : m_triggers)
        if (trigger->EnableRemoteExecution() &&
            trigger->DisplayName().compare(name, Qt::CaseInsensitive) == 0)
            return trigger;
    return nullptr;
}

void TFlowServerFile::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TFlowTrigger* trigger : m_triggers)
        proc(trigger);
}

void TFlowServerFile::LoadFromFile() {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, file.errorString()));
    const QString text = DecodeComponentText(file.readAll());
    // Taken only once the text is in memory, so reading the disk does not hold up remote
    // connections.
    QMutexLocker guard(&m_lock);
    ReadComponentFromStrings(this, text.split(QLatin1Char('\n')));
}

void TFlowServerFile::SaveToFile() {
    QString text;
    {
        QMutexLocker guard(&m_lock);
        text = WriteComponentToText(this);
    }
    QString error;
    // The list holds the password, only coded: it is the user's alone.
    if (!SafeRewriteFile(m_fileName, text.toUtf8(), &error, TFileAccess::Private))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_fileName, error));
    // Reached only when the file was written; a failed save leaves the list marked as modified.
    m_modified = false;
}

// The folder comes from the triggers file's name, so that must be set before the first use;
// changing it later does not switch an open database.
TSQLiteDatabase& TFlowServerFile::Database() {
    if (!m_db.IsOpen())
        OpenHistoryDatabase(m_db,
                            QFileInfo(m_fileName).absolutePath() + QStringLiteral("/OVLog.sqlite"));
    return m_db;
}

// Rows and flags go together: a flag left set would make the next write an UPDATE that finds no
// row.
void TFlowServerFile::ResetLastExecuted() {
    Database().Execute(QStringLiteral("DELETE FROM Triggers WHERE VarName = 'LastExecuted'"));
    for (TFlowTrigger* trigger : m_triggers) {
        trigger->m_lastExecuted = 0;
        trigger->m_hasLastExecuted = false;
    }
}

void TFlowServerFile::ArmAtStart() {
    m_armingAtStart = true;
    try {
        // A copy is walked because SetActive is virtual and may change the list. Each trigger's
        // last execution is read before it is armed, since arming may fire it.
        for (TFlowTrigger* trigger : QList<TFlowTrigger*>(m_triggers)) {
            trigger->ReadLastExecuted();
            if (trigger->AutoActivate())
                trigger->SetActive(true);
        }
    } catch (...) {
        // Left set, it would make any later arming look like program start.
        m_armingAtStart = false;
        throw;
    }
    m_armingAtStart = false;
}

void TFlowServerFile::FireDueTriggers() {
    // Walks a copy, as hooks may change the list. ShouldFire asks Enabled first, so a disabled
    // trigger does not use up a firing in IsDue. Fire does not wait for the run, so runs of one
    // tick may overlap.
    for (TFlowTrigger* trigger : QList<TFlowTrigger*>(m_triggers)) {
        if (!trigger->ShouldFire())
            continue;
        TTriggerThread* thread = trigger->CreateThread();
        thread->SetSuffix(QString());
        trigger->Fire(thread);
    }
}

// ---------------------------------------------------------------- TTriggerThread

TTriggerThread::TTriggerThread(TFlowTrigger* trigger)
    : m_trigger(trigger), m_project(std::make_unique<TFlowProject>()) {
    ++g_liveThreads;
    // A constructor that raises runs no destructor: count the object out again.
    struct TCountGuard {
        bool Done = false;
        ~TCountGuard() {
            if (!Done)
                --g_liveThreads;
        }
    } guard;
    m_project->SetFileName(trigger->ProjectName());
    m_project->LoadFromFile();
    m_project->SetHistory(true);
    // The direct connection stores the message at once in the thread that emits it, while other
    // threads may be reading it; hence the lock.
    connect(
        m_project.get(), &TFlowProject::OnMessage, m_project.get(),
        [this](TFlowProject*, int type, const QString& text) {
            QMutexLocker guard(&m_messageLock);
            m_lastMessageType = type;
            m_lastMessageText = text;
        },
        Qt::DirectConnection);
    m_project->PrepareRun();
    m_project->SetTriggeredBy(QString::fromLatin1(ServerTriggeredBy));
    m_project->SetRunMode(rmGUI);
    // Nothing after this can raise, so from here the destructor does the counting down.
    guard.Done = true;
}

TTriggerThread::~TTriggerThread() {
    --g_liveThreads;
}

int TTriggerThread::LiveCount() {
    return g_liveThreads.load();
}

int TTriggerThread::LastMessageType() const {
    QMutexLocker guard(&m_messageLock);
    return m_lastMessageType;
}

QString TTriggerThread::LastMessageText() const {
    QMutexLocker guard(&m_messageLock);
    return m_lastMessageText;
}

// Goes through the virtual SetActive on the main thread, so kinds with a watcher update it there.
// Enabled is not touched here.
void TTriggerThread::Deactivate() {
    TFlowTrigger* trigger = m_trigger;
    RunInMainThread([trigger]() { trigger->SetActive(false); });
}

void TTriggerThread::Execute() {
    if (m_skip.load())
        return;
    m_project->SetSynchronous(true);
    bool failed = false;
    try {
        // The suffix is added here and not in the constructor because callers set it between
        // making the thread and firing it.
        m_project->SetTriggeredBy(m_project->TriggeredBy() + m_suffix);
        m_project->SetTrigger(m_trigger);
        m_project->Start();
        m_runResult = m_project->LastResult();
        if (m_trigger->PauseAfterExecution())
            Deactivate();
    } catch (const Exception& e) {
        failed = true;
        m_errorMessage = e.Message();
    } catch (const std::exception& e) {
        failed = true;
        m_errorMessage = QString::fromLocal8Bit(e.what());
    }
    // A run that ends in error pauses the trigger, whether an action failed (result 3
    // without an exception) or the failure came from outside the actions.
    if (failed)
        m_runResult = rrError;
    if (m_runResult == rrError) {
        try {
            if (m_trigger->PauseOnFailure())
                Deactivate();
        } catch (...) {
            // The run has ended either way; its end must still be reported.
        }
    }
    try {
        TFlowTrigger* trigger = m_trigger;
        RunInMainThread([trigger, this]() { trigger->DoFinished(this); });
    } catch (...) {
        // A failing finish hook must not take the run's thread with it.
    }
    // A synchronous run may be executed once only.
    m_skip.store(true);
}

// The flag is set before isRunning is asked, so a thread that is just starting skips its run; one
// already past that check runs on to its end. An object that is not running is deleted at once in
// its own thread, otherwise by that thread's event loop. Do not use the pointer afterwards.
void TTriggerThread::Cancel() {
    m_skip.store(true);
    if (isRunning())
        return; // it frees itself when it ends
    // Never started (or started and ended): there is no thread to end, only the object to free.
    if (QCoreApplication::instance() && QThread::currentThread() != thread())
        deleteLater();
    else
        delete this;
}
