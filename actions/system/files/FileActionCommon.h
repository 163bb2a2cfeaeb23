#pragma once

// What the file, folder and text-file actions share: user path texts turned into the paths
// the file system takes, the selection of files by a path and a mask, the one file copy of
// the system, and text files read as lines and written back.

#include "core/qzFileUtils.h"

#include <QString>
#include <QStringList>

class TFlowProject;

// A user's path text with "\" taken as a folder separator, for the file system.
QString FsPath(const QString& text);

// The position of the last folder separator ("/" or "\") of a path text; -1 when none.
qsizetype LastDelimiter(const QString& text);

// True when the path names an existing file (not a folder; following links).
bool IsExistingFile(const QString& path);
// True when the path names an existing folder.
bool IsExistingFolder(const QString& path);

// The files a source text names, already expanded: the one file it names (as written), or
// the files of its folder part that match its last part as a mask (ignoring case), with
// recursive those of the subfolders too (hidden subfolders and links left out). Paths keep
// their real case. An abort request of the project raises the silent abort between folders.
QStringList SelectFiles(TFlowProject* project, const QString& source, bool recursive);

// How one file copy ended.
enum class TCopyResult {
    Copied,
    TargetExists, // not copied: the target is there and may not be replaced
    Failed,       // not copied; the reason is in error
};

// Copies a file: its bytes go to a new file beside the target, which gets the source's
// permission bits and modification time and only then takes the target's name, so that the
// target never holds a part of a copy. Without overwrite an existing target is left alone
// (also one that appears while the copy is written).
TCopyResult CopyFileTo(const QString& source, const QString& target, bool overwrite,
                       QString* error = nullptr);

// The same into a folder already opened (OpenFolder), under name: a copy of many files into
// one folder looks the folder up once.
TCopyResult CopyFileAt(const QString& source, int dirFd, const QByteArray& name, bool overwrite,
                       QString* error = nullptr);
// A descriptor of the folder for CopyFileAt (closed by the caller); -1 with errno set.
int OpenFolder(const QString& folder);

// Gives a file a new name: over an existing one only with overwrite (in one step, so the old
// one is never lost before the new one is in place); to another file system by a copy, after
// which the source is removed. False with the reason in error when it fails.
bool MoveFileTo(const QString& source, const QString& target, bool overwrite,
                QString* error = nullptr);

// Opens a file for reading only when it is a regular file: a named pipe or a device is never
// opened in a way that could wait for a peer or read without end. -1 with the reason in error.
int OpenRegularFile(const QString& path, QString* error);
// The reason OpenRegularFile gives for a file that is not a regular file.
QString NotARegularFileText();

// How a text file's bytes stand for its characters, so that a rewrite keeps it.
struct TTextEncoding {
    bool Utf8 = true;           // else the 8-bit page of stored text (see AnsiToString)
    bool ByteOrderMark = false; // UTF-8 that begins with its mark
};

// A text file's lines: UTF-8 when the bytes are valid UTF-8 (a leading mark left out), else
// 8-bit text, split at CR LF, a lone CR or a lone LF; a break at the very end adds no empty
// line. Raises the system's message when the file cannot be read.
QStringList ReadTextLines(const QString& fileName, TTextEncoding* encoding = nullptr);
// The lines each followed by CR LF, as the text-file actions write them.
QByteArray TextLinesBytes(const QStringList& lines);
// The same in the encoding a file was read with; false when a character has no code in an
// 8-bit file's page.
bool TextLinesBytes(const QStringList& lines, const TTextEncoding& encoding, QByteArray& bytes);
// Rewrites the file whole (see SafeRewriteFile); raises the system's message on failure,
// leaving the file as it was.
void RewriteTextFile(const QString& fileName, const QByteArray& content);
