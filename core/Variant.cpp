/*
 * Builds Variants of each type and converts them from one to another. The factories set the type
 * tag, the payload and any flag; the readers switch on the tag and end in RaiseCastError, which
 * throws, when the value has no such reading. Scalars share one union, so the tag must be checked
 * before a member is read, while texts and arrays have their own fields. AsType is built on the
 * readers, and FromQVariant and ToQVariant carry values, nested lists included, to and from Qt.
 */
#include "Variant.h"

#include "qzExceptions.h"

#include <cmath>

// The list goes into shared storage, so copying an array Variant copies a pointer, and the copies
// read the same list.
Variant::Variant(const QList<Variant>& items)
    : m_type(TVarType::Array), m_array(std::make_shared<QList<Variant>>(items)) {
    m_l = 0;
}

Variant Variant::Null() {
    Variant v;
    v.m_type = TVarType::Null;
    return v;
}

Variant Variant::FromDateTime(TDateTime value) {
    Variant v;
    v.m_type = TVarType::Date;
    v.m_d = value;
    return v;
}

// The type stays String, so conversions ignore the flag; in this class it shows only through
// IsWideString and as "OleStr" in TypeName.
Variant Variant::FromWideString(const QString& value) {
    Variant v(value);
    v.m_wide = true;
    return v;
}

// The 64 bits are kept and only flagged: 18446744073709551615 is held as m_l = -1, which ToString
// prints in full and ToInt64 returns as -1.
Variant Variant::FromUInt64(quint64 value) {
    // The braces matter: with round brackets this line would declare a function named v.
    Variant v{qint64(value)};
    v.m_unsigned = true;
    return v;
}

// Latin-1 maps bytes 0 to 255 onto the characters with the same codes, so ToBytes gets back
// exactly what went in; UTF-8 would not keep every byte.
Variant Variant::FromBytes(const QByteArray& bytes) {
    Variant v{QString::fromLatin1(bytes)};
    v.m_bytes = true;
    return v;
}

// Characters above U+00FF have no Latin-1 byte and do not survive. An array raises inside
// ToString.
QByteArray Variant::ToBytes() const {
    return ToString().toLatin1();
}

Variant Variant::FromCurrency(qint64 scaled) {
    Variant v;
    v.m_type = TVarType::Currency;
    v.m_c = scaled;
    return v;
}

Variant Variant::FromCurrency(double value) {
    // 2.5 becomes 25000. The qint64 argument selects the scaled overload; a double would call this
    // function again.
    return FromCurrency(qint64(std::llround(value * 10000.0)));
}

Variant Variant::FromQVariant(const QVariant& value) {
    if (!value.isValid())
        return Variant();
    // A wrapped Variant comes back whole, with its flags and with types such as Currency that the
    // switch below cannot produce.
    if (value.metaType() == QMetaType::fromType<Variant>())
        return value.value<Variant>();
    // A null of another type becomes Null, but a null text goes on to become a String with no
    // characters.
    if (value.isNull() && value.metaType().id() != QMetaType::QString)
        return Null();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Variant(value.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Variant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(value.toDouble());
    case QMetaType::QDateTime:
        return FromDateTime(QDateTimeToDateTime(value.toDateTime()));
    case QMetaType::QDate:
        return FromDateTime(QDateTimeToDateTime(value.toDate().startOfDay()));
    case QMetaType::QTime:
        // 1899-12-30 is day 0 of the TDateTime count, so only the fraction of a day is left: 06:00
        // is 0.25.
        return FromDateTime(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 30), value.toTime())));
    case QMetaType::QByteArray:
        return FromBytes(value.toByteArray());
    case QMetaType::QVariantList: {
        QList<Variant> items;
        for (const QVariant& item : value.toList())
            items << FromQVariant(item);
        return Variant(items);
    }
    // Other types go by their text; one that Qt cannot turn into text gives an empty String.
    default:
        return Variant(value.toString());
    }
}

