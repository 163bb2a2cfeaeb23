/*
 * Packs rows of Variants into byte strings inside large memory blocks and unpacks them again. Add
 * encodes a row into a scratch buffer that is reused between calls, asks Reserve for exactly that
 * many bytes and copies the row there; Read walks the same bytes in the same order. Nothing in a
 * row tells its column count or where a value starts, so writer and reader must agree on each
 * tag's payload. Values without a byte form go to a side list and the row keeps their number.
 * Clear ends all rows and the list together.
 */
#include "qzRowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The tag's low bits: what the value is.
enum : quint8 {
    // Kinds must stay within kindMask, as the two bits above it are flags. A wide Latin-1 text is
    // 10 | 0x40 = 0x4a, and 0xca if it is also null.
    tagEmpty,
    tagNull,
    tagFalse,
    tagTrue,
    tagInt32,
    tagInt64,
    tagUInt64,
    tagDouble,
    tagCurrency,
    tagDate,
    tagLatin1,
    tagUtf16,
    tagBytes,
    tagOther,
};
// The tag's high bits: what a text carries besides its characters.
constexpr quint8 flagWide = 0x40;
constexpr quint8 flagNullText = 0x80;
constexpr quint8 kindMask = 0x3f;

constexpr size_t BlockSize = 256 * 1024;
// Past this many bytes of rows a store takes whole large pages as its blocks.
constexpr size_t LargePage = 2 * 1024 * 1024;
// 8 MB: smaller stores stay on 256 KB blocks, which AllocateLarge takes from the heap.
constexpr size_t LargeBlocksFrom = 4 * LargePage;

// The row being written: grows without clearing what it adds (a vector's resize clears every
// byte it adds, a call per value).
struct TWriter {
    std::vector<char>& buffer;
    size_t size = 0;

    // Returns space for n bytes at the end. The pointer holds only until the next call, which may
    // move the buffer.
    char* Room(size_t n) {
        if (size + n > buffer.size())
            buffer.resize(std::max(buffer.size() * 2, size + n + 256));
        char* at = buffer.data() + size;
        size += n;
        return at;
    }
    void push_back(char c) { *Room(1) = c; }
};

void Put(TWriter& out, const void* data, size_t size) {
    std::memcpy(out.Room(size), data, size);
}

// Writes as many bytes as T has, so Read must fetch the tag's payload with a type of the same
// width. Payloads follow one another unaligned, hence memcpy.
template <typename T> void PutScalar(TWriter& out, quint8 tag, T value) {
    char* at = out.Room(1 + sizeof value);
    *at = char(tag);
    std::memcpy(at + 1, &value, sizeof value);
}

// Seven bits per byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02,
// read back as 44 + (2 << 7). Lengths under 128 take one byte.
void PutLength(TWriter& out, quint64 n) {
    while (n >= 0x80) {
        out.push_back(char(quint8(n) | 0x80));
        n >>= 7;
    }
    out.push_back(char(n));
}

template <typename T> T GetScalar(const char*& p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

quint64 GetLength(const char*& p) {
    quint64 n = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 b = quint8(*p++);
        n |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return n;
    }
}

// One unit above 0xff, such as the euro sign (0x20AC), makes the whole text take two bytes per
// unit.
bool FitsLatin1(const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        if (p[i] > 0xff)
            return false;
    return true;
}

// A null text and an empty one both have length 0, so the flag in the tag tells them apart. With
// latin1 set only the low byte of each unit is kept: the caller must know that this loses nothing.
void PutText(TWriter& out, const QString& s, quint8 tag, bool latin1) {
    if (s.isNull())
        tag |= flagNullText;
    out.push_back(char(tag));
    PutLength(out, quint64(s.size()));
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    if (latin1) {
        char* d = out.Room(size_t(s.size()));
        for (qsizetype i = 0, n = s.size(); i < n; ++i)
            d[i] = char(p[i]);
    } else {
        Put(out, p, size_t(s.size()) * 2);
    }
}

QString GetText(const char*& p, quint8 tag, bool latin1) {
    const qsizetype n = qsizetype(GetLength(p));
    if (n == 0)
        return tag & flagNullText ? QString() : QStringLiteral("");
    QString s;
    if (latin1) {
        s = QString::fromLatin1(p, n);
        p += n;
    } else {
        s = QString(n, Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * 2);
        p += n * 2;
    }
    return s;
}

} // namespace

void* AllocateLarge(size_t size) {
    if (size < LargePage)
        return ::operator new(size);
    // Mapped with a page's worth to spare, so that the part kept starts on a large page.
    const size_t rounded = (size + LargePage - 1) & ~(LargePage - 1);
    // For 3 MB, rounded is 4 MB and 6 MB are mapped. If the mapping starts 0.5 MB past a boundary,
    // 1.5 MB are cut off in front and 0.5 MB behind.
    void* mapped = mmap(nullptr, rounded + LargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(start) + LargePage - 1) & ~std::uintptr_t(LargePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + rounded + LargePage - (aligned + rounded)))
        munmap(aligned + rounded, tail);
    // Only a hint: if the system declines it, the memory works with ordinary pages, so the result
    // is not checked.
    madvise(aligned, rounded, MADV_HUGEPAGE);
    return aligned;
}

// Needs the size given to AllocateLarge: it decides between heap and mapping, and is rounded the
// same way to unmap the whole range.
void FreeLarge(void* memory, size_t size) {
    if (!memory)
        return;
    if (size < LargePage) {
        ::operator delete(memory);
        return;
    }
    munmap(memory, (size + LargePage - 1) & ~(LargePage - 1));
}

