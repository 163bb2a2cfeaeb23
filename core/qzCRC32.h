#pragma once

// The standard CRC-32 (reflected polynomial 0xEDB88320, as in zip), used for translation
// identifiers and for checksums of files.

#include <QByteArray>
#include <QString>

#include <cstdint>

quint32 CRC32(const char* data, qsizetype size, quint32 crc = 0);
quint32 CRC32(const QByteArray& data);

// Identifier of a text for translation files: the CRC-32 of its 8-bit bytes taken as a
// signed 32-bit number. The 8-bit form is Latin-1 so that identifiers match the files
// written by the Windows builds (their code page agrees with Latin-1 on every English text).
qint32 TextCRC32(const QString& text);
