#pragma once

// The report library's coder of stored connection passwords (its server kinds' Password, its
// ADO kind's connection string while Coded is set, its Absolute Database kind's password). A
// coded text has room for 30 bytes only. It is the connection coder's SCOP and base64 under the
// same key text setting, so it hides a password from a glance and nothing more (see
// connections/qzConnectionCoder.h).

#include <QString>

namespace Report {

// The room a coded text has; a password of up to CodedPasswordMaxPlain 8-bit characters fits.
constexpr int CodedPasswordMaxBytes = 30;
constexpr int CodedPasswordMaxPlain = 21;

// The empty text for the empty text. A text whose coded form would not fit fails with
// EConvertError instead of being cut (a cut coded text would give back another password).
QString EncodeConnectionPassword(const QString& text);
// The inverse; a text longer than any coded text fails with EConvertError.
QString DecodeConnectionPassword(const QString& text);

} // namespace Report
