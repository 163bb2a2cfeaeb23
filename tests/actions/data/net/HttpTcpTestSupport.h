#pragma once

// Peers of the HTTP, TCP/IP and web-service actions' tests, on loopback: the canned HTTP
// server (tests/support/canned_http_server.py, serving the files of a folder of its own) and
// a line server in the test's own thread.

#include "flow/actions/ActionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TCannedHttpServer {
public:
    // keepAlive: HTTP/1.1, the connection stays open between requests.
    explicit TCannedHttpServer(bool keepAlive = false) : m_keepAlive(keepAlive) {}
    ~TCannedHttpServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // False with the reason in Why() when python3 or the script is missing.
    bool Start() {
        const QString script = FixturesDir() + QStringLiteral("/../support/canned_http_server.py");
        QStringList args{script, m_dir.path()};
        if (m_keepAlive)
            args << QStringLiteral("--keep-alive");
        m_process.start(QStringLiteral("python3"), args);
        // Generous waits: on a loaded two-core machine Python takes seconds to come up.
        if (!m_process.waitForStarted(60000)) {
            m_why = QStringLiteral("python3 did not start: ") + m_process.errorString();
            return false;
        }
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000)) {
                m_why = QStringLiteral("the server told no port within a minute: ") +
                        QString::fromUtf8(m_process.readAllStandardError());
                return false;
            }
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    QString Why() const { return m_why; }
    int Port() const { return m_port; }
    QString Url(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    // The answer to name: its body, status and extra header lines.
    void Put(const QString& name, const QByteArray& body, int status = 200,
             const QByteArray& headers = {}) {
        Write(name, body);
        Write(name + QStringLiteral(".status"), QByteArray::number(status));
        if (!headers.isEmpty())
            Write(name + QStringLiteral(".headers"), headers);
    }
    // The body of the last POST to name, and the headers of the last request for it.
    QByteArray Request(const QString& name) const {
        return Read(name + QStringLiteral(".request"));
    }
    QByteArray RequestHeaders(const QString& name) const {
        return Read(name + QStringLiteral(".request-headers"));
    }

private:
    void Write(const QString& name, const QByteArray& data) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
    }
    QByteArray Read(const QString& name) const {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool m_keepAlive;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_why;
    int m_port = 0;
};

// A suite whose tests share one canned HTTP server (python takes a while to start on a busy
// machine); a test is skipped when the server did not start. KeepAlive: see TCannedHttpServer.
template <bool KeepAlive> class TCannedHttpSuiteOf : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new TCannedHttpServer(KeepAlive);
        s_started = s_server->Start();
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        if (!s_started)
            FAIL() << "canned HTTP server: " << s_server->Why().toStdString();
    }

    static inline TCannedHttpServer* s_server = nullptr;
    static inline bool s_started = false;
};
using TCannedHttpSuite = TCannedHttpSuiteOf<false>;

// A TCP server on a free loopback port, in the test's thread (the actions run the thread's
// events while they wait): for every connection it calls Reply with each line received and
// writes what it answers back; an empty answer writes nothing.
class TLineServer {
public:
    TLineServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++Connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    while (s->canReadLine()) {
                        const QByteArray line = s->readLine();
                        Received << line;
                        const QByteArray answer = Reply ? Reply(line) : QByteArray();
                        if (!answer.isEmpty())
                            s->write(answer);
                        if (CloseAfterLine)
                            s->disconnectFromHost();
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    ++Closed;
                    s->deleteLater();
                });
            }
        });
    }
    int Port() const { return m_server.serverPort(); }

    std::function<QByteArray(const QByteArray&)> Reply;
    bool CloseAfterLine = false;
    QList<QByteArray> Received; // each line as it came, its end included
    int Connections = 0;
    int Closed = 0;

private:
    QTcpServer m_server;
};

// A loopback port that nothing listens on (bound for a moment, then released).
inline int RefusingPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
