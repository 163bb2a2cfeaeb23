/*
 * Carries a project at the end of a program file and gets it back. Reading works backwards from
 * the end: the fixed trailer first, then the project text that ends where the trailer begins, with
 * the program itself in front. WriteStandaloneProgram uses ReadStandaloneProject on its source to
 * learn how many bytes are program. StandaloneTrailer lays out the fields and the reader decodes
 * them at the same offsets, so the two must change together.
 */
#include "qzStandalone.h"

#include "core/qzFileUtils.h"
#include "core/qzPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Listed as single characters so that no terminating zero is added: sizeof(Magic) is exactly the 8
// bytes of the trailer field.
const char Magic[8] = {'O', 'V', 'P', 'R', 'O', 'J', '\r', '\n'};

[[noreturn]] void Damaged(const QString& file) {
    throw EStandaloneError(QStringLiteral("The project stored in %1 cannot be read.").arg(file));
}

} // namespace

QByteArray StandaloneTrailer(qint64 projectLength) {
    // The fields land at offsets 0, 8, 12 and 16, and 8 + 4 + 4 + 8 must stay equal to
    // StandaloneTrailerSize.
    QByteArray trailer(Magic, sizeof(Magic));
    char field[8];
    qToLittleEndian<quint32>(StandaloneResourceType, field);
    trailer.append(field, 4);
    qToLittleEndian<quint32>(StandaloneLanguageNeutral, field);
    trailer.append(field, 4);
    qToLittleEndian<quint64>(quint64(projectLength), field);
    trailer.append(field, 8);
    return trailer;
}

QString CurrentProgramFile() {
    return GetExeFileName();
}

bool ReadStandaloneProject(const QString& programFile, QByteArray& projectText) {
    projectText.clear();
    QFile file(programFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EStandaloneError(
            QStringLiteral("Cannot open %1: %2").arg(programFile, file.errorString()));
    const qint64 size = file.size();
    // A shorter file has no room for a trailer, and the seek below would get a negative offset.
    if (size < StandaloneTrailerSize)
        return false;
    if (!file.seek(size - StandaloneTrailerSize))
        Damaged(programFile);
    const QByteArray trailer = file.read(StandaloneTrailerSize);
    if (trailer.size() != StandaloneTrailerSize)
        Damaged(programFile);
    if (!trailer.startsWith(QByteArray(Magic, sizeof(Magic))))
        return false; // a program without a project
    const char* data = trailer.constData();
    const quint32 type = qFromLittleEndian<quint32>(data + 8);
    const quint32 language = qFromLittleEndian<quint32>(data + 12);
    const quint64 length = qFromLittleEndian<quint64>(data + 16);
    // Every field is checked against the file before anything is allocated.
    if (type != StandaloneResourceType || language != StandaloneLanguageNeutral || length == 0 ||
        length > quint64(StandaloneMaxProjectSize) ||
        length > quint64(size - StandaloneTrailerSize))
        Damaged(programFile);
    // In a file of 1000 bytes with a length field of 100, the trailer begins at 976 and the text
    // at 876.
    if (!file.seek(size - StandaloneTrailerSize - qint64(length)))
        Damaged(programFile);
    projectText = file.read(qint64(length));
    if (projectText.size() != qint64(length))
        Damaged(programFile);
    return true;
}

void WriteStandaloneProgram(const QString& programFile, const QByteArray& projectText,
                            const QString& target) {
    QFile program(programFile);
    if (!program.open(QIODevice::ReadOnly))
        throw EStandaloneError(
            QStringLiteral("Cannot open %1: %2").arg(programFile, program.errorString()));
    TSafeFileWriter out(target);
    // Builds the exception when called, so it carries the writer's error text of that moment.
    auto failed = [&]() {
        return EStandaloneError(
            QStringLiteral("Cannot write %1: %2").arg(target, out.ErrorString()));
    };
    if (!out.Open())
        throw failed();
    // A program that already carries a project is written without it.
    QByteArray existing;
    // With a stored project of 100 bytes, a file of 1000 bytes gives 1000 - (100 + 24) = 876 bytes
    // to copy.
    qint64 codeSize = program.size();
    try {
        if (ReadStandaloneProject(programFile, existing))
            codeSize -= existing.size() + StandaloneTrailerSize;
    } catch (const EStandaloneError&) {
        // A damaged trailer is copied as it is; only a sound one is recognised.
    }
    qint64 left = codeSize;
    while (left > 0) {
        // Copies at most 1 MiB at a time; the cap at left stops the last read before an old
        // project. An empty chunk has to end the loop, as left would no longer shrink.
        const QByteArray chunk = program.read(qMin<qint64>(left, 1 << 20));
        if (chunk.isEmpty())
            throw EStandaloneError(QStringLiteral("Cannot read %1").arg(programFile));
        if (!out.Write(chunk))
            throw failed();
        left -= chunk.size();
    }
    out.SetPermissions(program.permissions());
    if (!out.Write(projectText) || !out.Write(StandaloneTrailer(projectText.size())) ||
        !out.Commit())
        throw failed();
}
