#include "ScriptValue.h"

#include "ScriptCurrency.h"
#include "ScriptEngine.h"

#include <QObject>
#include <QRegularExpression>
#include <QVariant>

#include <limits>

namespace {

// Records and static arrays inside a value are values too; dynamic arrays, variants and
// object references inside them stay shared.
void CloneNested(TValue& v) {
    TScriptBox* b = v.box.Get();
    if (!b)
        return;
    if (dynamic_cast<TRecordBox*>(b) ||
        (dynamic_cast<TArrayBox*>(b) && static_cast<TArrayBox*>(b)->isStatic))
        v.box = TBoxRef(b->Clone());
}

} // namespace

TScriptBox* TArrayBox::Clone() const {
    auto* c = new TArrayBox;
    c->items = items;
    c->low = low;
    c->isStatic = isStatic;
    for (TValue& v : c->items)
        CloneNested(v);
    return c;
}

TScriptBox* TRecordBox::Clone() const {
    auto* c = new TRecordBox;
    c->fields = fields;
    for (TValue& v : c->fields)
        CloneNested(v);
    return c;
}

qint64 TScriptType::OrdLow() const {
    switch (kind) {
    case TTypeKind::Integer:
        if (low <= high)
            return low;
        if (bits == 64)
            return isSigned ? std::numeric_limits<qint64>::min() : 0;
        return isSigned ? -(qint64(1) << (bits - 1)) : 0;
    case TTypeKind::Enum:
        return low <= high ? low : 0;
    case TTypeKind::Boolean:
    case TTypeKind::Char:
        return subrange ? low : 0;
    default:
        return 0;
    }
}

qint64 TScriptType::OrdHigh() const {
    switch (kind) {
    case TTypeKind::Integer:
        if (low <= high)
            return high;
        if (bits == 64) // UInt64's highest is all bits set
            return isSigned ? std::numeric_limits<qint64>::max() : qint64(-1);
        return isSigned ? (qint64(1) << (bits - 1)) - 1 : (qint64(1) << bits) - 1;
    case TTypeKind::Boolean:
        return subrange ? high : 1;
    case TTypeKind::Char:
        return subrange ? high : 0xFFFF;
    case TTypeKind::Enum:
        return low <= high ? high : members.size() - 1;
    default:
        return 0;
    }
}

void InitValue(TValue& v, const TScriptType* type) {
    switch (type->kind) {
    case TTypeKind::Record: {
        auto* r = new TRecordBox;
        r->fields.resize(type->fields.size());
        for (size_t k = 0; k < type->fields.size(); ++k)
            InitValue(r->fields[k], type->fields[k].type);
        v.box = TBoxRef(r);
        break;
    }
    case TTypeKind::StaticArray: {
        auto* a = new TArrayBox;
        a->isStatic = true;
        a->low = type->low;
        a->items.resize(size_t(type->high - type->low + 1));
        if (type->elem->NeedsInit())
            for (TValue& item : a->items)
                InitValue(item, type->elem);
        v.box = TBoxRef(a);
        break;
    }
    default:
        break;
    }
}

void AssignValue(TValue& dst, const TValue& src, const TScriptType* type) {
    switch (type->kind) {
    case TTypeKind::Float:
        dst.d = src.d;
        break;
    case TTypeKind::String:
        dst.s = src.s;
        break;
    case TTypeKind::Record:
    case TTypeKind::StaticArray:
        dst.box = TBoxRef(src.box ? src.box.Get()->Clone() : nullptr);
        break;
    case TTypeKind::Variant:
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
    case TTypeKind::Class:
    case TTypeKind::Nil:
        dst.box = src.box;
        break;
    default:
        dst.i = src.i;
        break;
    }
}

qint64 TruncateOrdinal(qint64 v, const TScriptType* type) {
    if (type->kind == TTypeKind::Integer) {
        switch (type->bits) {
        case 8:
            return type->isSigned ? qint64(qint8(v)) : qint64(quint8(v));
        case 16:
            return type->isSigned ? qint64(qint16(v)) : qint64(quint16(v));
        case 32:
            return type->isSigned ? qint64(qint32(v)) : qint64(quint32(v));
        default:
            return v;
        }
    }
    if (type->kind == TTypeKind::Char)
        return qint64(quint16(v));
    if (type->kind == TTypeKind::Boolean) // one byte wide, as Boolean(256) is False
        return quint8(v) != 0;
    return v;
}

QObject* ValueObject(const TValue& v) {
    auto* b = static_cast<TObjectBox*>(v.box.Get());
    return b ? b->object.data() : nullptr;
}

void SetValueObject(TValue& v, QObject* o) {
    v.box = o ? TBoxRef(new TObjectBox(o)) : TBoxRef();
}

