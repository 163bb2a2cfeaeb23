// The binary form of a component stream (the class library's "TPF0" layout), to and from
// the intermediate form.

#include "qzComponentStream.h"
#include "qzComponentStreamInternal.h"

#include "core/qzStringUtils.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using namespace ComponentStreamInternal;

namespace {

// ---------------------------------------------------------------- the binary form

enum TBinaryValue : quint8 {
    // These numbers are the type bytes of the stream itself, so renumbering one would break stored
    // data. Zero has a second job: it also ends a run of properties, of children, of list values
    // and of collection items, and the reader looks ahead for it with Peek.
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// Gives four bytes in the stream: building a QByteArray from this array stops at the terminating
// zero, which is not written.
const char BinarySignature[] = "TPF0";

// Appends the binary form of an object tree to Out. Object writes nothing but the object, so the
// caller puts the signature into Out first.
class TBinaryWriter {
public:
    QByteArray Out;

    // The order is optional prefix, class name, object name, properties, a zero, children, a zero.
    // An object A of class T with neither properties nor children becomes 01 54 01 41 00 00.
    void Object(const TTextObject& o) {
        quint8 flags = 0;
        if (o.Keyword == QLatin1String("inherited"))
            flags |= 1;
        if (o.HasPosition)
            flags |= 2;
        if (o.Keyword == QLatin1String("inline"))
            flags |= 4;
        // A plain object without a position gets no prefix. The reader knows a prefix by its high
        // four bits: an inherited object with a position has flags 1 + 2, so it starts with F3 and
        // its position follows at once, before the class name.
        if (flags) {
            Out.append(char(0xF0 | flags));
            if (o.HasPosition)
                Integer(o.Position);
        }
        ShortString(o.ClassName);
        ShortString(o.Name);
        for (const TTextProperty& p : o.Properties)
            Property(p);
        Out.append(char(vaNull));
        for (const TTextObject& child : o.Children)
            Object(child);
        Out.append(char(vaNull));
    }

private:
    void ShortString(const QString& s) {
        // The length must fit in the single byte before the name, so a longer name is cut to 255
        // bytes.
        const QByteArray bytes = s.toLatin1().left(255);
        Out.append(char(bytes.size()));
        Out.append(bytes);
    }
    template <class T> void Raw(T value) {
        // Numbers are little-endian in the stream, whatever the byte order of the machine that
        // writes them.
        const T le = qToLittleEndian(value);
        Out.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    // Writes a type byte and then the value in the narrowest of four sizes. 127 becomes 02 7F; 128
    // no longer fits a signed byte and becomes 03 80 00. Object positions and item orders are
    // written this way too, type byte included.
    void Integer(qint64 v) {
        if (v >= -128 && v <= 127) {
            Out.append(char(vaInt8));
            Out.append(char(qint8(v)));
        } else if (v >= -32768 && v <= 32767) {
            Out.append(char(vaInt16));
            Raw(qint16(v));
        } else if (v >= std::numeric_limits<qint32>::min() &&
                   v <= std::numeric_limits<qint32>::max()) {
            Out.append(char(vaInt32));
            Raw(qint32(v));
        } else {
            Out.append(char(vaInt64));
            Raw(v);
        }
    }
    void Double(quint8 type, double v) {
        Out.append(char(type));
        quint64 bits;
        // The bits go into an integer of the same size unchanged, so that Raw can put them in
        // stream order. Dates share this layout and differ in the type byte alone.
        std::memcpy(&bits, &v, sizeof bits);
        Raw(bits);
    }
    void Property(const TTextProperty& p) {
        ShortString(p.Name);
        Value(p.Value);
    }
    void Value(const TTextValue& v) {
        switch (v.Kind) {
        case TValueKind::Integer:
            Integer(v.Int);
            break;
        case TValueKind::Float:
            Double(vaDouble, v.Float);
            break;
        case TValueKind::Single: {
            Out.append(char(vaSingle));
            const float f = float(v.Float);
            quint32 bits;
            std::memcpy(&bits, &f, sizeof bits);
            Raw(bits);
            break;
        }
        case TValueKind::Currency:
            Out.append(char(vaCurrency));
            // Currency is stored as a whole number of ten-thousandths: 1.5 becomes 15000. Rounding
            // keeps a product that lands just below a whole number from losing a unit.
            Raw(qint64(std::llround(v.Float * 10000.0)));
            break;
        case TValueKind::Date:
            Double(vaDate, v.Float);
            break;
        case TValueKind::String: {
            Out.append(char(vaWString));
            // The count is in UTF-16 units, not bytes: "Hi" becomes 12 02 00 00 00 48 00 69 00.
            Raw(qint32(v.Text.size()));
            for (QChar c : v.Text)
                Raw(quint16(c.unicode()));
            break;
        }
        case TValueKind::Ident:
            // Four words have type bytes of their own and are matched in any case. Their spelling
            // is not kept: an identifier written as true is read back as True.
            if (v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaFalse));
            else if (v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaTrue));
            else if (v.Text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaNil));
            else if (v.Text.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaNull));
            else {
                Out.append(char(vaIdent));
                ShortString(v.Text);
            }
            break;
        case TValueKind::Set:
            Out.append(char(vaSet));
            for (const QString& name : v.Names)
                ShortString(name);
            // A name of length zero ends the set, so an empty set is 0B 00.
            Out.append(char(0));
            break;
        case TValueKind::List:
            Out.append(char(vaList));
            for (const TTextValue& item : v.Items)
                Value(item);
            Out.append(char(vaNull));
            break;
        case TValueKind::Collection:
            Out.append(char(vaCollection));
            for (const TTextItem& item : v.CollectionItems) {
                // The order is optional and comes before the vaList byte that opens the item's
                // properties. An item with order 3 starts 02 03 01, one without order starts 01;
                // the reader tells them apart by that first byte.
                if (item.HasOrder)
                    Integer(item.Order);
                Out.append(char(vaList));
                for (const TTextProperty& p : item.Properties)
                    Property(p);
                Out.append(char(vaNull));
            }
            Out.append(char(vaNull));
            break;
        case TValueKind::Binary:
            Out.append(char(vaBinary));
            Raw(qint32(v.Bytes.size()));
            Out.append(v.Bytes);
            break;
        }
    }
};

