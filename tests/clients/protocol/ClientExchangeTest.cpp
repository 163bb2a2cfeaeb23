// The client's exchange on a socket it was handed: what it sends, and how it takes the
// replies a server may give, good or broken.

#include "clients/protocol/FTCPClient.h"
#include "clients/protocol/XMLUtils.h"
#include "core/qzExceptions.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

const QString Password = QStringLiteral("secret");

QByteArray Header(int32_t size) {
    TMessageHeader header;
    header.Size = size;
    return header.ToBytes();
}

QByteArray SealedBody(const char* xml) {
    QByteArray body(xml);
    EncryptStreamInPlace(body, Password);
    return body;
}

// The peer: answers with reply at once, ends its sending side, then takes in all the client
// sent until the client closes.
struct TPeer {
    int Fds[2] = {-1, -1};
    QByteArray Received;
    std::thread Thread;

    explicit TPeer(const QByteArray& reply) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fds) != 0)
            throw std::runtime_error("no socket pair");
        Thread = std::thread([this, reply] {
            ::send(Fds[1], reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::shutdown(Fds[1], SHUT_WR);
            char chunk[4096];
            ssize_t n;
            while ((n = ::recv(Fds[1], chunk, sizeof chunk, 0)) > 0)
                Received.append(chunk, n);
        });
    }
    ~TPeer() {
        if (Thread.joinable())
            Thread.join();
        ::close(Fds[1]);
    }
};

} // namespace

// The request goes out on the adopted socket and the reply comes back parsed; the socket is
// closed after the exchange.
TEST(ClientExchange, Adopt_SendsTheRequestAndReadsTheReply) {
    const QByteArray body =
        SealedBody("<?xml version=\"1.0\"?><List><Trigger Name=\"One\"/></List>");
    TPeer peer(Header(int32_t(body.size())) + body);
    TDMClient client;
    client.Password = Password;
    client.ReplyTimeoutMs = 5000;
    client.Adopt(peer.Fds[0]);
    EXPECT_TRUE(client.Connected());
    const TXmlReply reply = client.Request(scRunHistory, NewNameRequest(QStringLiteral("One")));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(::fcntl(peer.Fds[0], F_GETFD), -1); // closed by the client
    peer.Thread.join();
    ASSERT_TRUE(reply.HasBody);
    EXPECT_EQ(reply.Document.documentElement().tagName(), "List");
    EXPECT_EQ(reply.Document.documentElement().firstChildElement().attribute("Name"), "One");

    ASSERT_TRUE(peer.Received.startsWith("XmlMode\r\n"));
    const QByteArray sent = peer.Received.mid(9);
    ASSERT_GE(sent.size(), TMessageHeader::Length);
    const TMessageHeader header = TMessageHeader::FromBytes(sent.constData());
    EXPECT_EQ(header.Command, scRunHistory);
    EXPECT_EQ(header.Size, sent.size() - TMessageHeader::Length);
    QByteArray request = sent.mid(TMessageHeader::Length);
    DecryptStreamInPlace(request, Password);
    QDomDocument document;
    LoadResponseDocument(request, document);
    EXPECT_EQ(document.documentElement().attribute("Name"), "One");
}

// Replies a broken or foreign server may give: each is refused with its reason, or taken as
// an answer without a body.
TEST(ClientExchange, Adopt_BrokenRepliesAreRefused) {
    const QByteArray good = SealedBody("<?xml version=\"1.0\"?><List/>");
    struct TCase {
        const char* Name;
        QByteArray Reply;
        const char* Error; // nullptr: accepted
        bool HasBody;
    };
    const TCase cases[] = {
        {"no_reply", QByteArray(), "Connection closed gracefully.", false},
        {"half_header", Header(5).left(7), "Connection closed gracefully.", false},
        {"size_zero", Header(0), nullptr, false},
        {"size_negative", Header(-3), nullptr, false},
        {"body_ends_early", Header(int32_t(good.size()) + 4) + good,
         "Connection closed gracefully.", false},
        {"body_runs_past", Header(int32_t(good.size())) + good + "xx",
         "The reply is longer than announced.", false},
        {"announces_2_GB", Header(INT32_MAX) + good, "The reply is too large.", false},
        {"wrong_password", Header(6) + QByteArray("abcdef"), "", false},
        {"sealed_document", Header(int32_t(good.size())) + good, nullptr, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPeer peer(c.Reply);
        TDMClient client;
        client.Password = Password;
        client.ReplyTimeoutMs = 5000;
        client.Adopt(peer.Fds[0]);
        try {
            const TXmlReply reply = client.Request(scListTriggers, QDomDocument());
            EXPECT_EQ(c.Error, nullptr) << "accepted";
            EXPECT_EQ(reply.HasBody, c.HasBody);
        } catch (const Exception& e) {
            ASSERT_NE(c.Error, nullptr) << e.Message().toStdString();
            if (*c.Error)
                EXPECT_EQ(e.Message(), QString::fromLatin1(c.Error));
            else
                EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_FALSE(client.Connected());
    }
}

TEST(ClientExchange, Adopt_RefusesNoSocket) {
    TDMClient client;
    EXPECT_THROW(client.Adopt(-1), Exception);
    EXPECT_FALSE(client.Connected());
}
