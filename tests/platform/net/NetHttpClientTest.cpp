// The HTTP client of the network actions against a loopback peer that answers with bytes of
// the test's choosing: how each framing of a body ends, which ends are failures, and how a
// connection is kept between requests.

#include "platform/net/NetHttpClient.h"
#include "LoopbackListener.h"
#include "core/qzExceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

struct TAnswer {
    QByteArray Bytes;
    bool Close = false; // the peer closes the connection after it
};

// A loopback HTTP peer in a thread of its own: every request it reads (its header and the body
// its Content-Length announces) gets the next answer of the list, written as it is.
class THttpPeer {
public:
    explicit THttpPeer(QList<TAnswer> answers) : m_answers(std::move(answers)) {
        m_fd = ListenOnLoopback(Port);
        if (Port == 0)
            return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~THttpPeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    QString Url(const char* path = "/file") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QLatin1String(path));
    }
    QList<QByteArray> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Connections() const { return m_connections; }

    int Port = 0;

private:
    void Serve() {
        while (m_next < m_answers.size()) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            ++m_connections;
            QByteArray in;
            while (m_next < m_answers.size()) {
                const QByteArray request = ReadRequest(c, in);
                if (request.isEmpty())
                    break;
                {
                    std::lock_guard lock(m_mutex);
                    m_requests << request;
                }
                const TAnswer& answer = m_answers[m_next++];
                for (qsizetype sent = 0; sent < answer.Bytes.size();) {
                    const ssize_t n = ::send(c, answer.Bytes.constData() + sent,
                                             size_t(answer.Bytes.size() - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                }
                if (answer.Close)
                    break;
            }
            ::close(c);
        }
    }
    // One request with its body, or nothing when the client closed first.
    static QByteArray ReadRequest(int c, QByteArray& in) {
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end >= 0) {
                qsizetype length = 0;
                for (const QByteArray& line : in.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (in.size() >= end + 4 + length) {
                    const QByteArray request = in.left(end + 4 + length);
                    in.remove(0, request.size());
                    return request;
                }
            }
            char buffer[4096];
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return QByteArray();
            in.append(buffer, n);
        }
    }

    QList<TAnswer> m_answers;
    qsizetype m_next = 0;
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::atomic<int> m_connections = 0;
};

// What a GET through a sink ended with.
struct TOutcome {
    bool Ok = false; // no failure raised
    int Status = 0;
    QByteArray Body;
    QString Error;
};

TOutcome Get(const QString& url, bool headFirst = false,
             const std::function<void()>& eachPiece = {}) {
    TNetHttpClient http(nullptr, 10000);
    TOutcome outcome;
    try {
        if (headFirst)
            http.Send("HEAD", url);
        const TNetHttpReply reply = http.Send("GET", url, {}, {}, [&](const QByteArray& piece) {
            outcome.Body += piece;
            if (eachPiece)
                eachPiece();
            return true;
        });
        outcome.Ok = reply.ErrorText.isEmpty();
        outcome.Status = reply.Status;
    } catch (const Exception& e) {
        outcome.Error = e.Message();
    }
    return outcome;
}

