/*
 * Supplies default answers for the streaming hooks of components and the ownership of collection
 * items. A collection creates items through its CreateItem, links each back to itself, and is the
 * one that deletes them. Assign rebuilds the list from another collection through the Qt property
 * system, so it needs no knowledge of the item class.
 */
#include "qzComponent.h"

#include "qzExceptions.h"

#include <QMetaProperty>

TComponent::TComponent(QObject* owner) : QObject(owner) {}

TComponent::~TComponent() = default;

TComponent::TStoredRule TComponent::IsStored(const char*) const { return TStoredRule::Default; }

void TComponent::GetChildren(const std::function<void(TComponent*)>&) const {}

void TComponent::SetParentComponent(TComponent*) {}

TCollectionItem::TCollectionItem(TCollection* collection) : m_collection(collection) {}

int TCollectionItem::Index() const {
    // Searches by address, so the cost grows with the list; -1 means no collection or not in its
    // list yet.
    if (!m_collection)
        return -1;
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Item(i) == this)
            return i;
    return -1;
}

TComponent::TStoredRule TCollectionItem::IsStored(const char*) const {
    return TComponent::TStoredRule::Default;
}

TCollection::TCollection(QObject* owner) : m_owner(owner) {}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Item(int index) const {
    if (index < 0 || index >= m_items.size())
        RaiseListIndexError(index);
    return m_items.at(index);
}

TCollectionItem* TCollection::AddItem() {
    TCollectionItem* item = CreateItem();
    item->m_collection = this;
    m_items.append(item);
    return item;
}

void TCollection::Delete(int index) {
    // Item raises on a bad index before the list is touched.
    TCollectionItem* item = Item(index);
    m_items.removeAt(index);
    delete item;
}

void TCollection::Clear() {
    // Each pointer leaves the list before its object is deleted, so the list holds no dangling
    // entry.
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

void TCollection::Assign(const TCollection& other) {
    if (&other == this)
        return;
    Clear();
    for (TCollectionItem* source : other.m_items) {
        TCollectionItem* target = AddItem();
        const QMetaObject* meta = source->metaObject();
        // The most derived class's own properties go first, then the inherited ones; objectName,
        // being QObject's, is not copied.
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
