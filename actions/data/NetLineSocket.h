#pragma once

// The client end of a line protocol (FTP, SMTP, POP3) as the network actions use it from the
// run thread, without an event loop: every wait polls the caller's abort check, gives up after
// a time without any answer, and a reply line has a length limit, so a silent or hostile
// server can neither hold a run forever nor fill its memory.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSslSocket;
class QAbstractSocket;
class QHostAddress;

// Raises when the run should stop (the silent abort or a failure of the caller's choice).
using TNetAbortCheck = std::function<void()>;

// A reply line longer than this fails the exchange.
constexpr qsizetype NetMaxLineLength = 64 * 1024;

class TNetLineSocket {
public:
    explicit TNetLineSocket(TNetAbortCheck abortCheck = {});
    ~TNetLineSocket();
    TNetLineSocket(const TNetLineSocket&) = delete;
    TNetLineSocket& operator=(const TNetLineSocket&) = delete;

    // How long a wait without any progress may last before it fails.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int Timeout() const { return m_timeoutMs; }

    // Connects; with tls the connection is encrypted from the start. The server's certificate
    // chain is checked against the system's trusted roots and its name against host.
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
    // connection, stalls or sends a line over the limit.
    QByteArray ReadLine();

    // Closes without waiting for the server.
    void Close();

    QHostAddress PeerAddress() const;
    QHostAddress LocalAddress() const;
    QString Host() const { return m_host; }

    // Waits on any socket with the same polling; ready() tells when the wait is over.
    void WaitFor(QAbstractSocket* socket, const std::function<bool()>& ready, const QString& what);
    void CheckAbort() const {
        if (m_abortCheck)
            m_abortCheck();
    }

private:
    void WaitForLine();
    [[noreturn]] void Fail(const QString& what) const;

    std::unique_ptr<QSslSocket> m_socket;
    TNetAbortCheck m_abortCheck;
    QString m_host;
    int m_timeoutMs = 60000;
};

// The text of a socket's last error, for messages ("Connection refused").
QString NetSocketError(const QAbstractSocket* socket);

// How often a wait polls the abort check.
constexpr int NetPollMs = 100;
