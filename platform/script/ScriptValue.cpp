#include "ScriptValue.h"

#include "ScriptEngine.h"

#include <QObject>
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
        if (bits == 64)
            return std::numeric_limits<qint64>::max();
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
        if (v.i >= std::numeric_limits<qint32>::min() && v.i <= std::numeric_limits<qint32>::max())
            return Variant(int(v.i));
        return Variant(qint64(v.i));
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
        case TFloatKind::Currency:
            return Variant::FromCurrency(v.d);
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

void VariantToValue(const Variant& src, TValue& dst, const TScriptType* type) {
    switch (type->kind) {
    case TTypeKind::Integer:
        dst.i = TruncateOrdinal(type->bits <= 32 ? qint64(src.ToInt()) : src.ToInt64(), type);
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
        else if (type->floatKind == TFloatKind::Currency)
            dst.d = double(src.ToCurrency()) / 10000.0;
        else
            dst.d = src.ToDouble();
        break;
    case TTypeKind::Variant:
        SetValueVariant(dst, src);
        break;
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray: {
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
        for (int k = 0; k < 64; ++k)
            if ((quint64(v.i) >> k) & 1)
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
