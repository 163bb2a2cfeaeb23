#pragma once

// The client end of a line protocol (FTP, SMTP, POP3, the TCP/IP action's line) as the network
// actions use it: connect, send bytes or a line (CR LF ends a line sent), read a line (LF ends
// it, a CR before it is dropped). Every wait honours the run's abort request, gives up after a
// time without any answer, and a reply line has a length limit, so a silent or hostile server
// can neither hold a run forever nor fill its memory. The socket is a QSslSocket, so that a
// protocol that turns to TLS can do so on the same connection.
//
// The waits come in two kinds. A polling socket blocks in the socket's own waits and asks the
// caller's abort check between them; it needs no event loop. A socket made for a run runs
// the calling thread's events while it waits (NetWait.h), so that a peer living in that very
// thread is served meanwhile; its abort request ends the wait silently.

#include "NetWait.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSslSocket;
class QAbstractSocket;
class QHostAddress;

// Raises when the run should stop (the silent abort or a failure of the caller's choice).
using TNetAbortCheck = std::function<void()>;

// A reply line longer than this fails the exchange of a polling socket.
constexpr qsizetype NetMaxLineLength = 64 * 1024;

class TNetLineSocket {
public:
    // Polling waits (the FTP and mail clients).
    explicit TNetLineSocket(TNetAbortCheck abortCheck = {});
    // Waits that run the thread's events, for the run's abort request and within timeoutMs
    // (the TCP/IP action).
    TNetLineSocket(TNetAbortRequested abortRequested, int timeoutMs);
    // Closes without waiting for the server.
    ~TNetLineSocket();
    TNetLineSocket(const TNetLineSocket&) = delete;
    TNetLineSocket& operator=(const TNetLineSocket&) = delete;

    // How long a wait without any progress may last before it fails.
    void SetTimeout(int milliseconds);
    int Timeout() const { return m_timeoutMs; }
    // Bytes a line read may hold.
    qint64 MaxLineLength() const { return m_maxLineLength; }
    void SetMaxLineLength(qint64 bytes) { m_maxLineLength = bytes; }

    // Connects; with tls the connection is encrypted from the start. The server's certificate
    // chain is checked against the system's trusted roots and its name against host. Fails
    // with the socket's message ("Connection refused", "Host not found").
    void Connect(const QString& host, int port, bool tls = false);
    // Turns the open connection into an encrypted one (after the protocol's STARTTLS).
    void StartTls();
    bool IsEncrypted() const;
    bool IsConnected() const;

    // Sends the bytes as they are; a line gets CR LF. A line with CR or LF inside is refused,
    // so that no outside text can add a command of its own.
    void Write(const QByteArray& data);
    void WriteLine(const QByteArray& line);
    // The next line without its end (CR LF or a lone LF); fails when the server closes the
    // connection before a whole line came, stalls or sends a line over the limit.
    QByteArray ReadLine();

    // Closes without waiting for the server.
    void Close();
    // Closes after what was written went out, waiting briefly for the server's side.
    void Disconnect();

    QHostAddress PeerAddress() const;
    QHostAddress LocalAddress() const;
    QString Host() const { return m_host; }
    QSslSocket* Socket() const { return m_socket.get(); }

    // Waits on any socket of this client's kind of wait; ready() tells when the wait is
    // over. what names the wait in a polling socket's time-out message.
    void WaitFor(QAbstractSocket* socket, const std::function<bool()>& ready, const QString& what);
    void CheckAbort() const {
        if (m_abortCheck)
            m_abortCheck();
    }

private:
    void PollFor(QAbstractSocket* socket, const std::function<bool()>& ready, const QString& what);
    // Raises the socket's reason, or the closed text when the peer closed, unless the socket
    // is still connected or connecting.
    void CheckOpen(const QAbstractSocket* socket) const;
    [[noreturn]] void Fail(const QString& what) const;
    [[noreturn]] void FailLineTooLong() const;

    std::unique_ptr<QSslSocket> m_socket;
    TNetAbortCheck m_abortCheck;
    TNetAbortRequested m_abortRequested;
    std::unique_ptr<TNetWait> m_wait; // the event-running waits; none for polling
    QString m_closedText;
    QString m_host;
    int m_timeoutMs = 60000;
    qint64 m_maxLineLength = NetMaxLineLength;
};

// The text of a socket's last error, for messages ("Connection refused").
QString NetSocketError(const QAbstractSocket* socket);
// Whether the socket's connection was ended by the other side (as opposed to failing).
bool NetClosedByPeer(const QAbstractSocket* socket);

// How often a wait polls the abort check.
constexpr int NetPollMs = 100;
