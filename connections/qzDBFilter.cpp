#include "qzDBFilter.h"

#include "core/qzFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>

// ---------------------------------------------------------------- TqzFilterParser

namespace {

bool IsNameStart(QChar c) {
    const char16_t u = c.unicode();
    return u == '$' || u == '.' || u == '_' || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool IsNamePart(QChar c) {
    const char16_t u = c.unicode();
    return IsNameStart(c) || u == '+' || u == '-' || (u >= '0' && u <= '9');
}

bool IsOperatorChar(QChar c) {
    const char16_t u = c.unicode();
    return u == '&' || u == '<' || u == '=' || u == '>';
}

int OperatorCode(const QString& run) {
    static const struct {
        const char* text;
        int code;
    } codes[] = {{"=", fopEqual},     {">", fopGreater},         {"<", fopLess},
                 {"<>", fopNotEqual}, {">=", fopGreaterOrEqual}, {"<=", fopLessOrEqual},
                 {"&&", fopBits}};
    for (const auto& c : codes)
        if (run == QLatin1String(c.text))
            return c.code;
    return 0;
}

} // namespace

TqzFilterParser::TqzFilterParser(const QString& text) : m_text(text) {}

void TqzFilterParser::NextToken() {
    const int n = int(m_text.size());
    while (m_pos < n && m_text[m_pos].unicode() >= 1 && m_text[m_pos].unicode() <= 32)
        ++m_pos;
    // A NUL ends the text, as in the zero-terminated original.
    if (m_pos >= n || m_text[m_pos].unicode() == 0) {
        m_tokenType = ttEnd;
        m_token.clear();
        return;
    }
    const QChar c = m_text[m_pos];
    const int start = m_pos;
    if (IsNameStart(c)) {
        while (m_pos < n && IsNamePart(m_text[m_pos]))
            ++m_pos;
        m_token = m_text.mid(start, m_pos - start);
        const QString upper = m_token.toUpper();
        if (upper == QLatin1String("AND") || upper == QLatin1String("OR") ||
            upper == QLatin1String("NOT")) {
            m_tokenType = ttWord;
        } else if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            m_tokenType = ttBool;
            m_token = upper;
        } else if (upper == QLatin1String("NULL")) {
            m_tokenType = ttNull;
            m_token = upper;
        } else {
            m_tokenType = ttName;
        }
        return;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        const int close = int(m_text.indexOf(c, m_pos + 1));
        if (close < 0)
            throw Exception(QLatin1String(c == QLatin1Char('\'') ? "String" : "Date") +
                            QStringLiteral(" not terminated."));
        m_token = m_text.mid(m_pos + 1, close - m_pos - 1);
        m_tokenType = c == QLatin1Char('\'') ? ttString : ttDate;
        m_pos = close + 1;
        return;
    }
    if (IsOperatorChar(c)) {
        while (m_pos < n && IsOperatorChar(m_text[m_pos]))
            ++m_pos;
        const QString run = m_text.mid(start, m_pos - start);
        const int code = OperatorCode(run);
        m_token = code ? QString(QChar(code)) : run;
        m_tokenType = ttOperator;
        return;
    }
    const QChar decimal = FormatSettings().DecimalSeparator;
    if (c == QLatin1Char('+') || c == QLatin1Char('-') || c.isDigit()) {
        while (m_pos < n &&
               (m_text[m_pos] == QLatin1Char('+') || m_text[m_pos] == QLatin1Char('-') ||
                (m_text[m_pos] >= QLatin1Char('0') && m_text[m_pos] <= QLatin1Char('9')) ||
                m_text[m_pos] == decimal))
            ++m_pos;
        m_token = m_text.mid(start, m_pos - start);
        m_tokenType = ttNumber;
        return;
    }
    ++m_pos;
    m_token = QString(c);
    m_tokenType = c == QLatin1Char('(') ? ttOpen : c == QLatin1Char(')') ? ttClose : ttOther;
}

// ---------------------------------------------------------------- TqzBooleanStack

void TqzBooleanStack::SetLength(int value) {
    m_values.assign(size_t(std::max(value, 0)), false);
    m_position = 0;
}

void TqzBooleanStack::Push(bool value) {
    // The list bounds what it pushes; a longer push is a fault of the list, not of the data.
    if (m_position >= int(m_values.size()))
        throw Exception(QStringLiteral("Stack overflow"));
    m_values[size_t(m_position++)] = value;
}

bool TqzBooleanStack::Pop() {
    if (m_position <= 0)
        throw Exception(QStringLiteral("Stack underflow"));
    return m_values[size_t(--m_position)];
}

// ---------------------------------------------------------------- TqzDBFilter

TqzDBFilter::TqzDBFilter(TDataSet* dataSet) : m_dataSet(dataSet) {}

TqzDBFilter::~TqzDBFilter() = default;

void TqzDBFilter::SetFilter(const QString& text) {
    m_filter = text;
    ClearFilter();
}

