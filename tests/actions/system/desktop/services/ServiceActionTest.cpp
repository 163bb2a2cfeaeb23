// The service action, its service manager and its editor, and the exit-windows action, against
// a private bus (dbus-daemon) standing in for the system bus, with a small fake systemd and a
// fake login manager on it.

#include "flow/forms/FormsTestSupport.h"
#include "actions/system/SystemTestSupport.h"
#include "actions/system/desktop/ActionExitWindows.h"
#include "actions/system/desktop/ActionService.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/desktop/SystemAutomationEditors.h"
#include "actions/system/forms/SystemEditors.h"
#include "flow/FlowRegistry.h"
#include "platform/services/ServiceManager.h"

#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <memory>

namespace {

// The fakes record on the thread they live in while the test thread reads and empties the list, so
// each access to g_calls takes this lock.
QMutex g_callsLock;
QStringList g_calls; // what the fakes were asked, in order

void Record(const QString& call) {
    QMutexLocker lock(&g_callsLock);
    g_calls << call;
}

// Hands over the list and leaves an empty one in a single step under the lock, so the next
// comparison sees just the calls made since this one.
QStringList TakeCalls() {
    QMutexLocker lock(&g_callsLock);
    return std::exchange(g_calls, {});
}

// One private bus for the whole test program: QDBusConnection::systemBus() is opened once per
// process, so the address it reads must not change between tests.
class TPrivateSystemBus : public ::testing::Environment {
public:
    // Runs before the first test. The daemon writes its address to standard output, and that
    // address has to be in the environment before anything opens the system bus.
    void SetUp() override {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        // Waits for a complete line: reading as soon as some bytes arrive could cut the address
        // short.
        ASSERT_TRUE(WaitUntil([&] { return m_daemon.canReadLine(); }, 10000));
        Address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // The D-Bus library reads this variable to find the system bus, so code that asks for the
        // system bus lands on the private daemon.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", Address.toUtf8());
    }
    void TearDown() override {
        m_daemon.kill();
        // Waits for the killed process to be gone, because destroying a QProcess that is still
        // running warns and blocks.
        m_daemon.waitForFinished();
    }
    // Static, so that the fixture can read it without holding the environment object.
    static inline QString Address;

private:
    QProcess m_daemon;
};

// The initializer registers the environment before RUN_ALL_TESTS runs. googletest takes ownership
// of the object and deletes it.
const auto* const g_bus = ::testing::AddGlobalTestEnvironment(new TPrivateSystemBus);

} // namespace

// One entry of ListUnits: a(ssssssouso).
struct TFakeUnitInfo {
    // The declaration order follows the signature: six strings, an object path, an unsigned
    // number, a string and an object path. ListUnits fills the struct by position, so a reordered
    // field would end up in the wrong place.
    QString Name, Description, Load, Active, Sub, Following;
    QDBusObjectPath Path;
    uint JobId = 0;
    QString JobType;
    QDBusObjectPath JobPath;
};
// qDBusRegisterMetaType needs the type known to the meta-type system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TFakeUnitInfo)

QDBusArgument& operator<<(QDBusArgument& arg, const TFakeUnitInfo& u) {
    // The structure calls make the parentheses of the signature. Without them the ten fields would
    // go out as separate values and not as one array element.
    arg.beginStructure();
    arg << u.Name << u.Description << u.Load << u.Active << u.Sub << u.Following << u.Path
        << u.JobId << u.JobType << u.JobPath;
    arg.endStructure();
    return arg;
}

// Reads the fields in exactly the order they are written. Registering the type with D-Bus needs
// both operators, even though the fake just sends it.
const QDBusArgument& operator>>(const QDBusArgument& arg, TFakeUnitInfo& u) {
    arg.beginStructure();
    arg >> u.Name >> u.Description >> u.Load >> u.Active >> u.Sub >> u.Following >> u.Path >>
        u.JobId >> u.JobType >> u.JobPath;
    arg.endStructure();
    return arg;
}

// A unit whose state is read over the bus as properties. They are bound straight to the fields, so
// a test changes a field and the next property read returns the new value. Name and Description
// are not properties: they reach a caller through ListUnits.
class TFakeUnit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString LoadState MEMBER Load)
    Q_PROPERTY(QString ActiveState MEMBER Active)
    Q_PROPERTY(QString SubState MEMBER Sub)
