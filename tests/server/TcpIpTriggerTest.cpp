// The TCP/IP trigger on loopback: each line a run with its text, the limit of runs going at
// once, the listening address, arming and disarming, and a port that is taken.

#include "server/TcpIpTrigger.h"
#include "TriggerTestSupport.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// A port that was free a moment ago.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool CanConnect(const QHostAddress& address, int port) {
    QTcpSocket client;
    client.connectToHost(address, quint16(port));
    WaitUntil(
        [&client] {
            return client.state() == QAbstractSocket::ConnectedState ||
                   client.state() == QAbstractSocket::UnconnectedState;
        },
        3000);
    return client.state() == QAbstractSocket::ConnectedState;
}

void SendAndClose(int port, const QByteArray& data) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(WaitUntil([&client] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write(data);
    ASSERT_TRUE(WaitUntil([&client] { return client.bytesToWrite() == 0; }));
    client.disconnectFromHost();
    WaitUntil([&client] { return client.state() == QAbstractSocket::UnconnectedState; });
}

struct TTcpFixture : TTriggerFixture<TTcpIpTrigger> {
    explicit TTcpFixture(const QString& name, int maxRuns = 8) : TTriggerFixture(name) {
        TTcpIpTriggerSettings settings;
        settings.MaxRunsInFlight = maxRuns;
        Trigger->SetSettings(settings);
        Trigger->SetAssignToVar(QStringLiteral("Who"));
        Trigger->SetEnabled(true);
        Trigger->SetActive(true);
    }
};

} // namespace

TEST(TcpIpTrigger, EachLineOfAConnectionIsARunWithItsText) {
    TTcpFixture f(QStringLiteral("tcplines"));
    ASSERT_TRUE(f.Trigger->Listening());
    SendAndClose(f.Trigger->ServerPort(), "first line\r\nsecond\nthird one\nno line end");
    ASSERT_TRUE(f.WaitForRuns(3));
    f.Settle();
    EXPECT_EQ(f.Runs, (QStringList{QStringLiteral("first line"), QStringLiteral("second"),
                                   QStringLiteral("third one")}));
}

TEST(TcpIpTrigger, RunsGoingAtOnceAreLimitedAndLaterLinesWait) {
    TTcpFixture f(QStringLiteral("tcplimit"), 1);
    int most = 0;
    const auto start = f.List.OnTriggerStart;
    f.List.OnTriggerStart = [&](TTriggerThread* thread) {
        most = qMax(most, f.Trigger->RunsInFlight());
        start(thread);
    };
    SendAndClose(f.Trigger->ServerPort(), "a\nb\nc\n");
    ASSERT_TRUE(f.WaitForRuns(3, 30000));
    EXPECT_EQ(f.Runs, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(most, 1);
}

TEST(TcpIpTrigger, WithoutAssignToVarLinesAreReadAndNeverFire) {
    TTcpFixture f(QStringLiteral("tcpnovar"));
    f.Trigger->SetAssignToVar(QString());
    SendAndClose(f.Trigger->ServerPort(), "x\ny\n");
    f.Settle(500);
    EXPECT_TRUE(f.Runs.isEmpty());
}

TEST(TcpIpTrigger, ListensOnLoopbackUnlessTheSettingSaysAllAddresses) {
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outside = address;
    if (outside.isNull())
        GTEST_SKIP() << "no address besides loopback";
    TTcpFixture f(QStringLiteral("tcpaddress"));
    EXPECT_TRUE(CanConnect(QHostAddress::LocalHost, f.Trigger->ServerPort()));
    EXPECT_FALSE(CanConnect(outside, f.Trigger->ServerPort()));

    f.Trigger->SetActive(false);
    TTcpIpTriggerSettings settings;
    settings.ListenOnAllAddresses = true;
    f.Trigger->SetSettings(settings);
    f.Trigger->SetActive(true);
    EXPECT_TRUE(CanConnect(outside, f.Trigger->ServerPort()));
}

TEST(TcpIpTrigger, DestroyedWithAClientConnectedClosesItsEndQuietly) {
    QTcpSocket client;
    {
        TTcpFixture f(QStringLiteral("tcpdestroyed"));
        client.connectToHost(QHostAddress::LocalHost, quint16(f.Trigger->ServerPort()));
        ASSERT_TRUE(
            WaitUntil([&client] { return client.state() == QAbstractSocket::ConnectedState; }));
        // No line end: the trigger holds the connection open, waiting for the rest.
        client.write("half a line");
        f.Settle();
        EXPECT_TRUE(f.Runs.isEmpty());
    }
    EXPECT_TRUE(
        WaitUntil([&client] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(TcpIpTrigger, DisarmingClosesTheListenerAndANewPortIsUsedWhenArmedAgain) {
    TTcpFixture f(QStringLiteral("tcparming"));
    const int first = FreePort();
    f.Trigger->SetActive(false);
    f.Trigger->SetPort(first);
    f.Trigger->SetActive(true);
    EXPECT_EQ(f.Trigger->ServerPort(), first);
    EXPECT_TRUE(CanConnect(QHostAddress::LocalHost, first));

    f.Trigger->SetActive(false);
    EXPECT_FALSE(f.Trigger->Listening());
    EXPECT_FALSE(CanConnect(QHostAddress::LocalHost, first));

    const int second = FreePort();
    f.Trigger->SetPort(second);
    f.Trigger->SetActive(true);
    EXPECT_TRUE(CanConnect(QHostAddress::LocalHost, second));
    SendAndClose(second, "after\n");
    ASSERT_TRUE(f.WaitForRuns(1));
    EXPECT_EQ(f.Runs, QStringList{QStringLiteral("after")});
}

TEST(TcpIpTrigger, APortInUseMakesArmingFail) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    TTriggerFixture<TTcpIpTrigger> f(QStringLiteral("tcptaken"));
    f.Trigger->SetPort(taken.serverPort());
    f.Trigger->SetEnabled(true);
    EXPECT_THROW(f.Trigger->SetActive(true), Exception);
    EXPECT_FALSE(f.Trigger->Listening());
}

TEST(TcpIpTrigger, HintNamesThePort) {
    TTcpIpTrigger trigger;
    trigger.SetPort(47112);
    EXPECT_EQ(
        trigger.GetHint(),
        QStringLiteral("TCP/IP trigger\r\n\r\nExecutes when line of text arrives to port 47112"));
}
