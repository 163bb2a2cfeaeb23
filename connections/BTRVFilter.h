#pragma once

// The extended filter of a Btrieve table: a flat filter text turned into the request of the
// engine's extended get and step operations, so that the engine returns only records that
// pass its terms (the dataset filter still tests each one).

#include "core/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TBTRVTable;

struct TBTRVExpression {
    QString FieldName;
    quint8 Operator = 1; // 1 "=", 2 ">", 3 "<", 4 "<>", 5 ">=", 6 "<="
    Variant Value;
    quint8 Connector = 0; // 0 last, 1 AND, 2 OR
};

class TExtendedFilter {
public:
    explicit TExtendedFilter(TBTRVTable* table) : m_table(table) {}

    QString Filter() const { return m_text; }
    void SetFilter(const QString& text);
    // foCaseInsensitive and foNoPartialCompare of the table's filter options.
    void SetOptions(int filterOptions);
    bool CaseInsensitive() const { return m_caseInsensitive; }
    bool NoPartialCompare() const { return m_noPartialCompare; }
    void Clear();
    void Build();
    const std::vector<TBTRVExpression>& Terms() const { return m_terms; }
    bool HasOr() const;
    int RecordsPerCall() const { return m_recordsPerCall; }
    void SetRecordsPerCall(int value);
    // The request for records of recordLength bytes, built first when needed.
    QByteArray Descriptor(int recordLength);
    // Derives the text from a dataset filter: only what the engine can evaluate is kept, so
    // that every record the dataset filter passes also passes the engine's terms.
    void AnalyzeFilter(const QString& datasetFilter, int filterOptions);

    // Where a filtered scan of the current key may start: for each of its fields (names
    // separated by ";") in order, the smallest value a term allows, as "value;...;" with ";"
    // for each field left; empty when the first field gets none or a term is joined by OR.
    QString KeyStartValues(const QString& indexFields);
    std::vector<Variant> KeyStartVariants(const QString& indexFields);
    // True when no record after (moving forward) or before (moving backward) this record
    // image on the current key can pass the terms on the key's first field.
    bool BeyondLastMatch(const QString& indexFields, const QByteArray& record);
    bool BeforeFirstMatch(const QString& indexFields, const QByteArray& record);

private:
    struct TWalk;
    struct TNode;
    void ParseFilter();
    bool IsAlternateField(const QString& name) const;
    // Whether the engine compares a term on the field in the order of a key segment with
    // these flags, so that the key order can bound what passes.
    bool TermFollowsKeyOrder(const class TBTRVField& field, quint16 segmentFlags) const;
    bool PastMatch(const QString& indexFields, const QByteArray& record, bool forward);
    QString TermText(const TNode& node) const;
    bool Convertible(const TNode& node) const;
    TWalk Walk(const std::vector<TNode>& nodes, int index, bool underOr, bool context, bool collect,
               QStringList& out) const;
    QByteArray BuildRequest(int recordLength);
    [[noreturn]] void Fail(const QString& text) const;

    TBTRVTable* m_table;
    QString m_text;
    bool m_caseInsensitive = false;
    bool m_noPartialCompare = false;
    std::vector<TBTRVExpression> m_terms;
    QByteArray m_request;
    int m_requestLength = -1;
    int m_recordsPerCall = 1;
};
