#pragma once

// The component model: a QObject whose Q_PROPERTYs are its stored properties, written in
// declaration order by the text component stream. Defaults and "stored when" rules that Qt
// cannot express live here:
//  - Q_CLASSINFO("default:Name", "value") declares a default; the property is written only
//    when its value differs;
//  - a text property is written only when not empty;
//  - any other property without a declared default is always written;
//  - a class overrides IsStored() for the few properties with a rule of their own.

#include <QList>
#include <QObject>
#include <QString>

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
