/*
 * Checks that WindowsExit turns exit flags into the right calls to the login manager on D-Bus, and
 * that SetPrivilege knows the shutdown privilege. A private dbus-daemon carries the calls from a
 * TSessionManager on one connection to fake objects on another. The fakes run in their own thread
 * and log what they are asked into a shared list. The test thread takes that list after an exit
 * and compares names, arguments and order. The fixture must have the fakes in their thread and
 * registered before a test calls them.
 */
#include "platform/session/SessionExit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QProcess>
#include <QThread>

namespace {

// What the fake login manager was asked, in order.
QMutex g_callsLock;
// Filled in the service thread and emptied in the test thread, so it is touched only under
// g_callsLock.
QStringList g_calls;

void Record(const QString& call) {
    QMutexLocker lock(&g_callsLock);
    g_calls << call;
}

// Empties the log as it returns it, so a check sees just the calls made since the previous one.
QStringList TakeCalls() {
    QMutexLocker lock(&g_callsLock);
    return std::exchange(g_calls, {});
}

} // namespace

// The class info sets the interface name the exported slots answer to, and QDBusContext provides
// sendErrorReply inside a slot.
class TFakeLoginManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // The slots read these fields in the service thread and the tests set them without a lock, so
    // change them only while no call is under way.
    QString powerOffAnswer = QStringLiteral("yes");
    QString rebootAnswer = QStringLiteral("yes");
    bool failPowerOff = false;
    void SetAnswers(const QString& answer) { powerOffAnswer = rebootAnswer = answer; }

public slots:
    QString CanPowerOff() {
        Record(QStringLiteral("CanPowerOff"));
        return powerOffAnswer;
    }
    QString CanReboot() {
        Record(QStringLiteral("CanReboot"));
        return rebootAnswer;
    }
    void PowerOff(bool interactive) {
        // Logged before the refusal, so a refused call still shows in the list. A false argument
        // is logged as 0, giving "PowerOff(0)".
        Record(QStringLiteral("PowerOff(%1)").arg(interactive));
        if (failPowerOff)
            sendErrorReply(QStringLiteral("org.freedesktop.login1.Refused"), QStringLiteral("no"));
    }
    void Reboot(bool interactive) { Record(QStringLiteral("Reboot(%1)").arg(interactive)); }
    QDBusObjectPath GetSessionByPID(uint pid) {
        // Logs whether the id is this process's own, not the id itself, so the expected text is
        // "GetSessionByPID(1)" in any run.
        Record(QStringLiteral("GetSessionByPID(%1)").arg(pid == uint(getpid())));
        // Must be the path under which SetUp registers m_session, or Terminate would not reach it.
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
    }
};

class TFakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public slots:
    void Terminate() { Record(QStringLiteral("Terminate")); }
};

namespace {

// A private bus with a fake login manager served from its own thread, so that the blocking
// calls of the code under test are answered.
class SessionExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With --nofork the daemon stays the child that TearDown kills, and its address arrives on
        // standard output, where readLine finds it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] { return m_daemon.canReadLine(); }, 10000));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_service = new QDBusConnection(
            QDBusConnection::connectToBus(address, QStringLiteral("fake-login1")));
        m_client =
            new QDBusConnection(QDBusConnection::connectToBus(address, QStringLiteral("client")));
        ASSERT_TRUE(m_service->isConnected());
        m_thread.start();
        // Slots run in the thread their object lives in. The test thread is blocked during a call,
        // so a fake left there could not answer it.
        m_manager.moveToThread(&m_thread);
        m_session.moveToThread(&m_thread);
        ASSERT_TRUE(m_service->registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service->registerObject(QStringLiteral("/org/freedesktop/login1/session/_31"),
                                              &m_session, QDBusConnection::ExportAllSlots));
        // The name is claimed last, when both objects can already be reached.
        ASSERT_TRUE(m_service->registerService(QStringLiteral("org.freedesktop.login1")));
        // The log is global and outlives a fixture, so leftovers of an earlier test are dropped.
        TakeCalls();
    }

    void TearDown() override {
        // A bus connection closes once its last QDBusConnection is gone, so these copies go before
        // the names are disconnected. The thread must finish before the members living in it are
        // destroyed.
        delete m_client;
        delete m_service;
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
        m_thread.quit();
        m_thread.wait();
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QProcess m_daemon;
    QThread m_thread;
    TFakeLoginManager m_manager;
    TFakeSession m_session;
    // Null until SetUp has the address, so TearDown can delete them even after a failed start.
    QDBusConnection* m_service = nullptr;
    QDBusConnection* m_client = nullptr;
};

