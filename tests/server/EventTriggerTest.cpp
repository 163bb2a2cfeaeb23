// The event kinds: start-up once per program start, the clipboard, hot keys under Xvfb,
// inserted drives from a mount table, and the shut-down run before a fake login manager's
// delay lock is let go.

#include "TriggerTestSupport.h"
#include "platform/drives/VolumeMonitor.h"
#include "server/EventTriggers.h"
#include "server/TriggerKinds.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

// ---------------------------------------------------------------- start-up

TEST(StartupTrigger, FiresOnceWhenArmedAtStartAndNeverOnDisarming) {
    TTriggerFixture<TStartupTrigger> f(QStringLiteral("startup"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(false); // a disarming (before an edit or a deletion) never fires
    EXPECT_TRUE(f.Runs.isEmpty());
    f.List.ArmAtStart();
    ASSERT_EQ(f.Runs.size(), 1);
    EXPECT_TRUE(f.Trigger->Active());
    EXPECT_FALSE(f.List.ArmingAtStart());
    f.Trigger->SetActive(false);
    f.Trigger->SetActive(true);
    f.List.ArmAtStart(); // even a second arming of the list in the same process
    f.Settle(100);
    EXPECT_EQ(f.Runs.size(), 1);
}

TEST(StartupTrigger, ADisabledTriggerOrOneArmedAfterTheStartDoesNotFire) {
    TTriggerFixture<TStartupTrigger> disabled(QStringLiteral("startupoff"));
    disabled.List.ArmAtStart();
    EXPECT_TRUE(disabled.Trigger->Active());
    EXPECT_FALSE(disabled.Trigger->Fired());

    TTriggerFixture<TStartupTrigger> late(QStringLiteral("startuplate"));
    late.List.ArmAtStart();
    // Made, or enabled, after the start: the window arms it; that is no program start.
    late.Trigger->SetEnabled(true);
    late.Trigger->SetActive(false);
    late.Trigger->SetActive(true);
    late.Settle(100);
    EXPECT_TRUE(late.Runs.isEmpty());
    EXPECT_TRUE(disabled.Runs.isEmpty());
}

// ---------------------------------------------------------------- clipboard

TEST(CopyToClipboardTrigger, EachCopyFiresWithTheTextAndOnlyWhileArmed) {
    TTriggerFixture<TCopyToClipboardTrigger> f(QStringLiteral("clipboard"));
    f.Trigger->SetAssignToVar(QStringLiteral("Who"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    ASSERT_TRUE(f.Trigger->Viewing());
    QGuiApplication::clipboard()->setText(QStringLiteral("copied text"));
    QGuiApplication::clipboard()->setText(QStringLiteral("copied text"));
    ASSERT_TRUE(f.WaitForRuns(2));
    f.Trigger->SetActive(false);
    EXPECT_FALSE(f.Trigger->Viewing());
    QGuiApplication::clipboard()->setText(QStringLiteral("not seen"));
    f.Settle(200);
    EXPECT_EQ(f.Runs, (QStringList{QStringLiteral("copied text"), QStringLiteral("copied text")}));
}

// ---------------------------------------------------------------- hot key

TEST(HotKeyTrigger, ARegisteredHotKeyPressedUnderXvfbFires) {
    TXvfbDisplay xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty())
        << "Xvfb did not start (tools/install-deps.sh installs it)";
    TTriggerFixture<THotKeyTrigger> f(QStringLiteral("hotkey"));
    f.Trigger->SetHotKey(QStringLiteral("Ctrl+Alt+H"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    EXPECT_NE(f.Trigger->HotKeyValue(), 0u);

    // The same combination on a second trigger is taken: armed without a key.
    TTriggerFixture<THotKeyTrigger> taken(QStringLiteral("hotkeytaken"));
    taken.Trigger->SetHotKey(QStringLiteral("Ctrl+Alt+H"));
    taken.Trigger->SetEnabled(true);
    taken.Trigger->SetActive(true);
    EXPECT_TRUE(taken.Trigger->Active());
    EXPECT_EQ(taken.Trigger->HotKeyValue(), 0u);
    TTriggerFixture<THotKeyTrigger> bad(QStringLiteral("hotkeybad"));
    bad.Trigger->SetHotKey(QStringLiteral("Ctrl+Alt+NoSuchKey"));
    bad.Trigger->SetEnabled(true);
    bad.Trigger->SetActive(true);
    EXPECT_EQ(bad.Trigger->HotKeyValue(), 0u);

    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("ctrl+alt+h")});
    ASSERT_TRUE(f.WaitForRuns(1));
    f.Settle(200);
    EXPECT_EQ(f.Runs.size(), 1);
    EXPECT_TRUE(taken.Runs.isEmpty());

    // Disarmed, the key is free again and pressing it fires nothing.
    f.Trigger->SetActive(false);
    EXPECT_EQ(f.Trigger->HotKeyValue(), 0u);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("ctrl+alt+h")});
    f.Settle(300);
    EXPECT_EQ(f.Runs.size(), 1);
}

// ---------------------------------------------------------------- inserted drive

namespace {

const char MountTableStart[] = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                               "23 22 0:21 / /proc rw shared:2 - proc proc rw\n";

void AppendLine(const QString& fileName, const QByteArray& line) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(line + '\n');
}

} // namespace

