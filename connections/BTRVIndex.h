#pragma once

// The keys of a Btrieve table: indexes with their segments, and the names given to key
// numbers (a file numbers its keys; the program names them).

#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

class TBTRVIndex;

struct TBTRVSegment {
    QString Field;
    quint16 Flags = 0;
    quint8 NullValue = 0;
};

class TBTRVIndexes;

class TBTRVIndex {
public:
    explicit TBTRVIndex(TBTRVIndexes* owner) : m_owner(owner) {}
    QString Name() const { return m_name; }
    // Raises "Index with name X already exists." when another index has exactly that name.
    void SetName(const QString& name);
    int Number() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    // Only the key-wide flags are kept (duplicates, modifiable, null, repeat, null any).
    quint16 IndexFlags() const { return m_flags; }
    void SetIndexFlags(quint16 flags) { m_flags = flags & 0x028B; }
    quint8 ACS() const { return m_acs; }
    void SetACS(quint8 acs) { m_acs = acs; }
    const std::vector<TBTRVSegment>& Segments() const { return m_segments; }
    // Stores the flags together with the index's own.
    void AddSegment(const QString& field, quint16 flags, quint8 nullValue);
    void SetSegmentFlags(int index, quint16 flags);
    // Segments on the field oldName (ignoring case) are on newName from now on.
    void RenameSegmentField(const QString& oldName, const QString& newName);
    // The segments' fields joined by ";".
    QString Fields() const;
    void Assign(const TBTRVIndex& other);

private:
    TBTRVIndexes* m_owner;
    QString m_name;
    int m_number = 0;
    quint16 m_flags = 0;
    quint8 m_acs = 0;
    std::vector<TBTRVSegment> m_segments;
};

class TBTRVIndexes {
public:
    explicit TBTRVIndexes(const class TBTRVTable* table = nullptr) : m_table(table) {}
    TBTRVIndexes(const TBTRVIndexes&) = delete;
    TBTRVIndexes& operator=(const TBTRVIndexes&) = delete;

    int Count() const { return int(m_items.size()); }
    TBTRVIndex& Item(int index) const { return *m_items.at(size_t(index)); }
    TBTRVIndex& Add();
    TBTRVIndex* FindIndex(const QString& name) const; // ignoring case
    // Raises "Can't find index with name X on table T".
    TBTRVIndex& IndexByName(const QString& name) const;
    // Adds the segment to the index of exactly that name, made when missing.
    void AddIndexSegment(const QString& name, int number, quint8 acs, quint8 nullValue,
                         const QString& field, quint16 flags);
    QString IndexNameOf(int number) const;
    void SetIndexNameOf(int number, const QString& name);
    // Empties the indexes; the names given to key numbers stay.
    void Clear() { m_items.clear(); }
    void ClearNames() { m_names.clear(); }
    void Assign(const TBTRVIndexes& other);

private:
    const TBTRVTable* m_table;
    std::vector<std::unique_ptr<TBTRVIndex>> m_items;
    std::map<QString, QString> m_names; // key number as text -> name
};
