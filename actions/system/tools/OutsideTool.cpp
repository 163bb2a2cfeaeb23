/*
 * Starts outside programs for the actions, waits for them and returns what they printed.
 * RunOutsideTool and RunShellCommand both end in Run, which resolves the program, sends its output
 * to two temporary files, polls until it ends or the project asks for an abort, and fills a
 * TToolRun. A non-zero exit code raises nothing there: FailIfToolFailed turns such a result into
 * logged lines and an exception.
 */
#include "OutsideTool.h"

#include "actions/system/files/FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/FlowAction.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// A temporary file that is removed when the run ends, however it ends.
class TTempFile {
public:
    explicit TTempFile(const QString& prefix) : m_name(GetTempFile(GetTempDir(), prefix)) {
        if (m_name.isEmpty())
            throw Exception(QStringLiteral("Cannot create a temporary file in \"%1\". %2")
                                .arg(GetTempDir(), SystemErrorText(errno)));
    }
    ~TTempFile() { QFile::remove(m_name); }
    // A copy would remove the same file a second time, perhaps while the other object still uses
    // it.
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const QString& Name() const { return m_name; }

private:
    QString m_name;
};

// Turns the program text into what QProcess starts. A text with a slash is a path and is not
// searched for; "svn.exe" is searched for as it stands and then as "svn". When nothing is found
// the text comes back unchanged, so the failure shows up when the process is started.
QString ResolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\')))
        return FsPath(program);
    if (program.isEmpty())
        return program;
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty() && program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        found = QStandardPaths::findExecutable(program.left(program.size() - 4));
    return found.isEmpty() ? program : found;
}

// Ends the program and whatever it started: they share its process group.
void EndProcessGroup(QProcess& process) {
    const pid_t group = pid_t(process.processId());
    // A process that is not running has id 0, and kill with 0 would signal the caller's own group.
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    // Gives the leader up to a second to end by itself.
    process.waitForFinished(1000);
    // Whatever ignored the request, the leader included.
    ::kill(-group, SIGKILL);
    process.waitForFinished(-1);
}

TToolRun Run(TFlowAction* action, const QString& program, const QStringList& arguments,
             const QString& workingFolder, const QString& prefix) {
    // Both are declared before the process object and so destroyed after it: the files go last, on
    // the throwing paths too.
    TTempFile output(prefix);
    TTempFile errors(prefix);
    const QString resolved = ResolveProgram(program);
    if (resolved.isEmpty())
        throw Exception(QStringLiteral("Error in WinExecute: ") + SystemErrorText(ENOENT));

    QProcess process;
    process.setProgram(resolved);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(FsPath(workingFolder));
    // A tool that asks for input reads end of file and does not wait for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(output.Name());
    process.setStandardErrorFile(errors.Name());
    // Its own process group, so that an abort reaches the children it starts too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(-1))
        throw Exception(QStringLiteral("Error in WinExecute: ") + process.errorString());

    TFlowProject* project = action ? action->GetProject() : nullptr;
    // Wakes about every 50 ms to look for an abort request; without an action there is no project
    // to ask, and the loop just waits for the end.
    while (process.state() != QProcess::NotRunning) {
        if (project && project->AbortRequested()) {
            EndProcessGroup(process);
            throw EAbort();
        }
        process.waitForFinished(50);
    }

    TToolRun run;
    run.Crashed = process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = run.Crashed ? -1 : process.exitCode();
    run.Lines = ReadTextLines(output.Name());
    run.ErrorLines = ReadTextLines(errors.Name());
    return run;
}

} // namespace

QString ToolFolderPart(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return path.left(i + 1);
    }
    return QString();
}

TToolRun RunOutsideTool(TFlowAction* action, const QString& program, const QStringList& arguments,
                        const QString& workingFolder, const QString& prefix) {
    return Run(action, program, arguments, workingFolder, prefix);
}

TToolRun RunShellCommand(TFlowAction* action, const QString& commandLine,
                         const QString& workingFolder, const QString& prefix) {
    // The whole line is a single argument, so the shell does the splitting, quoting and piping.
    return Run(action, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine},
               workingFolder, prefix);
}

void LogToolErrors(TFlowAction* action, const QStringList& lines) {
    TFlowProject* project = action->GetProject();
    for (const QString& line : lines)
        project->Log(action, line, mtError);
}

void FailIfToolFailed(TFlowAction* action, const TToolRun& run, const QString& message) {
    // Success returns here even if the tool wrote to standard error; those lines are not logged.
    if (!run.Failed())
        return;
    LogToolErrors(action, run.ErrorLines.isEmpty() ? run.Lines : run.ErrorLines);
    throw Exception(message);
}

QStringList ExpandedArguments(TFlowAction* action, const QString& text) {
    QStringList result;
    TFlowProject* project = action->GetProject();
    for (const QString& argument : SplitCommandLine(text))
        result << project->ReplaceVariables(argument);
    return result;
}
