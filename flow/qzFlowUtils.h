#pragma once

// Helpers that actions and their editors share: the name check, starting outside programs
// and finding them, temporary files, file searches, folder helpers, a wildcard matcher and
// small text helpers. None keeps state between calls. The validators of editor input and
// the folder picker are in ui/.

#include "core/qzPaths.h"

#include <QString>
#include <QStringList>

#include <functional>

class TFlowProject;

// "This is not valid name." in an error box, then the silent abort, unless an identifier.
void CheckValidName(const QString& text);

// Splits a command line into the program and its arguments: blanks separate arguments
// outside double quotes; a double quote starts or ends a quoted run and is dropped; nothing
// is escaped (backslashes are ordinary characters). "" gives an empty argument.
QStringList SplitCommandLine(const QString& commandLine);
// Starts the command line without a shell in workingFolder (the current one when empty) with
// standard input from /dev/null, standard output and standard error written to the named
// files (each created anew; /dev/null when not named or when it cannot be created), waits
// without time-out and returns the exit code (128 + signal number when a signal ended it).
// Raises "Error in WinExecute: <system message>" when the program cannot be started, after
// removing the output files it created (a file that was there before stays).
int RunAndWait(const QString& commandLine, const QString& workingFolder, const QString& stdOutFile,
               const QString& stdErrFile);

// Where FindFileInSystem looks: the add-on program folders or the system's program folders.
enum : int { sfProgramFiles = 0, sfWindows = 1 };
// The path of the outside program: the configured one when it exists, else the one remembered
// in the user INI section "Applications", else (after asking) a search. Path is left as it
// was when the user declines.
void FindApplication(const QString& exeName, const QString& configuredPath, int searchWhere,
                     QString& path);
// path := fileName; remembered under exeName in "Applications" when the file exists.
void SaveApplicationPath(const QString& exeName, const QString& fileName, QString& path);
// The search path first, then depth-first below the folder of searchWhere; a name ending in
// ".exe" is also looked for without it. Empty when not found or searchWhere is unknown.
QString FindFileInSystem(const QString& fileName, int searchWhere);

// A new empty file in folder whose name begins with prefix; empty when none can be made.
QString GetTempFile(const QString& folder, const QString& prefix);

// File names as text, losing no byte: a byte that is not part of valid UTF-8 is kept as the
// lone surrogate U+DC80..U+DCFF of its value, so that the name goes back to the same bytes.
QString FsNameToText(const QByteArray& name);
QByteArray TextToFsName(const QString& text);
// False when the text keeps such a byte: it is no text to hand on (a variable, a value).
bool IsPlainText(const QString& text);
// The text with kept bytes shown as "\xHH", for log lines.
QString ShownFsName(const QString& text);

// Adds the full paths (real case) of the files in folder matching mask (ignoring case,
// hidden files included) and, with recursive, of its subfolders that are neither hidden nor
// symbolic links, a folder's files before its subfolders'. With a project, an abort request
// raises the silent abort before each descent. Returns the number added.
int FindFiles(TFlowProject* project, const QString& mask, const QString& folder, QStringList& list,
              bool recursive);
// As FindFiles without a project; aborted() (when given) is asked before each descent.
int FindFilesChecked(const std::function<bool()>& aborted, const QString& mask,
                     const QString& folder, QStringList& list, bool recursive);
int ListFiles(const QString& mask, const QString& folder, bool recursive, QStringList& list);
// Subfolders that are neither hidden nor symbolic links, pre-order with recursive.
int ListFolders(const QString& folder, bool recursive, QStringList& list);
// Deletes the files of folder (symbolic links are removed, never followed), then each
// subfolder that ListFolders gives, then the folder; hidden subfolders stay, and with them the
// folder. Returns the number of files of the folder itself that were deleted; what could not
// be deleted is added to notDeleted when given.
int DeleteFolder(const QString& folder, QStringList* notDeleted = nullptr);
qint64 FileSizeOf(const QString& path);      // the first file matching path; 0 when none
qint64 GetFolderSize(const QString& folder); // all files below, hidden ones included

QString GetCurrentUserName();   // "Unknown" when it cannot be read
QString GetLocalComputerName(); // empty when it cannot be read

// Case-sensitive match of * (any run, also empty) and ? (one character); the quirk of the
// original matcher is kept: a pattern ending in two stars does not match a text that ends
// where the stars begin. Time is bounded by text length times pattern length.
bool WildcardMatch(const QString& text, const QString& pattern);
void SplitPipeList(const QString& text, QStringList& list);
int CountTokens(const QString& text, QChar separator);
QString GetToken(const QString& text, QChar separator, int index);
QString BoolToText(bool value);
bool IsUserProperty(const QString& name);

// The hint shown for a variable: its current value as text (a Boolean as -1 or 0, Null as
// "Null", unassigned as "Unassigned"), looked up among the system variables, then the
// project variables; with withKind the kind, a line break and "Value: " come first.
void GetVariableHint(const TFlowProject* project, const QString& name, QString& hint,
                     bool withKind);
