#pragma once

// Our SMTP and POP3 clients for the mail actions, with the message they send: addresses,
// headers, a text body and one attachment in MIME. Every failure raises with the server's
// reply (or the socket's reason); a password never goes over a connection in clear unless
// the caller chose a connection without TLS.

#include "NetLineSocket.h"

#include <QStringList>

#include <functional>

// A status text of a client ("Connecting to mail.example.com.").
using TMailStatus = std::function<void(const QString&)>;

// How an SMTP connection uses TLS; the order is that of the send-mail action's TLS property.
enum class TSmtpTls {
    None,     // plain; a password is sent as the server asks
    Implicit, // TLS from the start of the connection
    Require,  // STARTTLS, failing when the server does not offer it
    Explicit, // STARTTLS when offered
};

class TSmtpClient {
public:
    TSmtpClient(TNetAbortCheck abortCheck, TMailStatus status);
    ~TSmtpClient();

    void SetTimeout(int milliseconds) { m_socket.SetTimeout(milliseconds); }
    // Greeting and EHLO (HELO for old servers), then STARTTLS as the mode asks and EHLO again.
    void Connect(const QString& host, int port, TSmtpTls tls);
    // AUTH LOGIN when a user name is set and the server offers LOGIN; nothing otherwise.
    void Login(const QString& user, const QString& password);
    // The envelope and the message (dot-stuffed).
    void Send(const QString& from, const QStringList& recipients, const QByteArray& message);
    // QUIT when connected; never raises.
    void Disconnect();

    bool Encrypted() const { return m_socket.IsEncrypted(); }
    // The AUTH mechanisms the server offers, upper case.
    QStringList AuthMechanisms() const { return m_auth; }

private:
    // One reply: its code and lines; raises unless the code is one of expected.
    int Reply(std::initializer_list<int> expected, QStringList* lines = nullptr);
    int Command(const QByteArray& line, std::initializer_list<int> expected,
                QStringList* lines = nullptr);
    void Hello();

    TNetLineSocket m_socket;
    TMailStatus m_status;
    TSmtpTls m_tls = TSmtpTls::None;
    QStringList m_auth;
    bool m_startTls = false;
};

class TPop3Client {
public:
    TPop3Client(TNetAbortCheck abortCheck, TMailStatus status);
    ~TPop3Client();

    void SetTimeout(int milliseconds) { m_socket.SetTimeout(milliseconds); }
    // Greeting, then USER and PASS.
    void Connect(const QString& host, int port, const QString& user, const QString& password);
    // The number of messages (STAT).
    int MessageCount();
    void Disconnect();

private:
    QString Command(const QByteArray& line);

    TNetLineSocket m_socket;
    TMailStatus m_status;
};

// One address of a list: the address itself and the name written before it, if any.
struct TMailAddress {
    QString Name;
    QString Address;
};

// A comma-separated address list ("Ann <ann@x.org>, bob@y.org"); empty items are skipped.
// Raises "Invalid e-mail address: %s." for an item that is not one address.
QList<TMailAddress> ParseMailAddresses(const QString& text);

// The parts of a message to send.
struct TMailMessage {
    QString From; // as written: an address, optionally with a name
    QString To;   // as written: the list
    QString Subject;
    QString Body;
    QString AttachFile; // empty for none
    QString Mailer;     // the X-Mailer header
    QString Boundary;   // empty: chosen at random
};

// The message in RFC 5322 form with CR LF line ends; raises when the attachment cannot be read.
QByteArray ComposeMailMessage(const TMailMessage& message);
// A header text as an encoded word when it is not plain ASCII; line breaks become blanks.
QByteArray EncodeMailHeaderText(const QString& text);