public:
    QString Name, Description, Load, Active, Sub;
    // An object path allows letters, digits, underscores and slashes, so the other characters of a
    // unit name are replaced: "data.mount" becomes ".../unit/data_mount". Names that differ just
    // in these characters, such as "a-b.service" and "a.b.service", would share a path, so the
    // units of a test must not.
    QString Path() const {
        return QStringLiteral("/org/freedesktop/systemd1/unit/") +
               QString(Name)
                   .replace(QLatin1Char('.'), QLatin1Char('_'))
                   .replace(QLatin1Char('-'), QLatin1Char('_'))
                   .replace(QLatin1Char('@'), QLatin1Char('_'));
    }
};

// Answers the manager's calls from the Units list. A start or stop takes effect at once in the
// unit's fields, so a later property read or ListUnits shows it. QDBusContext lets a slot answer
// with a D-Bus error instead of its return value.
class TFakeSystemd : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
    Q_PROPERTY(QString Version READ Version)
public:
    // ListUnits answers in this order, and the lists the tests expect rely on it.
    QList<TFakeUnit*> Units; // not owned
    // While set, start and stop requests are answered with an error and the unit keeps its state.
    bool Refuse = false;
    QString Version() const { return QStringLiteral("252"); }

    // Compares the full unit name: "db.service" is found and "db" is not, so adding the suffix is
    // up to the caller. Gives null for an unknown name.
    TFakeUnit* Find(const QString& name) const {
        for (TFakeUnit* u : Units)
            if (u->Name == name)
                return u;
        return nullptr;
    }

public slots:
    // An unknown name gets the path of m_unknown, whose LoadState is "not-found". The caller has
    // to read that property to tell that the service does not exist. The call is not recorded.
    QDBusObjectPath LoadUnit(const QString& name) {
        TFakeUnit* u = Find(name);
        // systemd answers every name; one without a file is "not-found".
        return QDBusObjectPath(u ? u->Path()
                                 : QStringLiteral("/org/freedesktop/systemd1/unit/unknown"));
    }
    // Recorded before the job is tried, so a refused request shows up in the calls as well.
    QDBusObjectPath StartUnit(const QString& name, const QString& mode) {
        Record(QStringLiteral("StartUnit %1 %2").arg(name, mode));
        return Job(name, QStringLiteral("active"), QStringLiteral("running"));
    }
    QDBusObjectPath StopUnit(const QString& name, const QString& mode) {
        Record(QStringLiteral("StopUnit %1 %2").arg(name, mode));
        return Job(name, QStringLiteral("inactive"), QStringLiteral("dead"));
    }
    // Lists units of every kind, the mount included, so picking out the services is left to the
    // caller. Like LoadUnit, it leaves no entry in the calls.
    QList<TFakeUnitInfo> ListUnits() {
        QList<TFakeUnitInfo> list;
        for (TFakeUnit* u : Units)
            list << TFakeUnitInfo{u->Name,
                                  u->Description,
                                  u->Load,
                                  u->Active,
                                  u->Sub,
                                  {},
                                  QDBusObjectPath(u->Path()),
                                  0,
                                  {},
                                  QDBusObjectPath("/")};
        return list;
    }

private:
    // Applies the new state immediately, with no pending phase and no signal when the job is done.
    // No object is registered at the returned job path.
    QDBusObjectPath Job(const QString& name, const QString& active, const QString& sub) {
        TFakeUnit* u = Find(name);
        if (!u || Refuse) {
            // Sending the error marks the call as answered, so the empty path returned below is
            // not sent as a second reply. An unknown unit gets the same error as a refused one.
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("refused"));
            return {};
        }
        u->Active = active;
        u->Sub = sub;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }
};

// The power methods record the request and do nothing else. They do not look at Answer, so holding
// back after a "no" is the caller's part, and a test sees it by the missing call.
class TFakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // One answer shared by the three Can questions; a test sets it before each run.
    QString Answer = QStringLiteral("yes");

