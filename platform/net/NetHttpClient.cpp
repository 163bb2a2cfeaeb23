/*
 * Sends HTTP/1.1 requests over one kept connection and delivers the answer's body to a sink or
 * into the reply. Send builds the request, has Connect reuse or open the socket, and has Exchange
 * write it and feed what arrives to a response reader. It repeats the request in two cases: when a
 * reused connection turns out closed before any answer, and when a 401 offers Basic and the URL
 * holds a user name. Exchange drops the connection whenever its state no longer allows another
 * request.
 */
#include "NetHttpClient.h"

#include "NetHttpResponseReader.h"
#include "NetLineSocket.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"

#include <QSslSocket>
#include <QUrl>

namespace {

// The socket holds no more than this of an answer not yet taken.
constexpr qint64 ReadBufferSize = 1024 * 1024;
// Bytes taken from the socket at a time.
constexpr qint64 ReadPieceSize = 64 * 1024;

// Any scheme but https counts as http here; Send has refused the others before.
int DefaultPort(const QUrl& address) {
    return address.scheme() == QLatin1String("https") ? 443 : 80;
}

QByteArray RequestHead(const QByteArray& verb, const QUrl& address,
                       const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                       const QByteArray& authorization) {
    // User name and password of the URL go neither into the target nor into Host; they are used
    // only for Authorization.
    QByteArray target = address.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (address.hasQuery())
        target += '?' + address.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = address.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 address comes from QUrl without brackets, and its colons would be mistaken for the
    // one before the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (address.port() != -1 && address.port() != DefaultPort(address))
        host += ':' + QByteArray::number(address.port());

    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool userAgent = false;
    for (const auto& h : headers) {
        // A value from outside (a service's action name) must not add header lines.
        if (h.first.contains('\r') || h.first.contains('\n') || h.second.contains('\r') ||
            h.second.contains('\n'))
            throw Exception(QStringLiteral("A line break is not allowed in a header."));
        head += h.first + ": " + h.second + "\r\n";
        userAgent = userAgent || h.first.toLower() == "user-agent";
    }
    if (!userAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    // A POST or PUT without a body still says "Content-Length: 0", so the server does not wait for
    // one or refuse the request.
    if (!body.isEmpty() || verb == "POST" || verb == "PUT")
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!authorization.isEmpty())
        head += "Authorization: " + authorization + "\r\n";
    return head + "\r\n";
}

// Splitting at commas separates the challenges but also their parameters: 'Digest realm="a", Basic
// realm="b"' gives two parts, and the second matches. A scheme that merely begins with "basic"
// does not.
bool BasicOffered(const QByteArray& challenges) {
    for (const QByteArray& part : challenges.toLower().split(',')) {
        const QByteArray scheme = part.trimmed();
        if (scheme == "basic" || scheme.startsWith("basic "))
            return true;
    }
    return false;
}

} // namespace

TNetHttpClient::TNetHttpClient(TNetAbortRequested abortRequested, int timeoutMs)
    : m_abortRequested(std::move(abortRequested)), m_timeout(timeoutMs) {}

TNetHttpClient::~TNetHttpClient() = default;

TNetHttpReply TNetHttpClient::Send(const QByteArray& verb, const QString& url,
                                   const QList<QPair<QByteArray, QByteArray>>& headers,
                                   const QByteArray& body, const TSink& sink) {
    // fromUserInput completes what a user types: "example.com" becomes an http address. Other
    // schemes, such as file, are refused below.
    const QUrl address = QUrl::fromUserInput(url);
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        throw Exception(TranslateFormat("Invalid URL: %s", {url}));

    const bool haveCredentials = !address.userName().isEmpty();
    QByteArray authorization;
    // The loop ends: a stale connection is replaced by a new one, which cannot count as stale, and
    // once authorization is set no 401 counts as a challenge.
    for (;;) {
        const QByteArray request = RequestHead(verb, address, headers, body, authorization) + body;
        const bool reused = Connect(address);
        // Fresh for each round, so nothing of a 401 answer gets into the final reply.
        TNetHttpReply result;
        bool challenged = false;
        const auto onHeader = [&](const TNetHttpResponseReader& reader) {
            challenged = reader.Status() == 401 && haveCredentials && authorization.isEmpty() &&
                         BasicOffered(reader.Header("WWW-Authenticate"));
            // False keeps the body of the 401 from the sink, though Exchange still reads it to its
            // end so that the connection can serve the second request.
            return !challenged;
        };
        // A kept connection the server closed meanwhile: once more on a new one.
        if (!Exchange(verb, request, reused, result, sink, onHeader))
            continue;
        if (!challenged)
            return result;
        authorization = "Basic " + (address.userName(QUrl::FullyDecoded) + QLatin1Char(':') +
                                    address.password(QUrl::FullyDecoded))
                                       .toUtf8()
                                       .toBase64();
    }
}

