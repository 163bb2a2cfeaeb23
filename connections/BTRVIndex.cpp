/*
 * Keeps a table's keys as a list of indexes, each with a name, key number, flags and ordered
 * segments, beside a separate map from key numbers to names. AddIndexSegment builds them piece by
 * piece: the first call for a name creates the index, later ones extend it. An index reaches its
 * siblings through its owner when it is renamed. IndexNameOf asks the indexes first and then the
 * map, which outlives Clear.
 */
#include "BTRVIndex.h"

#include "BTRVTables.h"

#include "core/qzExceptions.h"

void TBTRVIndex::SetName(const QString& name) {
    // An index without an owner takes any name. The match is exact, so names differing only in
    // case can coexist, and FindIndex then returns the one added first.
    if (m_owner) {
        for (int i = 0; i < m_owner->Count(); ++i) {
            const TBTRVIndex& other = m_owner->Item(i);
            if (&other != this && other.Name() == name)
                throw Exception(QStringLiteral("Index with name %1 already exists.").arg(name));
        }
    }
    m_name = name;
}

void TBTRVIndex::AddSegment(const QString& field, quint16 flags, quint8 nullValue) {
    // The index's flags are merged in as they stand now, so they must be set before the segment is
    // added: index flags 0x0003 and segment flags 0x0010 are stored as 0x0013.
    m_segments.push_back({field, quint16(flags | m_flags), nullValue});
}

void TBTRVIndex::SetSegmentFlags(int index, quint16 flags) {
    m_segments.at(size_t(index)).Flags = quint16(flags | m_flags);
}

void TBTRVIndex::RenameSegmentField(const QString& oldName, const QString& newName) {
    for (TBTRVSegment& s : m_segments) {
        if (s.Field.compare(oldName, Qt::CaseInsensitive) == 0)
            s.Field = newName;
    }
}

QString TBTRVIndex::Fields() const {
    QStringList names;
    for (const TBTRVSegment& s : m_segments)
        names << s.Field;
    return names.join(QLatin1Char(';'));
}

void TBTRVIndex::Assign(const TBTRVIndex& other) {
    // Copied directly, without the duplicate check of SetName; the receiving index keeps its own
    // owner.
    m_name = other.m_name;
    m_number = other.m_number;
    m_flags = other.m_flags;
    m_acs = other.m_acs;
    m_segments = other.m_segments;
}

TBTRVIndex& TBTRVIndexes::Add() {
    m_items.push_back(std::make_unique<TBTRVIndex>(this));
    // Each index lives in its own allocation, so this reference survives further additions and
    // ends with Clear or Assign.
    return *m_items.back();
}

TBTRVIndex* TBTRVIndexes::FindIndex(const QString& name) const {
    for (const auto& i : m_items) {
        if (i->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i.get();
    }
    return nullptr;
}

TBTRVIndex& TBTRVIndexes::IndexByName(const QString& name) const {
    if (TBTRVIndex* i = FindIndex(name))
        return *i;
    throw Exception(QStringLiteral("Can't find index with name %1 on table %2")
                        .arg(name, m_table ? m_table->TableName() : QString()));
}

void TBTRVIndexes::AddIndexSegment(const QString& name, int number, quint8 acs, quint8 nullValue,
                                   const QString& field, quint16 flags) {
    if (field.isEmpty())
        throw Exception(QStringLiteral("AField is empty string"));
    TBTRVIndex* index = nullptr;
    for (const auto& i : m_items) {
        if (i->Name() == name)
            index = i.get();
    }
    if (!index) {
        index = &Add();
        index->SetName(name);
    }
    index->SetNumber(number);
    index->SetIndexFlags(flags);
    index->SetACS(acs);
    index->AddSegment(field, flags, nullValue);
}

QString TBTRVIndexes::IndexNameOf(int number) const {
    for (const auto& i : m_items) {
        if (i->Number() == number)
            return i->Name();
    }
    auto it = m_names.find(QString::number(number));
    if (it != m_names.end())
        return it->second;
    // A key 3 that nobody named is called "3".
    return QString::number(number);
}

void TBTRVIndexes::SetIndexNameOf(int number, const QString& name) {
    for (const auto& i : m_items) {
        if (i->Number() == number)
            i->SetName(name);
    }
    m_names[QString::number(number)] = name;
}

void TBTRVIndexes::Assign(const TBTRVIndexes& other) {
    m_items.clear();
    for (const auto& i : other.m_items) {
        TBTRVIndex& copy = Add();
        copy.Assign(*i);
    }
    m_names = other.m_names;
}
