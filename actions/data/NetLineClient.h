#pragma once

// The TCP client of the line-oriented network actions: connects, writes lines (CR LF ends a
// line sent) and reads lines (LF ends a line read, a CR before it is dropped), text in UTF-8.
// Every wait honours the project's abort request and the time limit (NetWait.h). The socket
// is a QSslSocket, so that a protocol that turns to TLS can do so on the same connection.

#include "NetWait.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QSslSocket;
class TFlowProject;

class TNetLineClient {
public:
    explicit TNetLineClient(TFlowProject* project, int timeoutMs = DefaultNetTimeout);
    // Closes the connection.
    ~TNetLineClient();
    TNetLineClient(const TNetLineClient&) = delete;
    TNetLineClient& operator=(const TNetLineClient&) = delete;

    // Fails with the socket's message ("Connection refused", "Host not found").
    void Connect(const QString& host, int port);
    void Write(const QByteArray& data);
    void WriteLine(const QString& text);
    // One line without its end; fails when the peer closes before a whole line came, or when
    // the line grows beyond MaxLineLength bytes.
    QByteArray ReadLineBytes();
    QString ReadLine();
    void Disconnect();

    // Bytes a line read may hold (a peer must not make us keep any amount it likes).
    qint64 MaxLineLength() const { return m_maxLineLength; }
    void SetMaxLineLength(qint64 bytes) { m_maxLineLength = bytes; }
    QSslSocket* Socket() const { return m_socket.get(); }

private:
    // Raises the socket's own message when it failed or the peer closed.
    void CheckSocket(const QString& closedText);

    TNetWait m_wait;
    std::unique_ptr<QSslSocket> m_socket;
    qint64 m_maxLineLength = 16 * 1024 * 1024;
    bool m_failed = false;
};