bool Variant::IsOrdinal() const {
    return m_type == TVarType::Integer || m_type == TVarType::Int64 || m_type == TVarType::Boolean;
}

// Goes by type alone: a Date is not numeric although it is stored as a double, nor is a text that
// holds digits.
bool Variant::IsNumeric() const {
    return m_type == TVarType::Integer || m_type == TVarType::Int64 || m_type == TVarType::Double ||
           m_type == TVarType::Currency;
}

QString Variant::TypeName(TVarType type) {
    switch (type) {
    case TVarType::Empty:
        return QStringLiteral("Empty");
    case TVarType::Null:
        return QStringLiteral("Null");
    case TVarType::Boolean:
        return QStringLiteral("Boolean");
    case TVarType::Integer:
        return QStringLiteral("Integer");
    case TVarType::Int64:
        return QStringLiteral("Int64");
    case TVarType::Double:
        return QStringLiteral("Double");
    case TVarType::Currency:
        return QStringLiteral("Currency");
    case TVarType::Date:
        return QStringLiteral("Date");
    case TVarType::String:
        return QStringLiteral("String");
    case TVarType::Array:
        return QStringLiteral("Array Variant");
    }
    // The switch has no default, so a compiler can warn when a new type lacks a name; this line
    // answers for a value outside the enumeration.
    return QStringLiteral("Unknown");
}

// The flags are asked first because byte arrays and wide texts both have the type String and would
// otherwise be named so.
QString Variant::TypeName() const {
    if (IsBytes())
        return QStringLiteral("Array Byte");
    return IsWideString() ? QStringLiteral("OleStr") : TypeName(m_type);
}

// A Null asked for a Double reads "Could not convert variant of type (Null) into type (Double)".
// As this never returns, readers may end with it and need no return value.
void Variant::RaiseCastError(TVarType target) const {
    throw EVariantTypeCastError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(TypeName(), TypeName(target)));
}

