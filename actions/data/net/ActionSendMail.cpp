/*
 * Sends a single mail: connect, compose, log in, send. The client calls back into the action for
 * two things, to ask whether the project wants to abort and to show its status in the progress
 * cell. Header texts, body and attachment path have their variables replaced first, and the
 * addresses for the SMTP envelope are parsed from the expanded sender and recipient texts.
 */
#include "ActionSendMail.h"

#include "platform/net/MailClients.h"
#include "core/qzExceptions.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionCommon.h"

#include <QFileInfo>

#include <atomic>

namespace {
// Shared by all mail actions and atomic, so it may be changed from another thread; a run reads it
// once, before connecting.
std::atomic<int> g_netTimeoutMs{60000};
} // namespace

void TSendMailAction::SetNetTimeout(int milliseconds) {
    g_netTimeoutMs.store(milliseconds);
}
int TSendMailAction::NetTimeout() {
    return g_netTimeoutMs.load();
}

TSendMailAction::TSendMailAction(QObject* owner) : TFlowAction(owner) {}

QString TSendMailAction::Password() const {
    return IsWriting() ? EncodePersistentPassword(Variant(m_password)).ToString() : m_password;
}

void TSendMailAction::SetPassword(const QString& text) {
    // Memory holds the plain password; only the text written to or read from the project file is
    // coded.
    m_password = IsLoading() ? DecodePersistentPassword(Variant(text)).ToString() : text;
}

void TSendMailAction::Execute() {
    TFlowProject* project = GetProject();
    // The status cell goes back to idle however the send ends.
    const TProgressIdleOnExit idle(m_progress, this, true);
    TSmtpClient client(
        [project] {
            if (project->AbortRequested())
                throw Exception(QStringLiteral("Aborted by user"));
        },
        [this](const QString& status) { m_progress.Set(this, status, 0); });
    client.SetTimeout(NetTimeout());
    // The setting is cast by number, so TIdUseTLS and TSmtpTls must keep the same order of values.
    client.Connect(m_host, m_port, TSmtpTls(int(m_tls)));

    TMailMessage message;
    message.From = project->ReplaceVariables(m_sender);
    message.To = project->ReplaceVariables(m_sendTo);
    message.Subject = project->ReplaceVariables(m_subject);
    // Lines are joined before the variables are replaced: "Hi" and "Bye" become "Hi\r\nBye".
    message.Body = project->ReplaceVariables(m_body.join(QStringLiteral("\r\n")));
    message.Mailer = QStringLiteral("OrvaneFlow mailer");
    const QString attach = project->ReplaceVariables(m_attach);
    // A file that is not there is simply not attached.
    if (!attach.isEmpty() && QFileInfo(attach).isFile())
        message.AttachFile = attach;
    const QList<TMailAddress> from = ParseMailAddresses(message.From);
    QStringList recipients;
    for (const TMailAddress& a : ParseMailAddresses(message.To))
        recipients << a.Address;
    const QByteArray data = ComposeMailMessage(message);

    client.Login(m_userName, m_password);
    // Only the first sender address is used for the envelope; if none can be parsed, an empty one
    // is passed.
    client.Send(from.isEmpty() ? QString() : from.first().Address, recipients, data);
    LogExecuted(this, ActionText("Mail sent to %s.", {recipients.join(QStringLiteral(", "))}));
}

void TSendMailAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TSendMailAction::GetCaption() const {
    return QStringLiteral("Send mail");
}
QString TSendMailAction::GetCategory() const {
    return QStringLiteral("Internet");
}
QString TSendMailAction::GetHint() const {
    return QStringLiteral("Send mail.");
}
QString TSendMailAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Host: %s", {m_host}), ActionText("Port: %d", {m_port}),
               ActionText("Mail to: %s", {m_sendTo}), ActionText("Subject: %s", {m_subject})});
}
