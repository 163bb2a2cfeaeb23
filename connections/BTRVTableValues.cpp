// The record image of a table: texts in the file's code page, packed decimals, and each
// field type's bytes with the sentinels that stand for no value.

#include "BTRVTables.h"

#include "core/qzFormat.h"
#include "platform/btrieve/BTRVBytes.h"
#include "platform/btrieve/BTRVConst.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstring>

using namespace Btrv;

namespace {

// Days from 1 January of year 1 to the dataset's day 0 (30 December 1899).
constexpr qint64 DaysToDayZero = 693593;
constexpr qint64 TicksPerDay = 864000000000LL;
// Compared and stored as a raw 32-bit pattern, so a btCardinal of 2147483649 in a field without a
// null indicator reads back as null.
constexpr quint32 IntegerNull = 0x80000001;
constexpr qint64 CurrencyNull = 9999999999990000LL;
const char TimeNull[4] = {0x63, 0x3B, 0x3B, 0x17};

// The ten letters of the Slovenian/Croatian/Serbian alphabet by code page.
const quint8 SvnLetters[3][10] = {
    {0x5E, 0x40, 0x5D, 0x7B, 0x7E, 0x60, 0x5C, 0x7C, 0x7D, 0x5B},
    {0xAC, 0xA6, 0x8F, 0xE7, 0x9F, 0xA7, 0xD1, 0xD0, 0x86, 0xE6},
    {0xC8, 0x8E, 0xC6, 0x9A, 0xE8, 0x9E, 0xD0, 0xF0, 0xE6, 0x8A},
};

} // namespace

// ---------------------------------------------------------------- texts

QByteArray TBTRVTable::ConvertCodePage(bool toOEM, const QByteArray& text) {
    // A handler in OnConvertCP replaces the built-in conversions altogether; without one,
    // m_convertStrings picks the method, and a mode with no case here leaves the bytes alone.
    // toOEM is the direction towards the file.
    if (text.isEmpty())
        return text;
    if (OnConvertCP)
        return OnConvertCP(*this, toOEM, QString::fromLatin1(text)).toLatin1();
    switch (m_convertStrings) {
    case csConvertOEM: {
        // Between the program's 8-bit set (Latin-1 here) and the OEM set (code page 437).
        if (toOEM) {
            QStringEncoder encoder("IBM437");
            if (encoder.isValid())
                return QByteArray(encoder(QString::fromLatin1(text)));
        } else {
            QStringDecoder decoder("IBM437");
            if (decoder.isValid())
                return QString(decoder(text)).toLatin1();
        }
        return text;
    }
    case csConvertSVN: {
        // A letter has the same column in each row, so converting is a search in one row and a
        // read in the other. Writing goes from the presentation row to the data row, reading the
        // opposite way; both settings must be 0 to 2.
        const quint8* from = SvnLetters[toOEM ? m_cpPresentation : m_cpData];
        const quint8* to = SvnLetters[toOEM ? m_cpData : m_cpPresentation];
        QByteArray out = text;
        for (char& c : out) {
            for (int i = 0; i < 10; ++i) {
                if (quint8(c) == from[i]) {
                    c = char(to[i]);
                    // Stopping at the first match keeps a letter from being converted twice: going
                    // from row 1 to row 2, 0xD1 becomes 0xD0, which column 7 would otherwise turn
                    // into 0xF0.
                    break;
                }
            }
        }
        return out;
    }
    default:
        return text;
    }
}

QString TBTRVTable::TextFromFile(const QByteArray& bytes) {
    return QString::fromLatin1(ConvertCodePage(false, bytes));
}

QByteArray TBTRVTable::TextToFile(const QString& text) {
    return ConvertCodePage(true, text.toLatin1());
}

// ---------------------------------------------------------------- packed decimals

