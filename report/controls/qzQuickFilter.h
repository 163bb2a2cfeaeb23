#pragma once

// The data grid's quick filter without the grid: the items the user builds by typing into a
// column, the typing rules, the delayed applying (a clock and a due time, so that fast typing
// is collected and tests can drive the time), the last filter that gave records, and the two
// ways an owner applies the items: as filter items of a connection (bound as values) or as a
// record test on a dataset. The typed text is always a value: it never becomes part of a
// filter text or of SQL, so a quote or an operator in it matches itself.

#include "connections/OrvaneDatabaseConnection.h"
#include "core/Variant.h"

#include <QList>
#include <QString>

#include <functional>

class TDataSet;

enum TQuickFilterType { qftFirst, qftMinMax, qftEqual, qftNotEqual };

struct TqzQuickFilterItem {
    QString FieldName;
    TQuickFilterType FilterType = qftFirst;
    Variant Min;
    Variant Max;
};

class TqzQuickFilter {
public:
    int Count() const { return int(m_items.size()); }
    TqzQuickFilterItem& Items(int index) { return m_items[index]; }
    const TqzQuickFilterItem& Items(int index) const { return m_items[index]; }
    TqzQuickFilterItem& Add();
    // The first item of that field (names ignoring case), or nullptr.
    TqzQuickFilterItem* FindItem(const QString& name);
    void Remove(const QString& name);
    void Clear() { m_items.clear(); }
    bool operator==(const TqzQuickFilter& other) const;

private:
    QList<TqzQuickFilterItem> m_items;
};

// True when a field's value passes one item: qftFirst as "starts with" (ignoring case, "*"
// any run of characters and "?" any one character, everything else itself), a range between
// Min and Max (an empty bound is open), equal and not equal.
bool QuickFilterItemMatches(const TqzQuickFilterItem& item, const Variant& value);
// The characters of text that "Min*" of a qftFirst item matches, for painting them apart.
QList<bool> QuickFilterMarks(const QString& pattern, const QString& text);

// The items as filter items of a connection: qftFirst as LIKE on Min, a range as
// BETWEEN, equal and not equal; each with the field's type in dataSet.
TOrvaneFilterItems QuickFilterToFilterItems(const TqzQuickFilter& filter, const TDataSet& dataSet);
// Filters a dataset by the items through its record test (no filter text); an empty filter
// shows every record again. Answers whether any record passes.
bool ApplyQuickFilter(TDataSet& dataSet, const TqzQuickFilter& filter);

// What typing into a column does to the quick filter, and when the filter is applied.
class TQuickFilterTyping {
public:
    enum TKeyResult { krIgnored, krChanged, krRefused, krNotPossible, krNotImplemented };

    TqzQuickFilter QuickFilter;
    bool UseQuickFilterForm = false;
    // Milliseconds of a monotonic clock; tests pin it.
    std::function<qint64()> Clock;
    // Asks for a range; true when the user confirmed it (Min and Max set on the item).
    std::function<bool(TqzQuickFilterItem& item)> OnShowQuickFilterForm;
    // Applies QuickFilter; true when it gave records.
    std::function<bool()> OnQuickFilter;
    // The status text after applying: "" when it gave records, else "Nothing in filter".
    QString StatusText;

    TQuickFilterTyping();

    // One key in the selected column: a printable character, or Backspace (QChar(8));
    // rangeKey is Ctrl+Space (ask for a range at once, replacing the column's item).
    TKeyResult Key(const QString& fieldName, TFieldType type, bool calculated, QChar key,
                   bool rangeKey = false);
    // Removes the item of one column and arms applying (or clears when none remain).
    void ClearOnColumn(const QString& fieldName);
    void Clear(); // removes every item and applies at once
    void Changed() { Arm(10); }

    // The due time of the pending applying, or -1.
    qint64 Due() const { return m_due; }
    // Applies when the due time has come; true when it applied. The grid calls it from its
    // timer; tests call it with the pinned clock moved on.
    bool Poll();
    int AppliedCount() const { return m_applied; }
    const TqzQuickFilter& LastGoodFilter() const { return m_lastGood; }

private:
    void Arm(int delay);
    void Apply();

    TqzQuickFilter m_lastGood;
    qint64 m_due = -1;
    int m_applied = 0;
};
