#include "qzCRC32.h"

#include <zlib.h>

#include <limits>

quint32 CRC32(const char* data, qsizetype size, quint32 crc) {
    // zlib takes at most uInt bytes a call.
    const auto* p = reinterpret_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {
        const uInt chunk = size > qsizetype(std::numeric_limits<uInt>::max())
                               ? std::numeric_limits<uInt>::max()
                               : uInt(size);
        value = crc32(value, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return quint32(value);
}

quint32 CRC32(const QByteArray& data) {
    return CRC32(data.constData(), data.size());
}

qint32 TextCRC32(const QString& text) {
    return qint32(CRC32(text.toLatin1()));
}
