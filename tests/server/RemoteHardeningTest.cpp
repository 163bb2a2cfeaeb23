// The remote-control server against a peer that does not know the password: what it can learn
// from replies, how fast it may guess, and what it can make the server hold.

#include "clients/protocol/ServerProtocol.h"
#include "clients/protocol/XMLUtils.h"
#include "clients/protocol/qzSimpleEncode.h"
#include "core/qzLog.h"
#include "server/FTCPServer.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("Kq7-vZ2pLx9wTe4");

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes (at most timeoutMs); nullopt when it sent
// nothing.
std::optional<QByteArray> ReadUntilClosed(int fd, int timeoutMs = 10000) {
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const int left = timeoutMs - int(timer.elapsed());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        data.append(chunk, n);
    }
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

std::optional<QByteArray> Send(int port, const QByteArray& bytes) {
    const int fd = ConnectTo(port);
    if (fd < 0)
        return QByteArray("(no connection)");
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    std::optional<QByteArray> reply = ReadUntilClosed(fd);
    ::close(fd);
    return reply;
}

QByteArray XmlRequest(TServerCommand command, const QString& password) {
    QDomDocument request = NewMessageDocument(QStringLiteral("Request"));
    const QByteArray body = EncodeMessageBody(request, password);
    TMessageHeader header;
    header.Command = command;
    header.Size = int32_t(body.size());
    return QByteArray("XmlMode\r\n") + header.ToBytes() + body;
}

class RemoteHardening : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = NewTestFolder(QStringLiteral("hardening"));
        m_list.SetFileName(m_folder + QStringLiteral("/OVServer.triggers"));
        m_list.SetPassword(Password);
        auto* trigger = new TManualTrigger(&m_list);
        trigger->SetDisplayName(QStringLiteral("Run"));
        trigger->SetEnableRemoteExecution(true);
        m_list.AddTrigger(trigger);
        m_settings.FailureDelayMs = 0;
        m_settings.FailureDelayMaxMs = 0;
    }
    void TearDown() override {
        if (m_server)
            m_server->Deactivate();
        Log().Enabled = false;
    }

    void Start() {
        m_server = std::make_unique<TDMServer>(&m_list, m_settings);
        m_server->SetDefaultPort(0);
        m_server->Activate();
    }

    QString StartLog() {
        const QString fileName = m_folder + QStringLiteral("/server.log");
        QFile::remove(fileName);
        Log().FileName = fileName;
        Log().Enabled = true;
        return fileName;
    }

    QString m_folder;
    TFlowServerFile m_list;
    TRemoteServerSettings m_settings;
    std::unique_ptr<TDMServer> m_server;
};

} // namespace

// The attack that read the key from the JSON line mode: one alphabet character at one key
// position inside an object's value ({"": x}), the rest outside the alphabet. A character that
// decodes to a digit made a valid object without "cmd" (no reply), any other an unreadable
// line (an error line): the digits' positions gave the key character.
TEST_F(RemoteHardening, JsonLineMode_ChosenCharacterAttack_LearnsNothing) {
    Start();
    const QString alphabet = QString::fromLatin1(SimpleEncodeAlphabet);
    std::map<int, std::set<QByteArray>> repliesAtPosition;
    std::set<QByteArray> allReplies;
    int requests = 0;
    for (int position = 4; requests < 1000; ++position) {
        for (int c = 0; c < alphabet.size() && requests < 1000; ++c, ++requests) {
            const QString line = QStringLiteral("{\"\":") + QString(position - 4, u' ') +
                                 alphabet.at(c) + QStringLiteral("}\r\n");
            const QByteArray reply = Send(m_server->Port(), line.toUtf8()).value_or("(none)");
            repliesAtPosition[position % int(Password.size())].insert(reply);
            allReplies.insert(reply);
        }
    }
    // Key positions at which some candidate was told apart from the others.
    std::set<int> recovered;
    for (const auto& [position, replies] : repliesAtPosition)
        if (replies.size() > 1)
            recovered.insert(position);
    EXPECT_TRUE(recovered.empty()) << recovered.size() << " of " << Password.size();
    EXPECT_EQ(allReplies.size(), 1u);
}

TEST_F(RemoteHardening, JsonLineMode_UnreadableAndUnknownRequests_GetOneReply) {
    Start();
    const QStringList lines = {
        QStringLiteral("not json at all"),
        QStringLiteral("[1, 2]"),
        QStringLiteral("{}"),
        QStringLiteral("{\"other\":1}"),
        SimpleEncode(QStringLiteral("{\"cmd\":{\"cmd\":\"LST\"}}"), Password),
        SimpleEncode(QStringLiteral("{\"cmd\":{\"cmd\":\"stats\",\"TriggerName\":\"Nobody\"}}"),
                     Password),
        SimpleEncode(QStringLiteral("{\"other\":1}"), Password),
    };
    std::set<QByteArray> replies;
    for (const QString& line : lines)
        replies.insert(
            Send(m_server->Port(), (line + QStringLiteral("\r\n")).toUtf8()).value_or("(none)"));
    EXPECT_EQ(replies.size(), 1u);
    // A request that reads still gets its reply.
    const std::optional<QByteArray> list = Send(
        m_server->Port(), (SimpleEncode(QStringLiteral("{\"cmd\":{\"cmd\":\"lst\"}}"), Password) +
                           QStringLiteral("\r\n"))
                              .toUtf8());
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(SimpleDecode(QString::fromUtf8(*list), Password)
                    .startsWith(QStringLiteral("{\"triggers\":[{\"Name\":\"Run\"")));
}

