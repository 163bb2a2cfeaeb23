#pragma once

// The client end of one XmlMode exchange on a plain socket: connect, send one request, read
// its reply, close. It needs no event loop, so a library may call it on its caller's thread;
// each instance keeps its own socket and cipher, so instances on several threads share
// nothing.

#include "clients/protocol/ServerProtocol.h"

#include <QDomDocument>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TBlowfish;

// One variable of a run request: its name (at most 255 characters) and its value as text.
struct TVariableRecord {
    QString Name;
    QString Value;
};

inline constexpr int VariableNameMaxLength = 255;

// The request documents the clients send: "Request" with the attribute "Name", with "Id", or
// with "Name" and, when there are variables, a child "Variables" with one element per
// variable named by it and holding its value. A name that is no valid element name raises.
QDomDocument NewNameRequest(const QString& triggerName);
QDomDocument NewLogRequest(int logId);
QDomDocument NewRunRequest(const QString& triggerName, const QList<TVariableRecord>& variables);
QDomDocument NewVersionRequest();

// True when text may name an XML element (letters, digits, '_', '-', '.', ':'; not starting
// with a digit, '-' or '.').
bool IsValidElementName(const QString& text);

// A reply announcing more than this is refused unread: no reply of the server comes near it.
inline constexpr qint64 MaxReplySize = 256 * 1024 * 1024;

class TDMClient {
public:
    TDMClient();
    ~TDMClient();
    TDMClient(const TDMClient&) = delete;
    TDMClient& operator=(const TDMClient&) = delete;

    QString Host;
    int Port = DefaultServerPort;
    // The key of the message cipher; never sent.
    QString Password;
    // Milliseconds for the connection and for sending; negative waits as long as the system.
    int ConnectTimeoutMs = 30000;
    // Milliseconds from the sent request to the whole reply; negative waits without limit
    // (a run waits for its project however long it takes).
    int ReplyTimeoutMs = -1;
    // Given the parsed reply, when set.
    std::function<void(const QDomDocument&)> OnReply;

    // Resolves Host and connects; a failure raises with the system's message.
    void Connect();
    void Disconnect();
    bool Connected() const { return m_socket >= 0; }
    // Takes over a connected stream socket (and closes it when done) in place of Connect, so
    // that replies can come from any peer, a socket pair's other end as well.
    void Adopt(int socket);

    // Sends the line, the header and the encrypted request (none when request is null), reads
    // the reply header and, for a size above 0, exactly that many bytes, which it decrypts and
    // parses, without waiting for the server to close. A connection, transfer or time-out
    // failure, a reply shorter than announced and an unreadable reply raise. Disconnects in
    // every case.
    TXmlReply Request(TServerCommand command, const QDomDocument& request);

    // The transfer alone: the reply header and its decrypted body (empty for a size of 0 or
    // less), not yet parsed. Raises as Request does for everything but an unreadable body.
    struct TRawReply {
        TMessageHeader Header;
        QByteArray Body;
    };
    TRawReply Exchange(TServerCommand command, const QDomDocument& request);

private:
    void SendAll(const QByteArray& bytes);
    // Appends up to count bytes to data; false when the server closed first.
    bool ReceiveInto(QByteArray& data, qint64 count);
    // Milliseconds left until the reply's deadline (-1: no deadline).
    int ReplyWaitLeft() const;
    void WaitFor(short events, int timeoutMs, const char* what);

    int m_socket = -1;
    qint64 m_replyDeadline = -1;
    std::unique_ptr<TBlowfish> m_cipher;
    QString m_cipherPassword;
};
