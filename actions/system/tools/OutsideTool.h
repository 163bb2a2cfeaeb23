#pragma once

// What the actions that start an outside program share: where the program comes from, how
// it is started (an argument list, no shell, in its own process group so that an abort ends
// it with its children), how its output is caught in temporary files and read back as lines,
// and how a tool that failed is reported.

#include <QString>
#include <QStringList>

class TFlowAction;

// The folder part of a path text: everything up to and including the last "\", "/" or ":";
// empty when there is none.
QString ToolFolderPart(const QString& path);

// What one run of a tool left behind.
struct TToolRun {
    QStringList Lines;      // standard output, one entry per line
    QStringList ErrorLines; // standard error, one entry per line
    int ExitCode = 0;
    bool Crashed = false; // ended by a signal
    bool Failed() const { return Crashed || ExitCode != 0; }
};

// Starts program with the arguments in workingFolder (the current folder when empty), its
// standard output and standard error caught in two temporary files whose names begin with
// prefix, waits for it to end (answering the project's abort request by ending the program
// and everything it started, then raising the silent abort) and reads both files back. A
// program text without a folder is looked up on the search path, also without a trailing
// ".exe". The temporary files are gone afterwards, whatever happened.
// Raises "Error in WinExecute: <reason>" when the program cannot be started.
TToolRun RunOutsideTool(TFlowAction* action, const QString& program, const QStringList& arguments,
                        const QString& workingFolder, const QString& prefix);

// The same for a command line the user wrote, run by "sh -c".
TToolRun RunShellCommand(TFlowAction* action, const QString& commandLine,
                         const QString& workingFolder, const QString& prefix);

// Logs each line as an error of the action.
void LogToolErrors(TFlowAction* action, const QStringList& lines);

// A tool that exited with a code other than 0 (or crashed): logs its error output (its
// standard output when it wrote no error) as errors and fails the action with message.
void FailIfToolFailed(TFlowAction* action, const TToolRun& run, const QString& message);

// The user's further command-line text as arguments: split at blanks outside double quotes
// first, then each argument expanded on its own, so that a value cannot add arguments.
QStringList ExpandedArguments(TFlowAction* action, const QString& text);