void TqzDBFilter::Fail(const QString& text) const {
    throw Exception(m_dataSet->Name() + text);
}

TField* TqzDBFilter::LookupField(const QString& name) const {
    TField* field = m_dataSet->FindField(name);
    if (!field)
        Fail(QStringLiteral(": Field '") + name + QStringLiteral("' not found."));
    return field;
}

void TqzDBFilter::BuildFilter() {
    ClearFilter();
    if (m_filter.isEmpty())
        return;
    TqzFilterParser parser(m_filter);
    try {
        parser.NextToken();
        ParseOrChain(parser);
    } catch (...) {
        ClearFilter();
        throw;
    }
}

void TqzDBFilter::ParseOrChain(TqzFilterParser& p) {
    ParseAndChain(p);
    while (p.TokenType() == TqzFilterParser::ttWord) {
        if (p.Token().toUpper() != QLatin1String("OR"))
            Fail(QStringLiteral(": Unexpected token '") + p.Token() + QLatin1Char('\''));
        p.NextToken();
        ParseAndChain(p);
        TFilterItem item;
        item.RecType = 2;
        item.Operator = fopOr;
        m_list.push_back(item);
    }
}

void TqzDBFilter::ParseAndChain(TqzFilterParser& p) {
    ParseCondition(p);
    while (p.TokenType() == TqzFilterParser::ttWord &&
           p.Token().toUpper() == QLatin1String("AND")) {
        p.NextToken();
        ParseCondition(p);
        TFilterItem item;
        item.RecType = 2;
        item.Operator = fopAnd;
        m_list.push_back(item);
    }
}

void TqzDBFilter::ParseCondition(TqzFilterParser& p) {
    switch (p.TokenType()) {
    case TqzFilterParser::ttWord: {
        if (p.Token().toUpper() != QLatin1String("NOT"))
            Fail(QStringLiteral(": NOT operator expected but '") + p.Token() +
                 QStringLiteral(" ' found."));
        p.NextToken();
        // NOT takes the whole OR chain that follows, up to the end of its group.
        ParseOrChain(p);
        TFilterItem item;
        item.RecType = 2;
        item.Operator = fopNot;
        m_list.push_back(item);
        return;
    }
    case TqzFilterParser::ttOpen:
        p.NextToken();
        ParseOrChain(p);
        if (p.TokenType() != TqzFilterParser::ttClose)
            Fail(QStringLiteral(": ) expected but '") + p.Token() + QStringLiteral(" ' found."));
        p.NextToken();
        return;
    case TqzFilterParser::ttName:
        ParseComparison(p);
        return;
    default:
        Fail(QStringLiteral(": Unexpected token '") + p.Token() + QLatin1Char('\''));
    }
}

void TqzDBFilter::ParseComparison(TqzFilterParser& p) {
    TFilterItem item;
    item.RecType = 1;
    item.Field = LookupField(p.Token());
    p.NextToken();
    if (p.TokenType() != TqzFilterParser::ttOperator)
        Fail(QStringLiteral(": Compare operator expected but '") + p.Token() +
             QStringLiteral("' found."));
    item.Operator = p.Token().at(0).unicode();
    p.NextToken();
    switch (p.TokenType()) {
    case TqzFilterParser::ttName:
        item.SecondField = LookupField(p.Token());
        break;
    case TqzFilterParser::ttString:
        item.Value = Variant(p.Token());
        break;
    case TqzFilterParser::ttNumber:
        item.Value = Variant(StrToFloat(p.Token()));
        break;
    case TqzFilterParser::ttDate:
        item.Value =
            p.Token().isEmpty() ? Variant(0) : Variant::FromDateTime(StrToDateTime(p.Token()));
        break;
    case TqzFilterParser::ttBool:
        item.Value = Variant(p.Token() == QLatin1String("TRUE"));
        break;
    case TqzFilterParser::ttNull:
        item.Operator = fopIsNull;
        break;
    default:
        Fail(
            QStringLiteral(": NULL, FieldName, string, number, date, time or bool expected but '") +
            p.Token() + QStringLiteral("' found."));
    }
    p.NextToken();
    m_list.push_back(item);
}

