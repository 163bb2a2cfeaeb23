/*
 * Logs in to a mail server, compares the number of messages with the number seen by the previous
 * run, and logs the difference. The count lives in the object and starts at zero, so the first run
 * reports every waiting message as new.
 */
#include "ActionCheckMail.h"

#include "ActionSendMail.h"
#include "platform/net/MailClients.h"
#include "core/qzExceptions.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionCommon.h"

TCheckMailAction::TCheckMailAction(QObject* owner) : TFlowAction(owner) {}

// Encoded only while the project is being written; other readers get the plain text. SetPassword
// mirrors this and decodes only while loading.
QString TCheckMailAction::Password() const {
    return IsWriting() ? EncodePersistentPassword(Variant(m_password)).ToString() : m_password;
}

void TCheckMailAction::SetPassword(const QString& text) {
    m_password = IsLoading() ? DecodePersistentPassword(Variant(text)).ToString() : text;
}

void TCheckMailAction::Execute() {
    TFlowProject* project = GetProject();
    const TProgressIdleOnExit idle(m_progress, this, true);
    TPop3Client client(
        [project] {
            // The exception carries the abort out through the client's calls and ends Execute
            // before the new count is stored.
            if (project->AbortRequested())
                throw Exception(QStringLiteral("Aborted by user"));
        },
        [this](const QString& status) { m_progress.Set(this, status, 0); });
    client.SetTimeout(TSendMailAction::NetTimeout());
    client.Connect(m_host, m_port, m_userName, m_password);
    const int count = client.MessageCount();
    // Only counts are compared: after 5 messages, 8 means 3 new ones, and 3 means none.
    if (count > m_lastCount)
        LogExecuted(
            this, ActionText("Mail checked. %d new message(s) on server.", {count - m_lastCount}));
    else
        LogExecuted(this, ActionText("Mail checked. No new messages on server."));
    // Stored after a drop as well: counts of 5, 3 and 4 report one new message on the third run.
    m_lastCount = count;
}

void TCheckMailAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TCheckMailAction::GetCaption() const {
    return QStringLiteral("Check mail");
}
QString TCheckMailAction::GetCategory() const {
    return QStringLiteral("Internet");
}
QString TCheckMailAction::GetHint() const {
    return QStringLiteral("Check mail and notify user in tray hint.");
}
QString TCheckMailAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Host: %s", {m_host}), ActionText("Post: %d", {m_port})});
}
