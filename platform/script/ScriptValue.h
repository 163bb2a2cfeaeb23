#pragma once

// Values and types of the Pascal script engine. Scripts are statically typed, so a value
// cell carries no tag: the compiled code knows what each cell holds and reads the matching
// member directly. Strings live in the cell; arrays, records, variants and object
// references live in a small reference-counted box.

#include "core/Variant.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QObject;
class TScriptClass;
struct TScriptType;

// Intrusive reference-counted heap part of a value. The engine runs a script on one thread
// at a time, so the count needs no atomics.
class TScriptBox {
public:
    virtual ~TScriptBox() = default;
    virtual TScriptBox* Clone() const = 0;
    int m_refs = 0;
};

class TBoxRef {
public:
    TBoxRef() = default;
    explicit TBoxRef(TScriptBox* box) : m_box(box) { Retain(); }
    TBoxRef(const TBoxRef& other) : m_box(other.m_box) { Retain(); }
    TBoxRef(TBoxRef&& other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
    ~TBoxRef() { Release(); }
    TBoxRef& operator=(const TBoxRef& other) {
        if (other.m_box != m_box) {
            TScriptBox* old = m_box;
            m_box = other.m_box;
            Retain();
            if (old && --old->m_refs == 0)
                delete old;
        }
        return *this;
    }
    TBoxRef& operator=(TBoxRef&& other) noexcept {
        if (this != &other) {
            Release();
            m_box = std::exchange(other.m_box, nullptr);
        }
        return *this;
    }
    TScriptBox* Get() const { return m_box; }
    explicit operator bool() const { return m_box != nullptr; }
    void Reset() {
        Release();
        m_box = nullptr;
    }
    bool IsShared() const { return m_box && m_box->m_refs > 1; }

private:
    void Retain() {
        if (m_box)
            ++m_box->m_refs;
    }
    void Release() {
        if (m_box && --m_box->m_refs == 0)
            delete m_box;
    }
    TScriptBox* m_box = nullptr;
};

// One cell: an ordinal (integers, Boolean, Char, enumerations, sets) or float in the union,
// a string, or a box. A var parameter's cell holds the address of the cell it refers to.
struct TValue {
    union {
        qint64 i;
        double d;
        TValue* ref;
    };
    QString s;
    TBoxRef box;

    TValue() : i(0) {}
    void Clear() {
        i = 0;
        if (!s.isNull())
            s = QString();
        box.Reset();
    }
};

struct TArrayBox : TScriptBox {
    std::vector<TValue> items;
    qint64 low = 0;
    bool isStatic = false; // static arrays are values: copied with their owner
    TScriptBox* Clone() const override;
};

struct TRecordBox : TScriptBox {
    std::vector<TValue> fields;
    TScriptBox* Clone() const override;
};

struct TVariantBox : TScriptBox {
    Variant value;
    explicit TVariantBox(Variant v = Variant()) : value(std::move(v)) {}
    TScriptBox* Clone() const override { return new TVariantBox(value); }
};

// A reference to an object: host objects may be destroyed behind the script's back, so the
// pointer is guarded.
struct TObjectBox : TScriptBox {
    QPointer<QObject> object;
    explicit TObjectBox(QObject* o) : object(o) {}
    TScriptBox* Clone() const override { return new TObjectBox(object.data()); }
};

enum class TTypeKind : quint8 {
    Void,
    Integer,
    Boolean,
    Char,
    String,
    Float,
    Currency, // a whole number of ten-thousandths in the ordinal cell
    Variant,
    Enum,
    Set,
    StaticArray,
    DynArray,
    OpenArray, // "array of const" / "array of T" parameters
    Record,
    Class,
    Nil,
};

enum class TFloatKind : quint8 { Double, Single, DateTime };

struct TRecordField {
    QString name;
    TScriptType* type = nullptr;
};

struct TScriptType {
    TTypeKind kind = TTypeKind::Void;
    QString name;
    // Integer
    int bits = 64;
    bool isSigned = true;
    // Float
    TFloatKind floatKind = TFloatKind::Double;
    // Enum: members in order
    QStringList members;
    // Set, arrays: element type; static arrays: bounds
    TScriptType* elem = nullptr;
    TScriptType* indexType = nullptr; // static arrays: what Low and High answer (Char, an enum)
    // Static arrays: bounds; enumerations with explicit values: the lowest and highest.
    qint64 low = 0;
    qint64 high = -1;
    bool subrange = false; // "Mon..Fri", "'a'..'z'", "1..10": ordinals bounded by low and high
    TScriptType* base = nullptr; // subranges: the type they are a range of
    // Record
    std::vector<TRecordField> fields;
    // Class
    TScriptClass* cls = nullptr;