TEST(InsertDriveTrigger, ADeviceMountedLaterFiresWithItsMountPoint) {
    const QString folder = NewTestFolder(QStringLiteral("mounts"));
    const QString table = folder + QStringLiteral("/mountinfo");
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MountTableStart);
    }
    TInsertDriveTrigger::SetMountTable(table);
    TTriggerFixture<TInsertDriveTrigger> f(QStringLiteral("insertdrive"));
    f.Trigger->SetAssignToVar(QStringLiteral("Who"));
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
    ASSERT_NE(f.Trigger->Monitor(), nullptr);
    f.Trigger->Monitor()->Recheck(); // what was mounted at arming is no arrival
    // A pseudo file system and a stick whose label has a blank (escaped in the table).
    AppendLine(table, "40 22 0:50 / /run/user/1000 rw - tmpfs tmpfs rw");
    AppendLine(table, "41 22 8:17 / /media/user/MY\\040STICK rw - vfat /dev/sdb1 rw");
    f.Trigger->Monitor()->Recheck();
    ASSERT_TRUE(f.WaitForRuns(1));
    f.Settle(100);
    EXPECT_EQ(f.Runs, QStringList{QStringLiteral("/media/user/MY STICK")});
    TInsertDriveTrigger::SetMountTable(QStringLiteral("/proc/self/mountinfo"));
}

// ---------------------------------------------------------------- shut-down

// A login manager on a private bus that hands out a delay lock (one end of a pipe) and tells
// when the lock was let go: the other end then reads the end of the file.
class TFakeShutdownManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    std::atomic<int> Inhibits{0};
    std::atomic<int> ReadEnd{-1};

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&,
                                    const QString& mode) {
        if (what != QLatin1String("shutdown") || mode != QLatin1String("delay"))
            return {};
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        ++Inhibits;
        ReadEnd.store(fds[0]);
        QDBusUnixFileDescriptor lock(fds[1]); // keeps a copy of its own
        ::close(fds[1]);
        return lock;
    }
};

TEST(ShutdownTrigger, TheRunEndsBeforeTheShutdownMayGoOn) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, 10000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QThread serviceThread;
    TFakeShutdownManager manager;
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(address, QStringLiteral("fake-shutdown-login1"));
        QDBusConnection client =
            QDBusConnection::connectToBus(address, QStringLiteral("shutdown-client"));
        ASSERT_TRUE(service.isConnected());
        serviceThread.start();
        manager.moveToThread(&serviceThread);
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
        TShutdownTrigger::SetLoginManager(client, QStringLiteral("org.freedesktop.login1"));

        TTriggerFixture<TShutdownTrigger> f(QStringLiteral("shutdown"));
        f.Trigger->SetEnabled(true);
        f.Trigger->SetActive(true);
        ASSERT_TRUE(f.Trigger->Hooked());
        ASSERT_EQ(manager.Inhibits.load(), 1);

        // Watches the lock from another thread: how many runs had ended when it was let go.
        std::atomic<int> endedAtRelease{-1};
        std::thread watcher([&] {
            char byte;
            while (::read(manager.ReadEnd.load(), &byte, 1) > 0) {
            }
            endedAtRelease.store(f.Finished);
        });
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"));
        signal << true;
        service.send(signal);
        ASSERT_TRUE(f.WaitForRuns(1));
        watcher.join();
        EXPECT_EQ(endedAtRelease.load(), 1);
        EXPECT_EQ(f.Finished, 1);
        ::close(manager.ReadEnd.load());

        // Called off: the lock is taken again for the next one.
        QDBusMessage calledOff = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"));
        calledOff << false;
        service.send(calledOff);
        EXPECT_TRUE(WaitUntil([&] { return manager.Inhibits.load() == 2; }));
        f.Trigger->SetActive(false);
        EXPECT_FALSE(f.Trigger->Hooked());
        ::close(manager.ReadEnd.load());
    }
    TShutdownTrigger::SetLoginManager(QDBusConnection::systemBus(),
                                      QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("shutdown-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-shutdown-login1"));
    serviceThread.quit();
    serviceThread.wait();
    daemon.kill();
    daemon.waitForFinished();
}

#include "EventTriggerTest.moc"
