#pragma once

// A standalone program is a copy of the windowed runner with a project appended to it: the
// project text exactly as in a project file, then a fixed trailer that says it is there.
//
// Trailer (24 bytes, little-endian, the last bytes of the file):
//   8 bytes  magic "OVPROJ\r\n"
//   4 bytes  resource type, 10 (raw data)
//   4 bytes  language, 0 (neutral)
//   8 bytes  length of the project text in bytes, which ends where the trailer begins

#include "core/qzExceptions.h"

#include <QByteArray>
#include <QString>

OF_DECLARE_EXCEPTION(EStandaloneError, Exception)

constexpr int StandaloneTrailerSize = 24;
constexpr quint32 StandaloneResourceType = 10;
constexpr quint32 StandaloneLanguageNeutral = 0;
// Larger projects are taken for a damaged trailer rather than read into memory.
constexpr qint64 StandaloneMaxProjectSize = 64 * 1024 * 1024;

QByteArray StandaloneTrailer(qint64 projectLength);

// The running program's own file.
QString CurrentProgramFile();

// False when the file carries no project (no trailer). A trailer whose fields do not fit
// the file raises EStandaloneError, as does a file that cannot be read.
bool ReadStandaloneProject(const QString& programFile, QByteArray& projectText);

// Writes program + project + trailer to target: a temporary file in target's folder renamed
// over it, with the program's permission bits (so it stays runnable). Raises on failure.
void WriteStandaloneProgram(const QString& programFile, const QByteArray& projectText,
                            const QString& target);