const QByteArray ChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Each way a body ends: by its length, its last chunk or the close when it has neither; a close
// anywhere else and a malformed answer fail with their reason.
TEST(NetHttpClient, Framing_TheBodyEndsWhereItsFramingSays) {
    const struct {
        const char* Name;
        QByteArray Answer; // the peer closes the connection after it
        int Status;        // 0: the request fails with Error
        QByteArray Body;
        const char* Error;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", ""},
        {"length cut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 0, "",
         "Transfer incomplete: 5 of 10 bytes received."},
        {"chunked", ChunkedHead + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: 1\r\n\r\n", 200,
         "hello world", ""},
        {"chunked without its last chunk", ChunkedHead + "5\r\nhello\r\n", 0, "",
         "Transfer incomplete: 5 bytes received, the connection closed before the last chunk."},
        {"chunked cut inside a chunk", ChunkedHead + "a\r\nhello", 0, "",
         "Transfer incomplete: 5 bytes received, the connection closed before the last chunk."},
        {"until the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it", 200,
         "all of it", ""},
        {"interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
         "Content-Length: 2\r\n\r\nok",
         200, "ok", ""},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", ""},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 0,
         "", "The server's answer is not valid HTTP: an invalid Content-Length."},
        {"bad chunk size", ChunkedHead + "-5\r\nhello\r\n0\r\n\r\n", 0, "",
         "The server's answer is not valid HTTP: an invalid chunk size."},
        {"chunk longer than its size", ChunkedHead + "2\r\nhello\r\n0\r\n\r\n", 0, "",
         "The server's answer is not valid HTTP: a chunk longer than its size."},
        {"no status line", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, "",
         "The server's answer is not valid HTTP: no status line."},
        {"header line too long", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70000, 'a'), 0, "",
         "The server's answer is not valid HTTP: a line too long."},
        {"no answer", "", 0, "", "The server closed the connection without an answer."},
        {"header cut", "HTTP/1.1 200 OK\r\nContent-", 0, "",
         "The server closed the connection inside the answer's header."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpPeer peer({{c.Answer, true}});
        const TOutcome outcome = Get(peer.Url());
        EXPECT_EQ(outcome.Error.toStdString(), c.Error);
        EXPECT_EQ(outcome.Ok, c.Status != 0);
        EXPECT_EQ(outcome.Status, c.Status);
        if (c.Status != 0) {
            EXPECT_EQ(outcome.Body.toStdString(), c.Body.toStdString());
        }
    }
}

// A chunked body that the server cuts by closing the connection, the close arriving with the
// data: whenever the client sees it, the download fails. Several attempts of each kind, as the
// moment the close is seen varies.
TEST(NetHttpClient, ChunkedBodyCutByTheClose_FailsEveryTime) {
    const QByteArray small =
        ChunkedHead + "64\r\n" + QByteArray(100, 'y') + "\r\n3e8\r\n" + QByteArray(500, 'y');
    const QByteArray large = ChunkedHead + "64\r\n" + QByteArray(100, 'y') + "\r\n300000\r\n" +
                             QByteArray(2 * 1024 * 1024, 'y');
    const struct {
        const char* Name;
        const QByteArray& Answer;
        bool HeadFirst; // the GET follows a HEAD on the same connection
        bool Slow;      // the body's taker is slow: the close is seen long before it reads
    } cases[] = {
        {"small", small, false, false},          {"large", large, false, false},
        {"small, slow", small, false, true},     {"large, slow", large, false, true},
        {"small after HEAD", small, true, true}, {"large after HEAD", large, true, true},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            SCOPED_TRACE(testing::Message() << c.Name << ", attempt " << attempt);
            QList<TAnswer> answers;
            if (c.HeadFirst)
                answers << TAnswer{ChunkedHead};
            answers << TAnswer{c.Answer, true};
            THttpPeer peer(answers);
            const TOutcome outcome = Get(peer.Url(), c.HeadFirst, [&] {
                if (c.Slow)
                    QThread::msleep(20);
            });
            EXPECT_FALSE(outcome.Ok) << outcome.Body.size() << " bytes taken as the whole body";
            EXPECT_TRUE(outcome.Error.startsWith(QStringLiteral("Transfer incomplete: ")))
                << outcome.Error.toStdString();
        }
    }
}

TEST(NetHttpClient, KeptConnection_CarriesTheNextRequest) {
    THttpPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
                    {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}});
    const TOutcome outcome = Get(peer.Url("/file?a=1"), true);
    EXPECT_TRUE(outcome.Ok) << outcome.Error.toStdString();
    EXPECT_EQ(outcome.Body, "hello");
    EXPECT_EQ(peer.Connections(), 1);
    const QList<QByteArray> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(
        requests[0].startsWith(QStringLiteral("HEAD /file?a=1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n")
                                   .arg(peer.Port)
                                   .toUtf8()))
        << requests[0].toStdString();
    EXPECT_TRUE(requests[1].startsWith("GET /file?a=1 HTTP/1.1\r\n")) << requests[1].toStdString();
}