bool TNetHttpClient::Connect(const QUrl& address) {
    const bool tls = address.scheme() == QLatin1String("https");
    const int port = address.port(DefaultPort(address));
    const QString place = address.scheme() + QStringLiteral("://") + address.host() +
                          QLatin1Char(':') + QString::number(port);
    // Bytes left over would be read as the start of the next answer, so such a connection is not
    // used again. The port is part of place even when the URL omits it.
    if (m_connection && m_connectedTo == place && m_connection->IsConnected() &&
        m_connection->Socket()->bytesAvailable() == 0)
        return true;
    m_connection.reset();
    // Held in a local until connected: if connecting raises, m_connection stays empty and the next
    // Send starts anew.
    auto connection = std::make_unique<TNetLineSocket>(m_abortRequested, m_timeout);
    connection->Socket()->setReadBufferSize(ReadBufferSize);
    connection->Connect(address.host(), port, tls);
    m_connection = std::move(connection);
    m_connectedTo = place;
    return false;
}

bool TNetHttpClient::Exchange(const QByteArray& verb, const QByteArray& request, bool reused,
                              TNetHttpReply& result, const TSink& sink,
                              const std::function<bool(const TNetHttpResponseReader&)>& onHeader) {
    // The answer to HEAD has headers that may announce a length, but no body follows, so the
    // reader must know.
    TNetHttpResponseReader reader(verb == "HEAD");
    // Owned by m_connection and gone after its reset.
    QSslSocket* socket = m_connection->Socket();
    bool wanted = true;
    bool refused = false;
    bool stale = false;
    // Takes all the socket holds, a piece at a time.
    const auto take = [&] {
        while (socket->bytesAvailable() > 0 && !refused && !reader.Done()) {
            // In pieces of one size, which the allocator hands out again and again (readAll
            // grows its array in small steps, copying it each time).
            const QByteArray piece =
                reader.Feed(socket->read(qMin(socket->bytesAvailable(), ReadPieceSize)));
            // Status 0 marks headers not yet taken over, so onHeader runs once, before the first
            // piece of body is delivered.
            if (reader.HeaderDone() && result.Status == 0) {
                result.Status = reader.Status();
                result.Reason = QString::fromUtf8(reader.Reason());
                result.ContentType = reader.Header("Content-Type");
                wanted = onHeader(reader);
            }
            // Unwanted pieces are thrown away but still read, which brings the reader to the
            // answer's end.
            if (piece.isEmpty() || !wanted)
                continue;
            if (!sink)
                result.Body += piece;
            else if (!sink(piece))
                refused = true;
        }
    };
    // The request goes out while the wait runs: a kept connection that the server closed
    // meanwhile shows there, before any answer, whether the write or the read finds it.
    if (socket->write(request) != request.size() &&
        socket->state() == QAbstractSocket::ConnectedState) {
        // The error text is fetched before the reset destroys the socket.
        const QString error = NetSocketError(socket);
        m_connection.reset();
        throw Exception(error);
    }
    try {
        m_connection->WaitFor(
            socket,
            [&] {
                // Data comes before the state: a server may send its whole answer and close, and
                // those bytes must be read before the close is judged.
                take();
                if (refused || reader.Done())
                    return true;
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    return false;
                // Only a reused connection without a single byte of answer is stale. On a new one
                // the same close is an error or an end, and sending again could go on forever.
                if (reused && reader.Empty()) {
                    stale = true;
                    return true;
                }
                if (!NetClosedByPeer(socket))
                    throw Exception(NetSocketError(socket));
                // The close ends a body that has no other end and cuts any other.
                reader.Close();
                return true;
            },
            QString());
    } catch (...) {
        // After a timeout, an abort or an error the rest of the answer could still arrive, so the
        // connection cannot carry another request.
        m_connection.reset();
        throw;
    }
    // A refused answer is left partly unread, and bytes beyond a finished one belong to no
    // request; in both cases the next answer would start in the wrong place.
    if (stale || refused || !reader.KeepsConnection() || socket->bytesAvailable() > 0)
        m_connection.reset(); // the socket goes with it
    // A refusal by the sink does not raise: the reply comes back with its status and this text.
    if (refused)
        result.ErrorText = TranslateFormat("Transfer cancelled.");
    return !stale;
}

// Gives "404 Not Found"; without a reason the trim leaves just "404".
QString HttpStatusText(const TNetHttpReply& reply) {
    return QStringLiteral("%1 %2").arg(reply.Status).arg(reply.Reason).trimmed();
}
