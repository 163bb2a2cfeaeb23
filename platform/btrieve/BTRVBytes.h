#pragma once

// Little-endian integers in record images, key buffers and request buffers: the byte order of
// the record files and of the interface's buffers, whatever the machine's own.

#include <QByteArray>
#include <QtGlobal>

namespace Btrv {

inline quint16 Get16(const char* p) {
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

inline quint32 Get32(const char* p) {
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}

inline void Put16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

inline void Put32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// The low 16 bits of v at a place in a buffer the caller has sized.
inline void Put16(QByteArray& buffer, int at, int v) {
    Put16(buffer.data() + at, quint16(v & 0xFFFF));
}

} // namespace Btrv
