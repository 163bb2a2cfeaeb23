/*
 * Turns the socket's asynchronous calls into blocking ones. Each operation starts something on the
 * socket and then waits in m_wait for a condition, while the socket's signals call Wake on it.
 * Connect comes first, since writing, and reading beyond what is already buffered, fail on a
 * socket that is not connected.
 */
#include "NetLineClient.h"

#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QNetworkProxy>
#include <QSslSocket>

TNetLineClient::TNetLineClient(TFlowProject* project, int timeoutMs)
    : m_wait(project, timeoutMs), m_socket(std::make_unique<QSslSocket>()) {
    // The actions talk to the host they name, never through a proxy from the environment.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    auto wake = [this] { m_wait.Wake(); };
    QObject::connect(m_socket.get(), &QAbstractSocket::connected, wake);
    QObject::connect(m_socket.get(), &QIODevice::readyRead, wake);
    QObject::connect(m_socket.get(), &QIODevice::bytesWritten, wake);
    QObject::connect(m_socket.get(), &QAbstractSocket::disconnected, wake);
    // The failure is only noted here and raised by the code that waits, because an exception must
    // not leave a slot called by Qt.
    QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, [this] {
        m_failed = true;
        m_wait.Wake();
    });
}

TNetLineClient::~TNetLineClient() {
    // Done while the members still exist, so a disconnected signal sent by abort finds m_wait
    // alive.
    m_socket->abort();
}

void TNetLineClient::CheckSocket(const QString& closedText) {
    // A close by the peer is not reported as a socket error; it falls through to the state test
    // and gives closedText.
    if (m_failed && m_socket->error() != QAbstractSocket::RemoteHostClosedError)
        throw Exception(m_socket->errorString());
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        throw Exception(closedText);
}

void TNetLineClient::Connect(const QString& host, int port) {
    // Cleared so that an earlier failure does not end this attempt at once.
    m_failed = false;
    m_socket->connectToHost(host, quint16(port));
    m_wait.Until(
        [this] {
            if (m_failed)
                throw Exception(m_socket->errorString());
            return m_socket->state() == QAbstractSocket::ConnectedState;
        },
        NetTimeoutText(m_wait.Timeout()), [this] { m_socket->abort(); });
}

void TNetLineClient::Write(const QByteArray& data) {
    CheckSocket(ActionText("Connection Closed Gracefully."));
    if (m_socket->write(data) != data.size())
        throw Exception(m_socket->errorString());
    m_wait.Until(
        [this] {
            // Tested before the connection, so data that has all gone out counts as sent even if
            // the peer closed just after.
            if (m_socket->bytesToWrite() == 0)
                return true;
            CheckSocket(ActionText("Connection Closed Gracefully."));
            return false;
        },
        NetTimeoutText(m_wait.Timeout()), [this] { m_socket->abort(); });
}

void TNetLineClient::WriteLine(const QString& text) {
    Write(text.toUtf8() + "\r\n");
}

QByteArray TNetLineClient::ReadLineBytes() {
    m_wait.Until(
        [this] {
            // A whole line in the buffer is still delivered after the peer has closed.
            if (m_socket->canReadLine())
                return true;
            if (m_socket->bytesAvailable() > m_maxLineLength)
                throw Exception(
                    ActionText("The server sent a line longer than %d bytes.", {m_maxLineLength}));
            CheckSocket(ActionText("Connection Closed Gracefully."));
            return false;
        },
        NetTimeoutText(m_wait.Timeout()), [this] { m_socket->abort(); });
    QByteArray line = m_socket->readLine();
    // The two extra bytes leave room for CR LF: with the default limit of 16777216, up to 16777218
    // bytes pass.
    if (line.size() > m_maxLineLength + 2)
        throw Exception(
            ActionText("The server sent a line longer than %d bytes.", {m_maxLineLength}));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString TNetLineClient::ReadLine() {
    return QString::fromUtf8(ReadLineBytes());
}

void TNetLineClient::Disconnect() {
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->disconnectFromHost();
    // The close may have finished at once, and then there is nothing to wait for; otherwise the
    // wait lasts one second at most.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(1000);
}
