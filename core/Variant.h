#pragma once

// The one value type of the system: variables, expression results, property values and
// dataset fields. Conversions follow the class library's variant rules and raise
// EVariantTypeCastError with its message when a value cannot be converted.

#include "qzFormat.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

enum class TVarType : quint8 {
    Empty,
    Null,
    Boolean,
    Integer,
    Int64,
    Double,
    Currency,
    Date,
    String,
    Array,
};

class Variant {
public:
    Variant() { m_l = 0; } // Empty (unassigned)
    // Scalars copy as plain bits; only texts and arrays touch their shared data.
    Variant(const Variant& other)
        : m_type(other.m_type), m_wide(other.m_wide), m_unsigned(other.m_unsigned),
          m_bytes(other.m_bytes) {
        m_l = other.m_l;
        if (other.m_type == TVarType::String)
            m_s = other.m_s;
        else if (other.m_type == TVarType::Array)
            m_array = other.m_array;
    }
    Variant(Variant&& other) noexcept
        : m_type(other.m_type), m_wide(other.m_wide), m_unsigned(other.m_unsigned),
          m_bytes(other.m_bytes) {
        m_l = other.m_l;
        if (other.m_type == TVarType::String)
            m_s = std::move(other.m_s);
        else if (other.m_type == TVarType::Array)
            m_array = std::move(other.m_array);
    }
    Variant& operator=(const Variant& other) {
        if (this != &other) {
            AssignShared(other.m_type == TVarType::String ? &other.m_s : nullptr,
                         other.m_type == TVarType::Array ? &other.m_array : nullptr);
            m_type = other.m_type;
            m_wide = other.m_wide;
            m_unsigned = other.m_unsigned;
            m_bytes = other.m_bytes;
            m_l = other.m_l;
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            if (other.m_type == TVarType::String)
                m_s = std::move(other.m_s);
            else if (!m_s.isNull())
                m_s = QString();
            if (other.m_type == TVarType::Array)
                m_array = std::move(other.m_array);
            else if (m_array)
                m_array.reset();
            m_type = other.m_type;
            m_wide = other.m_wide;
            m_unsigned = other.m_unsigned;
            m_bytes = other.m_bytes;
            m_l = other.m_l;
        }
        return *this;
    }
    ~Variant() = default;
    Variant(bool value) : m_type(TVarType::Boolean) {
        m_l = 0;
        m_b = value;
    }
    Variant(int value) : m_type(TVarType::Integer) {
        m_l = 0;
        m_i = value;
    }
    Variant(qint64 value) : m_type(TVarType::Int64) { m_l = value; }
    Variant(double value) : m_type(TVarType::Double) { m_d = value; }
    Variant(const QString& value) : m_type(TVarType::String), m_s(value) { m_l = 0; }
    Variant(QString&& value) : m_type(TVarType::String), m_s(std::move(value)) { m_l = 0; }
    Variant(const char* value) : m_type(TVarType::String), m_s(QString::fromUtf8(value)) {
        m_l = 0;
    }
    Variant(const QList<Variant>& items);

    static Variant Null();
    static Variant FromDateTime(TDateTime value);
    static Variant FromCurrency(qint64 scaledBy10000);
    static Variant FromCurrency(double value);
    static Variant FromQVariant(const QVariant& value);
    // A text of the automation kind (16-bit text). It behaves as a String everywhere except
    // where a check asks for the plain text kind (the expression functions' "S" parameters).
    static Variant FromWideString(const QString& value);
    // An unsigned 64-bit whole number: an Int64 whose bits read as unsigned where the value
    // becomes text or a real number.
    static Variant FromUInt64(quint64 value);
    // A byte array (a BLOB's content): every byte kept as it is. It reads as a text of one
    // character per byte (Latin-1) wherever a text is asked for, binds to a database as
    // binary and is stored in project files in the binary form.
    static Variant FromBytes(const QByteArray& bytes);

    TVarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == TVarType::Empty; }
    bool IsNull() const { return m_type == TVarType::Null; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsString() const { return m_type == TVarType::String; }
    bool IsWideString() const { return m_type == TVarType::String && m_wide; }
    bool IsUInt64() const { return m_type == TVarType::Int64 && m_unsigned; }
    bool IsBytes() const { return m_type == TVarType::String && m_bytes; }
    bool IsBoolean() const { return m_type == TVarType::Boolean; }
    bool IsDate() const { return m_type == TVarType::Date; }
    bool IsArray() const { return m_type == TVarType::Array; }
    // Integer, Int64 (and Boolean for IsOrdinal).
    bool IsOrdinal() const;
    // Integer, Int64, Double, Currency.
    bool IsNumeric() const;
    bool IsFloat() const { return m_type == TVarType::Double || m_type == TVarType::Currency; }

    // Unchecked reads and in-place writes for hot loops that have checked Type() already.
    double DoubleValue() const { return m_d; }
    bool BooleanValue() const { return m_b; }
    void SetDouble(double value) {
        SetScalar(TVarType::Double);
        m_d = value;
    }
    void SetBoolean(bool value) {
        SetScalar(TVarType::Boolean);
        m_l = 0;
        m_b = value;
    }

    // The class library's name of the type, as conversion messages show it.
    QString TypeName() const;
    static QString TypeName(TVarType type);

    // Null and Empty give the empty text; Booleans "True"/"False"; numbers and dates in the
    // process's format settings.
    QString ToString() const;
    bool ToBool() const;
    int ToInt() const;
    qint64 ToInt64() const;
    double ToDouble() const;
    qint64 ToCurrency() const; // scaled by 10000
    TDateTime ToDateTime() const;
    const QList<Variant>& ToArray() const;
    // The bytes of a byte array; any other value's text in Latin-1 (one byte per character).
    QByteArray ToBytes() const;

    // Converts to the given type by the rules above (Empty and Null stay as they are).
    Variant AsType(TVarType type) const;
    QVariant ToQVariant() const;

    // Same type and value (no conversion): what "has this value changed" needs.
    bool IsIdentical(const Variant& other) const;

    [[noreturn]] void RaiseCastError(TVarType target) const;

private:
    void SetScalar(TVarType type) {
        if (m_type == TVarType::String)
            m_s = QString();
        else if (m_type == TVarType::Array)
            m_array.reset();
        m_type = type;
        m_wide = false;
        m_unsigned = false;
        m_bytes = false;
    }
    void AssignShared(const QString* s, const std::shared_ptr<QList<Variant>>* a) {
        if (s)
            m_s = *s;
        else if (!m_s.isNull())
            m_s = QString();
        if (a)
            m_array = *a;
        else if (m_array)
            m_array.reset();
    }

    TVarType m_type = TVarType::Empty;
    union {
        bool m_b;
        qint32 m_i;
        qint64 m_l = 0; // every value starts defined, so copies never read garbage
        double m_d;     // Double and Date
        qint64 m_c;     // Currency, scaled by 10000
    };
    bool m_wide = false;
    bool m_unsigned = false;
    bool m_bytes = false; // a String that holds a byte array, one character per byte
    QString m_s;
    std::shared_ptr<QList<Variant>> m_array;
};

Q_DECLARE_METATYPE(Variant)

// "True" / "False".
QString BoolToStr(bool value);

// The value as text for messages: never raises (arrays show their type name).
QString VarToStrSafe(const Variant& value);

// A byte array as log lines show it: its size and the first bytes in hexadecimal
// ("4 bytes: 00 01 FF 80"), never the raw bytes.
QString BytesPreview(const QByteArray& bytes);
