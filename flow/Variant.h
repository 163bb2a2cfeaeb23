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
    Variant() = default; // Empty (unassigned)
    Variant(bool value) : m_type(TVarType::Boolean) { m_b = value; }
    Variant(int value) : m_type(TVarType::Integer) { m_i = value; }
    Variant(qint64 value) : m_type(TVarType::Int64) { m_l = value; }
    Variant(double value) : m_type(TVarType::Double) { m_d = value; }
    Variant(const QString& value) : m_type(TVarType::String), m_s(value) {}
    Variant(const char* value) : m_type(TVarType::String), m_s(QString::fromUtf8(value)) {}
    Variant(const QList<Variant>& items);

    static Variant Null();
    static Variant FromDateTime(TDateTime value);
    static Variant FromCurrency(qint64 scaledBy10000);
    static Variant FromCurrency(double value);
    static Variant FromQVariant(const QVariant& value);
    // A text of the automation kind (16-bit text). It behaves as a String everywhere except
    // where a check asks for the plain text kind (the expression functions' "S" parameters).
    static Variant FromWideString(const QString& value);

    TVarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == TVarType::Empty; }
    bool IsNull() const { return m_type == TVarType::Null; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsString() const { return m_type == TVarType::String; }
    bool IsWideString() const { return m_type == TVarType::String && m_wide; }
    bool IsBoolean() const { return m_type == TVarType::Boolean; }
    bool IsDate() const { return m_type == TVarType::Date; }
    bool IsArray() const { return m_type == TVarType::Array; }
    // Integer, Int64 (and Boolean for IsOrdinal).
    bool IsOrdinal() const;
    // Integer, Int64, Double, Currency.
    bool IsNumeric() const;
    bool IsFloat() const { return m_type == TVarType::Double || m_type == TVarType::Currency; }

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

    // Converts to the given type by the rules above (Empty and Null stay as they are).
    Variant AsType(TVarType type) const;
    QVariant ToQVariant() const;

    // Same type and value (no conversion): what "has this value changed" needs.
    bool IsIdentical(const Variant& other) const;

    [[noreturn]] void RaiseCastError(TVarType target) const;

private:
    TVarType m_type = TVarType::Empty;
    union {
        bool m_b;
        qint32 m_i;
        qint64 m_l;
        double m_d; // Double and Date
        qint64 m_c; // Currency, scaled by 10000
    };
    bool m_wide = false;
    QString m_s;
    std::shared_ptr<QList<Variant>> m_array;
};

Q_DECLARE_METATYPE(Variant)

// "True" / "False".
QString BoolToStr(bool value);

// The value as text for messages: never raises (arrays show their type name).
QString VarToStrSafe(const Variant& value);
