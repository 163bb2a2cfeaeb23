// The pieces of the service-window mode and of the single instance: the pipe on a real
// Unix-domain socket, the systemd unit that the settings install and remove, and the lock
// that keeps one program per mode.

#include "ServerFormsSupport.h"
#include "core/qzExceptions.h"
#include "server/ServiceSetup.h"
#include "server/SingleInstance.h"
#include "server/qzPipes.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(PipeMessage, ParseReadsFixedPlaces_ShortAndOverlongTextsAreSafe) {
    TPipeMessage m;
    m.Kind = TPipeMessage::pmRunFinished;
    m.TriggerName = QStringLiteral("Nightly");
    m.Text = QStringLiteral("Backup");
    m.Message = QStringLiteral("extra");
    // A negative number tests sign and byte order together: as 32 bits, -2 is FE FF FF FF from the
    // lowest byte up, so offset 459 holds FE and offset 462, the last of the four, holds FF.
    m.RunNumber = -2;
    m.Remote = true;
    m.Source = QStringLiteral("client");
    m.Status = 3;
    QByteArray bytes = m.ToBytes();
    ASSERT_EQ(bytes.size(), PipeMessageSize);
    EXPECT_EQ(quint8(bytes[459]), 0xFE); // little-endian -2
    EXPECT_EQ(quint8(bytes[462]), 0xFF);
    TPipeMessage back = TPipeMessage::Parse(bytes);
    EXPECT_EQ(back.TriggerName, m.TriggerName);
    EXPECT_EQ(back.Text, m.Text);
    EXPECT_EQ(back.Message, m.Message);
    EXPECT_EQ(back.RunNumber, -2);
    EXPECT_TRUE(back.Remote);
    EXPECT_EQ(back.Source, m.Source);
    EXPECT_EQ(back.Status, 3);

    // A counted length beyond its field is cut to the field.
    bytes[1] = char(250);
    EXPECT_EQ(TPipeMessage::Parse(bytes).TriggerName.size(), 100);
    // A short message reads as if the rest were zeros.
    const TPipeMessage shortOne = TPipeMessage::Parse(bytes.left(5));
    EXPECT_EQ(shortOne.Kind, TPipeMessage::pmRunFinished);
    // The five bytes are the kind, the count of 250 and the letters "Nig". The count is still cut
    // to 100, so the name is those three letters followed by 97 zero characters.
    EXPECT_EQ(shortOne.TriggerName, QString::fromLatin1(bytes.mid(2, 3)) + QString(97, QChar(0)));
    EXPECT_EQ(shortOne.Status, 0);
    EXPECT_EQ(TPipeMessage::Parse(QByteArray()).Kind, 0);
}

TEST(PipeServer, OwnerOnlySocket_SecondServerRefused_ZeroMessageStops) {
    // The variable is set before the server is made, and the folder is new, so the socket cannot
    // clash with that of a running program or another test.
    TScopedEnv dir("ORVANEFLOW_PIPE_DIR", NewTestFolder(QStringLiteral("pipe-server")));
    TPipeServer server(QStringLiteral("TestPipe"), PipeMessageSize);
    QList<QByteArray> received;
    server.OnMessage = [&received](const QByteArray& message) { received << message; };
    server.Open();
    // The word struct is needed because a function named stat exists as well and hides the type.
    struct stat info {};
    ASSERT_EQ(stat(server.PipeName().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // 0077 selects the permission bits of group and others; none may be set, so other ordinary
    // users cannot connect.
    EXPECT_EQ(info.st_mode & 0077, 0u) << std::oct << info.st_mode;

    TPipeServer second(QStringLiteral("TestPipe"), PipeMessageSize);
    try {
        second.Open();
        ADD_FAILURE() << "a second server opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Requested PIPE exists already."));
    }

    TPipeMessage m;
    m.Kind = TPipeMessage::pmNotice;
    ASSERT_TRUE(SendPipeMessage(QStringLiteral("TestPipe"), m.ToBytes()));
    // The literal is split because a, b and c are hex digits: written as "\x03abc" they would be
    // taken into the escape. The bytes are kind 1, length 3 and the three letters, far fewer than
    // a full message.
    ASSERT_TRUE(SendPipeMessage(QStringLiteral("TestPipe"), QByteArray("\x01\x03"
                                                                       "abc",
                                                                       5)));
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].size(), PipeMessageSize);
    EXPECT_EQ(TPipeMessage::Parse(received[1]).TriggerName, QStringLiteral("abc"));
    // A message of zeros ends the server and is not handed to OnMessage, which is why the count
    // below is still 2.
    ASSERT_TRUE(SendPipeMessage(QStringLiteral("TestPipe"), QByteArray(PipeMessageSize, '\0')));
    ASSERT_TRUE(WaitUntil([&] { return !server.IsOpen(); }));
    EXPECT_FALSE(SendPipeMessage(QStringLiteral("TestPipe"), m.ToBytes(), 200));
    EXPECT_EQ(received.size(), 2);
}