const Variant& ValueVariant(const TValue& v) {
    static const Variant empty;
    auto* b = static_cast<TVariantBox*>(v.box.Get());
    return b ? b->value : empty;
}

void SetValueVariant(TValue& v, const Variant& value) {
    v.box = TBoxRef(new TVariantBox(value));
}

Variant ValueToVariant(const TValue& v, const TScriptType* type) {
    switch (type->kind) {
    case TTypeKind::Integer:
        if (v.i < 0 && type->IsUnsigned64())
            return Variant::FromUInt64(quint64(v.i));
        if (v.i >= std::numeric_limits<qint32>::min() && v.i <= std::numeric_limits<qint32>::max())
            return Variant(int(v.i));
        return Variant(qint64(v.i));
    case TTypeKind::Currency:
        return Variant::FromCurrency(qint64(v.i));
    case TTypeKind::Boolean:
        return Variant(v.i != 0);
    case TTypeKind::Char:
        return Variant(QString(QChar(char16_t(v.i))));
    case TTypeKind::String:
        return Variant(v.s);
    case TTypeKind::Float:
        switch (type->floatKind) {
        case TFloatKind::DateTime:
            return Variant::FromDateTime(v.d);
        default:
            return Variant(v.d);
        }
    case TTypeKind::Variant:
        return ValueVariant(v);
    case TTypeKind::Enum:
    case TTypeKind::Set:
        return Variant(int(v.i));
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
    case TTypeKind::StaticArray: {
        QList<Variant> items;
        if (auto* a = static_cast<TArrayBox*>(v.box.Get()))
            for (const TValue& item : a->items)
                items << ValueToVariant(item, type->elem);
        return Variant(items);
    }
    default:
        return Variant();
    }
}

namespace {

// A Cardinal takes every value of its 32 unsigned bits; beyond, and for the other types of
// 32 bits or fewer, a value must fit an Integer.
qint64 Ordinal32(const Variant& src, const TScriptType* type) {
    if (type->bits == 32 && !type->isSigned) {
        const qint64 v = src.ToInt64();
        if (v >= 0 && v <= qint64(std::numeric_limits<quint32>::max()))
            return v;
    }
    return src.ToInt();
}

} // namespace

void VariantToValue(const Variant& src, TValue& dst, const TScriptType* type) {
    switch (type->kind) {
    case TTypeKind::Integer:
        dst.i = TruncateOrdinal(type->bits <= 32 ? Ordinal32(src, type) : src.ToInt64(), type);
        break;
    case TTypeKind::Enum:
    case TTypeKind::Set:
        dst.i = src.ToInt64();
        break;
    case TTypeKind::Boolean:
        dst.i = src.ToBool();
        break;
    case TTypeKind::Char: {
        if (src.IsOrdinal() && !src.IsBoolean()) {
            dst.i = quint16(src.ToInt());
        } else {
            const QString s = src.ToString();
            if (s.size() != 1)
                src.RaiseCastError(TVarType::String);
            dst.i = s.at(0).unicode();
        }
        break;
    }
    case TTypeKind::String:
        dst.s = src.ToString();
        break;
    case TTypeKind::Float:
        if (type->floatKind == TFloatKind::DateTime)
            dst.d = src.ToDateTime();
        else
            dst.d = src.ToDouble();
        break;
    case TTypeKind::Currency:
        // A currency stays exact; whole numbers and reals convert as an assignment would.
        if (src.Type() == TVarType::Currency)
            dst.i = src.ToCurrency();
        else if (src.Type() == TVarType::Integer || src.Type() == TVarType::Boolean)
            dst.i = CurrFromInt(src.ToInt64());
        else if (src.Type() == TVarType::Int64)
            dst.i =
                src.IsUInt64() ? CurrFromUInt(quint64(src.ToInt64())) : CurrFromInt(src.ToInt64());
        else
            dst.i = CurrFromDouble(src.ToDouble());
        break;
    case TTypeKind::Variant:
        SetValueVariant(dst, src);
        break;
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray: {
        if (!src.IsArray() && !src.IsEmpty())
            src.RaiseCastError(TVarType::Array);
        auto* a = new TArrayBox;
        if (src.IsArray()) {
            const QList<Variant>& items = src.ToArray();
            a->items.resize(size_t(items.size()));
            for (qsizetype k = 0; k < items.size(); ++k)
                VariantToValue(items[k], a->items[size_t(k)], type->elem);
        }
        dst.box = TBoxRef(a);
        break;
    }
    case TTypeKind::Class:
    case TTypeKind::Nil:
        dst.box.Reset();
        break;
    default:
        break;
    }
}

