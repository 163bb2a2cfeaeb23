#pragma once

// What the file, folder and text-file actions share: user path texts turned into the paths
// the file system takes, the parts of a path text, and the reason the system gives for a
// failed call.

#include <QString>

// A user's path text with "\" taken as a folder separator, for the file system.
QString FsPath(const QString& text);

// The position of the last folder separator ("/" or "\") of a path text; -1 when none.
qsizetype LastDelimiter(const QString& text);

// The system's words for errno (strerror), such as "Permission denied".
QString SystemErrorText(int error);

// True when the path names an existing file (not a folder; following links).
bool IsExistingFile(const QString& path);
// True when the path names an existing folder.
bool IsExistingFolder(const QString& path);
