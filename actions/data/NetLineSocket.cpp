/*
 * Drives a QSslSocket by blocking waits and looks at the abort check and the clock between them.
 * Connect opens the connection, StartTls can encrypt it later, and WriteLine and ReadLine then
 * carry the exchange. Both of these rest on WaitFor, which also accepts a socket that belongs to
 * the caller. Failures leave as exceptions, with a text made here or taken from NetSocketError.
 */
#include "NetLineSocket.h"

#include "core/qzExceptions.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslSocket>

TNetLineSocket::TNetLineSocket(TNetAbortCheck abortCheck)
    : m_socket(std::make_unique<QSslSocket>()), m_abortCheck(std::move(abortCheck)) {
    // Certificates are always checked: an unverified peer ends the handshake.
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
}

TNetLineSocket::~TNetLineSocket() {
    Close();
}

QString NetSocketError(const QAbstractSocket* socket) {
    // Handshake errors name the actual certificate problem, so they take precedence over the
    // socket's general message.
    if (const auto* ssl = qobject_cast<const QSslSocket*>(socket);
        ssl && !ssl->sslHandshakeErrors().isEmpty()) {
        QStringList texts;
        for (const QSslError& e : ssl->sslHandshakeErrors())
            texts << e.errorString();
        return texts.join(QStringLiteral("; "));
    }
    return socket->errorString();
}

// An empty text asks for the socket's own last error, as Connect and StartTls do.
void TNetLineSocket::Fail(const QString& what) const {
    throw Exception(what.isEmpty() ? NetSocketError(m_socket.get()) : what);
}

void TNetLineSocket::WaitFor(QAbstractSocket* socket, const std::function<bool()>& ready,
                             const QString& what) {
    QElapsedTimer quiet;
    quiet.start();
    // The condition is tested before the abort check and the clock, so a wait that has reached its
    // goal is not reported as aborted or timed out.
    while (!ready()) {
        CheckAbort();
        if (quiet.hasExpired(m_timeoutMs))
            throw Exception(QStringLiteral("Timeout while %1.").arg(what));
        // The bytes buffered in both directions are the measure of progress, compared again after
        // the wait.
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
        // The last bytes can arrive together with the close, so the condition gets one more chance
        // before the loss is reported.
        if (socket->state() == QAbstractSocket::UnconnectedState && !ready()) {
            // UnknownSocketError is what a socket holds when no error was recorded, so it counts
            // as an ordinary close.
            if (socket->error() == QAbstractSocket::RemoteHostClosedError ||
                socket->error() == QAbstractSocket::UnknownSocketError)
                throw Exception(QStringLiteral("Connection closed gracefully."));
            throw Exception(NetSocketError(socket));
        }
        // A changed count restarts the clock, so with the default of 60000 ms a long send may take
        // many minutes as long as no full minute passes without a change.
        if (socket->bytesAvailable() + socket->bytesToWrite() != before)
            quiet.restart();
    }
}

void TNetLineSocket::Connect(const QString& host, int port, bool tls) {
    m_host = host;
    // Has to precede the casts to quint16, which would turn 65537 into port 1.
    if (port < 1 || port > 65535)
        throw Exception(QStringLiteral("Invalid port %1.").arg(port));
    if (tls)
        m_socket->connectToHostEncrypted(host, quint16(port));
    else
        m_socket->connectToHost(host, quint16(port));
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        CheckAbort();
        const bool done =
            tls ? m_socket->waitForEncrypted(NetPollMs) : m_socket->waitForConnected(NetPollMs);
        if (done)
            return;
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            Fail(QString());
        if (quiet.hasExpired(m_timeoutMs))
            throw Exception(QStringLiteral("Timeout while connecting to %1.").arg(host));
    }
}

void TNetLineSocket::StartTls() {
    m_socket->startClientEncryption();
    QElapsedTimer quiet;
    quiet.start();
    while (!m_socket->waitForEncrypted(NetPollMs)) {
        CheckAbort();
        // A certificate error can be known while the connection is still open; without this test
        // the loop would run on to the timeout and hide the reason.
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
    if (!IsConnected())
        throw Exception(QStringLiteral("Not connected."));
    m_socket->write(data);
    // An empty buffer ends the wait; it does not mean that the server has read the data.
    WaitFor(
        m_socket.get(), [this] { return m_socket->bytesToWrite() == 0; },
        QStringLiteral("sending"));
}

void TNetLineSocket::WriteLine(const QByteArray& line) {
    if (line.contains('\r') || line.contains('\n'))
        throw Exception(QStringLiteral("A line break is not allowed in a command."));
    Write(line + "\r\n");
}

void TNetLineSocket::WaitForLine() {
    WaitFor(
        m_socket.get(),
        [this] {
            // Comes before the length test, so a complete line is not refused because of the data
            // queued behind it.
            if (m_socket->canReadLine())
                return true;
            if (m_socket->bytesAvailable() > NetMaxLineLength)
                throw Exception(QStringLiteral("The server sent a line longer than %1 bytes.")
                                    .arg(NetMaxLineLength));
            return false;
        },
        QStringLiteral("waiting for the server's reply"));
}

QByteArray TNetLineSocket::ReadLine() {
    WaitForLine();
    // Room for 65536 bytes and CR LF. A line of 65537 bytes and CR LF is cut after the CR at 65538
    // bytes, so it lacks its LF and fails below.
    QByteArray line = m_socket->readLine(NetMaxLineLength + 2);
    if (!line.endsWith('\n'))
        throw Exception(
            QStringLiteral("The server sent a line longer than %1 bytes.").arg(NetMaxLineLength));
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void TNetLineSocket::Close() {
    // Bytes still unsent are dropped by abort, but a Write that returned normally has left none.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}

QHostAddress TNetLineSocket::PeerAddress() const {
    return m_socket->peerAddress();
}

QHostAddress TNetLineSocket::LocalAddress() const {
    return m_socket->localAddress();
}
