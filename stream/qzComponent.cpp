/*
 * Provides the base classes of streamable objects and the property metadata that decides how they
 * are stored. StreamClassInfo builds one table per class and keeps it; while building, KindOf
 * sorts each property into a stream kind and ParseDefault reads its declared default.
 * IsPropertyStored then uses a table entry to tell whether an object's current value needs
 * writing, after asking the object itself through StoredRuleOf. Collections own their items and
 * copy them property by property.
 */
#include "qzComponent.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"

#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QMutex>

#include <memory>
#include <unordered_map>

TComponent::TComponent(QObject* owner) : QObject(owner) {}

TComponent::~TComponent() = default;

TComponent::TStoredRule TComponent::IsStored(const char*) const {
    // Default leaves the decision to IsPropertyStored, which compares the value with the declared
    // default.
    return TStoredRule::Default;
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&) const {}

void TComponent::SetParentComponent(TComponent*) {}

TCollectionItem::TCollectionItem(TCollection* collection) : m_collection(collection) {}

int TCollectionItem::Index() const {
    if (!m_collection)
        return -1;
    // The position is searched for at each call rather than kept, so it stays right after Move and
    // Delete.
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Item(i) == this)
            return i;
    return -1;
}

TComponent::TStoredRule TCollectionItem::IsStored(const char*) const {
    return TComponent::TStoredRule::Default;
}

TCollection::TCollection(QObject* owner) : m_owner(owner) {}

TCollection::~TCollection() {
    Clear();
}

TCollectionItem* TCollection::Item(int index) const {
    if (index < 0 || index >= m_items.size())
        RaiseListIndexError(index);
    return m_items.at(index);
}

TCollectionItem* TCollection::AddItem() {
    TCollectionItem* item = CreateItem();
    // The back pointer is set here whatever CreateItem passed to the item, since Index depends on
    // it.
    item->m_collection = this;
    m_items.append(item);
    return item;
}

void TCollection::Delete(int index) {
    TCollectionItem* item = Item(index);
    // The item leaves the list before it is deleted, so the list holds no dead pointer while the
    // destructor runs.
    m_items.removeAt(index);
    delete item;
}

void TCollection::Move(int from, int to) {
    // Both calls serve only as range checks; they come before the move so that a bad index changes
    // nothing.
    Item(from);
    Item(to);
    m_items.move(from, to);
}

void TCollection::Clear() {
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

void TCollection::Assign(const TCollection& other) {
    if (&other == this)
        return;
    // The old items are deleted, not reused, so pointers to them end here. Assigning a collection
    // to itself has to return earlier, or this would empty the source.
    Clear();
    for (TCollectionItem* source : other.m_items) {
        TCollectionItem* target = AddItem();
        const QMetaObject* meta = source->metaObject();
        // The item's most derived class is copied first, then its bases, so a setter in a base
        // runs after those of the derived class. Read-only properties are passed over.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty prop = meta->property(i);
            if (prop.isWritable())
                prop.write(target, prop.read(source));
        }
        // Properties of base item classes below QObject's own.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyOffset(); ++i) {
            const QMetaProperty prop = meta->property(i);
            if (prop.isWritable())
                prop.write(target, prop.read(source));
        }
    }
}

// ---------------------------------------------------------------- stream metadata

namespace {

TPropertyKind KindOf(const QMetaProperty& prop) {
    // Flags are tested first because Qt reports a flag property as an enumeration too.
    if (prop.isFlagType())
        return TPropertyKind::Set;
    if (prop.isEnumType())
        return TPropertyKind::Enumeration;
    const QMetaType type = prop.metaType();
    // Variant is compared by type because its id is given at run time and cannot be a case label.
    if (type == QMetaType::fromType<Variant>())
        return TPropertyKind::Variant;
    switch (type.id()) {
    case QMetaType::Bool:
        return TPropertyKind::Boolean;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return TPropertyKind::Integer;
    // Unsigned int goes with the 64-bit kinds because its upper half, from 2147483648 on, does not
    // fit a signed 32-bit integer.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TPropertyKind::Int64;
    case QMetaType::Double:
        return TPropertyKind::Float;
    case QMetaType::Float:
        return TPropertyKind::Single;
    case QMetaType::QString:
        return TPropertyKind::String;
    case QMetaType::QStringList:
        return TPropertyKind::Strings;
    case QMetaType::QByteArray:
        return TPropertyKind::Binary;
    default:
        break;
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject) && type.metaObject()) {
        // A collection is a QObject as well, so it must be recognised before the general object
        // case.
        if (type.metaObject()->inherits(&TCollection::staticMetaObject))
            return TPropertyKind::Collection;
        return TPropertyKind::Object;
    }
    return TPropertyKind::Unsupported;
}