char* TRowStore::NewBlock(size_t size, bool large) {
    char* data = static_cast<char*>(large ? AllocateLarge(size) : ::operator new(size));
    m_blocks.push_back(TBlock{data, size, large});
    return data;
}

// Hands out contiguous bytes that never move. Rows of up to a quarter block share blocks, so
// starting a new one abandons less than a quarter of its size: under 64 KB for a 256 KB block.
char* TRowStore::Reserve(size_t size) {
    m_used += size;
    if (size > m_freeSize) {
        const size_t blockSize = m_used > LargeBlocksFrom ? LargePage : BlockSize;
        if (size > blockSize / 4) {
            // A large row gets a block of its own (of its own size: no page rounding); the
            // last block keeps its free part.
            return NewBlock(size, false);
        }
        m_free = NewBlock(blockSize, true);
        m_freeSize = blockSize;
    }
    char* at = m_free;
    m_free += size;
    m_freeSize -= size;
    return at;
}

const char* TRowStore::Add(const Variant* values, int count) {
    TWriter out{m_encoded};
    for (int i = 0; i < count; ++i) {
        const Variant& v = values[i];
        switch (v.Type()) {
        case TVarType::Empty:
            out.push_back(char(tagEmpty));
            break;
        case TVarType::Null:
            out.push_back(char(tagNull));
            break;
        case TVarType::Boolean:
            out.push_back(char(v.BooleanValue() ? tagTrue : tagFalse));
            break;
        case TVarType::Integer:
            PutScalar(out, tagInt32, qint32(v.ToInt()));
            break;
        case TVarType::Int64:
            // Both kinds are stored as the same 64 bits; the tag alone makes Read turn them back
            // into an unsigned value.
            PutScalar(out, v.IsUInt64() ? tagUInt64 : tagInt64, v.ToInt64());
            break;
        case TVarType::Double:
            PutScalar(out, tagDouble, v.DoubleValue());
            break;
        case TVarType::Currency:
            PutScalar(out, tagCurrency, v.ToCurrency());
            break;
        case TVarType::Date:
            PutScalar(out, tagDate, v.ToDateTime());
            break;
        case TVarType::String: {
            const QString s = v.ToString();
            if (v.IsBytes()) {
                PutText(out, s, tagBytes, true);
            } else {
                const bool latin1 = FitsLatin1(s);
                PutText(out, s,
                        quint8((latin1 ? tagLatin1 : tagUtf16) | (v.IsWideString() ? flagWide : 0)),
                        latin1);
            }
            break;
        }
        default:
            out.push_back(char(tagOther));
            // The number is taken before the push, so it is the index the value is about to get.
            // The list shrinks only in Clear, which keeps the numbers valid.
            PutLength(out, m_others.size());
            m_others.push_back(v);
            break;
        }
    }
    // Reserved only now that the row's full length is known, so a row never straddles two blocks.
    char* row = Reserve(out.size);
    std::memcpy(row, m_encoded.data(), out.size);
    return row;
}

// The row must come from Add on this store, with no Clear since, and count must not exceed the
// count it was added with: no end mark stops the walk.
void TRowStore::Read(const char* row, int count, Variant* out) const {
    const char* p = row;
    for (int i = 0; i < count; ++i) {
        const quint8 tag = quint8(*p++);
        Variant& v = out[i];
        switch (tag & kindMask) {
        case tagEmpty:
            v = Variant();
            break;
        case tagNull:
            v = Variant::Null();
            break;
        case tagFalse:
        case tagTrue:
            v = Variant((tag & kindMask) == tagTrue);
            break;
        case tagInt32:
            v = Variant(int(GetScalar<qint32>(p)));
            break;
        case tagInt64:
            v = Variant(GetScalar<qint64>(p));
            break;
        case tagUInt64:
            v = Variant::FromUInt64(quint64(GetScalar<qint64>(p)));
            break;
        case tagDouble:
            v = Variant(GetScalar<double>(p));
            break;
        case tagCurrency:
            v = Variant::FromCurrency(GetScalar<qint64>(p));
            break;
        case tagDate:
            v = Variant::FromDateTime(GetScalar<double>(p));
            break;
        case tagLatin1:
        case tagUtf16: {
            QString s = GetText(p, tag, (tag & kindMask) == tagLatin1);
            v = tag & flagWide ? Variant::FromWideString(s) : Variant(std::move(s));
            break;
        }
        case tagBytes: {
            const qsizetype n = qsizetype(GetLength(p));
            if (n == 0)
                v = Variant::FromBytes(tag & flagNullText ? QByteArray() : QByteArray(""));
            else
                v = Variant::FromBytes(QByteArray::fromRawData(p, n));
            // Moves past the payload, as every case must, or the next tag would be read from the
            // middle of this value.
            p += n;
            break;
        }
        default:
            v = m_others[size_t(GetLength(p))];
            break;
        }
    }
}

void TRowStore::Clear() {
    for (const TBlock& block : m_blocks)
        block.Large ? FreeLarge(block.Data, block.Size) : ::operator delete(block.Data);
    m_blocks.clear();
    // With no free part left, the next Add starts a new block instead of writing into released
    // memory.
    m_free = nullptr;
    m_freeSize = 0;
    m_used = 0;
    m_others.clear();
}
