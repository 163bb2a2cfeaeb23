#pragma once

// The translator of the Translate action: one HTTP GET to the web translation service, whose
// JSON reply carries the translation or the service's own error.

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Where the service is and how long a request may wait: the user settings file, section
// "Settings", keys "TranslateService" (scheme and host) and "TranslateTimeout" (seconds).
QString TranslateServiceAddress();
int TranslateServiceTimeout();

class TBabelGoogleRest : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FromLang READ FromLang WRITE SetFromLang)
    Q_PROPERTY(QString ToLang READ ToLang WRITE SetToLang)
public:
    Q_INVOKABLE explicit TBabelGoogleRest(QObject* owner = nullptr);
    ~TBabelGoogleRest() override;

    QString FromLang() const { return m_fromLang; }
    void SetFromLang(const QString& code) { m_fromLang = code; }
    QString ToLang() const { return m_toLang; }
    void SetToLang(const QString& code) { m_toLang = code; }
    // Scheme and host of the service; the setting when created.
    QString ServiceAddress() const { return m_address; }
    void SetServiceAddress(const QString& address) { m_address = address; }
    // Milliseconds a request may wait for its whole reply; the setting when created.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

    // The request's address for this text.
    QByteArray RequestUrl(const QString& text) const;
    // The translated text; fails with the transport's, the HTTP status's or the service's
    // message, or when the reply is no JSON that holds a translation.
    virtual QString Translate(const QString& text);

private:
    QString m_fromLang;
    QString m_toLang;
    QString m_address;
    int m_timeout;
    QNetworkAccessManager* m_http; // owned through the QObject tree
};

// The translation of a service reply body (the JSON of the service); fails with the service's
// error text or with what is wrong with the body.
QString ParseTranslateReply(const QByteArray& body);

// Creates a translator, asks it and frees it again, also after a failure.
QString TranslateWithService(const QMetaObject& translatorClass, const QString& text,
                             const QString& fromLang, const QString& toLang);
