#pragma once

// Named stacks and queues of values that projects keep between actions.

#include "core/Variant.h"

#include <QList>

#include <memory>

class TStackQueueItem {
public:
    explicit TStackQueueItem(const Variant& value = Variant()) : Value(value) {}
    Variant Value;
};

class TqzStackQueue {
public:
    TqzStackQueue() = default;
    virtual ~TqzStackQueue();
    TqzStackQueue(const TqzStackQueue&) = delete;
    TqzStackQueue& operator=(const TqzStackQueue&) = delete;

    void Push(const Variant& value);
    void AddItem(std::unique_ptr<TStackQueueItem> item);
    int Count() const { return int(m_items.size()); }

    // The next item: removed and handed to the caller, or copied out and freed, or only
    // looked at. An empty container raises the list index error.
    virtual std::unique_ptr<TStackQueueItem> PopItem() = 0;
    virtual void Pop(Variant& value) = 0;
    virtual TStackQueueItem* PeekItem() = 0;
    virtual void Peek(Variant& value) = 0;

protected:
    // Index of the next item in the list, or the index the error names when empty.
    std::unique_ptr<TStackQueueItem> TakeAt(qsizetype index);
    TStackQueueItem* At(qsizetype index) const;

    QList<TStackQueueItem*> m_items; // owned
};

// Last in, first out.
class TqzStack : public TqzStackQueue {
public:
    std::unique_ptr<TStackQueueItem> PopItem() override { return TakeAt(m_items.size() - 1); }
    void Pop(Variant& value) override { value = PopItem()->Value; }
    TStackQueueItem* PeekItem() override { return At(m_items.size() - 1); }
    void Peek(Variant& value) override { value = PeekItem()->Value; }
};

// First in, first out.
class TqzQueue : public TqzStackQueue {
public:
    std::unique_ptr<TStackQueueItem> PopItem() override { return TakeAt(0); }
    void Pop(Variant& value) override { value = PopItem()->Value; }
    TStackQueueItem* PeekItem() override { return At(0); }
    void Peek(Variant& value) override { value = PeekItem()->Value; }
};