public slots:
    QString CanPowerOff() { return Can(QStringLiteral("CanPowerOff")); }
    QString CanReboot() { return Can(QStringLiteral("CanReboot")); }
    QString CanSuspend() { return Can(QStringLiteral("CanSuspend")); }
    // The bool is formatted as a number, so a request without interaction is recorded as
    // "PowerOff(0)".
    void PowerOff(bool interactive) { Record(QStringLiteral("PowerOff(%1)").arg(interactive)); }
    void Reboot(bool interactive) { Record(QStringLiteral("Reboot(%1)").arg(interactive)); }
    void Suspend(bool interactive) { Record(QStringLiteral("Suspend(%1)").arg(interactive)); }
    // Ignores the process id and gives the path where the fixture registers m_session, so a
    // log-off arrives at Terminate there.
    QDBusObjectPath GetSessionByPID(uint) {
        Record(QStringLiteral("GetSessionByPID"));
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
    }

private:
    QString Can(const QString& name) {
        Record(name);
        return Answer;
    }
};

class TFakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public slots:
    void Terminate() { Record(QStringLiteral("Terminate")); }
};

namespace {

// Puts the fakes on the private bus for each test. They live in a thread of their own, so they can
// answer while the test thread is held up in a call to them.
class ServicesOnABus : public ::testing::Test {
protected:
    // The types must be registered before the objects are exported, since Qt cannot offer
    // ListUnits over the bus with a return type it does not know. The list type needs its own
    // registration beside the element type.
    static void SetUpTestSuite() {
        qDBusRegisterMetaType<TFakeUnitInfo>();
        qDBusRegisterMetaType<QList<TFakeUnitInfo>>();
        RegisterSystemActions();
        RegisterSystemEditors();
    }

    void SetUp() override {
        // Stops here with a clear failure if the daemon did not start and no address was stored.
        ASSERT_FALSE(TPrivateSystemBus::Address.isEmpty());
        // A named connection of its own, apart from the shared system bus connection, so the calls
        // really travel through the daemon.
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(TPrivateSystemBus::Address, QStringLiteral("fakes")));
        ASSERT_TRUE(m_connection->isConnected());
        m_thread.start();
        // One running, one stopped and one starting service, and a mount that is active but is no
        // service.
        const struct {
            TFakeUnit* Unit;
            const char *Name, *Description, *Load, *Active, *Sub;
        } units[] = {
            {&m_web, "web.service", "Web server", "loaded", "active", "running"},
            {&m_db, "db.service", "Database", "loaded", "inactive", "dead"},
            {&m_cache, "cache.service", "Cache", "loaded", "activating", "start"},
            {&m_mount, "data.mount", "Data folder", "loaded", "active", "mounted"},
        };
        for (const auto& u : units) {
            u.Unit->Name = u.Name;
            u.Unit->Description = u.Description;
            u.Unit->Load = u.Load;
            u.Unit->Active = u.Active;
            u.Unit->Sub = u.Sub;
            // An object can be pushed to another thread just from the thread it lives in, so this
            // is done here on the test thread. The calls for it then run in m_thread.
            u.Unit->moveToThread(&m_thread);
            m_systemd.Units << u.Unit;
            // The path is built from Name, so this has to come after the fields are set. A unit
            // offers properties and no slots.
            ASSERT_TRUE(m_connection->registerObject(u.Unit->Path(), u.Unit,
                                                     QDBusConnection::ExportAllProperties));
        }
        // Not added to Units, so neither Find nor ListUnits sees it: LoadUnit is the way to it.
        m_unknown.Load = QStringLiteral("not-found");
        m_unknown.moveToThread(&m_thread);
        ASSERT_TRUE(
            m_connection->registerObject(QStringLiteral("/org/freedesktop/systemd1/unit/unknown"),
                                         &m_unknown, QDBusConnection::ExportAllProperties));
        for (QObject* o : std::initializer_list<QObject*>{&m_systemd, &m_logind, &m_session})
            o->moveToThread(&m_thread);
        const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
        ASSERT_TRUE(m_connection->registerObject(QStringLiteral("/org/freedesktop/systemd1"),
                                                 &m_systemd, all));
        ASSERT_TRUE(m_connection->registerObject(QStringLiteral("/org/freedesktop/login1"),
                                                 &m_logind, all));
        ASSERT_TRUE(m_connection->registerObject(
            QStringLiteral("/org/freedesktop/login1/session/_31"), &m_session, all));
        // The names are claimed last, so whoever finds a service on the bus also finds its
        // objects.
        ASSERT_TRUE(m_connection->registerService(QStringLiteral("org.freedesktop.systemd1")));
        ASSERT_TRUE(m_connection->registerService(QStringLiteral("org.freedesktop.login1")));
        TakeCalls();
    }

