/*
 * Builds the JediVCS client's command line from the connection settings, runs a project
 * synchronization and masks the password in the captured output before that output is used
 * further. The password property changes form with the component's state: encoded while writing,
 * decoded while loading, plain otherwise. Two free functions hold the parts that need no action:
 * composing the arguments and reading project names from a printed list.
 */
#include "ActionJediVCS.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionCommon.h"

TSynchronizeJediVcsAction::TSynchronizeJediVcsAction(QObject* owner) : TFlowAction(owner) {}

QString TSynchronizeJediVcsAction::Password() const {
    return IsWriting() ? EncodePersistentPassword(Variant(m_password)).ToString() : m_password;
}

// Text set outside loading is taken as plain, so an encoded value must not be passed in then.
void TSynchronizeJediVcsAction::SetPassword(const QString& text) {
    m_password = IsLoading() ? DecodePersistentPassword(Variant(text)).ToString() : text;
}

// The connection part comes first and the command last: "host", "2106" and a command give
// "host:2106", /user, /password, then the command.
QStringList JediVcsArguments(const QString& server, const QString& port, const QString& user,
                             const QString& password, const QStringList& command) {
    return QStringList{server + QLatin1Char(':') + port, QStringLiteral("/user"), user,
                       QStringLiteral("/password"), password} +
           command;
}

QStringList JediVcsProjectNames(const QStringList& lines) {
    QStringList names;
    bool header = false;
    for (QString line : lines) {
        // Null characters become blanks first, so that trimmed() can remove them from the end of a
        // name.
        line.replace(QChar(0), QLatin1Char(' '));
        if (!header) {
            // Everything up to and including the first line that starts with "ID" is skipped;
            // without such a line the result is empty.
            header = line.startsWith(QLatin1String("ID"));
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1String("ID")) ||
            line.startsWith(QLatin1String("==")))
            continue;
        // The name is read from a fixed column, 30 characters from index 9: "7", eight blanks and
        // "Demo" give "Demo".
        names << line.mid(9, 30).trimmed();
    }
    return names;
}

void TSynchronizeJediVcsAction::Execute() {
    TFlowProject* project = GetProject();
    const QString password = project->ReplaceVariables(m_password);
    const QStringList arguments = JediVcsArguments(
        project->ReplaceVariables(m_server), project->ReplaceVariables(m_port),
        project->ReplaceVariables(m_userName), password,
        {QStringLiteral("/syncproject"), project->ReplaceVariables(m_projectName)});
    TToolRun run = RunOutsideTool(this, m_jvcsApp, arguments, ToolFolderPart(m_jvcsApp),
                                  QStringLiteral("jvcs"));
    // The client may echo its command line: the password never reaches the log.
    if (!password.isEmpty()) {
        // The lines are changed in place, so the check below gets the masked text. An empty
        // password is left out because replacing an empty string would insert the mask throughout
        // each line.
        for (QString& line : run.Lines)
            line.replace(password, QString::fromLatin1(PasswordLogMask));
        for (QString& line : run.ErrorLines)
            line.replace(password, QString::fromLatin1(PasswordLogMask));
    }
    FailIfToolFailed(this, run, ActionText("Could not synchronize."));
    LogExecuted(this, ActionText("Synchronized."));
}

QString TSynchronizeJediVcsAction::GetCaption() const {
    return QStringLiteral("Synchronize JediVCS");
}
QString TSynchronizeJediVcsAction::GetCategory() const {
    return QStringLiteral("Version control");
}
QString TSynchronizeJediVcsAction::GetHint() const {
    return QStringLiteral("Synchronize JediVCS.");
}
QString TSynchronizeJediVcsAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Project: %s", {m_projectName})});
}