TEST(PipeServer, ClientThatSendsNothing_NeitherStopsNorHoldsThePipe) {
    TScopedEnv dir("ORVANEFLOW_PIPE_DIR", NewTestFolder(QStringLiteral("pipe-silent")));
    TPipeServer server(QStringLiteral("SilentPipe"), PipeMessageSize);
    QList<QByteArray> received;
    server.OnMessage = [&received](const QByteArray& message) { received << message; };
    server.Open();
    // This client stays connected without a byte for the rest of the test, so a server that served
    // one client to the end before the next would not get to the message below.
    QLocalSocket silent;
    silent.connectToServer(server.PipeName());
    ASSERT_TRUE(silent.waitForConnected(1000));
    {
        // A connection closed without data must not be treated like the message of zeros, which
        // would stop the server.
        QLocalSocket gone; // connects and leaves without a byte
        gone.connectToServer(server.PipeName());
        ASSERT_TRUE(gone.waitForConnected(1000));
    }
    TPipeMessage m;
    m.Kind = TPipeMessage::pmRunStarted;
    m.TriggerName = QStringLiteral("After");
    ASSERT_TRUE(SendPipeMessage(QStringLiteral("SilentPipe"), m.ToBytes()));
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(TPipeMessage::Parse(received[0]).TriggerName, QStringLiteral("After"));
    EXPECT_TRUE(server.IsOpen());
    // The silent client is let go after a while.
    EXPECT_TRUE(WaitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 5000));
    // Dropping the silent client must not produce an empty message of its own.
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstance, SecondOfAName_AsksTheFirstToShow_OtherNamesAreFree) {
    // The first instance and its rivals must share one runtime folder, or they would not find each
    // other.
    TScopedEnv runtime("XDG_RUNTIME_DIR", NewTestFolder(QStringLiteral("instance")));
    TSingleInstance first(QStringLiteral("OrvaneFlowServerTest"));
    int activated = 0;
    first.OnActivate = [&activated]() { ++activated; };
    ASSERT_TRUE(first.Acquire());
    // This name begins with the first one's whole name, so the check also shows that names are
    // compared in full.
    TSingleInstance other(QStringLiteral("OrvaneFlowServerTestConfigure"));
    EXPECT_TRUE(other.Acquire());
    TSingleInstance second(QStringLiteral("OrvaneFlowServerTest"));
    EXPECT_FALSE(second.Acquire());
    // The second instance's request reaches the first through the event loop, so it is waited for;
    // OnActivate has then run once for the one refused start.
    EXPECT_TRUE(WaitUntil([&] { return activated == 1; }));
}