// EWX_FORCE changes nothing in the calls, and EWX_SHUTDOWN powers off just as EWX_POWEROFF does.
TEST_F(SessionExitTest, FlagsChooseTheLoginManagerCall) {
    TSessionManager manager(*m_client);
    const struct {
        quint32 flags;
        QStringList calls;
    } cases[] = {
        {EWX_REBOOT, {QStringLiteral("CanReboot"), QStringLiteral("Reboot(0)")}},
        {EWX_REBOOT | EWX_FORCE, {QStringLiteral("CanReboot"), QStringLiteral("Reboot(0)")}},
        {EWX_POWEROFF, {QStringLiteral("CanPowerOff"), QStringLiteral("PowerOff(0)")}},
        {EWX_SHUTDOWN, {QStringLiteral("CanPowerOff"), QStringLiteral("PowerOff(0)")}},
        {EWX_LOGOFF, {QStringLiteral("GetSessionByPID(1)"), QStringLiteral("Terminate")}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(WindowsExit(c.flags, manager)) << c.flags;
        EXPECT_EQ(TakeCalls(), c.calls) << c.flags;
    }
}

// Each exit asks only for its own right: a user who may not power off or reboot may still
// log off, and one who may reboot but not power off may still reboot.
TEST_F(SessionExitTest, EachExitNeedsOnlyItsOwnRight) {
    TSessionManager manager(*m_client);
    const QString no = QStringLiteral("no");
    const QString yes = QStringLiteral("yes");
    const struct {
        quint32 flags;
        QString powerOff, reboot;
        bool result;
        QStringList calls;
    } cases[] = {
        {EWX_LOGOFF, no, no, true, {"GetSessionByPID(1)", "Terminate"}},
        {EWX_LOGOFF | EWX_FORCE, no, no, true, {"GetSessionByPID(1)", "Terminate"}},
        {EWX_REBOOT, no, yes, true, {"CanReboot", "Reboot(0)"}},
        {EWX_REBOOT, yes, no, false, {"CanReboot"}},
        {EWX_POWEROFF, yes, no, true, {"CanPowerOff", "PowerOff(0)"}},
        {EWX_SHUTDOWN, no, yes, false, {"CanPowerOff"}},
    };
    for (const auto& c : cases) {
        m_manager.powerOffAnswer = c.powerOff;
        m_manager.rebootAnswer = c.reboot;
        EXPECT_EQ(WindowsExit(c.flags, manager), c.result) << c.flags;
        EXPECT_EQ(TakeCalls(), c.calls) << c.flags;
    }
}

TEST_F(SessionExitTest, RefusalsAreFalseResults) {
    TSessionManager manager(*m_client);
    m_manager.SetAnswers(QStringLiteral("no"));
    EXPECT_FALSE(WindowsExit(EWX_POWEROFF, manager));
    // Not even asked without the right to power off.
    EXPECT_EQ(TakeCalls(), QStringList{QStringLiteral("CanPowerOff")});
    // "challenge" counts as permission to try: PowerOff is sent, and here its error reply makes
    // the result false.
    m_manager.SetAnswers(QStringLiteral("challenge"));
    m_manager.failPowerOff = true;
    EXPECT_FALSE(WindowsExit(EWX_POWEROFF, manager));
    EXPECT_EQ(TakeCalls(),
              (QStringList{QStringLiteral("CanPowerOff"), QStringLiteral("PowerOff(0)")}));

    // Nobody owns this name on the bus, so calls to it fail. The next manager has a connection
    // that was never opened, and both must give false, not hang or throw.
    TSessionManager absent(*m_client, QStringLiteral("org.example.NoSuchLogin"));
    EXPECT_FALSE(absent.CanShutDown());
    EXPECT_FALSE(WindowsExit(EWX_REBOOT, absent));
    TSessionManager noBus(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(WindowsExit(EWX_REBOOT, noBus));
}

TEST(SessionPrivilege, OnlyTheShutdownPrivilegeIsKnown) {
    // The result tells whether the name is known, not whether the privilege is on: passing false
    // below still returns true.
    EXPECT_FALSE(SetPrivilege(QStringLiteral("SeDebugPrivilege"), true));
    EXPECT_TRUE(SetPrivilege(QStringLiteral("SeShutdownPrivilege"), false));
}

} // namespace

#include "SessionExitTest.moc"
