#pragma once

// The HTTP client of the network actions: one request at a time through QNetworkAccessManager,
// waited for in the calling thread (NetWait.h: abort request and time limit). Redirects are
// never followed and no proxy of the environment is used: the actions reach the address they
// name and see the answer it gives.

#include "NetWait.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

struct TNetHttpReply {
    int Status = 0;    // 0 when no answer came (refused, unreachable, cancelled)
    QString Reason;    // the status line's text ("Not Found")
    QString ErrorText; // the transport's message when no answer came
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
    // transport's message when no answer came at all or the body was cut off, and the
    // incomplete transfer's message when the body is shorter than its Content-Length; any
    // other answer of any status is returned.
    TNetHttpReply Send(const QByteArray& verb, const QString& url,
                       const QList<QPair<QByteArray, QByteArray>>& headers = {},
                       const QByteArray& body = {}, const TSink& sink = {});

private:
    TNetAbortRequested m_abortRequested;
    int m_timeout;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// The message of an answer whose status reports an error: "404 Not Found".
QString HttpStatusText(const TNetHttpReply& reply);