    // The connection closes first, so no new call arrives while the thread stops. Closing it by
    // name also makes the next test open a new one, since connectToBus returns an existing
    // connection of the same name.
    void TearDown() override {
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fakes"));
        m_thread.quit();
        // A QThread must not be destroyed while it runs, and the fakes are destroyed after this
        // point on the test thread.
        m_thread.wait();
    }

    // Runs one service action into the variable R; the run's result.
    TRunResult RunService(TServiceOperation operation, const QString& name,
                          const QString& variable = QStringLiteral("R")) {
        // Replaces the project of the previous run, so a test has to read its variables and log
        // before the next call.
        m_project = std::make_unique<TFlowProject>();
        // Starts as text, so a boolean found in R afterwards must have been written by the run.
        AddVariable(*m_project, "R", Variant("before"));
        AddVariable(*m_project, "Which", Variant("db"));
        Add<TServiceAction>(m_project.get(), "S", [&](TServiceAction* a) {
            a->SetServiceName(name);
            a->SetOperation(operation);
            a->SetAssignToVar(variable);
        });
        return RunProject(*m_project);
    }

    // Declared before the fakes and so destroyed after them, since they live in it.
    QThread m_thread;
    TFakeSystemd m_systemd;
    TFakeUnit m_web, m_db, m_cache, m_mount, m_unknown;
    TFakeLogind m_logind;
    TFakeSession m_session;
    std::unique_ptr<QDBusConnection> m_connection;
    // Kept after the run, so the tests can look at its variables, error and log.
    std::unique_ptr<TFlowProject> m_project;
};

