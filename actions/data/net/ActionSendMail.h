#pragma once

// Sends one message through an SMTP server, optionally over TLS, with one attachment.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

class TSendMailAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Host, UserName, Password, Sender, SendTo, Subject, Attach: String; "
                "Port: Integer; Body: TStrings; Authenticate: Boolean; TLS: TIdUseTLS")
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString Sender READ Sender WRITE SetSender)
    Q_PROPERTY(QString SendTo READ SendTo WRITE SetSendTo)
    Q_PROPERTY(QString Subject READ Subject WRITE SetSubject)
    Q_PROPERTY(QString Attach READ Attach WRITE SetAttach)
    Q_PROPERTY(QStringList Body READ Body WRITE SetBody)
    Q_PROPERTY(bool Authenticate READ Authenticate WRITE SetAuthenticate)
    Q_PROPERTY(TIdUseTLS TLS READ TLS WRITE SetTLS)
public:
    enum TIdUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };
    Q_ENUM(TIdUseTLS)

    Q_INVOKABLE explicit TSendMailAction(QObject* owner = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString& text) { m_host = text; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& text) { m_userName = text; }
    // Coded while the project file is written; a coded value is decoded while it is read, a
    // plain one (older files) is taken as it stands.
    QString Password() const;
    void SetPassword(const QString& text);
    QString Sender() const { return m_sender; }
    void SetSender(const QString& text) { m_sender = text; }
    QString SendTo() const { return m_sendTo; }
    void SetSendTo(const QString& text) { m_sendTo = text; }
    QString Subject() const { return m_subject; }
    void SetSubject(const QString& text) { m_subject = text; }
    QString Attach() const { return m_attach; }
    void SetAttach(const QString& text) { m_attach = text; }
    const QStringList& Body() const { return m_body; }
    void SetBody(const QStringList& lines) { m_body = lines; }
    bool Authenticate() const { return m_authenticate; }
    void SetAuthenticate(bool value) { m_authenticate = value; }
    TIdUseTLS TLS() const { return m_tls; }
    void SetTLS(TIdUseTLS value) { m_tls = value; }

    // The client's latest status text while the action runs.
    QString StatusText() const { return m_progress.Text(); }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 22; }
    QString GetHint() const override;
    QString GetDescription() const override;

    // How long the mail clients wait for a server that says nothing (tests shorten it).
    static void SetNetTimeout(int milliseconds);
    static int NetTimeout();

private:
    QString m_host;
    int m_port = 25;
    QString m_userName;
    QString m_password;
    QString m_sender;
    QString m_sendTo;
    QString m_subject;
    QString m_attach;
    QStringList m_body;
    bool m_authenticate = false;
    TIdUseTLS m_tls = utNoTLSSupport;
    TActionProgress m_progress;
};