TEST(SingleInstance, Program_SecondStartEnds_ConfigureStartIsAllowed) {
    const QString folder = NewTestFolder(QStringLiteral("instance-program"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.insert(QStringLiteral("ORVANEFLOW_USER_APPDATA"), folder + QStringLiteral("/user"));
    env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), folder + QStringLiteral("/common"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/user"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = BinDir() + QStringLiteral("/OrvaneFlowServer");
    // The three processes share one environment, since the instance check works through the
    // runtime folder. The process is passed by reference because a QProcess cannot be copied.
    auto start = [&](QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        return process.waitForStarted();
    };
    QProcess first;
    ASSERT_TRUE(start(first, {}));
    // Without this wait the second program could get there first, and the wrong one of the two
    // would end.
    ASSERT_TRUE(WaitUntil(
        [&] { return QFileInfo::exists(folder + QStringLiteral("/OrvaneFlowServer.socket")); },
        15000));
    QProcess second;
    ASSERT_TRUE(start(second, {}));
    EXPECT_TRUE(second.waitForFinished(15000));
    // Giving way to a running instance counts as a normal end, not as an error.
    EXPECT_EQ(second.exitCode(), 0);
    QProcess configure;
    ASSERT_TRUE(start(configure, {QStringLiteral("configure")}));
    // waitForFinished returns false when the time runs out, so false is the wanted answer: the
    // configure window is still open after 1.5 seconds beside the first program.
    EXPECT_FALSE(configure.waitForFinished(1500)) << configure.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
    for (QProcess* p : {&first, &configure}) {
        p->kill();
        p->waitForFinished();
    }
}

// ---------------------------------------------------------------- the systemd unit

// A systemctl that writes its arguments, a line per call, to calls.txt beside it and ends
// with the code in its name's folder file "code" (0 when missing).
QString WriteFakeSystemctl(const QString& folder) {
    const QString path = folder + QStringLiteral("/systemctl");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // "$*" joins the arguments with spaces, and >> adds to the file, so calls.txt shows the calls
    // in order over the whole test. The script finds its folder from its own path, so it works
    // from any current directory.
    file.write("#!/bin/sh\n"
               "d=$(dirname \"$0\")\n"
               "echo \"$*\" >> \"$d/calls.txt\"\n"
               "[ -f \"$d/code\" ] && exit $(cat \"$d/code\")\n"
               "exit 0\n");
    // Closed before use, because Linux refuses to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ServiceUnit, InstallWritesEnablesAndStarts_UninstallUndoes) {
    const QString folder = NewTestFolder(QStringLiteral("service-unit"));
    TScopedEnv units("ORVANEFLOW_SYSTEMD_UNIT_DIR", folder);
    TScopedEnv systemctl("ORVANEFLOW_SYSTEMCTL", WriteFakeSystemctl(folder));
    EXPECT_EQ(InstallServiceUnit(), 0);
    const QString unit = ReadAll(folder + QStringLiteral("/OrvaneFlowServer.service"));
    EXPECT_TRUE(unit.contains(QStringLiteral("\nExecStart=\"") + BinDir() +
                              QStringLiteral("/OrvaneFlowService\"\n")))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("\nWantedBy=multi-user.target\n")));
    // The order matters: systemd has to reload its unit files before it can enable a new one.
    // Removal goes the other way, disabling the unit while its file is still there and reloading
    // once it is gone.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/calls.txt")),
              QStringLiteral("daemon-reload\nenable --now OrvaneFlowServer.service\n"));
    EXPECT_EQ(UninstallServiceUnit(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/OrvaneFlowServer.service")));
    // calls.txt is not cleared in between, so the two lines of the installation come first here as
    // well.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/calls.txt")),
              QStringLiteral("daemon-reload\nenable --now OrvaneFlowServer.service\n"
                             "disable --now OrvaneFlowServer.service\ndaemon-reload\n"));
    // A refusal of systemctl is a failure.
    QFile code(folder + QStringLiteral("/code"));
    ASSERT_TRUE(code.open(QIODevice::WriteOnly));
    // From now on the script ends with code 1, and the installation has to pass that on and not
    // report 0.
    code.write("1");
    code.close();
    EXPECT_EQ(InstallServiceUnit(), 1);
}

// systemd gives %, $, quotes and backslashes a meaning of their own in ExecStart. So 100% becomes
// 100%%, $x becomes $$x, and the quote and the backslash each get a backslash in front; the outer
// quotes keep the path with its spaces in one piece.
TEST(ServiceUnit, ProgramPathsAreQuotedForSystemd) {
    const QString text =
        ServiceUnitText(QStringLiteral("/opt/Orvane Flow/100% \"$x\\/OrvaneFlowService"));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\nExecStart=\"/opt/Orvane Flow/100%% \\\"$$x\\\\/OrvaneFlowService\"\n")))
        << text.toStdString();
}

TEST(ServiceUnit, SettingsInstallRunsTheProgramWithTheRights) {
    const QString folder = NewTestFolder(QStringLiteral("service-install"));
    TScopedEnv units("ORVANEFLOW_SYSTEMD_UNIT_DIR", folder);
    TScopedEnv systemctl("ORVANEFLOW_SYSTEMCTL", WriteFakeSystemctl(folder));
    TScopedEnv elevate("ORVANEFLOW_ELEVATE", QLatin1String("")); // set, and empty
    TSystemdServiceControl service;
    // The work is done by the real server program in a separate process. It inherits the variables
    // set above, so it too writes to the test folder and calls the fake systemctl.
    service.HelperProgram = BinDir() + QStringLiteral("/OrvaneFlowServer");
    service.Install();
    // Install does not wait for that process, so its effect is polled. The enable call follows the
    // writing of the unit, so the file can be checked right afterwards without another wait.
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadAll(folder + QStringLiteral("/calls.txt")).contains("enable"); }, 15000));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/OrvaneFlowServer.service")));
    service.Uninstall();
    EXPECT_TRUE(WaitUntil(
        [&] { return !QFileInfo::exists(folder + QStringLiteral("/OrvaneFlowServer.service")); },
        15000));
}

} // namespace
