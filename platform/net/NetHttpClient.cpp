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
    std::unique_ptr<QNetworkReply> reply(
        m_manager->sendCustomRequest(request, verb, body.isEmpty() ? nullptr : &upload));

    TNetWait wait(m_abortRequested, m_timeout);
    TNetHttpReply result;
    bool sinkRefused = false;
    auto wake = [&wait] { wait.Wake(); };
    QObject::connect(reply.get(), &QNetworkReply::finished, wake);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, wake);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, wake);
    QObject::connect(reply.get(), &QIODevice::readyRead, [&] {
        wait.Wake();
        if (!sink || sinkRefused)
            return;
        if (!sink(reply->readAll())) {
            sinkRefused = true;
            reply->abort();
        }
    });
    wait.Until([&] { return reply->isFinished(); }, NetTimeoutText(m_timeout),
               [&] { reply->abort(); });

    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.Reason = QString::fromUtf8(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    result.ContentType = reply->rawHeader("Content-Type");
    if (sink) {
        if (!sinkRefused && reply->bytesAvailable() > 0 && !sink(reply->readAll()))
            sinkRefused = true;
    } else {
        result.Body = reply->readAll();
    }
    if (sinkRefused)
        result.ErrorText = TranslateFormat("Transfer cancelled.");
    else if (result.Status == 0)
        result.ErrorText = reply->errorString();
    if (result.Status == 0 && !sinkRefused)
        throw Exception(result.ErrorText);
    return result;
}

QString HttpStatusText(const TNetHttpReply& reply) {
    return QStringLiteral("%1 %2").arg(reply.Status).arg(reply.Reason).trimmed();
}
