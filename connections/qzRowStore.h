#pragma once

// The records a dataset has read, kept as bytes: one tag byte per value, then its payload
// (numbers and dates as 4 or 8 bytes, texts and byte arrays as a length and their
// characters, one byte each where every one fits). A Variant per field costs several times
// the value it holds, and a million rows read both ways made that the dataset's whole
// footprint. Rows are packed into large blocks; a row stays where it is until Clear, so a
// row's address serves as its identity (a changed record is added anew).

#include "core/Variant.h"

#include <cstddef>
#include <vector>

// Memory for the large arrays a dataset keeps (the row store's blocks, the record index):
// from 2 MB on, whole 2 MB pages where the system gives them. Every fresh 4 KB page costs a
// page fault, and a million rows kept both ways took longer to fault their memory in than to
// be read; smaller arrays come from the heap as usual.
void* AllocateLarge(size_t size);
void FreeLarge(void* memory, size_t size);

template <typename T> struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() = default;
    template <typename U> TLargeAllocator(const TLargeAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeLarge(p, n * sizeof(T)); }
    template <typename U> bool operator==(const TLargeAllocator<U>&) const { return true; }
};

class TRowStore {
public:
    TRowStore() = default;
    ~TRowStore() { Clear(); }
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    // Copies count values into the store and returns where the row starts.
    const char* Add(const Variant* values, int count);
    // Reads the first count values of a row into out.
    void Read(const char* row, int count, Variant* out) const;
    // Forgets every row (their addresses become invalid).
    void Clear();
    // Bytes taken by the rows so far (the blocks' unused ends not counted).
    size_t UsedBytes() const { return m_used; }

private:
    char* Reserve(size_t size);
    char* NewBlock(size_t size, bool large);

    struct TBlock {
        char* Data;
        size_t Size;
        bool Large; // from AllocateLarge, else from the heap
    };
    std::vector<TBlock> m_blocks;
    char* m_free = nullptr; // the unused part of the last block
    size_t m_freeSize = 0;
    size_t m_used = 0;
    // Values that have no byte form (arrays), by their number in the row's payload.
    std::vector<Variant> m_others;
    std::vector<char> m_encoded; // the row being written
};
