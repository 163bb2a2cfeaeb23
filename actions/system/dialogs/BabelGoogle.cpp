/*
 * Sends a text to a web translation service and returns the translation found in its JSON reply.
 * TranslateWithService creates a translator, sets its languages and calls Translate, which builds
 * the address with RequestUrl, waits in a local event loop and gives the body to
 * ParseTranslateReply. Address and time limit are read from the user's settings when the
 * translator is constructed and can be replaced by its setters before the call. Each failure is
 * thrown as an Exception, so a returned string is always a translation taken from a reply.
 */
#include "BabelGoogle.h"

#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "core/qzTranslate.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

const QString SettingsSection = QStringLiteral("Settings");

QString SettingsFile() {
    return GetUserIniFileName(QStringLiteral("OrvaneFlow"));
}

} // namespace

QString TranslateServiceAddress() {
    return ReadIniString(SettingsFile(), SettingsSection, QStringLiteral("TranslateService"),
                         QStringLiteral("http://ajax.googleapis.com"));
}

int TranslateServiceTimeout() {
    return ReadIniInteger(SettingsFile(), SettingsSection, QStringLiteral("TranslateTimeout"), 30);
}

// The setting is in seconds and the member in milliseconds: the default of 30 becomes 30000. Later
// changes to the settings file do not reach an existing translator.
TBabelGoogleRest::TBabelGoogleRest(QObject* owner)
    : QObject(owner), m_address(TranslateServiceAddress()),
      m_timeout(TranslateServiceTimeout() * 1000), m_http(new QNetworkAccessManager(this)) {}

TBabelGoogleRest::~TBabelGoogleRest() = default;

// The result is already percent-encoded and must be parsed as such, not encoded again. For the
// text "a b" from "en" to "de" the query ends in "q=a%20b&langpair=en%7Cde", where %7C is the
// encoded bar between the two codes.
QByteArray TBabelGoogleRest::RequestUrl(const QString& text) const {
    QString address = m_address;
    // Trailing slashes are cut because the path added below begins with its own; otherwise the
    // address would contain a double slash.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    // Every byte but letters, digits and "-_.~" is written as %XX; the language codes too, so
    // that a code can never add to the query.
    return address.toUtf8() +
           "/ajax/services/language/translate?v=1.0&q=" + text.toUtf8().toPercentEncoding() +
           "&langpair=" + m_fromLang.toUtf8().toPercentEncoding() + "%7C" +
           m_toLang.toUtf8().toPercentEncoding();
}

// Looks synchronous to the caller, but the nested event loop goes on delivering events of this
// thread while it waits, so other handlers in the thread may run before it returns.
QString TBabelGoogleRest::Translate(const QString& text) {
    const QUrl url = QUrl::fromEncoded(RequestUrl(text), QUrl::StrictMode);
    // A setting without a scheme or host can still be a valid relative URL, hence the two extra
    // tests.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw Exception(TranslateText(QStringLiteral("Invalid translation service address: %1"))
                            .arg(m_address));
    QNetworkRequest request(url);
    // The reply is owned here and not left to the network manager, so it is freed on every way
    // out, including the throws below.
    std::unique_ptr<QNetworkReply> reply(m_http->get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The flag tells the two reasons for leaving the loop apart, since a finished reply and a
    // timeout both just quit it.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(m_timeout);
    // A reply that has already finished sends no further signal, so entering the loop would then
    // mean waiting for the timeout.
    if (!reply->isFinished())
        loop.exec();
    if (timedOut) {
        reply->abort();
        throw Exception(
            TranslateText(
                QStringLiteral("The translation service did not answer within %1 seconds."))
                .arg(m_timeout / 1000.0));
    }
    // Qt reports HTTP error statuses here as well, so the body of such a reply is never parsed.
    if (reply->error() != QNetworkReply::NoError)
        throw Exception(reply->errorString());
    return ParseTranslateReply(reply->readAll());
}

// Accepts the translation inside "responseData" or, when that is not an object, at the top level.
// A translation that is a string wins even if it is empty or error details are present. For
// {"responseData": null, "responseDetails": "bad pair"} no translation is found, so "bad pair"
// becomes the exception's message.
QString ParseTranslateReply(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An array can be well-formed JSON and still be of no use here; the parser has no error text
    // for that case, so the message supplies its own.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(
            TranslateText(QStringLiteral("The translation service sent no valid reply: %1"))
                .arg(error.error != QJsonParseError::NoError
                         ? error.errorString()
                         : TranslateText(QStringLiteral("not a JSON object"))));
    const QJsonObject root = doc.object();
    const QJsonValue data = root.value(QStringLiteral("responseData"));
    const QJsonValue translated = data.isObject()
                                      ? data.toObject().value(QStringLiteral("translatedText"))
                                      : root.value(QStringLiteral("translatedText"));
    if (translated.isString())
        return translated.toString();
    // The service reports its own failures in the reply: they fail the action.
    const QJsonValue details = root.value(QStringLiteral("responseDetails"));
    if (details.isString() && !details.toString().isEmpty())
        throw Exception(details.toString());
    throw Exception(TranslateText(QStringLiteral("The translation service sent no translation.")));
}

QString TranslateWithService(const QMetaObject& translatorClass, const QString& text,
                             const QString& fromLang, const QString& toLang) {
    // newInstance needs a Q_INVOKABLE constructor that can be called without arguments. If it
    // gives null, the cast below gives null too, and both cases end in the same exception.
    std::unique_ptr<QObject> made(translatorClass.newInstance());
    auto* translator = qobject_cast<TBabelGoogleRest*>(made.get());
    if (!translator)
        throw Exception(QStringLiteral("%1 is no translator.")
                            .arg(QString::fromLatin1(translatorClass.className())));
    translator->SetFromLang(fromLang);
    translator->SetToLang(toLang);
    return translator->Translate(text);
}
