#include "platform/services/ServiceManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>

// A fake systemd: a manager that knows the units the test gives it and answers any other
// name with a unit that was not found, as systemd does.
class TFakeSystemdUnit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString LoadState READ LoadState)
    Q_PROPERTY(QString ActiveState READ ActiveState)
    Q_PROPERTY(QString SubState READ SubState)
public:
    TFakeSystemdUnit(const QString& load, const QString& active, const QString& sub)
        : m_load(load), m_active(active), m_sub(sub) {}
    QString LoadState() const { return m_load; }
    QString ActiveState() const { return m_active; }
    QString SubState() const { return m_sub; }

private:
    QString m_load, m_active, m_sub;
};

class TFakeSystemdManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
    Q_PROPERTY(QString Version READ Version)
public:
    QString Version() const { return QStringLiteral("252"); }
    QStringList Loaded;

public slots:
    QDBusObjectPath LoadUnit(const QString& name) {
        Loaded << name;
        QString path = QStringLiteral("/org/freedesktop/systemd1/unit/") + name;
        path.replace(QLatin1Char('.'), QLatin1Char('_'))
            .replace(QLatin1Char('-'), QLatin1Char('_'));
        return QDBusObjectPath(path);
    }
};

namespace {

class ServiceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] { return m_daemon.canReadLine(); }, 10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_service = new QDBusConnection(
            QDBusConnection::connectToBus(m_address, QStringLiteral("fake-systemd")));
        m_client =
            new QDBusConnection(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        ASSERT_TRUE(m_service->isConnected());
        m_thread.start();
        m_manager.moveToThread(&m_thread);
        ASSERT_TRUE(m_service->registerObject(
            QStringLiteral("/org/freedesktop/systemd1"), &m_manager,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        const struct {
            const char* Path;
            TFakeSystemdUnit* Unit;
        } units[] = {{"orvaneflow_server_service", &m_running},
                     {"stopped_service", &m_stopped},
                     {"oneshot_service", &m_exited},
                     {"missing_service", &m_missing}};
        for (const auto& u : units) {
            u.Unit->moveToThread(&m_thread);
            ASSERT_TRUE(m_service->registerObject(
                QStringLiteral("/org/freedesktop/systemd1/unit/") + u.Path, u.Unit,
                QDBusConnection::ExportAllProperties));
        }
        ASSERT_TRUE(m_service->registerService(QStringLiteral("org.freedesktop.systemd1")));
    }

    void TearDown() override {
        delete m_client;
        delete m_service;
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd"));
        m_thread.quit();
        m_thread.wait();
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    TFakeSystemdManager m_manager;
    TFakeSystemdUnit m_running{"loaded", "active", "running"};
    TFakeSystemdUnit m_stopped{"loaded", "inactive", "dead"};
    TFakeSystemdUnit m_exited{"loaded", "active", "exited"};
    TFakeSystemdUnit m_missing{"not-found", "inactive", "dead"};
    QDBusConnection* m_service = nullptr;
    QDBusConnection* m_client = nullptr;
};

TEST_F(ServiceManagerTest, OpensServicesByNameAndTellsWhetherTheyRun) {
    TServiceManager manager(*m_client);
    ASSERT_TRUE(manager.Connect(QString(), QString(), SC_MANAGER_ALL_ACCESS));
    const struct {
        const char* Name;
        bool Opens, Running;
    } cases[] = {
        {"orvaneflow-server", true, true}, {"orvaneflow-server.service", true, true},
        {"stopped", true, false},          {"oneshot", true, false},
        {"missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.OpenService(QString::fromUtf8(c.Name)), c.Opens) << c.Name;
        EXPECT_EQ(manager.IsRunning(), c.Running) << c.Name;
    }
    EXPECT_EQ(m_manager.Loaded.first(), QStringLiteral("orvaneflow-server.service"));
}

TEST_F(ServiceManagerTest, NoManagerOtherMachineOrDatabaseAnswerFalse) {
    TServiceManager elsewhere(*m_client);
    EXPECT_FALSE(elsewhere.Connect(QStringLiteral("\\\\otherhost")));
    EXPECT_FALSE(elsewhere.OpenService(QStringLiteral("orvaneflow-server")));
    EXPECT_FALSE(elsewhere.IsRunning());
    EXPECT_FALSE(elsewhere.Connect(QString(), QStringLiteral("ServicesFailed")));
    EXPECT_TRUE(elsewhere.Connect(QString(), QStringLiteral("ServicesActive")));

    // A bus without systemd on it.
    TServiceManager nobody(*m_client, QStringLiteral("org.example.nosystemd"));
    EXPECT_FALSE(nobody.Connect());
    EXPECT_FALSE(nobody.OpenService(QStringLiteral("orvaneflow-server")));

    TServiceManager unconnected(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(unconnected.Connect());
}

} // namespace

#include "ServiceManagerTest.moc"
