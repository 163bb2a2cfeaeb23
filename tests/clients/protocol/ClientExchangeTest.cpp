// The client's exchange on a socket it was handed: what it sends, and how it takes the
// replies a server may give, good or broken.

#include "clients/protocol/FTCPClient.h"
#include "clients/protocol/XMLUtils.h"
#include "core/qzExceptions.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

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

    // keepOpen: the sending side stays open after the reply, as a server may leave it.
    explicit TPeer(const QByteArray& reply, bool keepOpen = false) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fds) != 0)
            throw std::runtime_error("no socket pair");
        Thread = std::thread([this, reply, keepOpen] {
            ::send(Fds[1], reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            if (!keepOpen)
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
        // The reply ends where its size says; what follows is not read.
        {"body_runs_past", Header(int32_t(good.size())) + good + "xx", nullptr, true},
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

// A server that leaves the connection open after a whole reply: the reply is there at once.
TEST(ClientExchange, Adopt_WholeReplyIsTakenWhileThePeerKeepsTheConnection) {
    const QByteArray good = SealedBody("<?xml version=\"1.0\"?><List/>");
    TPeer peer(Header(int32_t(good.size())) + good, true);
    TDMClient client;
    client.Password = Password;
    client.ReplyTimeoutMs = 3000;
    client.Adopt(peer.Fds[0]);
    QElapsedTimer timer;
    timer.start();
    const TXmlReply reply = client.Request(scListTriggers, QDomDocument());
    EXPECT_LT(timer.elapsed(), 2000);
    ASSERT_TRUE(reply.HasBody);
    EXPECT_EQ(reply.Document.documentElement().tagName(), "List");
}

// A reply nested far deeper than any message is refused before it is built (saving it again
// would recurse once per level).
TEST(ClientExchange, Adopt_DeeplyNestedReplyIsRefused) {
    for (const int depth : {300, 5000, 1000000}) {
        SCOPED_TRACE(depth);
        QByteArray text = "<?xml version=\"1.0\"?>";
        text += QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
        EncryptStreamInPlace(text, Password);
        TPeer peer(Header(int32_t(text.size())) + text);
        TDMClient client;
        client.Password = Password;
        client.ReplyTimeoutMs = 20000;
        client.Adopt(peer.Fds[0]);
        QElapsedTimer timer;
        timer.start();
        try {
            client.Request(scListTriggers, QDomDocument());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("nested")))
                << e.Message().toStdString();
        }
        EXPECT_LT(timer.elapsed(), 5000);
    }
    // A document of ordinary depth still reads.
    QDomDocument shallow;
    LoadResponseDocument(QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100),
                         shallow);
    EXPECT_EQ(shallow.documentElement().tagName(), "a");
}