QByteArray TBTRVTable::EncodeBcd(qint64 value, int size, int decimals) {
    // The value arrives in ten-thousandths and is rescaled to the field's decimals, surplus digits
    // being cut, not rounded. For 12.34 with 2 decimals, 123400 becomes 1234, and a size of 3
    // packs it as 01 23 4F.
    for (int d = 4; d < decimals; ++d)
        value *= 10;
    for (int d = decimals; d < 4; ++d)
        value /= 10;
    const bool negative = value < 0;
    quint64 magnitude = negative ? quint64(-value) : quint64(value);
    QByteArray out(size, '\0');
    if (size == 0)
        return out;
    // The last byte has one digit and the sign, 0x0D for negative and 0x0F otherwise, so a field
    // holds 2 * size - 1 digits. Higher digits of a larger number are dropped without an error.
    out[size - 1] = char(((magnitude % 10) << 4) | (negative ? 0x0D : 0x0F));
    magnitude /= 10;
    for (int i = size - 2; i >= 0; --i) {
        const int low = int(magnitude % 10);
        magnitude /= 10;
        const int high = int(magnitude % 10);
        magnitude /= 10;
        out[i] = char((high << 4) | low);
    }
    return out;
}

qint64 TBTRVTable::DecodeBcd(const QByteArray& bytes, int decimals) {
    qint64 value = 0;
    const int size = int(bytes.size());
    for (int i = 0; i < size; ++i) {
        const quint8 b = quint8(bytes[i]);
        value = value * 10 + (b >> 4);
        if (i < size - 1)
            value = value * 10 + (b & 0x0F);
    }
    // Brings the result back to ten-thousandths, the scale EncodeBcd takes.
    for (int d = decimals; d < 4; ++d)
        value *= 10;
    for (int d = 4; d < decimals; ++d)
        value /= 10;
    if (size > 0 && (quint8(bytes[size - 1]) & 0x0F) == 0x0D)
        value = -value;
    return value;
}

// ---------------------------------------------------------------- field values