TEST_F(RemoteHardening, JsonLineMode_SwitchedOff_AnswersNoLine) {
    m_settings.JsonLineMode = false;
    Start();
    const QByteArray line = (SimpleEncode(QStringLiteral("{\"cmd\":{\"cmd\":\"lst\"}}"), Password) +
                             QStringLiteral("\r\n"))
                                .toUtf8();
    EXPECT_EQ(Send(m_server->Port(), line), std::nullopt);
    // XmlMode goes on.
    EXPECT_TRUE(Send(m_server->Port(), XmlRequest(scVersion, Password)).has_value());
}

// Each failure from one address waits longer than the one before; a success starts again;
// every failure is in the file log with the peer's address.
TEST_F(RemoteHardening, FailedRequests_AreDelayedMoreEachTimeAndLogged) {
    m_settings.FailureDelayMs = 150;
    m_settings.FailureDelayMaxMs = 2000;
    const QString logFile = StartLog();
    Start();
    const QByteArray wrong = XmlRequest(scVersion, QStringLiteral("guess"));
    QList<qint64> waits;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(Send(m_server->Port(), wrong).has_value());
        waits << timer.elapsed();
    }
    EXPECT_GE(waits[0], 150);
    EXPECT_GE(waits[1], 300);
    EXPECT_GE(waits[2], 600);
    EXPECT_GE(waits[3], 1200);
    // A request with the password is answered at once and starts the count again.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(Send(m_server->Port(), XmlRequest(scVersion, Password)).has_value());
    EXPECT_LT(timer.elapsed(), 150);
    timer.restart();
    ASSERT_TRUE(Send(m_server->Port(), wrong).has_value());
    const qint64 afterSuccess = timer.elapsed();
    EXPECT_GE(afterSuccess, 150);
    EXPECT_LT(afterSuccess, 1200);
    // JSON lines count too.
    ASSERT_EQ(Send(m_server->Port(), "garbage\r\n").has_value(),
              Send(m_server->Port(), "{}\r\n").has_value());

    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList failures =
        lines.filter(QStringLiteral("Failed request from 127.0.0.1"), Qt::CaseSensitive);
    EXPECT_EQ(failures.size(), 7) << lines.join(QLatin1Char('\n')).toStdString();
}

// A peer that announces a large body and sends nothing holds no memory of that size, and no
// more connections are served at once than the setting allows; the rest wait their turn.
TEST_F(RemoteHardening, Connections_AreServedAtMostTheLimitAtOnce) {
    m_settings.MaxConnections = 4;
    Start();
    std::vector<int> silent;
    TMessageHeader header;
    header.Command = scListTriggers;
    header.Size = 16 * 1024 * 1024;
    for (int i = 0; i < 12; ++i) {
        const int fd = ConnectTo(m_server->Port());
        ASSERT_GE(fd, 0);
        const QByteArray bytes = QByteArray("XmlMode\r\n") + header.ToBytes();
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        silent.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(m_server->ActiveConnections(), 4);
    for (int fd : silent)
        ::close(fd);
    // Once they are gone, a request is answered.
    EXPECT_TRUE(Send(m_server->Port(), XmlRequest(scVersion, Password)).has_value());
}

// The whole request must arrive within its deadline, however steadily its bytes trickle in.
TEST_F(RemoteHardening, TricklingSender_IsCutAtTheRequestDeadline) {
    m_settings.ReadTimeoutMs = 600;
    Start();
    const int fd = ConnectTo(m_server->Port());
    ASSERT_GE(fd, 0);
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    const QByteArray bytes = "XmlMode\r\n" + TMessageHeader{scVersion, 100000, {}}.ToBytes();
    for (qsizetype i = 0; timer.elapsed() < 5000; ++i) {
        if (::send(fd, bytes.constData() + (i < bytes.size() ? i : 0), 1, MSG_NOSIGNAL) != 1) {
            closed = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c;
            if (::recv(fd, &c, 1, 0) <= 0) {
                closed = true;
                break;
            }
        }
    }
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(timer.elapsed(), 5000);
}

// A mode line longer than a short limit closes the connection without waiting for its end.
TEST_F(RemoteHardening, LongFirstLine_IsRefused) {
    Start();
    const int fd = ConnectTo(m_server->Port());
    ASSERT_GE(fd, 0);
    const QByteArray junk(256 * 1024, 'x');
    ::send(fd, junk.constData(), size_t(junk.size()), MSG_NOSIGNAL);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ReadUntilClosed(fd, 5000), std::nullopt);
    EXPECT_LT(timer.elapsed(), 5000);
    ::close(fd);
}

// A document nested far deeper than any message is refused before it is built.
TEST_F(RemoteHardening, DeeplyNestedRequest_IsRefusedQuickly) {
    Start();
    const int depth = 1000000;
    QByteArray text = "<?xml version=\"1.0\"?>\n";
    text.reserve(depth * 7 + 64);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    EncryptStreamInPlace(text, Password);
    TMessageHeader header;
    header.Command = scTriggerInfo;
    header.Size = int32_t(text.size());
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> reply =
        Send(m_server->Port(), QByteArray("XmlMode\r\n") + header.ToBytes() + text);
    const qint64 elapsed = timer.elapsed();
    ASSERT_TRUE(reply.has_value());
    ASSERT_GE(reply->size(), TMessageHeader::Length);
    const QDomDocument error = DecodeMessageBody(reply->mid(TMessageHeader::Length), Password);
    EXPECT_EQ(error.documentElement().tagName(), QStringLiteral("Error"));
    EXPECT_TRUE(error.documentElement().text().contains(QStringLiteral("nested")))
        << error.documentElement().text().toStdString();
    EXPECT_LT(elapsed, 5000);
}
