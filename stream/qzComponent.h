#pragma once

// The component model: a QObject whose Q_PROPERTYs are its stored properties, written in
// declaration order by the text component stream. Defaults and "stored when" rules that Qt
// cannot express live here:
//  - Q_CLASSINFO("default:Name", "value") declares a default; the property is written only
//    when its value differs;
//  - a text property is written only when not empty;
//  - any other property without a declared default is always written;
//  - a class overrides IsStored() for the few properties with a rule of their own.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(QObject* owner = nullptr);
    ~TComponent() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // nullopt-like tri-state: Default applies the rules above, Yes/No decide.
    enum class TStoredRule { Default, Yes, No };
    virtual TStoredRule IsStored(const char* propertyName) const;

    // Streaming hooks: the children written after the properties, the parent set while a
    // stream is read, and the notification once reading has finished.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc) const;
    virtual void SetParentComponent(TComponent* parent);
    virtual void Loaded() {}

    // True while the stream reads or writes this component (password values are coded then).
    bool IsLoading() const { return m_loading; }
    bool IsWriting() const { return m_writing; }
    void SetLoading(bool value) { m_loading = value; }
    void SetWriting(bool value) { m_writing = value; }

private:
    bool m_loading = false;
    bool m_writing = false;
};

class TCollection;

// An item of a collection; stored properties are its Q_PROPERTYs.
class TCollectionItem : public QObject {
    Q_OBJECT
public:
    explicit TCollectionItem(TCollection* collection = nullptr);
    TCollection* Collection() const { return m_collection; }
    int Index() const;
    virtual TComponent::TStoredRule IsStored(const char* propertyName) const;

private:
    friend class TCollection;
    TCollection* m_collection = nullptr;
};

// An owned, ordered list of items of one class; written as a collection "< item ... end >".
class TCollection : public QObject {
    Q_OBJECT
public:
    explicit TCollection(QObject* owner = nullptr);
    ~TCollection() override;

    int Count() const { return int(m_items.size()); }
    TCollectionItem* Item(int index) const; // raises the list index error when out of range
    // Appends a new item of the collection's item class.
    TCollectionItem* AddItem();
    void Delete(int index);
    // Moves an item to another place, the others keeping their order.
    void Move(int from, int to);
    void Clear();
    // Replaces the items by copies of other's (same item class), property by property.
    void Assign(const TCollection& other);
    // The owner whose properties hold this collection (for "is it being read or written").
    QObject* Owner() const { return m_owner; }

protected:
    virtual TCollectionItem* CreateItem() = 0;

private:
    QObject* m_owner;
    QList<TCollectionItem*> m_items; // owned
};

// ---------------------------------------------------------------- stream metadata

// What a stored property holds, as far as the text component stream is concerned.
enum class TPropertyKind {
    Unsupported, // not streamed
    Boolean,
    Integer,
    Int64,
    Float,
    Single,
    String,
    Enumeration, // Q_ENUM, written as its identifier
    Set,         // Q_FLAG, written as [a, b]
    Strings,     // QStringList, written as Name.Strings = ( ... )
    Binary,      // QByteArray, written as { hex }
    Variant,     // the Variant value type, written by its kind
    Collection,  // a TCollection reachable through the property
    Object,      // a sub-object whose properties are written with dotted names
};

struct TStreamProperty {
    QMetaProperty Property;
    QByteArray Name;
    TPropertyKind Kind = TPropertyKind::Unsupported;
    bool HasDefault = false;
    QVariant Default; // of the property's own type
};

// The streamed properties of a class in declaration order (base classes first), with
// QObject's objectName left out: the component name is the block header's business.
class TStreamClassInfo {
public:
    explicit TStreamClassInfo(const QMetaObject* meta);
    const QList<TStreamProperty>& Properties() const { return m_properties; }
    // Property names compare ignoring case, as in stored files.
    const TStreamProperty* Find(const QString& name) const;

private:
    QList<TStreamProperty> m_properties;
    QHash<QString, int> m_byLowerName;
};

// Built once per class and kept for the process; safe from any thread.
const TStreamClassInfo& StreamClassInfo(const QMetaObject* meta);

// The class's own rule for a property (TComponent::IsStored or TCollectionItem::IsStored).
TComponent::TStoredRule StoredRuleOf(const QObject* object, const char* propertyName);

// Whether the writer writes this property of object: the class's own rule first, then
// "differs from the declared default", then the kind's rule (texts, lists, binaries and
// variants when not empty, floats when not 0, the rest always). When it is, value (when given)
// receives the value the property holds, so that the writer reads it only once (left invalid
// for collections and sub-objects).
bool IsPropertyStored(const QObject* object, const TStreamProperty& property,
                      QVariant* value = nullptr);

// The object reached through an Object or Collection property (nullptr when unset).
QObject* SubObject(const QObject* object, const TStreamProperty& property);

// Enumeration and set values by their ordinal, whatever the size of the enum type.
qint64 OrdinalValue(const QVariant& value);
QVariant OrdinalVariant(QMetaType type, qint64 value);
