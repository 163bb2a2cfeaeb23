#pragma once

// The HTTP client of the network actions: HTTP/1.1 over a socket of its own (TLS for https),
// one request at a time, waited for in the calling thread (NetWait.h: abort request and time
// limit). Redirects are never followed and no proxy of the environment is used: the actions
// reach the address they name and see the answer it gives. An answer counts only when its body
// is known to be whole (NetHttpResponseReader.h); the connection is kept for the next request
// when the server allows it.

#include "NetWait.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class TNetLineSocket;
class TNetHttpResponseReader;
class QUrl;

struct TNetHttpReply {
    int Status = 0;    // from the status line (no answer at all raises)
    QString Reason;    // the status line's text ("Not Found")
    QString ErrorText; // "Transfer cancelled." when the sink refused the body
    QByteArray Body;   // unless a sink took it
    QByteArray ContentType;
};

class TNetHttpClient {
public:
    explicit TNetHttpClient(TNetAbortRequested abortRequested, int timeoutMs = DefaultNetTimeout);
    ~TNetHttpClient();

    using TSink = std::function<bool(const QByteArray& piece)>;
    // Sends the request and waits for the whole answer. A sink takes the body in pieces as
    // it arrives (false from it cancels the transfer); without one the body is kept in the
    // reply. Raises the silent abort on the abort request, the time limit's message, the
    // transport's message when no answer came at all, the incomplete transfer's message when
    // the body was cut off (shorter than its Content-Length, its last chunk missing) and the
    // reason of a malformed answer; any other answer of any status is returned. Credentials in
    // the address answer a Basic challenge.
    TNetHttpReply Send(const QByteArray& verb, const QString& url,
                       const QList<QPair<QByteArray, QByteArray>>& headers = {},
                       const QByteArray& body = {}, const TSink& sink = {});

private:
    // Connects unless the open connection goes to the same place; true when it was reused.
    bool Connect(const QUrl& address);
    // Sends one request and reads its answer's header and body into result, through the sink
    // when given. False when a reused connection turned out closed before any answer.
    // onHeader tells whether the body is wanted (false: read and dropped).
    bool Exchange(const QByteArray& verb, const QByteArray& request, bool reused,
                  TNetHttpReply& result, const TSink& sink,
                  const std::function<bool(const TNetHttpResponseReader&)>& onHeader);

    TNetAbortRequested m_abortRequested;
    int m_timeout;
    std::unique_ptr<TNetLineSocket> m_connection;
    QString m_connectedTo; // scheme, host and port of m_connection
};

// The message of an answer whose status reports an error: "404 Not Found".
QString HttpStatusText(const TNetHttpReply& reply);