// The server closes a kept connection after an answer without saying so: the next request goes
// on a new connection instead of failing.
TEST(NetHttpClient, KeptConnectionClosedMeanwhile_TheRequestGoesOnANewOne) {
    THttpPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", true},
                    {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}});
    const TOutcome outcome = Get(peer.Url(), true);
    EXPECT_TRUE(outcome.Ok) << outcome.Error.toStdString();
    EXPECT_EQ(outcome.Body, "hello");
    EXPECT_EQ(peer.Connections(), 2);
}

// Credentials in the address answer a Basic challenge; they are not sent before it.
TEST(NetHttpClient, BasicChallenge_IsAnsweredWithTheAddressCredentials) {
    THttpPeer peer({{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"files\"\r\n"
                     "Content-Length: 6\r\n\r\ndenied"},
                    {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}});
    const TOutcome outcome =
        Get(QStringLiteral("http://joe:pa%20ss@127.0.0.1:%1/file").arg(peer.Port));
    EXPECT_EQ(outcome.Status, 200) << outcome.Error.toStdString();
    EXPECT_EQ(outcome.Body, "hello");
    const QList<QByteArray> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].contains("Authorization"));
    EXPECT_TRUE(requests[1].contains("\r\nAuthorization: Basic " +
                                     QByteArray("joe:pa ss").toBase64() + "\r\n"))
        << requests[1].toStdString();
}

// A header value from outside (a service's action name) cannot add header lines.
TEST(NetHttpClient, HeaderWithALineBreak_IsRefusedBeforeAnythingIsSent) {
    THttpPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    TNetHttpClient http(nullptr, 10000);
    try {
        http.Send("POST", peer.Url(), {{"SOAPAction", "\"a\"\r\nX-Injected: 1"}}, "<x/>");
        ADD_FAILURE() << "sent";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A line break is not allowed in a header."));
    }
    EXPECT_TRUE(peer.Requests().isEmpty());
}

// An https server in the test's thread (the client runs the thread's events while it waits)
// with a certificate for "localhost" of its own making: every request gets the same answer.
class THttpsPeer {
public:
    explicit THttpsPeer(QByteArray answer) : m_answer(std::move(answer)) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                       m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        QFile key(m_dir.filePath("key.pem"));
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(m_dir.filePath("cert.pem"));
        if (certificates.size() != 1 || !key.open(QIODevice::ReadOnly))
            return;
        Certificate = certificates.first();
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(Certificate);
        conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QIODevice::readyRead, s, [this, s] {
                    m_request += s->readAll();
                    if (m_request.contains("\r\n\r\n")) {
                        s->write(m_answer);
                        s->disconnectFromHost();
                    }
                });
        });
        if (m_server.listen(QHostAddress::LocalHost, 0))
            Port = m_server.serverPort();
    }
    QString Url() const { return QStringLiteral("https://localhost:%1/file").arg(Port); }

    int Port = 0;
    QSslCertificate Certificate;

private:
    QTemporaryDir m_dir;
    QByteArray m_answer;
    QSslServer m_server;
    QByteArray m_request;
};

// The peer's certificate is checked: unknown, the connection fails with the check's reason;
// trusted, as the system's roots would trust a real one, the answer comes through TLS.
TEST(NetHttpClient, Https_TheServersCertificateIsChecked) {
    THttpsPeer peer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "6\r\nsecure\r\n0\r\n\r\n");
    ASSERT_GT(peer.Port, 0) << "openssl made no certificate, or no loopback port";
    const TOutcome untrusted = Get(peer.Url());
    EXPECT_FALSE(untrusted.Ok);
    EXPECT_TRUE(untrusted.Error.contains(QStringLiteral("self-signed"), Qt::CaseInsensitive))
        << untrusted.Error.toStdString();

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(conf.caCertificates() << peer.Certificate);
    QSslConfiguration::setDefaultConfiguration(conf);
    const TOutcome trusted = Get(peer.Url());
    EXPECT_TRUE(trusted.Ok) << trusted.Error.toStdString();
    EXPECT_EQ(trusted.Body, "secure");
}

} // namespace