// Turns the bytes back into an object tree, checking through Need that enough bytes are left
// before it takes them. Damage ends the read with EReadError. The data is held by reference and
// must outlive the reader.
class TBinaryReader {
public:
    explicit TBinaryReader(const QByteArray& data) : m_data(data) {}

    void Read(TTextObject& root) {
        if (m_data.left(4) != QByteArray(BinarySignature))
            Error();
        m_at = 4;
        Object(root);
    }

private:
    const QByteArray& m_data;
    qsizetype m_at = 0;
    int m_depth = 0;

    // Counts open objects and values together, so a list directly inside the root object is at
    // depth 2. The limit keeps a deeply nested stream from exhausting the call stack, since Object
    // and Value recurse.
    struct TNesting {
        int& depth;
        explicit TNesting(int& d) : depth(d) {
            if (++depth > MaxNesting)
                Error();
        }
        ~TNesting() { --depth; }
    };

    [[noreturn]] static void Error() { throw EReadError(QStringLiteral("Invalid stream format")); }

    void Need(qsizetype count) const {
        // Lengths come from the stream as signed 32-bit numbers, so a negative one has to be
        // refused as well as one past the end.
        if (count < 0 || m_at + count > m_data.size())
            Error();
    }
    quint8 Byte() {
        Need(1);
        return quint8(m_data.at(m_at++));
    }
    quint8 Peek() const {
        Need(1);
        return quint8(m_data.at(m_at));
    }
    template <class T> T Raw() {
        Need(qsizetype(sizeof(T)));
        T value;
        std::memcpy(&value, m_data.constData() + m_at, sizeof value);
        m_at += qsizetype(sizeof value);
        return qFromLittleEndian(value);
    }
    QString ShortString() {
        const int length = Byte();
        Need(length);
        const QString s = QString::fromLatin1(m_data.constData() + m_at, length);
        m_at += length;
        return s;
    }
    QByteArray Bytes(qint64 length) {
        Need(qsizetype(length));
        const QByteArray bytes = m_data.mid(m_at, qsizetype(length));
        m_at += qsizetype(length);
        return bytes;
    }
    static double FromBits(quint64 bits) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // The 10-byte extended type of older streams.
    double Extended() {
        // The mantissa is a 64-bit integer that includes the leading 1, so the exponent is reduced
        // by 63 besides its bias of 16383. For 1.0 the mantissa is 2^63 and the stored exponent
        // 16383, which gives 2^63 * 2^-63. Converting to double rounds the mantissa to 53 bits.
        const quint64 mantissa = Raw<quint64>();
        const quint16 signExp = Raw<quint16>();
        if (mantissa == 0 && (signExp & 0x7FFF) == 0)
            return (signExp & 0x8000) ? -0.0 : 0.0;
        const int exponent = int(signExp & 0x7FFF) - 16383 - 63;
        const double value = std::ldexp(double(mantissa), exponent);
        return (signExp & 0x8000) ? -value : value;
    }
    // Expects the type byte to have been taken already and reads the value that belongs to it. A
    // type that is not an integer ends the read, which also covers a bad object position.
    qint64 IntegerOf(quint8 type) {
        switch (type) {
        case vaInt8:
            return qint8(Byte());
        case vaInt16:
            return Raw<qint16>();
        case vaInt32:
            return Raw<qint32>();
        case vaInt64:
            return Raw<qint64>();
        default:
            Error();
        }
    }

