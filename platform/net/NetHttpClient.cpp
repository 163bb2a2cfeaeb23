#include "NetHttpClient.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr qint64 ReadBufferSize = 1024 * 1024;

// Errors of the connection itself, as opposed to those Qt derives from the status code.
bool TransportFailed(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

TNetHttpClient::TNetHttpClient(TNetAbortRequested abortRequested, int timeoutMs)
    : m_abortRequested(std::move(abortRequested)), m_timeout(timeoutMs),
      m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

TNetHttpClient::~TNetHttpClient() = default;

TNetHttpReply TNetHttpClient::Send(const QByteArray& verb, const QString& url,
                                   const QList<QPair<QByteArray, QByteArray>>& headers,
                                   const QByteArray& body, const TSink& sink) {
    const QUrl address = QUrl::fromUserInput(url);
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        throw Exception(TranslateFormat("Invalid URL: %s", {url}));
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);

    QBuffer upload;
    upload.setData(body);
    upload.open(QIODevice::ReadOnly);
    // HEAD goes as HEAD: as a custom verb the reply would wait for the body its Content-Length
    // announces, which never comes on a connection kept open.
    std::unique_ptr<QNetworkReply> reply(
        verb == "HEAD"
            ? m_manager->head(request)
            : m_manager->sendCustomRequest(request, verb, body.isEmpty() ? nullptr : &upload));
    // A sink takes the body as it comes; the reply holds no more than this much meanwhile.
    if (sink)
        reply->setReadBufferSize(ReadBufferSize);

    TNetWait wait(m_abortRequested, m_timeout);
    TNetHttpReply result;
    bool sinkRefused = false;
    qint64 received = 0;
    const auto feed = [&] {
        const QByteArray piece = reply->readAll();
        received += piece.size();
        if (!sink(piece)) {
            sinkRefused = true;
            reply->abort();
        }
    };
    auto wake = [&wait] { wait.Wake(); };
    QObject::connect(reply.get(), &QNetworkReply::finished, wake);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, wake);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, wake);
    QObject::connect(reply.get(), &QIODevice::readyRead, [&] {
        wait.Wake();
        if (sink && !sinkRefused)
            feed();
    });
    wait.Until([&] { return reply->isFinished(); }, NetTimeoutText(m_timeout),
               [&] { reply->abort(); });

    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.Reason = QString::fromUtf8(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    result.ContentType = reply->rawHeader("Content-Type");
    if (sink) {
        if (!sinkRefused && reply->bytesAvailable() > 0)
            feed();
    } else {
        result.Body = reply->readAll();
        received = result.Body.size();
    }
    if (sinkRefused) {
        result.ErrorText = TranslateFormat("Transfer cancelled.");
        return result;
    }
    if (result.Status == 0)
        throw Exception(reply->errorString());
    // An answer whose body was cut (the connection closed early, a chunk left unfinished) is
    // a failure, never a shorter body.
    bool lengthKnown = false;
    const qint64 announced = reply->rawHeader("Content-Length").toLongLong(&lengthKnown);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool lengthApplies = lengthKnown && verb != "HEAD" && result.Status != 204 &&
                               result.Status != 304 &&
                               (encoding.isEmpty() || encoding == "identity");
    if (lengthApplies && received != announced)
        throw Exception(IncompleteTransferText(received, announced));
    if (TransportFailed(reply->error()))
        throw Exception(reply->errorString());
    return result;
}

QString HttpStatusText(const TNetHttpReply& reply) {
    return QStringLiteral("%1 %2").arg(reply.Status).arg(reply.Reason).trimmed();
}
