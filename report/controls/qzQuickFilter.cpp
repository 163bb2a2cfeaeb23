/*
 * Turns keys typed into a grid column into filter items and applies them after a short delay. Key
 * edits QuickFilter and sets a due time; the owner has to keep calling Poll, which runs
 * OnQuickFilter once that time has come. The handler puts the items on the data and answers
 * whether records remain; if none do, the last filter that gave records comes back. An owner can
 * apply items with ApplyQuickFilter, which tests each record through QuickFilterItemMatches, or
 * pass the result of QuickFilterToFilterItems to a connection.
 */
#include "qzQuickFilter.h"

#include "connections/qzDataSet.h"
#include "core/VariantOps.h"
#include "core/qzExceptions.h"

#include <QElapsedTimer>

// The reference points into m_items, so a later Add, Remove or Clear can leave it dangling.
TqzQuickFilterItem& TqzQuickFilter::Add() {
    m_items.append(TqzQuickFilterItem());
    return m_items.last();
}

TqzQuickFilterItem* TqzQuickFilter::FindItem(const QString& name) {
    for (TqzQuickFilterItem& item : m_items)
        if (item.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

void TqzQuickFilter::Remove(const QString& name) {
    // Stops at the first hit. Key adds an item only when FindItem finds none, so typing keeps at
    // most one per column.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].FieldName.compare(name, Qt::CaseInsensitive) == 0) {
            m_items.removeAt(i);
            return;
        }
}

// Order counts, and field names are compared with case, unlike in FindItem. Bounds are compared by
// their text, so a number and a string that print alike are equal.
bool TqzQuickFilter::operator==(const TqzQuickFilter& other) const {
    if (m_items.size() != other.m_items.size())
        return false;
    for (int i = 0; i < m_items.size(); ++i) {
        const TqzQuickFilterItem &a = m_items[i], &b = other.m_items[i];
        if (a.FieldName != b.FieldName || a.FilterType != b.FilterType ||
            a.Min.ToString() != b.Min.ToString() || a.Max.ToString() != b.Max.ToString())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Matching

namespace {

// Marks the characters of text matched by pattern from its start ("*" any run, "?" any one
// character, the rest itself ignoring case); false when it does not match.
bool MatchFrom(const QString& pattern, int p, const QString& text, int t, QList<bool>& marks) {
    if (p == pattern.size())
        return true; // what follows is matched by the implied trailing "*"
    const QChar c = pattern[p];
    if (c == QLatin1Char('*')) {
        // Tries the shortest run first and includes the end of the text, so "*" can match nothing.
        // "a*c" on "abcc" fails at k = 1 ("b"), matches at k = 2 and marks characters 0 and 2;
        // what "*" covers stays unmarked.
        for (int k = t; k <= text.size(); ++k)
            if (MatchFrom(pattern, p + 1, text, k, marks))
                return true;
        return false;
    }
    if (t >= text.size())
        return false;
    if (c != QLatin1Char('?') && c.toCaseFolded() != text[t].toCaseFolded())
        return false;
    // The rest has to match before this character is marked, so an attempt that fails under "*"
    // leaves no marks behind.
    if (!MatchFrom(pattern, p + 1, text, t + 1, marks))
        return false;
    marks[t] = true;
    return true;
}

// The bound as the value's kind: a text typed into the range dialog compares as a number or
// a date against number and date fields. Nothing it holds is evaluated.
bool CompareWithBound(const Variant& value, const Variant& bound, int& result) {
    // False means an open bound and leaves result untouched, which is why callers check the answer
    // before they look at cmp.
    if (bound.IsEmptyOrNull() || bound.ToString().isEmpty())
        return false;
    Variant typed = bound;
    // Only a string bound is converted; one that already has another type is compared as it is.
    if (bound.Type() == TVarType::String) {
        const QString text = bound.ToString();
        switch (value.Type()) {
        case TVarType::Date: {
            TDateTime d;
            if (!TryStrToDateTime(text, d))
                throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
            typed = Variant::FromDateTime(d);
            break;
        }
        case TVarType::Integer:
        case TVarType::Int64:
        case TVarType::Double:
        case TVarType::Currency:
            // As numbers 9 lies below "10"; compared as texts it would come after it.
            typed = Variant(StrToFloat(text));
            break;
        default:
            result = value.ToString().compare(text, Qt::CaseInsensitive);
            return true;
        }
    }
    result = VarCompareValues(value, typed);
    return true;
}

} // namespace

QList<bool> QuickFilterMarks(const QString& pattern, const QString& text) {
    // One flag per character of text. An empty pattern matches everything and marks nothing.
    QList<bool> marks(text.size(), false);
    if (!MatchFrom(pattern, 0, text, 0, marks))
        return QList<bool>(text.size(), false);
    return marks;
}

bool QuickFilterItemMatches(const TqzQuickFilterItem& item, const Variant& value) {
    switch (item.FilterType) {
    case qftFirst: {
        // An empty field starts with nothing, so it passes only while no text has been typed.
        if (value.IsEmptyOrNull())
            return item.Min.ToString().isEmpty();
        const QString text = value.ToString();
        QList<bool> marks(text.size(), false);
        return MatchFrom(item.Min.ToString(), 0, text, 0, marks);
    }
    case qftMinMax: {
        // An empty field is outside every range, even one with both bounds open.
        if (value.IsEmptyOrNull())
            return false;
        int cmp = 0;
        // With Min "10" and an empty Max, 12 passes: cmp is positive here, and the open upper
        // bound skips the next test.
        if (CompareWithBound(value, item.Min, cmp) && cmp < 0)
            return false;
        if (CompareWithBound(value, item.Max, cmp) && cmp > 0)
            return false;
        return true;
    }
    case qftEqual:
    case qftNotEqual: {
        int cmp = 0;
        // A null value or an empty Min never counts as equal, so qftNotEqual lets both cases
        // through.
        const bool equal =
            !value.IsEmptyOrNull() && CompareWithBound(value, item.Min, cmp) && cmp == 0;
        return item.FilterType == qftEqual ? equal : !equal;
    }
    }
    return false;
}

TOrvaneFilterItems QuickFilterToFilterItems(const TqzQuickFilter& filter, const TDataSet& dataSet) {
    TOrvaneFilterItems items;
    for (int i = 0; i < filter.Count(); ++i) {
        const TqzQuickFilterItem& q = filter.Items(i);
        TOrvaneFilterItem item;
        // The field name goes into the condition's text: only a field the dataset has.
        const TField* field = dataSet.FindField(q.FieldName);
        if (!field)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(q.FieldName));
        // Takes the dataset's own spelling of the name, not the one stored in the item.
        item.FieldName = field->FieldName();
        item.DataType = field->DataType();
        item.Value1 = q.Min;
        item.Value2 = q.Max;
        switch (q.FilterType) {
        case qftFirst:
            item.FilterOperator = foLike; // the connection puts the "begins with" on
            break;
        case qftMinMax:
            item.FilterOperator = foBetween;
            break;
        case qftEqual:
            item.FilterOperator = foEqual;
            break;
        case qftNotEqual:
            item.FilterOperator = foNotEqual;
            break;
        }
        items << item;
    }
    return items;
}

bool ApplyQuickFilter(TDataSet& dataSet, const TqzQuickFilter& filter) {
    if (filter.Count() == 0) {
        dataSet.OnFilterRecord = nullptr;
        dataSet.SetFiltered(false);
        return !dataSet.IsEmpty();
    }
    // The lambda holds a copy of the filter, so further typing changes nothing until the filter is
    // applied again. A record has to pass every item, and an item whose field is missing rejects
    // it.
    dataSet.OnFilterRecord = [filter](TDataSet& ds) {
        for (int i = 0; i < filter.Count(); ++i) {
            const TqzQuickFilterItem& item = filter.Items(i);
            const TField* field = ds.FindField(item.FieldName);
            if (!field || !QuickFilterItemMatches(item, field->Value()))
                return false;
        }
        return true;
    };
    // With filtering already on the flag does not change, so Refilter makes the dataset take up
    // the new test.
    if (dataSet.Filtered())
        dataSet.Refilter();
    else
        dataSet.SetFiltered(true);
    return !dataSet.IsEmpty();
}

// ---------------------------------------------------------------------------------------
// Typing

TQuickFilterTyping::TQuickFilterTyping() {
    // Shared, because std::function needs a copyable target; copies of Clock then read the same
    // timer.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    Clock = [timer] { return timer->elapsed(); };
}

TQuickFilterTyping::TKeyResult TQuickFilterTyping::Key(const QString& fieldName, TFieldType type,
                                                       bool calculated, QChar key, bool rangeKey) {
    if (calculated)
        return krNotPossible;
    // The old item goes first, so the range starts with empty bounds whatever the column had
    // before.
    if (rangeKey)
        QuickFilter.Remove(fieldName);
    TqzQuickFilterItem* item = QuickFilter.FindItem(fieldName);
    if (!item) {
        if (key == QChar(8) && !rangeKey)
            return krIgnored;
        TQuickFilterType kind;
        if (type == ftString || type == ftWideString || type == ftFixedChar)
            kind = rangeKey ? qftMinMax : qftFirst;
        else if (IsNumberFieldType(type) || IsDateFieldType(type))
            kind = qftMinMax;
        else
            return krNotImplemented;
        item = &QuickFilter.Add();
        item->FieldName = fieldName;
        item->FilterType = kind;
    }
    if (key == QChar(8)) {
        // Backspace drops a range as a whole but shortens a text by one character: "ab" becomes
        // "a", and the next one removes the item.
        if (item->FilterType != qftFirst) {
            QuickFilter.Remove(fieldName);
        } else {
            QString min = item->Min.ToString();
            min.chop(1);
            item->Min = Variant(min);
            if (min.isEmpty())
                QuickFilter.Remove(fieldName);
        }
    } else if (item->FilterType == qftFirst) {
        item->Min = Variant(item->Min.ToString() + key);
    } else {
        // The typed character is put into Min before the dialog opens, so a "5" after a confirmed
        // "1" offers "15". The range key itself adds no character.
        if (!rangeKey)
            item->Min = Variant(item->Min.ToString() + key);
        bool confirmed = false;
        // The handler writes the bounds straight into the list's item. It must not add or remove
        // items, since item is read again below.
        if (OnShowQuickFilterForm)
            confirmed = OnShowQuickFilterForm(*item);
        else if (UseQuickFilterForm)
            confirmed = false; // the dialog belongs to the grid, which sets the handler
        if (!confirmed || (item->Min.ToString().isEmpty() && item->Max.ToString().isEmpty())) {
            QuickFilter.Remove(fieldName);
            return krRefused;
        }
    }
    // Removing the last item takes the filter off at once instead of waiting for Poll.
    if (QuickFilter.Count() == 0) {
        Clear();
    } else {
        // Fast typing into a text column is collected; a range applies at once.
        Arm(QuickFilter.Items(QuickFilter.Count() - 1).FilterType == qftFirst ? 500 : 10);
    }
    return krChanged;
}

void TQuickFilterTyping::ClearOnColumn(const QString& fieldName) {
    QuickFilter.Remove(fieldName);
    if (QuickFilter.Count() == 0)
        Clear();
    else
        Arm(QuickFilter.Items(QuickFilter.Count() - 1).FilterType == qftFirst ? 500 : 10);
}

void TQuickFilterTyping::Clear() {
    QuickFilter.Clear();
    // Cancels a pending due time, so Poll does not apply the empty filter a second time.
    m_due = -1;
    if (OnQuickFilter)
        OnQuickFilter();
    ++m_applied;
    // With this forgotten, a later filter without records falls back to no filter, not to one the
    // user has cleared.
    m_lastGood.Clear();
    StatusText.clear();
}

void TQuickFilterTyping::Arm(int delay) {
    // Each call replaces the due time: keys at 0 and 200 ms with a delay of 500 lead to one
    // applying at 700.
    m_due = Clock() + delay;
}

bool TQuickFilterTyping::Poll() {
    if (m_due < 0 || Clock() < m_due)
        return false;
    // Reset before Apply, so that a new due time set by the handler is not lost.
    m_due = -1;
    Apply();
    return true;
}

void TQuickFilterTyping::Apply() {
    ++m_applied;
    const bool gaveRecords = OnQuickFilter ? OnQuickFilter() : false;
    if (gaveRecords) {
        m_lastGood = QuickFilter;
        StatusText.clear();
        return;
    }
    StatusText = QStringLiteral("Nothing in filter");
    // Until some filter has given records m_lastGood is empty, so the fallback is an empty filter.
    QuickFilter = m_lastGood;
    // The grid would stay empty under a filter it no longer shows: the good one goes back on.
    if (OnQuickFilter)
        OnQuickFilter();
}
