/*
 * Wraps the global connection coder of the same names with a length check on the coded text,
 * before returning it and before decoding it.
 */
#include "ReportPasswordCoder.h"

#include "connections/qzConnectionCoder.h"
#include "core/qzExceptions.h"

namespace Report {

QString EncodeConnectionPassword(const QString& text) {
    const QString coded = ::EncodeConnectionPassword(text);
    // Base64 turns 3 bytes into 4 characters: 21 bytes give 28, which fits in 30, while 22 give
    // 32.
    if (coded.size() > CodedPasswordMaxBytes)
        throw EConvertError(QStringLiteral("The password is too long to be stored in a report "
                                           "definition: at most %1 characters can be stored")
                                .arg(CodedPasswordMaxPlain));
    return coded;
}

QString DecodeConnectionPassword(const QString& text) {
    if (text.size() > CodedPasswordMaxBytes)
        throw EConvertError(
            QStringLiteral("The stored password is longer than any coded password can be"));
    return ::DecodeConnectionPassword(text);
}

} // namespace Report