QString BoolToStr(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// ToString raises for an array, so arrays must be caught before it is called.
QString VarToStrSafe(const Variant& value) {
    if (value.IsArray())
        return value.TypeName();
    if (value.IsBytes())
        return BytesPreview(value.ToBytes());
    return value.ToString();
}

// Twenty bytes give "20 bytes: ", sixteen hexadecimal pairs and " ..."; an empty array gives just
// "0 bytes".
QString BytesPreview(const QByteArray& bytes) {
    constexpr qsizetype Shown = 16;
    QString text = QStringLiteral("%1 bytes").arg(bytes.size());
    if (!bytes.isEmpty())
        text += QStringLiteral(": ") + QString::fromLatin1(bytes.left(Shown).toHex(' ').toUpper());
    if (bytes.size() > Shown)
        text += QStringLiteral(" ...");
    return text;
}

QString Variant::ToString() const {
    switch (m_type) {
    case TVarType::Empty:
    case TVarType::Null:
        return QString();
    case TVarType::Boolean:
        return BoolToStr(m_b);
    case TVarType::Integer:
        return QString::number(m_i);
    case TVarType::Int64:
        return m_unsigned ? QString::number(quint64(m_l)) : QString::number(m_l);
    case TVarType::Double:
        return FloatToStr(m_d);
    case TVarType::Currency:
        return CurrToStr(m_c);
    case TVarType::Date:
        return DateTimeToStr(m_d);
    case TVarType::String:
        return m_s;
    case TVarType::Array:
        break;
    }
    RaiseCastError(TVarType::String);
}

// Empty is false, but Null falls to the default branch and raises, as an array does.
bool Variant::ToBool() const {
    switch (m_type) {
    case TVarType::Empty:
        return false;
    case TVarType::Boolean:
        return m_b;
    case TVarType::Integer:
        return m_i != 0;
    case TVarType::Int64:
        return m_l != 0;
    case TVarType::Double:
    case TVarType::Date:
        return m_d != 0;
    case TVarType::Currency:
        return m_c != 0;
    case TVarType::String: {
        const QString s = m_s.trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        // A text that is neither word counts as a number: "0" is false and "2" is true.
        double d;
        if (TryStrToFloat(s, d))
            return d != 0;
        break;
    }
    default:
        break;
    }
    RaiseCastError(TVarType::Boolean);
}

double Variant::ToDouble() const {
    switch (m_type) {
    case TVarType::Empty:
        return 0;
    case TVarType::Boolean:
        // True is -1, the number with every bit set, so bitwise operators on converted Booleans
        // agree with the logical ones.
        return m_b ? -1 : 0;
    case TVarType::Integer:
        return m_i;
    case TVarType::Int64:
        return m_unsigned ? double(quint64(m_l)) : double(m_l);
    case TVarType::Double:
    case TVarType::Date:
        return m_d;
    case TVarType::Currency:
        // m_c can have more digits than a double holds; where long double is wider, the value is
        // rounded only once, at the end.
        return double(static_cast<long double>(m_c) / 10000);
    case TVarType::String: {
        double d;
        if (TryStrToFloat(m_s, d))
            return d;
        const QString s = m_s.trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        break;
    }
    default:
        break;
    }
    RaiseCastError(TVarType::Double);
}

// Rounds half to even, as the class library's conversions of reals to integers do.
static bool RoundToInt64(double d, qint64& result) {
    // The limit is 2^63, the first double too large for a qint64, hence >=, while -2^63 itself
    // still fits. The test must come before the cast, since casting a double out of range is
    // undefined.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return false;
    // nearbyint follows the current rounding mode; by default 2.5 gives 2 and 3.5 gives 4.
    result = qint64(std::nearbyint(d));
    return true;
}

qint64 Variant::ToInt64() const {
    switch (m_type) {
    case TVarType::Empty:
        return 0;
    case TVarType::Boolean:
        return m_b ? -1 : 0;
    case TVarType::Integer:
        return m_i;
    case TVarType::Int64:
        return m_l;
    case TVarType::Currency: {
        qint64 r;
        if (RoundToInt64(double(m_c) / 10000.0, r))
            return r;
        break;
    }
    case TVarType::Double:
    case TVarType::Date: {
        qint64 r;
        if (RoundToInt64(m_d, r))
            return r;
        break;
    }
    case TVarType::String: {
        qint64 r;
        // Whole numbers are tried first because a double loses digits above 2^53: 9007199254740993
        // would come back as 9007199254740992.
        if (TryStrToInt64(m_s, r))
            return r;
        double d;
        if (TryStrToFloat(m_s, d) && RoundToInt64(d, r))
            return r;
        const QString s = m_s.trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        RaiseCastError(TVarType::Int64);
    }
    default:
        break;
    }
    RaiseCastError(TVarType::Int64);
}

int Variant::ToInt() const {
    qint64 v;
    try {
        // A failure inside ToInt64 names Int64 as the target, so it is caught and raised again to
        // name Integer. A value that converts but does not fit, such as 3000000000, raises
        // EVariantError below instead.
        v = ToInt64();
    } catch (const EVariantTypeCastError&) {
        RaiseCastError(TVarType::Integer);
    }
    if (v < INT32_MIN || v > INT32_MAX)
        throw EVariantError(
            QStringLiteral("Overflow while converting variant of type (%1) into type (Integer)")
                .arg(TypeName()));
    return int(v);
}

// A Currency returns its stored units untouched; the rest pass through a double, so 1.5 gives
// 15000.
qint64 Variant::ToCurrency() const {
    if (m_type == TVarType::Currency)
        return m_c;
    double d;
    try {
        d = ToDouble();
    } catch (const EVariantTypeCastError&) {
        RaiseCastError(TVarType::Currency);
    }
    return qint64(std::llround(d * 10000.0));
}

TDateTime Variant::ToDateTime() const {
    switch (m_type) {
    case TVarType::Date:
        return m_d;
    case TVarType::String: {
        TDateTime d;
        // The date reading wins; only a text that is no date is taken as a number of days.
        if (TryStrToDateTime(m_s, d))
            return d;
        double f;
        if (TryStrToFloat(m_s, f))
            return f;
        break;
    }
    case TVarType::Null:
    case TVarType::Array:
        break;
    // Numbers count days from day 0, so 1.5 is noon on 1899-12-31, and Empty is day 0 itself.
    default:
        try {
            return ToDouble();
        } catch (const EVariantTypeCastError&) {
        }
    }
    RaiseCastError(TVarType::Date);
}

// The reference points into the shared list and lasts only while some Variant holds that list;
// copy it to keep it longer.
const QList<Variant>& Variant::ToArray() const {
    if (m_type != TVarType::Array)
        RaiseCastError(TVarType::Array);
    return *m_array;
}

// A value already of the wanted type returns with its flags, so a byte array asked for as String
// stays a byte array.
Variant Variant::AsType(TVarType type) const {
    if (m_type == type || IsEmptyOrNull())
        return *this;
    switch (type) {
    case TVarType::Boolean:
        return Variant(ToBool());
    case TVarType::Integer:
        return Variant(ToInt());
    case TVarType::Int64:
        return Variant(ToInt64());
    case TVarType::Double:
        return Variant(ToDouble());
    case TVarType::Currency:
        return FromCurrency(ToCurrency());
    case TVarType::Date:
        return FromDateTime(ToDateTime());
    case TVarType::String:
        return Variant(ToString());
    case TVarType::Empty:
        return Variant();
    case TVarType::Null:
        return Null();
    case TVarType::Array:
        break;
    }
    // Nothing but an array becomes an array; a single value is not wrapped in a list.
    RaiseCastError(type);
}

QVariant Variant::ToQVariant() const {
    switch (m_type) {
    case TVarType::Empty:
        return QVariant();
    case TVarType::Null:
        // A typed null keeps Null apart from Empty, which goes out as an invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    case TVarType::Boolean:
        return m_b;
    case TVarType::Integer:
        return m_i;
    case TVarType::Int64:
        return m_unsigned ? QVariant(quint64(m_l)) : QVariant(m_l);
    case TVarType::Double:
        return m_d;
    case TVarType::Currency:
        // The Currency type is lost here: the value leaves as a double, and FromQVariant would
        // read it as Double.
        return double(static_cast<long double>(m_c) / 10000);
    case TVarType::Date:
        return DateTimeToQDateTime(m_d);
    case TVarType::String:
        if (m_bytes) {
            // Never a null array: drivers bind that as NULL, and an empty BLOB is not NULL.
            QByteArray bytes = m_s.toLatin1();
            return bytes.isNull() ? QVariant(QByteArray("", 0)) : QVariant(bytes);
        }
        return m_s;
    case TVarType::Array: {
        QVariantList list;
        for (const Variant& item : *m_array)
            list << item.ToQVariant();
        return list;
    }
    }
    return QVariant();
}

// Stricter than VarSameValue: Integer 1 and Int64 1 are not identical.
bool Variant::IsIdentical(const Variant& other) const {
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case TVarType::Empty:
    case TVarType::Null:
        return true;
    case TVarType::Boolean:
        return m_b == other.m_b;
    case TVarType::Integer:
        return m_i == other.m_i;
    case TVarType::Int64:
    case TVarType::Currency:
        // m_l and m_c are qint64 members of the same union, so one comparison serves both types.
        return m_l == other.m_l;
    case TVarType::Double:
    case TVarType::Date:
        return m_d == other.m_d;
    case TVarType::String:
        // The text "A" and the byte array 41 hold the same character but are different values.
        return m_bytes == other.m_bytes && m_s == other.m_s;
    case TVarType::Array: {
        // Equal sizes are needed before the loop, which uses one index for both lists.
        if (m_array->size() != other.m_array->size())
            return false;
        for (qsizetype i = 0; i < m_array->size(); ++i)
            if (!m_array->at(i).IsIdentical(other.m_array->at(i)))
                return false;
        return true;
    }
    }
    return false;
}