// Start and stop store true when a request was sent and accepted, and false when the service is
// already in that state or is unknown; the run succeeds either way. A query stores whether the
// service runs, and it fails for an unknown name. In the first case "%Which%" expands to "db", the
// log shows "db" and the request names "db.service".
TEST_F(ServicesOnABus, ServiceAction_StartStopQueryStoreTheManagersAnswer) {
    const struct {
        const char* Name;
        TServiceOperation Operation;
        QString Service;
        bool Value;
        // Holds just start and stop requests: the lookups and property reads behind a query are
        // not recorded, so an empty list does not mean that the bus was left alone.
        QStringList Calls;
        QString Log;
        QString Error; // empty: succeeds
    } cases[] = {
        {"StartStopped",
         soStart,
         "%Which%",
         true,
         {"StartUnit db.service replace"},
         "Start service db",
         ""},
        {"StartRunning", soStart, "web", false, {}, "Start service web", ""},
        {"StopRunning",
         soStop,
         "web.service",
         true,
         {"StopUnit web.service replace"},
         "Stop service web.service",
         ""},
        {"StopStopped", soStop, "db", false, {}, "Stop service db", ""},
        {"QueryRunning", soQuery, "web", true, {}, "Query service web", ""},
        {"QueryStartPending", soQuery, "cache", false, {}, "Query service cache", ""},
        {"QueryStopped", soQuery, "db", false, {}, "Query service db", ""},
        {"QueryUnknown",
         soQuery,
         "nosuch",
         false,
         {},
         "Query service nosuch",
         "Service nosuch cannot be opened."},
        {"StartUnknown", soStart, "nosuch", false, {}, "Start service nosuch", ""},
        {"StopEmpty", soStop, "", false, {}, "Stop service ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The start and stop cases change the fakes, so each case begins from the same Active
        // values. The Sub of db stays "running" after the first case, and the later cases still
        // expect db to count as stopped.
        m_db.Active = "inactive";
        m_web.Active = "active";
        m_web.Sub = "running";
        const TRunResult result = RunService(c.Operation, c.Service);
        EXPECT_EQ(result, c.Error.isEmpty() ? rrSuccess : rrError)
            << ErrorMessage(*m_project).toStdString();
        EXPECT_EQ(ErrorMessage(*m_project), c.Error);
        // Checked for the failing case too: the query of "nosuch" ends in an error and still
        // replaces "before" with false.
        const Variant value = m_project->VariableByName("R")->GetValue();
        EXPECT_TRUE(value.IsBoolean());
        EXPECT_EQ(value.ToBool(), c.Value);
        QStringList log{"S: " + c.Log};
        if (!c.Error.isEmpty())
            log << "S: " + c.Error;
        EXPECT_EQ(RunLog(*m_project), log);
        // Taking the calls also empties the record for the next case.
        EXPECT_EQ(TakeCalls(), c.Calls);
    }
}

// A refusal by the service manager is no failure of the action: the run succeeds and R tells that
// nothing was started. A missing variable does fail the run.
TEST_F(ServicesOnABus, ServiceAction_RefusedRequestAndMissingVariable) {
    m_systemd.Refuse = true;
    ASSERT_EQ(RunService(soStart, "db"), rrSuccess);
    EXPECT_FALSE(m_project->VariableByName("R")->GetValue().ToBool());
    EXPECT_EQ(TakeCalls(), QStringList{"StartUnit db.service replace"});
    // db is still stopped and requests are accepted again, so a start would be recorded if the
    // action got that far.
    m_systemd.Refuse = false;

    // The variable is looked up before anything is asked of the service.
    EXPECT_EQ(RunService(soStart, "db", "Nope"), rrError);
    EXPECT_EQ(ErrorMessage(*m_project), "Variable with name Nope doesn't exists.");
    EXPECT_EQ(TakeCalls(), QStringList());
}

TEST_F(ServicesOnABus, Manager_StatusValuesAndTheListOfServices) {
    TServiceManager manager;
    QStringList display, names;
    manager.GetServiceNames(&display, &names);
    EXPECT_TRUE(names.isEmpty()) << "nothing without a connection";
    EXPECT_EQ(manager.GetStatus(), 0);
    ASSERT_TRUE(manager.Connect());
    // Either list may be null. The two separate calls give the same order, so an index in one list
    // fits the other.
    manager.GetServiceNames(&display, nullptr);
    manager.GetServiceNames(nullptr, &names);
    // "data.mount" is left out, and the short names come without ".service".
    EXPECT_EQ(display, (QStringList{"Web server", "Database", "Cache"}));
    EXPECT_EQ(names, (QStringList{"web", "db", "cache"}));

    // Changed after Connect, so the expected values show that the state is not one remembered from
    // connecting. The mount stays "active" but its Sub is "exited", which must give stopped:
    // "active" alone is not enough for running.
    m_db.Active = "deactivating";
    m_mount.Sub = "exited";
    const struct {
        const char* Name;
        int Status;
    } cases[] = {{"web", SERVICE_RUNNING},
                 {"db", SERVICE_STOP_PENDING},
                 {"cache", SERVICE_START_PENDING},
                 {"data.mount", SERVICE_STOPPED},
                 {"nosuch", 0}};
    for (const auto& c : cases) {
        // Opens the next service without closing the one before. "nosuch" comes last and must give
        // 0, not the status of the previous one.
        manager.OpenService(c.Name);
        EXPECT_EQ(manager.GetStatus(), c.Status) << c.Name;
        EXPECT_EQ(manager.IsRunning(), c.Status == SERVICE_RUNNING) << c.Name;
    }
    manager.Disconnect();
    EXPECT_FALSE(manager.IsConnected());
    // Emptied first, so the three names from before cannot be taken for a new answer.
    display.clear();
    manager.GetServiceNames(&display, nullptr);
    EXPECT_TRUE(display.isEmpty());
}

// The combo box shows descriptions while the line edit holds the service name that is stored, so a
// pick in one has to be translated for the other.
TEST_F(ServicesOnABus, Editor_ListsServicesAndPicksTheStoredName) {
    TInteractionScope boxes;
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("R"));
    auto* action = Add<TServiceAction>(&project, "S", [](TServiceAction* a) {
        a->SetServiceName("db");
        a->SetAssignToVar("R");
    });
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action));
    auto* form = qobject_cast<TEditorServiceForm*>(editor.get());
    ASSERT_NE(form, nullptr);
    form->PrepareEdit();
    form->show();
    // The services in the order of ListUnits, without the mount. The checks below rely on these
    // positions.
    ASSERT_EQ(form->eServiceName->count(), 3);
    EXPECT_EQ(form->eServiceName->itemText(0), "Web server");
    EXPECT_EQ(form->eServiceName->currentText(), "Database");
    auto* service = form->Control<QLineEdit>("ServiceName");
    EXPECT_EQ(service->text(), "db");
    form->eServiceName->setCurrentIndex(2);
    // Setting the index in code does not emit activated, which Qt sends for a choice by the user,
    // so the test emits it itself.
    emit form->eServiceName->activated(2);
    EXPECT_EQ(service->text(), "cache");
    form->btnOk->click();
    ASSERT_EQ(form->result(), QDialog::Accepted) << boxes->Messages.join('|').toStdString();
    EXPECT_EQ(action->ServiceName(), "cache");

    // A service that is not installed: its name shows, nothing is picked.
    action->SetServiceName("gone");
    std::unique_ptr<TActionEditForm> again(CreateActionEditor(action));
    auto* second = qobject_cast<TEditorServiceForm*>(again.get());
    second->PrepareEdit();
    second->show();
    EXPECT_EQ(second->eServiceName->currentIndex(), -1);
    EXPECT_EQ(second->Control<QLineEdit>("ServiceName")->text(), "gone");
}