namespace {

[[noreturn]] void UndefinedOperator() {
    throw Exception(QStringLiteral("Undefined operator."));
}

template <class T> bool CompareOrdered(const T& a, const T& b, int op) {
    switch (op) {
    case fopEqual:
        return a == b;
    case fopNotEqual:
        return a != b;
    case fopGreater:
        return a > b;
    case fopLess:
        return a < b;
    case fopGreaterOrEqual:
        return a >= b;
    case fopLessOrEqual:
        return a <= b;
    default:
        UndefinedOperator();
    }
}

bool WildcardMatch(const QString& text, const QString& pattern) {
    if (pattern == QLatin1String("*"))
        return true;
    const int n = int(text.size()), m = int(pattern.size());
    // memo[i][j]: 0 unknown, 1 no, 2 yes; texts are short, but "*" runs must not backtrack
    // exponentially.
    std::vector<quint8> memo(size_t(n + 1) * size_t(m + 1), 0);
    std::function<bool(int, int)> match = [&](int i, int j) -> bool {
        quint8& slot = memo[size_t(i) * size_t(m + 1) + size_t(j)];
        if (slot)
            return slot == 2;
        bool result;
        if (i == n) {
            const QStringView rest = QStringView(pattern).mid(j);
            result = rest.isEmpty() || rest == QLatin1String("*");
        } else if (j == m) {
            result = false;
        } else if (pattern[j] == QLatin1Char('*')) {
            result = match(i, j + 1) || match(i + 1, j);
        } else if (pattern[j] == QLatin1Char('?') || pattern[j] == text[i]) {
            result = match(i + 1, j + 1);
        } else {
            result = false;
        }
        slot = result ? 2 : 1;
        return result;
    };
    return match(0, 0);
}

} // namespace

bool FilterCompareText(const QString& fieldText, const QString& patternText, int op,
                       TFilterOptions options) {
    if (op < fopEqual || op > fopLessOrEqual)
        UndefinedOperator();
    QString f = fieldText, p = patternText;
    if (options & foCaseInsensitive) {
        f = QLocale().toUpper(f);
        p = QLocale().toUpper(p);
    }
    if (options & foNoPartialCompare)
        return CompareOrdered(f.compare(p, Qt::CaseSensitive), 0, op);
    if (op == fopEqual)
        return WildcardMatch(f, p);
    if (op == fopNotEqual)
        return !WildcardMatch(f, p);
    int i = 0, j = 0, equalPairs = 0;
    const int fn = int(f.size());
    int pn = int(p.size());
    while (i < fn && j < pn) {
        if (p[j] == QLatin1Char('?')) {
            ++i;
            ++j;
            continue;
        }
        if (p[j] == QLatin1Char('*')) {
            pn = j; // the pattern ends at its star
            break;
        }
        const int c =
            QString::localeAwareCompare(QStringView(f).mid(i, 1), QStringView(p).mid(j, 1));
        if (c != 0) {
            const bool fieldFirst = c < 0;
            return op == fopLess || op == fopLessOrEqual ? fieldFirst : !fieldFirst;
        }
        ++equalPairs;
        ++i;
        ++j;
    }
    const bool fieldEnded = i >= fn, patternEnded = j >= pn;
    if (fieldEnded && patternEnded)
        return op == fopGreaterOrEqual || op == fopLessOrEqual;
    if (fieldEnded) {
        if (op == fopLess)
            return true;
        if (op == fopLessOrEqual)
            return equalPairs > 0;
        return false;
    }
    return op == fopGreater || op == fopGreaterOrEqual;
}

bool TqzDBFilter::Compare(const TFilterItem& item) const {
    const TField& field = *item.Field;
    if (field.IsNull())
        return item.Operator == fopIsNull;
    if (item.Operator == fopIsNull)
        return false;
    if (item.SecondField && item.SecondField->IsNull())
        return false;
    const Variant& other = item.SecondField ? item.SecondField->Value() : item.Value;
    const int op = item.Operator;
    const Variant& value = field.Value();
    switch (field.DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return FilterCompareText(value.ToString(), other.ToString(), op, m_options);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        const qint32 a = value.ToInt(), b = other.ToInt();
        if (op == fopBits)
            return (a & b) == b;
        return CompareOrdered(a, b, op);
    }
    case ftLargeint: {
        const qint64 a = value.ToInt64(), b = other.ToInt64();
        if (op == fopBits)
            return (a & b) == b;
        return CompareOrdered(a, b, op);
    }
    case ftBoolean:
        return CompareOrdered(int(value.ToBool()), int(other.ToBool()), op);
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        return CompareOrdered(value.ToDouble(), other.ToDouble(), op);
    case ftCurrency:
        return CompareOrdered(value.ToCurrency(), other.ToCurrency(), op);
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        const double a = value.ToDateTime();
        // The zero date is never "before" anything.
        if ((op == fopLess || op == fopLessOrEqual) && a == 0)
            return false;
        return CompareOrdered(a, other.ToDateTime(), op);
    }
    default:
        UndefinedOperator();
    }
}

bool TqzDBFilter::Evaluate() {
    if (m_filter.isEmpty())
        return true;
    if (m_list.empty())
        BuildFilter();
    m_stack.SetLength(int(m_list.size()));
    for (const TFilterItem& item : m_list) {
        if (item.RecType == 1) {
            m_stack.Push(Compare(item));
            continue;
        }
        switch (item.Operator) {
        case fopAnd: {
            const bool b = m_stack.Pop(), a = m_stack.Pop();
            m_stack.Push(a && b);
            break;
        }
        case fopOr: {
            const bool b = m_stack.Pop(), a = m_stack.Pop();
            m_stack.Push(a || b);
            break;
        }
        default:
            m_stack.Push(!m_stack.Pop());
        }
    }
    return m_stack.Pop();
}
