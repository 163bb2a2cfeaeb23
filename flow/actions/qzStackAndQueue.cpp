/*
 * Holds the items as owned raw pointers, taken from a unique_ptr on the way in and wrapped in one
 * again on removal.
 */
#include "qzStackAndQueue.h"

#include "core/qzExceptions.h"

TqzStackQueue::~TqzStackQueue() {
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

void TqzStackQueue::Push(const Variant& value) {
    AddItem(std::make_unique<TStackQueueItem>(value));
}

void TqzStackQueue::AddItem(std::unique_ptr<TStackQueueItem> item) {
    m_items.append(item.release());
}

std::unique_ptr<TStackQueueItem> TqzStackQueue::TakeAt(qsizetype index) {
    // An empty stack asks for index -1 and an empty queue for 0; both fail this test.
    if (index < 0 || index >= m_items.size())
        RaiseListIndexError(index);
    return std::unique_ptr<TStackQueueItem>(m_items.takeAt(index));
}

TStackQueueItem* TqzStackQueue::At(qsizetype index) const {
    if (index < 0 || index >= m_items.size())
        RaiseListIndexError(index);
    return m_items.at(index);
}