// A declared default as a value of the kind's comparison type; invalid when it cannot be read.
QVariant ParseDefault(const TStreamProperty& p, const QString& text) {
    bool ok = false;
    switch (p.Kind) {
    case TPropertyKind::Boolean:
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return QVariant();
    case TPropertyKind::Integer:
    case TPropertyKind::Int64: {
        const qint64 v = text.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case TPropertyKind::Float:
    case TPropertyKind::Single: {
        const double v = text.toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case TPropertyKind::String:
        return text;
    case TPropertyKind::Enumeration: {
        // An enumeration default may be written as a number or as a key name; the number is tried
        // first.
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const int v = p.Property.enumerator().keyToValue(text.toLatin1().constData(), &ok);
        return ok ? QVariant(qint64(v)) : QVariant();
    }
    case TPropertyKind::Set: {
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        // Names may stand in brackets, separated by commas: two keys with the values 1 and 4 give
        // 5, and an empty pair of brackets gives 0, which is a valid default. A single unknown
        // name makes the whole default invalid.
        QString names = text.trimmed();
        if (names.startsWith(QLatin1Char('[')) && names.endsWith(QLatin1Char(']')))
            names = names.mid(1, names.size() - 2);
        qint64 value = 0;
        const QMetaEnum e = p.Property.enumerator();
        for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int bit = e.keyToValue(name.trimmed().toLatin1().constData(), &ok);
            if (!ok)
                return QVariant();
            value |= bit;
        }
        return value;
    }
    default:
        return QVariant();
    }
}

} // namespace

qint64 OrdinalValue(const QVariant& value) {
    // Enumerations and flags are read by their size: their metatypes do not all convert.
    const void* data = value.constData();
    switch (value.metaType().sizeOf()) {
    case 1:
        return *static_cast<const qint8*>(data);
    case 2:
        return *static_cast<const qint16*>(data);
    case 4:
        return *static_cast<const qint32*>(data);
    case 8:
        return *static_cast<const qint64*>(data);
    default:
        return value.toLongLong();
    }
}

// The reverse of OrdinalValue. The number is first narrowed to the type's size because QVariant
// copies that many bytes from the address it gets; with a two-byte type, 70000 becomes 4464. For
// other sizes the type is ignored and the result holds a plain 64-bit number.
QVariant OrdinalVariant(QMetaType type, qint64 value) {
    switch (type.sizeOf()) {
    case 1: {
        const qint8 v = qint8(value);
        return QVariant(type, &v);
    }
    case 2: {
        const qint16 v = qint16(value);
        return QVariant(type, &v);
    }
    case 4: {
        const qint32 v = qint32(value);
        return QVariant(type, &v);
    }
    case 8:
        return QVariant(type, &value);
    default:
        return QVariant(value);
    }
}

TStreamClassInfo::TStreamClassInfo(const QMetaObject* meta) {
    // Starting after QObject's own properties keeps objectName out of the stream. Qt numbers
    // inherited properties before a class's own, so the base's come first.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        TStreamProperty p;
        p.Property = meta->property(i);
        p.Name = p.Property.name();
        p.Kind = KindOf(p.Property);
        if (p.Kind == TPropertyKind::Unsupported)
            continue;
        // Qt searches class info from the most derived class upwards, so a subclass can declare
        // another default for an inherited property.
        const int info = meta->indexOfClassInfo(QByteArray("default:" + p.Name).constData());
        if (info >= 0) {
            p.Default = ParseDefault(p, QString::fromUtf8(meta->classInfo(info).value()));
            // A default that cannot be parsed counts as none declared.
            p.HasDefault = p.Default.isValid();
        }
        // A class that declares a property of its base again shadows it: the stream keeps the
        // base's place in the order and reads and writes through the class's own declaration.
        const QString lowerName = QString::fromLatin1(p.Name).toLower();
        if (const auto shadowed = m_byLowerName.constFind(lowerName);
            shadowed != m_byLowerName.constEnd()) {
            // The whole entry is replaced, kind and default included, while its index stays: a
            // property first declared at place 2 and declared again further down is still streamed
            // at place 2.
            m_properties[*shadowed] = p;
            continue;
        }
        m_byLowerName.insert(lowerName, int(m_properties.size()));
        m_properties.append(p);
    }
}