    bool IsOrdinal() const {
        return kind == TTypeKind::Integer || kind == TTypeKind::Boolean ||
               kind == TTypeKind::Char || kind == TTypeKind::Enum;
    }
    bool IsNumeric() const {
        return kind == TTypeKind::Integer || kind == TTypeKind::Float ||
               kind == TTypeKind::Currency;
    }
    bool IsUnsigned64() const { return kind == TTypeKind::Integer && bits == 64 && !isSigned; }
    bool IsStringLike() const { return kind == TTypeKind::String || kind == TTypeKind::Char; }
    // Sets of members above 63 (up to 255) keep their members as 256 bits in the string cell;
    // smaller sets are a bit mask in the ordinal.
    bool IsWideSet() const { return kind == TTypeKind::Set && elem && elem->OrdHigh() > 63; }
    // Types whose cells need a box allocated before use.
    bool NeedsInit() const {
        return kind == TTypeKind::Record || kind == TTypeKind::StaticArray ||
               kind == TTypeKind::Variant;
    }
    qint64 OrdLow() const;
    qint64 OrdHigh() const;
};

// The members of a set of up to 256 (IsWideSet): 256 bits kept as the 16 characters of the
// cell's string. An empty string is the empty set.
struct TWideSet {
    quint64 w[4] = {0, 0, 0, 0};
    static TWideSet From(const QString& s) {
        TWideSet r;
        for (qsizetype k = 0; k < s.size() && k < 16; ++k)
            r.w[k / 4] |= quint64(s[k].unicode()) << (16 * (k % 4));
        return r;
    }
    QString ToString() const {
        QString s(16, QChar(0));
        for (int k = 0; k < 16; ++k)
            s[k] = QChar(char16_t((w[k / 4] >> (16 * (k % 4))) & 0xFFFF));
        return s;
    }
    bool Has(qint64 k) const { return k >= 0 && k < 256 && ((w[k / 64] >> (k % 64)) & 1); }
    void Set(qint64 k, bool on) {
        if (k < 0 || k >= 256)
            return;
        if (on)
            w[k / 64] |= quint64(1) << (k % 64);
        else
            w[k / 64] &= ~(quint64(1) << (k % 64));
    }
};

// Prepares a cell of the given type (boxes of records and static arrays, an empty variant).
void InitValue(TValue& v, const TScriptType* type);
// Assignment with the type's semantics: records and static arrays are copied, everything
// else shared or copied by value.
void AssignValue(TValue& dst, const TValue& src, const TScriptType* type);
// Keeps an ordinal in the range of its integer type (wraps, as the compiled code would).
qint64 TruncateOrdinal(qint64 v, const TScriptType* type);

// Conversions between cells and the system's Variant / Qt's QVariant.
Variant ValueToVariant(const TValue& v, const TScriptType* type);
void VariantToValue(const Variant& src, TValue& dst, const TScriptType* type);
QVariant ValueToQVariant(const TValue& v, const TScriptType* type);
void QVariantToValue(const QVariant& src, TValue& dst, const TScriptType* type);
QObject* ValueObject(const TValue& v);
void SetValueObject(TValue& v, QObject* o);
const Variant& ValueVariant(const TValue& v);
void SetValueVariant(TValue& v, const Variant& value);
// Text of a value as the debugger's evaluator shows it.
QString ValueToDisplayText(const TValue& v, const TScriptType* type);