// Fields with a null indicator take null from it alone; the sentinels below apply only to
// fields without one, whose files other programs write with them.
Variant TBTRVTable::DecodeField(const TBTRVField& f, const QByteArray& image, qint32 position) {
    const int offset = f.Offset();
    // The indicator is the byte just before the field, and only the value 1 means null.
    if (f.TrueNull() && offset > 0 && offset <= image.size() && image[offset - 1] == 1)
        return Variant::Null();
    const TBTRVDataType type = f.DataType();
    if (IsBTRVLargeType(type)) {
        QByteArray data;
        if (type == btLVAR || type == btNOTE) {
            if (offset + 2 > image.size())
                return Variant::Null();
            const quint32 size = Get16(image.constData() + offset);
            // The image may hold only the first part of a long record. When the text isn't wholly
            // in it, all of it is read from the file by the record's position, not just the
            // missing end.
            if (quint32(offset) + 2 + size <= quint32(image.size()))
                data = image.mid(offset + 2, size);
            else
                data = ReadChunk(position, quint32(offset) + 2, size);
        } else {
            if (offset + 8 > image.size())
                return Variant::Null();
            // The other large types keep a size and an offset counted from the start of the
            // record, so their text can lie away from the field.
            const quint32 size = Get32(image.constData() + offset);
            const quint32 at = Get32(image.constData() + offset + 4);
            // The indicator has already ruled out null, so size 0 is an empty text there; without
            // an indicator it is what marks null.
            if (size == 0)
                return f.TrueNull() ? Variant(QString()) : Variant::Null();
            // Summed in 64 bits because two 32-bit values from the file could wrap round and pass
            // the test.
            if (quint64(at) + size <= quint64(image.size()))
                data = image.mid(at, size);
            else
                data = ReadChunk(position, at, size);
        }
        // Only notes and memos go through the code page conversion; btLVAR and btBLOB keep their
        // bytes, one character each.
        if (type == btNOTE || type == btMemo)
            return Variant(TextFromFile(data));
        return Variant(QString::fromLatin1(data));
    }
    if (offset + f.FieldLength() > image.size())
        return Variant::Null();
    const char* p = image.constData() + offset;
    const int size = f.Size();
    // The text and date cases take all zero bytes as null even in a field with an indicator. An
    // empty btZString, stored as zeros, therefore reads back as null.
    bool allZero = true;
    for (int i = 0; i < size; ++i)
        allZero = allZero && p[i] == 0;
    const bool sentinels = !f.TrueNull();
    switch (type) {
    case btTinyInt:
        return Variant(int(qint8(p[0])));
    case btSmallInt:
        return Variant(int(qint16(Get16(p))));
    case btAutoIncSmall:
        return Variant(int(qint16(Get16(p))));
    case btInteger:
    case btAutoInc:
        if (sentinels && Get32(p) == IntegerNull)
            return Variant::Null();
        return Variant(int(qint32(Get32(p))));
    case btCardinal:
        if (sentinels && Get32(p) == IntegerNull)
            return Variant::Null();
        return Variant(qint64(Get32(p)));
    case btWord:
        if (sentinels && Get16(p) == 0xFFFF)
            return Variant::Null();
        return Variant(int(Get16(p)));
    case btByte:
        return Variant(int(quint8(p[0])));
    case btInt64: {
        qint64 v;
        std::memcpy(&v, p, 8);
        return Variant(v);
    }
    case btSingle: {
        if (sentinels && Get32(p) == 0x80800001)
            return Variant::Null();
        float v;
        std::memcpy(&v, p, 4);
        return Variant(double(v));
    }
    case btDouble: {
        double v;
        std::memcpy(&v, p, 8);
        if (sentinels && v == -1e308)
            return Variant::Null();
        return Variant(v);
    }
    case btReal48: {
        static const char RealNull[6] = {1, 0, 0, 0, 0, char(0x80)};
        if (sentinels && std::memcmp(p, RealNull, 6) == 0)
            return Variant::Null();
        const quint8 exponent = quint8(p[0]);
        // A zero exponent byte means 0 whatever the other bytes hold.
        if (exponent == 0)
            return Variant(0.0);
        // The leading 1 isn't stored. Byte 5 gives the sign and the seven highest fraction bits,
        // bytes 4 to 1 the rest. With exponent byte 130 and byte 5 = 0x20, the fraction is 0.25
        // and the result 1.25 * 2 = 2.5.
        double mantissa = 1.0;
        double scale = 0.5;
        for (int i = 5; i >= 1; --i) {
            const int bits = (i == 5) ? 7 : 8;
            for (int b = bits - 1; b >= 0; --b) {
                if (quint8(p[i]) & (1 << b))
                    mantissa += scale;
                scale /= 2;
            }
        }
        double v = std::ldexp(mantissa, exponent - 129);
        if (quint8(p[5]) & 0x80)
            v = -v;
        return Variant(v);
    }
    case btCurrency: {
        qint64 v;
        std::memcpy(&v, p, 8);
        if (sentinels && v == CurrencyNull)
            return Variant::Null();
        return Variant::FromCurrency(v);
    }
    case btString: {
        if (allZero)
            return Variant::Null();
        QByteArray t(p, size);
        const int zero = t.indexOf('\0');
        if (zero >= 0)
            t.truncate(zero);
        // EncodeField pads with spaces, so trailing ones can't be told from the text's own and are
        // dropped. A field of spaces only gives an empty text, not null.
        while (t.endsWith(' '))
            t.chop(1);
        return Variant(TextFromFile(t));
    }
    case btLString: {
        if (allZero)
            return Variant::Null();
        // The length byte is held to the room after it, so a wrong one can't lead past the field.
        const int n = qMin(int(quint8(p[0])), size - 1);
        return Variant(TextFromFile(QByteArray(p + 1, n)));
    }
    case btZString:
    case btVarChar: {
        if (allZero)
            return Variant::Null();
        QByteArray t(p, size);
        const int zero = t.indexOf('\0');
        if (zero >= 0)
            t.truncate(zero);
        return Variant(TextFromFile(t));
    }
    case btDate: {
        if (allZero)
            return Variant::Null();
        TDateTime d;
        if (!TryEncodeDate(int(Get16(p + 2)), quint8(p[1]), quint8(p[0]), d))
            return Variant::Null();
        return Variant::FromDateTime(d);
    }
    case btTime: {
        // Four zero bytes are midnight; "no value" is 23:59:59.99 without a null indicator.
        if (sentinels && std::memcmp(p, TimeNull, 4) == 0)
            return Variant::Null();
        TDateTime t;
        if (!TryEncodeTime(quint8(p[3]), quint8(p[2]), quint8(p[1]), quint8(p[0]) * 10, t))
            return Variant::Null();
        return Variant::FromDateTime(t);
    }
    case btTimeStamp: {
        quint64 v;
        std::memcpy(&v, p, 8);
        if (v == 0)
            return Variant::Null();
        // 10000 ticks make a millisecond; finer parts are cut. Day 693594 at noon gives 1 + 0.5 =
        // 1.5, noon on 31 December 1899.
        const qint64 ms = qint64(v / 10000);
        const qint64 days = ms / 86400000;
        const double dt = double(days - DaysToDayZero) + double(ms % 86400000) / 86400000.0;
        return Variant::FromDateTime(dt);
    }
    case btBit:
        return Variant(bool(quint8(p[0]) & f.OffsetBit()));
    case btBCD:
        return Variant(double(DecodeBcd(QByteArray(p, size), f.Decimals())) / 10000.0);
    case btSmallBool:
    case btLongBool:
        return Variant(p[0] != 0);
    default:
        return Variant::Null();
    }
}