const TStreamProperty* TStreamClassInfo::Find(const QString& name) const {
    const auto it = m_byLowerName.constFind(name.toLower());
    // The pointer leads into this object's own list and is good for as long as the class info
    // lives.
    return it == m_byLowerName.constEnd() ? nullptr : &m_properties.at(*it);
}

const TStreamClassInfo& StreamClassInfo(const QMetaObject* meta) {
    static QMutex lock;
    static std::unordered_map<const QMetaObject*, std::unique_ptr<TStreamClassInfo>> cache;
    // The lock also covers the building, so two threads asking for a new class do not both build
    // it. The reference outlives the lock because entries are neither removed nor replaced.
    QMutexLocker guard(&lock);
    auto& entry = cache[meta];
    if (!entry)
        entry = std::make_unique<TStreamClassInfo>(meta);
    return *entry;
}

TComponent::TStoredRule StoredRuleOf(const QObject* object, const char* propertyName) {
    // Components and collection items share no base with IsStored, so each is tried in turn; other
    // objects follow the default rule.
    if (auto* component = qobject_cast<const TComponent*>(object))
        return component->IsStored(propertyName);
    if (auto* item = qobject_cast<const TCollectionItem*>(object))
        return item->IsStored(propertyName);
    return TComponent::TStoredRule::Default;
}

QObject* SubObject(const QObject* object, const TStreamProperty& property) {
    const QVariant value = property.Property.read(object);
    // The variant holds a pointer to some QObject class, and its bytes are read as a QObject
    // pointer without knowing that class. Call this only for properties of the Object or
    // Collection kind.
    return value.isValid() ? *static_cast<QObject* const*>(value.constData()) : nullptr;
}

// Three questions are asked in order: the object's own rule, the property's STORED attribute, then
// the value against its default. The caller's value is filled only when the property was read, so
// it stays untouched for collections, sub-objects and a rule of No.
bool IsPropertyStored(const QObject* object, const TStreamProperty& p, QVariant* value) {
    QVariant own;
    QVariant& v = value ? *value : own;
    // Collections and sub-objects are reached by the writer itself.
    const bool hasValue = p.Kind != TPropertyKind::Collection && p.Kind != TPropertyKind::Object;
    switch (StoredRuleOf(object, p.Name.constData())) {
    case TComponent::TStoredRule::Yes:
        // With a rule of Yes the value does not affect the answer, so it is read only for a caller
        // that wants it.
        if (value && hasValue)
            v = p.Property.read(object);
        return true;
    case TComponent::TStoredRule::No:
        return false;
    case TComponent::TStoredRule::Default:
        break;
    }
    if (!p.Property.isStored())
        return false;
    if (!hasValue)
        return true;
    if (p.Kind == TPropertyKind::Unsupported)
        return false;
    v = p.Property.read(object);
    switch (p.Kind) {
    case TPropertyKind::Collection:
    case TPropertyKind::Object:
    case TPropertyKind::Unsupported:
        break;
    case TPropertyKind::Strings:
        return !v.toStringList().isEmpty();
    case TPropertyKind::Binary:
        return !v.toByteArray().isEmpty();
    case TPropertyKind::Variant:
        return !v.value<Variant>().IsEmpty();
    case TPropertyKind::String: {
        const QString text = v.toString();
        return !text.isEmpty() && (!p.HasDefault || text != p.Default.toString());
    }
    case TPropertyKind::Float:
    case TPropertyKind::Single: {
        const double number = v.toDouble();
        // Without a declared default a float is compared with 0, so 0 is left out. With a default
        // of 1.5, 1.5 is left out and 0 is written.
        return p.HasDefault ? number != p.Default.toDouble() : number != 0;
    }
    case TPropertyKind::Boolean:
        // Unlike floats, booleans and the ordinal kinds below are written whenever no default is
        // declared, even when they are false or 0.
        return !p.HasDefault || v.toBool() != p.Default.toBool();
    case TPropertyKind::Integer:
    case TPropertyKind::Int64:
        return !p.HasDefault || v.toLongLong() != p.Default.toLongLong();
    case TPropertyKind::Enumeration:
    case TPropertyKind::Set:
        return !p.HasDefault || OrdinalValue(v) != p.Default.toLongLong();
    }
    return false;
}
