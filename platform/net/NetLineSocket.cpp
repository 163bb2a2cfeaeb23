/*
 * Runs a line-based client connection over one QSslSocket, plain or encrypted. The constructor
 * used decides the kind of wait: with m_wait set, WaitFor runs events through TNetWait; without
 * it, PollFor blocks in slices of NetPollMs and asks the abort check between them, as Connect and
 * StartTls do in loops of their own. Write and ReadLine only state their condition and leave
 * abort, time limit and a lost connection to the wait, which raises. Connect comes first, StartTls
 * optionally after it, then writes and reads.
 */
#include "NetLineSocket.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslSocket>

#include <vector>

namespace {

// A line read by an event-running socket may be long (the TCP/IP action's answer).
constexpr qint64 EventLineLength = 16 * 1024 * 1024;

void PrepareSocket(QSslSocket& socket) {
    // The actions talk to the host they name, never through a proxy from the environment.
    socket.setProxy(QNetworkProxy::NoProxy);
    // Certificates are always checked: an unverified peer ends the handshake.
    socket.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

// Wakes a running wait at every sign of the socket; the connections go with the object.
class TWakeLinks {
public:
    // The lambda holds a bare pointer to the wait, so the links must be gone before the wait is;
    // the destructor cuts them on a normal end and on an exception alike. Copying is off because
    // the first copy destroyed would cut the links of the other.
    TWakeLinks(QAbstractSocket* socket, TNetWait* wait) {
        auto wake = [wait] { wait->Wake(); };
        m_links = {QObject::connect(socket, &QAbstractSocket::connected, wake),
                   QObject::connect(socket, &QIODevice::readyRead, wake),
                   QObject::connect(socket, &QIODevice::bytesWritten, wake),
                   QObject::connect(socket, &QAbstractSocket::disconnected, wake),
                   QObject::connect(socket, &QAbstractSocket::errorOccurred, wake)};
        if (auto* ssl = qobject_cast<QSslSocket*>(socket))
            m_links.push_back(QObject::connect(ssl, &QSslSocket::encrypted, wake));
    }
    ~TWakeLinks() {
        for (const QMetaObject::Connection& link : m_links)
            QObject::disconnect(link);
    }
    TWakeLinks(const TWakeLinks&) = delete;
    TWakeLinks& operator=(const TWakeLinks&) = delete;

private:
    std::vector<QMetaObject::Connection> m_links;
};

} // namespace

TNetLineSocket::TNetLineSocket(TNetAbortCheck abortCheck)
    : m_socket(std::make_unique<QSslSocket>()), m_abortCheck(std::move(abortCheck)),
      m_closedText(QStringLiteral("Connection closed gracefully.")) {
    PrepareSocket(*m_socket);
}

// The abort request is copied into m_abortRequested before it is moved into the wait: SetTimeout
// needs it again to build a new wait.
TNetLineSocket::TNetLineSocket(TNetAbortRequested abortRequested, int timeoutMs)
    : m_socket(std::make_unique<QSslSocket>()), m_abortRequested(abortRequested),
      m_wait(std::make_unique<TNetWait>(std::move(abortRequested), timeoutMs)),
      m_closedText(TranslateFormat("Connection Closed Gracefully.")), m_timeoutMs(timeoutMs),
      m_maxLineLength(EventLineLength) {
    PrepareSocket(*m_socket);
}

TNetLineSocket::~TNetLineSocket() {
    Close();
}

// TNetWait takes its limit only when made, so a new one replaces it; calling this from inside a
// running wait would destroy the object that is waiting.
void TNetLineSocket::SetTimeout(int milliseconds) {
    m_timeoutMs = milliseconds;
    if (m_wait)
        m_wait = std::make_unique<TNetWait>(m_abortRequested, milliseconds);
}

// UnknownSocketError is what a socket reports when no error was recorded, so an end without a
// failure counts as closed by the peer.
bool NetClosedByPeer(const QAbstractSocket* socket) {
    return socket->error() == QAbstractSocket::RemoteHostClosedError ||
           socket->error() == QAbstractSocket::UnknownSocketError;
}

QString NetSocketError(const QAbstractSocket* socket) {
    // Handshake errors come first, as they name what is wrong with the certificate.
    if (const auto* ssl = qobject_cast<const QSslSocket*>(socket);
        ssl && !ssl->sslHandshakeErrors().isEmpty()) {
        QStringList texts;
        for (const QSslError& e : ssl->sslHandshakeErrors())
            texts << e.errorString();
        return texts.join(QStringLiteral("; "));
    }
    return socket->errorString();
}

void TNetLineSocket::Fail(const QString& what) const {
    throw Exception(what.isEmpty() ? NetSocketError(m_socket.get()) : what);
}

void TNetLineSocket::FailLineTooLong() const {
    throw Exception(
        TranslateFormat("The server sent a line longer than %d bytes.", {m_maxLineLength}));
}

void TNetLineSocket::CheckOpen(const QAbstractSocket* socket) const {
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    if (NetClosedByPeer(socket))
        throw Exception(m_closedText);
    throw Exception(NetSocketError(socket));
}

void TNetLineSocket::WaitFor(QAbstractSocket* socket, const std::function<bool()>& ready,
                             const QString& what) {
    if (!m_wait) {
        PollFor(socket, ready, what);
        return;
    }
    // Taken off again when this call ends. On an abort request or a time-out the socket is aborted
    // before the exception leaves, so the connection cannot be used further.
    const TWakeLinks links(socket, m_wait.get());
    m_wait->Until(
        [&] {
            // Asked before CheckOpen, so that a reply received just before the peer closed is
            // still read.
            if (ready())
                return true;
            CheckOpen(socket);
            return false;
        },
        NetTimeoutText(m_wait->Timeout()), [socket] { socket->abort(); });
}

void TNetLineSocket::PollFor(QAbstractSocket* socket, const std::function<bool()>& ready,
                             const QString& what) {
    QElapsedTimer quiet;
    quiet.start();
    while (!ready()) {
        CheckAbort();
        if (quiet.hasExpired(m_timeoutMs))
            throw Exception(QStringLiteral("Timeout while %1.").arg(what));
        // Progress is a change in this sum: 100 bytes to write falling to 40 restarts the clock,
        // while a wait that merely ran out its 100 ms does not.
        const qint64 before = socket->bytesAvailable() + socket->bytesToWrite();
        const QAbstractSocket::SocketState state = socket->state();
        // A read wait on a socket still connecting would go on past the connection to the
        // first data, and a data connection gets none before its command is sent.
        if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
            socket->waitForConnected(NetPollMs);
        else if (socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(NetPollMs);
        else
            socket->waitForReadyRead(NetPollMs);
        if (!ready())
            CheckOpen(socket);
        if (socket->bytesAvailable() + socket->bytesToWrite() != before)
            quiet.restart();
    }
}

void TNetLineSocket::Connect(const QString& host, int port, bool tls) {
    m_host = host;
    // Tested before the narrowing to quint16, which would turn 65537 into port 1.
    if (port < 1 || port > 65535)
        throw Exception(QStringLiteral("Invalid port %1.").arg(port));
    if (tls)
        m_socket->connectToHostEncrypted(host, quint16(port));
    else
        m_socket->connectToHost(host, quint16(port));
    if (m_wait) {
        WaitFor(
            m_socket.get(),
            [&] {
                // With TLS the connected state comes before the handshake, so only isEncrypted
                // marks the end.
                return tls ? m_socket->isEncrypted()
                           : m_socket->state() == QAbstractSocket::ConnectedState;
            },
            QString());
        return;
    }
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        CheckAbort();
        const bool done =
            tls ? m_socket->waitForEncrypted(NetPollMs) : m_socket->waitForConnected(NetPollMs);
        if (done)
            return;
        // A false result may only mean that the slice ran out; the attempt has failed once the
        // socket is unconnected.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            Fail(QString());
        if (quiet.hasExpired(m_timeoutMs))
            throw Exception(QStringLiteral("Timeout while connecting to %1.").arg(host));
    }
}

void TNetLineSocket::StartTls() {
    m_socket->startClientEncryption();
    if (m_wait) {
        WaitFor(
            m_socket.get(), [this] { return m_socket->isEncrypted(); },
            QStringLiteral("starting TLS"));
        return;
    }
    QElapsedTimer quiet;
    quiet.start();
    while (!m_socket->waitForEncrypted(NetPollMs)) {
        CheckAbort();
        if (m_socket->state() == QAbstractSocket::UnconnectedState ||
            !m_socket->sslHandshakeErrors().isEmpty())
            Fail(QString());
        if (quiet.hasExpired(m_timeoutMs))
            throw Exception(QStringLiteral("Timeout while starting TLS."));
    }
}

bool TNetLineSocket::IsEncrypted() const {
    return m_socket->isEncrypted();
}

bool TNetLineSocket::IsConnected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TNetLineSocket::Write(const QByteArray& data) {
    if (!IsConnected()) {
        if (!m_wait)
            throw Exception(QStringLiteral("Not connected."));
        // Raises the socket's reason when it is unconnected; the next line is for one still
        // connecting or closing.
        CheckOpen(m_socket.get());
        throw Exception(m_closedText);
    }
    if (m_socket->write(data) != data.size())
        Fail(QString());
    WaitFor(
        m_socket.get(), [this] { return m_socket->bytesToWrite() == 0; },
        QStringLiteral("sending"));
}

void TNetLineSocket::WriteLine(const QByteArray& line) {
    if (line.contains('\r') || line.contains('\n'))
        throw Exception(QStringLiteral("A line break is not allowed in a command."));
    Write(line + "\r\n");
}

QByteArray TNetLineSocket::ReadLine() {
    WaitFor(
        m_socket.get(),
        [this] {
            if (m_socket->canReadLine())
                return true;
            // Without this a line that never ends would keep growing in the buffer. A line already
            // whole is measured below instead.
            if (m_socket->bytesAvailable() > m_maxLineLength)
                FailLineTooLong();
            return false;
        },
        QStringLiteral("waiting for the server's reply"));
    // The 2 leave room for CR LF, so a line of exactly the limit passes; one that does not fit
    // comes back without its LF and fails.
    QByteArray line = m_socket->readLine(m_maxLineLength + 2);
    if (!line.endsWith('\n'))
        FailLineTooLong();
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void TNetLineSocket::Close() {
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}

void TNetLineSocket::Disconnect() {
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->disconnectFromHost();
    // The close may already be complete, and waitForDisconnected is not allowed on an unconnected
    // socket. The wait lasts at most a second and its result is ignored.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(1000);
}

QHostAddress TNetLineSocket::PeerAddress() const {
    return m_socket->peerAddress();
}

QHostAddress TNetLineSocket::LocalAddress() const {
    return m_socket->localAddress();
}