void TBTRVTable::EncodeField(const TBTRVField& f, const Variant& value, QByteArray& image) {
    const TBTRVDataType type = f.DataType();
    if (IsBTRVLargeType(type))
        return;
    const int offset = f.Offset();
    if (offset + f.FieldLength() > image.size())
        RaiseError(QStringLiteral("Field %1 doesn't fit the record").arg(f.FieldName()));
    const bool isNull = value.IsEmptyOrNull();
    // The indicator lies before the field, so such a field needs an offset of at least 1, which
    // ComputeRecordLayout enforces on opening.
    if (f.TrueNull())
        image[offset - 1] = char(isNull ? 1 : 0);
    char* p = image.data() + offset;
    const int size = f.Size();
    // A field with a null indicator keeps zero bytes for no value.
    const bool sentinels = !f.TrueNull();
    switch (type) {
    case btWord:
        Put16(p, isNull ? (sentinels ? 0xFFFF : 0) : quint16(value.ToInt()));
        return;
    case btSingle: {
        if (isNull) {
            Put32(p, sentinels ? 0x80800001 : 0);
            return;
        }
        const float v = float(value.ToDouble());
        std::memcpy(p, &v, 4);
        return;
    }
    case btDouble: {
        const double v = isNull ? (sentinels ? -1e308 : 0.0) : value.ToDouble();
        std::memcpy(p, &v, 8);
        return;
    }
    case btReal48: {
        std::memset(p, 0, 6);
        if (isNull) {
            if (sentinels) {
                p[0] = 1;
                p[5] = char(0x80);
            }
            return;
        }
        double v = value.ToDouble();
        if (v == 0)
            return;
        const bool negative = v < 0;
        int exponent = 0;
        double m = std::frexp(std::fabs(v), &exponent); // m in [0.5, 1)
        m = m * 2 - 1;                                  // the fraction after the hidden 1
        --exponent;
        // Exponent byte 0 is kept for zero, leaving 1 to 255. For 2.5, frexp gives 0.625 and 2;
        // the lines above turn this into fraction 0.25 and exponent 1, stored as 130.
        if (exponent + 129 < 1 || exponent + 129 > 255)
            RaiseError(QStringLiteral("Value out of range for %1").arg(f.FieldName()));
        p[0] = char(exponent + 129);
        // Takes the fraction's bits from the highest down, 39 in all; what remains of it is cut.
        // The sign bit of byte 5 is not touched here and is set afterwards.
        for (int i = 5; i >= 1; --i) {
            const int bits = (i == 5) ? 7 : 8;
            for (int b = bits - 1; b >= 0; --b) {
                m *= 2;
                if (m >= 1) {
                    p[i] = char(quint8(p[i]) | (1 << b));
                    m -= 1;
                }
            }
        }
        if (negative)
            p[5] = char(quint8(p[5]) | 0x80);
        return;
    }
    case btString: {
        // Null is written as spaces too, so without an indicator it reads back as an empty text. A
        // longer text is cut to the field.
        std::memset(p, ' ', size_t(size));
        if (!isNull) {
            const QByteArray t = TextToFile(value.ToString());
            std::memcpy(p, t.constData(), size_t(qMin<qsizetype>(t.size(), size)));
        }
        return;
    }
    case btZString:
    case btVarChar: {
        std::memset(p, 0, size_t(f.FieldLength()));
        if (!isNull) {
            const QByteArray t = TextToFile(value.ToString());
            // A zero-terminated text keeps room for its terminator.
            const int room = type == btZString ? size - 1 : size;
            std::memcpy(p, t.constData(), size_t(qMax(0, int(qMin<qsizetype>(t.size(), room)))));
        }
        return;
    }
    case btLString: {
        std::memset(p, 0, size_t(size));
        if (!isNull) {
            const QByteArray t = TextToFile(value.ToString());
            // The length byte counts at most the room after it.
            const int n = int(qMin<qsizetype>(t.size(), size - 1));
            p[0] = char(n);
            std::memcpy(p + 1, t.constData(), size_t(n));
        }
        return;
    }
    case btDate: {
        std::memset(p, 0, 4);
        if (isNull)
            return;
        const TDateTime d = value.ToDateTime();
        // A value with day part 0 that isn't a date is a bare time and is stored as no date; a
        // real date of 30 December 1899 has the same day part and is kept.
        if (std::floor(d) == 0 && !value.IsDate())
            return;
        int y, m, day;
        DecodeDate(d, y, m, day);
        p[0] = char(day);
        p[1] = char(m);
        Put16(p + 2, quint16(y));
        return;
    }
    case btTime: {
        if (isNull) {
            if (sentinels)
                std::memcpy(p, TimeNull, 4);
            else
                std::memset(p, 0, 4);
            return;
        }
        int h, mi, s, ms;
        DecodeTime(value.ToDateTime(), h, mi, s, ms);
        // Hundredths only: 0.987 s is stored as 98 and read back as 980 ms.
        p[0] = char(ms / 10);
        p[1] = char(s);
        p[2] = char(mi);
        p[3] = char(h);
        return;
    }
    case btTimeStamp: {
        quint64 v = 0;
        if (!isNull) {
            const TDateTime dt = value.ToDateTime();
            // floor keeps the time of day positive before day 0: -0.75 is day -1 at 06:00,
            // matching DecodeField. If rounding reaches 86400000 ms, the sum carries it into the
            // next day.
            const qint64 days = qint64(std::floor(dt));
            const qint64 ms = qint64(std::llround((dt - double(days)) * 86400000.0));
            v = quint64((days + DaysToDayZero) * TicksPerDay + ms * 10000);
        }
        std::memcpy(p, &v, 8);
        return;
    }
    case btCurrency: {
        const qint64 v = isNull ? (sentinels ? CurrencyNull : 0) : value.ToCurrency();
        std::memcpy(p, &v, 8);
        return;
    }
    case btBit:
        // Only this field's bit changes, so its neighbours in the byte survive; null clears the
        // bit.
        if (!isNull && value.ToBool())
            p[0] = char(quint8(p[0]) | f.OffsetBit());
        else
            p[0] = char(quint8(p[0]) & ~f.OffsetBit());
        return;
    case btBCD: {
        // Rounded to four decimals, the scale EncodeBcd expects. Null is packed as 0, and only an
        // indicator can tell the two apart.
        const qint64 v = isNull ? 0 : qint64(std::llround(value.ToDouble() * 10000.0));
        const QByteArray packed = EncodeBcd(v, size, f.Decimals());
        std::memcpy(p, packed.constData(), size_t(size));
        return;
    }
    case btSmallBool:
    case btLongBool:
        std::memset(p, (!isNull && value.ToBool()) ? 0xFF : 0, size_t(size));
        return;
    default: {
        // The integers: their first Size bytes.
        std::memset(p, 0, size_t(size));
        if (isNull) {
            // btAutoInc stays zero because Btrieve assigns the next number to an autoincrement key
            // inserted as 0. One- and two-byte integers in this branch have no sentinel and read
            // back as 0.
            if (size == 4 && sentinels && type != btAutoInc)
                Put32(p, IntegerNull);
            return;
        }
        const qint64 v = value.ToInt64();
        // A value too large for the field keeps its low bytes: 300 in a btTinyInt is stored as 44.
        std::memcpy(p, &v, size_t(qMin(size, 8)));
        return;
    }
    }
}
