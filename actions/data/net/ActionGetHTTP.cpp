/*
 * Fetches a URL into a file in two requests that share one client, and so one abort check and
 * timeout. A HEAD request comes first, so an address that answers with an error fails before the
 * target is touched. The GET then streams its body piece by piece into a safe writer, and only a
 * reply of exactly 200 leads to the commit.
 */
#include "ActionGetHTTP.h"

#include "platform/net/NetHttpClient.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"

TGetHTTPAction::TGetHTTPAction(QObject* owner) : TFlowAction(owner), m_timeout(DefaultNetTimeout) {}

void TGetHTTPAction::Execute() {
    TFlowProject* project = GetProject();
    const QString url = project->ReplaceVariables(m_location);
    const QString fileName = project->ReplaceVariables(m_fileName);
    TNetHttpClient http(AbortRequestOf(project), m_timeout);

    const TNetHttpReply head = http.Send("HEAD", url);
    if (head.Status >= 400)
        throw Exception(HttpStatusText(head));

    // The body goes to a new file beside the old one, which it replaces only when the whole
    // download succeeded: a failed download leaves the old file as it was.
    TSafeFileWriter file(fileName);
    if (!file.Open())
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.ErrorString()));
    const TNetHttpReply get = http.Send(
        "GET", url, {}, {}, [&file](const QByteArray& piece) { return file.Write(piece); });
    // Checked before the status, as a transfer that broke off while writing must be reported as a
    // file error.
    if (!get.ErrorText.isEmpty())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.ErrorString()));
    if (get.Status >= 400)
        throw Exception(HttpStatusText(get));
    // Other replies below 400 fail as well: a 204 ends in "Error 204." and the written data stays
    // uncommitted.
    if (get.Status != 200)
        throw Exception(ActionText("Error %d.", {get.Status}));
    if (!file.Commit())
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.ErrorString()));
    // A password variable in the address shows as its mask.
    LogExecuted(this, ActionText("%s saved to %s.",
                                 {project->ReplaceVariablesForLog(m_location), fileName}));
}

QString TGetHTTPAction::GetCaption() const {
    return QStringLiteral("Get HTTP action");
}
QString TGetHTTPAction::GetCategory() const {
    return QStringLiteral("Internet");
}
QString TGetHTTPAction::GetHint() const {
    return QStringLiteral("Download a file using HTTP protocol.");
}
QString TGetHTTPAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Location: %s", {m_location}),
                                  ActionText("File name: %s", {m_fileName})});
}