    void Object(TTextObject& o) {
        const TNesting nesting(m_depth);
        quint8 prefix = Peek();
        if ((prefix & 0xF0) == 0xF0) {
            Byte();
            const quint8 flags = prefix & 0x0F;
            // Without a prefix or these flags the keyword keeps its default, "object". With both
            // set, inline wins because it is assigned last.
            if (flags & 1)
                o.Keyword = QStringLiteral("inherited");
            if (flags & 4)
                o.Keyword = QStringLiteral("inline");
            if (flags & 2) {
                o.HasPosition = true;
                o.Position = IntegerOf(Byte());
            }
        }
        o.ClassName = ShortString();
        o.Name = ShortString();
        while (Peek() != vaNull) {
            TTextProperty& p = o.Properties.emplace_back();
            p.Name = ShortString();
            Value(p.Value);
        }
        Byte();
        // The new child is filled through a reference into the vector. That holds because this
        // vector does not grow again until the recursive call has returned.
        while (Peek() != vaNull)
            Object(o.Children.emplace_back());
        Byte();
    }

    void Value(TTextValue& v) {
        const TNesting nesting(m_depth);
        const quint8 type = Byte();
        switch (type) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            v.Kind = TValueKind::Integer;
            v.Int = IntegerOf(type);
            return;
        case vaExtended:
            v.Kind = TValueKind::Float;
            v.Float = Extended();
            return;
        case vaDouble:
            v.Kind = TValueKind::Float;
            v.Float = FromBits(Raw<quint64>());
            return;
        case vaSingle: {
            const quint32 bits = Raw<quint32>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v.Kind = TValueKind::Single;
            v.Float = f;
            return;
        }
        case vaCurrency:
            v.Kind = TValueKind::Currency;
            v.Float = double(Raw<qint64>()) / 10000.0;
            return;
        case vaDate:
            v.Kind = TValueKind::Date;
            v.Float = FromBits(Raw<quint64>());
            return;
        case vaString:
            // The two 8-bit string types differ in the size of their length: one byte here, four
            // bytes for vaLString.
            v.Kind = TValueKind::String;
            v.Text = AnsiToString(Bytes(Byte()));
            return;
        case vaLString:
            v.Kind = TValueKind::String;
            v.Text = AnsiToString(Bytes(Raw<qint32>()));
            return;
        case vaUTF8String:
            v.Kind = TValueKind::String;
            v.Text = QString::fromUtf8(Bytes(Raw<qint32>()));
            return;
        case vaWString: {
            const qint32 length = Raw<qint32>();
            // Checked before the reserve, so a damaged count ends the read instead of asking for a
            // huge block of memory.
            Need(qsizetype(length) * 2);
            v.Kind = TValueKind::String;
            v.Text.reserve(length);
            for (qint32 i = 0; i < length; ++i)
                v.Text += QChar(Raw<quint16>());
            return;
        }
        case vaIdent:
            v = IdentValue(ShortString());
            return;
        case vaFalse:
            v = IdentValue(QStringLiteral("False"));
            return;
        case vaTrue:
            v = IdentValue(QStringLiteral("True"));
            return;
        case vaNil:
            v = IdentValue(QStringLiteral("nil"));
            return;
        case vaNull:
            v = IdentValue(QStringLiteral("Null"));
            return;
        case vaSet:
            v.Kind = TValueKind::Set;
            for (QString name = ShortString(); !name.isEmpty(); name = ShortString())
                v.Names << name;
            return;
        case vaList:
            v.Kind = TValueKind::List;
            while (Peek() != vaNull)
                Value(v.Items.emplace_back());
            Byte();
            return;
        case vaCollection:
            v.Kind = TValueKind::Collection;
            while (Peek() != vaNull) {
                TTextItem& item = v.CollectionItems.emplace_back();
                // Either the vaList byte itself or the type byte of an order; after an order,
                // vaList must still follow.
                const quint8 next = Byte();
                if (next != vaList) {
                    item.HasOrder = true;
                    item.Order = IntegerOf(next);
                    if (Byte() != vaList)
                        Error();
                }
                while (Peek() != vaNull) {
                    TTextProperty& p = item.Properties.emplace_back();
                    p.Name = ShortString();
                    Value(p.Value);
                }
                Byte();
            }
            Byte();
            return;
        case vaBinary:
            v.Kind = TValueKind::Binary;
            v.Bytes = Bytes(Raw<qint32>());
            return;
        default:
            Error();
        }
    }
};

