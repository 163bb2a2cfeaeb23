#pragma once

// The filter language of datasets without a query engine of their own: a filter text is
// parsed once into items in postfix order and then evaluated against the dataset's current
// record with a stack of Boolean values.

#include "core/Variant.h"
#include "qzDataSet.h"

#include <QString>

#include <memory>
#include <vector>

class TqzFilterParser {
public:
    // Token types.
    enum {
        ttOther = 0,
        ttEnd,
        ttWord,
        ttOperator,
        ttOpen,
        ttClose,
        ttName,
        ttString,
        ttNumber,
        ttDate,
        ttBool,
        ttNull
    };

    explicit TqzFilterParser(const QString& text);
    void NextToken();
    int TokenType() const { return m_tokenType; }
    const QString& Token() const { return m_token; }

private:
    QString m_text;
    int m_pos = 0;
    int m_tokenType = ttEnd;
    QString m_token;
};

class TqzBooleanStack {
public:
    int Length() const { return int(m_values.size()); }
    void SetLength(int value); // reallocates and resets
    int Position() const { return m_position; }
    void Reset() { m_position = 0; }
    void Push(bool value);
    bool Pop();

private:
    std::vector<bool> m_values;
    int m_position = 0;
};

// Comparison operator codes as the tokenizer gives them.
enum : int {
    fopEqual = 1,
    fopGreater = 2,
    fopLess = 3,
    fopNotEqual = 4,
    fopGreaterOrEqual = 5,
    fopLessOrEqual = 6,
    fopAnd = 7,
    fopOr = 8,
    fopNot = 9,
    fopBits = 10,
    fopIsNull = 11,
};

struct TFilterItem {
    int RecType = 1; // 1 comparison, 2 operator
    // comparison
    TField* Field = nullptr;
    int Operator = 0;
    Variant Value;
    TField* SecondField = nullptr;
    // operator item: fopAnd, fopOr or fopNot in Operator
};

class TqzDBFilter {
public:
    explicit TqzDBFilter(TDataSet* dataSet);
    ~TqzDBFilter();

    TDataSet* Dataset() const { return m_dataSet; }
    const QString& Filter() const { return m_filter; }
    // Stores the text; it is parsed at the next Evaluate or BuildFilter.
    void SetFilter(const QString& text);
    TFilterOptions Options() const { return m_options; }
    void SetOptions(TFilterOptions options) { m_options = options; }

    void ClearFilter() { m_list.clear(); }
    bool IsEmpty() const { return m_list.empty(); }
    // Raises the grammar's messages, each starting with the dataset's component name.
    void BuildFilter();
    // True when the dataset's current record passes.
    bool Evaluate();
    const std::vector<TFilterItem>& List() const { return m_list; }

private:
    void ParseOrChain(TqzFilterParser& p);
    void ParseAndChain(TqzFilterParser& p);
    void ParseCondition(TqzFilterParser& p);
    void ParseComparison(TqzFilterParser& p);
    TField* LookupField(const QString& name) const;
    [[noreturn]] void Fail(const QString& text) const;
    bool Compare(const TFilterItem& item) const;

    TDataSet* m_dataSet;
    QString m_filter;
    TFilterOptions m_options = 0;
    std::vector<TFilterItem> m_list;
    TqzBooleanStack m_stack;
};

// The text comparison of the filter language (exposed for the tests of its rules).
bool FilterCompareText(const QString& field, const QString& pattern, int op,
                       TFilterOptions options);