QVariant ValueToQVariant(const TValue& v, const TScriptType* type) {
    if (type->kind == TTypeKind::Class || type->kind == TTypeKind::Nil)
        return QVariant::fromValue(ValueObject(v));
    if (type->kind == TTypeKind::Variant)
        return QVariant::fromValue(ValueVariant(v));
    return ValueToVariant(v, type).ToQVariant();
}

void QVariantToValue(const QVariant& src, TValue& dst, const TScriptType* type) {
    if (type->kind == TTypeKind::Class) {
        SetValueObject(dst, src.value<QObject*>());
        return;
    }
    if ((type->kind == TTypeKind::Integer || type->kind == TTypeKind::Enum) &&
        src.metaType().flags() & QMetaType::IsEnumeration) {
        dst.i = src.toLongLong();
        return;
    }
    VariantToValue(Variant::FromQVariant(src), dst, type);
}

QString ValueToDisplayText(const TValue& v, const TScriptType* type) {
    switch (type->kind) {
    case TTypeKind::Enum:
        return v.i >= 0 && v.i < type->members.size() ? type->members[int(v.i)]
                                                      : QString::number(v.i);
    case TTypeKind::Set: {
        QStringList names;
        const bool wide = type->IsWideSet();
        const TWideSet members = wide ? TWideSet::From(v.s) : TWideSet();
        for (int k = 0; k < (wide ? 256 : 64); ++k)
            if (wide ? members.Has(k) : (quint64(v.i) >> k) & 1)
                names << (type->elem && type->elem->kind == TTypeKind::Enum &&
                                  k < type->elem->members.size()
                              ? type->elem->members[k]
                              : QString::number(k));
        return QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case TTypeKind::Class: {
        QObject* o = ValueObject(v);
        return o ? QStringLiteral("(%1)").arg(QString::fromLatin1(o->metaObject()->className()))
                 : QStringLiteral("nil");
    }
    case TTypeKind::Record: {
        QStringList parts;
        if (auto* r = static_cast<TRecordBox*>(v.box.Get()))
            for (size_t k = 0; k < type->fields.size(); ++k)
                parts << type->fields[k].name + QLatin1String(": ") +
                             ValueToDisplayText(r->fields[k], type->fields[k].type);
        return QLatin1Char('(') + parts.join(QLatin1String("; ")) + QLatin1Char(')');
    }
    case TTypeKind::StaticArray:
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray: {
        QStringList parts;
        if (auto* a = static_cast<TArrayBox*>(v.box.Get()))
            for (const TValue& item : a->items)
                parts << ValueToDisplayText(item, type->elem);
        return QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    default:
        return ValueToVariant(v, type).ToString();
    }
}

bool TryTextToCurr(const QString& text, qint64& value, QChar decimalSeparator) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    // The digits without the separator, and how many of them follow it.
    QString digits;
    int decimals = 0;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            if (seenSeparator)
                ++decimals;
        } else if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return false;
    int exponent = 0;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            expNegative = t[i++] == QLatin1Char('-');
        const qsizetype start = i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128 && exponent < 10000)
            exponent = exponent * 10 + (t[i++].unicode() - '0');
        if (i == start)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // value = digits * 10^(exponent - decimals), wanted in ten-thousandths.
    int shift = exponent - decimals + 4;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (shift > 0) {
        if (digits == QLatin1String("0"))
            shift = 0;
        if (digits.size() + shift > 20)
            return false;
        digits += QString(shift, QLatin1Char('0'));
        shift = 0;
    }
    // Digits past the last ten-thousandth decide the rounding: half to even.
    QString dropped;
    if (shift < 0) {
        const qsizetype keep = std::max<qsizetype>(digits.size() + shift, 0);
        dropped = digits.mid(keep);
        if (dropped.size() < -shift)
            dropped.prepend(QString(-shift - dropped.size(), QLatin1Char('0')));
        digits = keep > 0 ? digits.left(keep) : QStringLiteral("0");
    }
    if (digits.size() > 20)
        return false;
    bool ok = false;
    const quint64 whole = digits.toULongLong(&ok);
    if (!ok)
        return false;
    unsigned __int128 magnitude = whole;
    if (!dropped.isEmpty()) {
        const QChar first = dropped.at(0);
        const bool rest = dropped.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && (rest || (whole & 1))))
            magnitude += 1;
    }
    const unsigned __int128 limit =
        negative ? (unsigned __int128)(std::numeric_limits<qint64>::max()) + 1
                 : (unsigned __int128)(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return false;
    value = negative ? qint64(0 - quint64(magnitude)) : qint64(quint64(magnitude));
    return true;
}