QByteArray ReadAllFromStart(QIODevice& device) {
    device.seek(0);
    const QByteArray data = device.readAll();
    device.seek(0);
    return data;
}

void ReplaceContents(QIODevice& device, const QByteArray& data) {
    device.seek(0);
    device.write(data);
    device.seek(0);
}

} // namespace

// ---------------------------------------------------------------- public

void TextToResStream(QIODevice& text, QIODevice& binary) {
    // Parsing finishes before the output device is touched, so an EParserError leaves it as it
    // was.
    TTextObject node;
    ParseText(DecodeComponentText(ReadAllFromStart(text)), node);
    TBinaryWriter writer;
    writer.Out = QByteArray(BinarySignature);
    writer.Object(node);
    ReplaceContents(binary, writer.Out);
}

void ResStreamToText(QIODevice& binary, QIODevice& text) {
    // Kept in a local because the reader refers to these bytes while it runs.
    const QByteArray data = ReadAllFromStart(binary);
    TTextObject node;
    TBinaryReader(data).Read(node);
    ReplaceContents(text, FormatObject(node).toUtf8());
}

void WriteComponentToResStream(TComponent* component, QIODevice& binary) {
    TTextObject node;
    BuildObject(component, node);
    TBinaryWriter writer;
    writer.Out = QByteArray(BinarySignature);
    writer.Object(node);
    ReplaceContents(binary, writer.Out);
}

void ReadComponentFromResStream(TComponent* root, QIODevice& binary,
                                const TStreamErrorHandler& onError) {
    const QByteArray data = ReadAllFromStart(binary);
    TTextObject node;
    // The whole stream is decoded before the first property is applied, so a malformed one raises
    // EReadError with the root unchanged. That error is thrown and does not go to onError, which
    // is handed to ReadObjects.
    TBinaryReader(data).Read(node);
    ReadObjects(root, node, onError);
}