// "yes" and "challenge" let the request through, "no" and "na" stop it after the question. Logging
// off asks no such question, so it goes ahead even with the answer "no".
TEST_F(ServicesOnABus, ExitWindows_AsksTheLoginManagerAndFailsOnARefusal) {
    const struct {
        TShutDownType Type;
        QString Answer;
        QStringList Calls;
        bool Fails;
    } cases[] = {
        {sdtShutDown, "yes", {"CanPowerOff", "PowerOff(0)"}, false},
        {sdtRestart, "challenge", {"CanReboot", "Reboot(0)"}, false},
        {sdtLogOff, "no", {"GetSessionByPID", "Terminate"}, false},
        {sdtStandBy, "yes", {"CanSuspend", "Suspend(0)"}, false},
        {sdtShutDown, "no", {"CanPowerOff"}, true},
        {sdtStandBy, "na", {"CanSuspend"}, true},
    };
    for (const auto& c : cases) {
        m_logind.Answer = c.Answer;
        TFlowProject project;
        Add<TExitWindowsAction>(&project, "E",
                                [&](TExitWindowsAction* a) { a->SetShutDownType(c.Type); });
        const TRunResult result = RunProject(project);
        EXPECT_EQ(result, c.Fails ? rrError : rrSuccess) << int(c.Type);
        EXPECT_EQ(ErrorMessage(project),
                  c.Fails ? QString("The login manager refused the request.") : QString());
        // Nothing is logged of its own.
        EXPECT_EQ(RunLog(project), c.Fails ? QStringList{"E: The login manager refused the request."}
                                           : QStringList());
        EXPECT_EQ(TakeCalls(), c.Calls) << int(c.Type);
    }
}

TEST_F(ServicesOnABus, ExitWindows_InactivityWithoutAnXDisplayFailsClearly) {
    // Kept and put back at the end, because later tests in this process read the same environment.
    // The checks in between are EXPECTs, which do not leave the function, so the restoring lines
    // are reached after a failed check.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const struct {
        const char* Wayland;
        QString Error;
    } cases[] = {
        {"", "No X display: DISPLAY is not set."},
        {"wayland-0", "This is a Wayland session without X: the GUI automation actions need an "
                      "X11 display (DISPLAY is not set)."},
    };
    for (const auto& c : cases) {
        // An empty value has to count as no Wayland session, which is why the first case expects
        // the plain message.
        qputenv("WAYLAND_DISPLAY", c.Wayland);
        TFlowProject project;
        // Waiting for inactivity needs the X display, so the run must fail there before the login
        // manager is asked anything.
        Add<TExitWindowsAction>(&project, "E",
                                [](TExitWindowsAction* a) { a->SetInactivityTime(10); });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), c.Error);
        EXPECT_EQ(TakeCalls(), QStringList()) << "nothing was shut down";
    }
    qunsetenv("WAYLAND_DISPLAY");
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

} // namespace

#include "ServiceActionTest.moc"
