#include "BTRVFilter.h"

#include "BTRVTables.h"
#include "qzDBFilter.h"

#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "platform/btrieve/BTRVBytes.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVKeyCodec.h"

#include <cmath>
#include <cstring>
#include <functional>

using Btrv::Put16;

namespace {

const char* const OperatorTexts[] = {"=", ">", "<", "<>", ">=", "<="};

// The tokenizer gives an operator as one character holding its code.
int OperatorCode(const QString& token) {
    if (token.size() == 1 && token[0].unicode() >= fopEqual && token[0].unicode() <= fopLessOrEqual)
        return token[0].unicode();
    return 0;
}

} // namespace

void TExtendedFilter::SetFilter(const QString& text) {
    m_text = text;
    Clear();
}

void TExtendedFilter::SetOptions(int filterOptions) {
    m_caseInsensitive = filterOptions & foCaseInsensitive;
    m_noPartialCompare = filterOptions & foNoPartialCompare;
    Clear();
}

void TExtendedFilter::Clear() {
    m_terms.clear();
    m_request.clear();
    m_requestLength = -1;
}

void TExtendedFilter::SetRecordsPerCall(int value) {
    value = qMax(1, value);
    if (value != m_recordsPerCall) {
        m_recordsPerCall = value;
        m_request.clear();
    }
}

bool TExtendedFilter::HasOr() const {
    for (const TBTRVExpression& t : m_terms) {
        if (t.Connector == 2)
            return true;
    }
    return false;
}

void TExtendedFilter::Fail(const QString& text) const {
    throw Exception(m_table->Name() + text);
}

void TExtendedFilter::Build() {
    Clear();
    if (m_text.isEmpty())
        return;
    ParseFilter();
}

// term { word term } end; a term is: name, operator, value.
void TExtendedFilter::ParseFilter() {
    TqzFilterParser parser(m_text);
    auto parseTerm = [&] {
        parser.NextToken();
        if (parser.TokenType() != TqzFilterParser::ttName)
            Fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));
        TBTRVExpression term;
        term.FieldName = parser.Token();
        if (!m_table->FindField(term.FieldName) && !m_table->BTRVFields().FindField(term.FieldName))
            Fail(QStringLiteral(": Field '%1' not found.").arg(term.FieldName));
        parser.NextToken();
        const int op =
            parser.TokenType() == TqzFilterParser::ttOperator ? OperatorCode(parser.Token()) : 0;
        if (op == 0)
            Fail(QStringLiteral(": Compare operator expected but '%1' found.").arg(parser.Token()));
        term.Operator = quint8(op);
        parser.NextToken();
        switch (parser.TokenType()) {
        case TqzFilterParser::ttString:
            term.Value = Variant(parser.Token());
            break;
        case TqzFilterParser::ttNumber:
            term.Value = Variant(StrToFloat(parser.Token()));
            break;
        case TqzFilterParser::ttDate:
            term.Value = Variant::FromDateTime(StrToDateTime(parser.Token()));
            break;
        case TqzFilterParser::ttBool:
            term.Value =
                Variant(parser.Token().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
            break;
        default:
            Fail(QStringLiteral(": String, number, date, time or bool expected but '%1' found.")
                     .arg(parser.Token()));
        }
        m_terms.push_back(term);
    };
    parseTerm();
    for (;;) {
        parser.NextToken();
        if (parser.TokenType() == TqzFilterParser::ttEnd)
            break;
        if (parser.TokenType() != TqzFilterParser::ttWord)
            Fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));
        m_terms.back().Connector =
            parser.Token().compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0 ? 2 : 1;
        parseTerm();
    }
    m_terms.back().Connector = 0;
}

QByteArray TExtendedFilter::Descriptor(int recordLength) {
    if (m_terms.empty() && !m_text.isEmpty())
        Build();
    if (m_request.isEmpty() || m_requestLength != recordLength) {
        m_request = BuildRequest(recordLength);
        m_requestLength = recordLength;
    }
    return m_request;
}

QByteArray TExtendedFilter::BuildRequest(int recordLength) {
    QByteArray body;
    int count = 0;
    for (const TBTRVExpression& term : m_terms) {
        TBTRVField* field = m_table->BTRVFields().FindField(term.FieldName);
        if (!field)
            continue;
        const TBTRVDataType type = field->DataType();
        if (type == btReal48 || type == btBit || IsBTRVLargeType(type))
            throw Exception(QStringLiteral("Cannot filter by Real48, Bit, BLOB or Memo"));
        int length = field->FieldLength();
        int offset = field->Offset();
        quint8 engineCode = BTRVEngineCode(type);
        int op = term.Operator;
        // Alternate-collation key segments compare by that sequence; text otherwise ignores
        // case when asked.
        const bool alternate = IsAlternateField(field->FieldName());
        int extra = (alternate ? 32 : 0) +
                    (m_caseInsensitive && IsBTRVTextType(type) && !alternate ? 128 : 0);
        QByteArray value(length, '\0');
        if (IsBTRVTextType(type)) {
            QByteArray text = m_table->ConvertCodePage(true, term.Value.ToString().toLatin1());
            const bool pattern = text.contains('?') || text.contains('*');
            if (type == btLString && (m_noPartialCompare || !pattern)) {
                const int n = int(qMin<qsizetype>(text.size(), length - 1));
                value[0] = char(n);
                std::memcpy(value.data() + 1, text.constData(), size_t(n));
            } else {
                int compared = length;
                if (type == btLString) {
                    ++offset;
                    --compared;
                    engineCode = 0;
                }
                text.truncate(compared);
                bool prefix = false;
                if (!m_noPartialCompare) {
                    while (text.startsWith('?')) {
                        text.remove(0, 1);
                        ++offset;
                        --compared;
                        engineCode = 0;
                    }
                    const int star = int(text.indexOf('*'));
                    if (star >= 0) {
                        compared = qMin(compared, star);
                        text.truncate(star);
                        prefix = true;
                    }
                    const int question = int(text.indexOf('?'));
                    if (question >= 0 && question < compared) {
                        compared = question;
                        text.truncate(question);
                    }
                }
                if (compared > 0 && !text.isEmpty()) {
                    value =
                        text.left(compared).leftJustified(compared, type == btString ? ' ' : '\0');
                    if (prefix && op == 3)
                        op = 6;
                } else {
                    // Nothing left to compare: a term every record passes.
                    compared = 1;
                    value = QByteArray(1, '\0');
                    op = 5;
                    extra = 0;
                }
                if (compared != length) {
                    length = compared;
                    engineCode = 0;
                }
            }
        } else {
            QByteArray image(field->Offset() + field->FieldLength() + 1, '\0');
            // The value written as the field holds it, without the field's null sentinels.
            Variant v = term.Value;
            if (type == btDate || type == btTime || type == btTimeStamp)
                v = Variant::FromDateTime(term.Value.ToDateTime());
            else if (type == btSmallBool || type == btLongBool) {
                value = QByteArray(length, '\0');
                value[0] = char(term.Value.ToBool() ? 1 : 0);
                v = Variant();
            }
            if (!v.IsEmpty()) {
                m_table->EncodeField(*field, v, image);
                value = image.mid(field->Offset(), length);
            }
        }
        QByteArray t(7, '\0');
        t[0] = char(engineCode);
        Put16(t, 1, length);
        Put16(t, 3, offset);
        t[5] = char(op + extra);
        t[6] = char(term.Connector);
        body += t + value;
        ++count;
    }
    QByteArray request(8, '\0');
    request[2] = 'E';
    request[3] = 'G';
    Put16(request, 6, count);
    request += body;
    QByteArray extraction(8, '\0');
    Put16(extraction, 0, m_recordsPerCall);
    Put16(extraction, 2, 1);
    Put16(extraction, 4, recordLength);
    request += extraction;
    Put16(request, 0, int(request.size()));
    return request;
}

// ---------------------------------------------------------------- deriving from the dataset filter

// One item of the dataset filter in postfix order (operands before their operator), with
// what deciding whether the engine can evaluate it needs.
struct TExtendedFilter::TNode {
    int RecType = 1; // 1 comparison, 2 operator (fopAnd, fopOr or fopNot in Operator)
    int Operator = 0;
    QString FieldName;
    const TBTRVField* Field = nullptr; // null: not a field of the record (calculated, lookup)
    bool SecondField = false;
    Variant Value;
};

// What a walk over the subtree that ends at an item found.
struct TExtendedFilter::TWalk {
    bool NotConvertible = false;
    int TermCount = 0;
    bool Emitted = false;
    int FirstItem = 0;
    bool HasOr = false;
    bool AndUnderOr = false;
};

void TExtendedFilter::AnalyzeFilter(const QString& datasetFilter, int filterOptions) {
    SetOptions(filterOptions);
    m_text.clear();
    if (m_table->RangeActive() || datasetFilter.trimmed().isEmpty())
        return;
    try {
        std::vector<TNode> nodes;
        TqzFilterParser parser(datasetFilter);
        const auto fail = [this](const QString& text) { Fail(text); };
        std::function<void()> orChain, andChain, condition;
        const auto comparison = [&] {
            TNode node;
            node.FieldName = parser.Token();
            node.Field = m_table->BTRVFields().FindField(node.FieldName);
            // A name the dataset filter cannot resolve makes it fail; a closed table has only
            // the record's fields to go by.
            if (!node.Field && m_table->Active() && !m_table->FindField(node.FieldName))
                fail(QStringLiteral(": Field '%1' not found.").arg(node.FieldName));
            parser.NextToken();
            if (parser.TokenType() != TqzFilterParser::ttOperator)
                fail(QStringLiteral(": Compare operator expected but '%1' found.")
                         .arg(parser.Token()));
            node.Operator = parser.Token().at(0).unicode();
            parser.NextToken();
            switch (parser.TokenType()) {
            case TqzFilterParser::ttName:
                node.SecondField = true;
                break;
            case TqzFilterParser::ttString:
                node.Value = Variant(parser.Token());
                break;
            case TqzFilterParser::ttNumber:
                node.Value = Variant(StrToFloat(parser.Token()));
                break;
            case TqzFilterParser::ttDate:
                node.Value = parser.Token().isEmpty()
                                 ? Variant(0)
                                 : Variant::FromDateTime(StrToDateTime(parser.Token()));
                break;
            case TqzFilterParser::ttBool:
                node.Value = Variant(parser.Token() == QLatin1String("TRUE"));
                break;
            case TqzFilterParser::ttNull:
                node.Operator = fopIsNull;
                break;
            default:
                fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));
            }
            parser.NextToken();
            nodes.push_back(node);
        };
        const auto pushOperator = [&](int op) {
            TNode node;
            node.RecType = 2;
            node.Operator = op;
            nodes.push_back(node);
        };
        condition = [&] {
            switch (parser.TokenType()) {
            case TqzFilterParser::ttWord:
                if (parser.Token().toUpper() != QLatin1String("NOT"))
                    fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));
                parser.NextToken();
                orChain();
                pushOperator(fopNot);
                return;
            case TqzFilterParser::ttOpen:
                parser.NextToken();
                orChain();
                if (parser.TokenType() != TqzFilterParser::ttClose)
                    fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));
                parser.NextToken();
                return;
            case TqzFilterParser::ttName:
                comparison();
                return;
            default:
                fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));
            }
        };
        andChain = [&] {
            condition();
            while (parser.TokenType() == TqzFilterParser::ttWord &&
                   parser.Token().toUpper() == QLatin1String("AND")) {
                parser.NextToken();
                condition();
                pushOperator(fopAnd);
            }
        };
        orChain = [&] {
            andChain();
            while (parser.TokenType() == TqzFilterParser::ttWord &&
                   parser.Token().toUpper() == QLatin1String("OR")) {
                parser.NextToken();
                andChain();
                pushOperator(fopOr);
            }
        };
        parser.NextToken();
        orChain();
        if (parser.TokenType() != TqzFilterParser::ttEnd)
            fail(QStringLiteral(": Unexpected token '%1'").arg(parser.Token()));

        QStringList out;
        const TWalk root = Walk(nodes, int(nodes.size()) - 1, false, false, true, out);
        if (root.NotConvertible)
            return;
        m_text = out.join(QLatin1Char(' '));
        // A value the engine's terms cannot take (a text compared with a number field, say)
        // leaves the engine no part to play.
        Build();
    } catch (const std::exception&) {
        m_text.clear();
    }
    Clear();
}

QString TExtendedFilter::TermText(const TNode& node) const {
    static const char* const Texts[] = {" = ", " > ", " < ", " <> ", " >= ", " <= "};
    QString op;
    if (node.Operator >= fopEqual && node.Operator <= fopLessOrEqual)
        op = QLatin1String(Texts[node.Operator - 1]);
    else if (node.Operator == fopBits)
        op = QStringLiteral(" && ");
    else
        throw Exception(
            QStringLiteral("TExtendedFilter.AnalyzeFilter Unknown operator in AnalyzeFilter."));
    QString value =
        node.Value.IsDate() ? DateTimeToStr(node.Value.ToDateTime()) : node.Value.ToString();
    const TBTRVDataType type = node.Field ? node.Field->DataType() : btInteger;
    if (node.Field && (IsBTRVTextType(type) || type == btMemo || type == btNOTE))
        value = QLatin1Char('\'') + value.replace(QLatin1Char('\''), QLatin1String("''")) +
                QLatin1Char('\'');
    else if (node.Field && (type == btDate || type == btTime || type == btTimeStamp))
        value = QLatin1Char('"') + value.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                QLatin1Char('"');
    return node.FieldName + op + value;
}

bool TExtendedFilter::Convertible(const TNode& node) const {
    if (!node.Field || node.SecondField || node.Operator < fopEqual ||
        node.Operator > fopLessOrEqual)
        return false;
    // Fields the engine's terms cannot compare would make every filtered read fail.
    const TBTRVDataType type = node.Field->DataType();
    if (type == btReal48 || type == btBit || IsBTRVLargeType(type))
        return false;
    if (m_noPartialCompare)
        return true;
    const QString text =
        node.Value.IsDate() ? DateTimeToStr(node.Value.ToDateTime()) : node.Value.ToString();
    if (node.Operator == fopNotEqual)
        return !text.contains(QLatin1Char('?')) && !text.contains(QLatin1Char('*'));
    QString rest = text;
    while (node.Operator == fopEqual && rest.startsWith(QLatin1Char('?')))
        rest.remove(0, 1);
    return !rest.isEmpty() && !rest.startsWith(QLatin1Char('*')) &&
           !rest.startsWith(QLatin1Char('?'));
}

// Walks the subtree that ends at index, collecting the terms (and the words between them)
// into out when collect is on. The engine reads the collected text with AND binding tighter
// than OR; each collected text accepts at least every record its subtree accepts.
TExtendedFilter::TWalk TExtendedFilter::Walk(const std::vector<TNode>& nodes, int index,
                                             bool underOr, bool context, bool collect,
                                             QStringList& out) const {
    if (index < 0)
        throw Exception(QStringLiteral("Invalid filter"));
    const TNode& node = nodes[size_t(index)];
    TWalk r;
    if (node.RecType == 1) {
        r.FirstItem = index;
        r.TermCount = 1;
        const QString text = TermText(node);
        if (collect) {
            out << text;
            r.Emitted = true;
        }
        r.NotConvertible = !Convertible(node);
        return r;
    }
    QStringList none;
    if (node.Operator == fopNot) {
        r = Walk(nodes, index - 1, underOr, context, collect, out);
        r.NotConvertible = true;
        return r;
    }
    const int rightIndex = index - 1;
    if (node.Operator == fopOr) {
        const TWalk right = Walk(nodes, rightIndex, true, context, false, none);
        const int leftIndex = right.FirstItem - 1;
        const TWalk left = Walk(nodes, leftIndex, true, context, false, none);
        r.FirstItem = left.FirstItem;
        r.TermCount = left.TermCount + right.TermCount;
        r.HasOr = true;
        if (left.NotConvertible || right.NotConvertible) {
            r.NotConvertible = true;
            return r;
        }
        if (left.HasOr) {
            const TWalk l = Walk(nodes, leftIndex, true, context || left.AndUnderOr, collect, out);
            if (l.Emitted)
                out << QStringLiteral("OR");
            const TWalk rr = Walk(nodes, rightIndex, true, context, collect, out);
            r.Emitted = l.Emitted || rr.Emitted;
        } else {
            const TWalk rr = Walk(nodes, rightIndex, true, context || right.AndUnderOr, collect, out);
            if (rr.Emitted)
                out << QStringLiteral("OR");
            const TWalk l = Walk(nodes, leftIndex, true, context, collect, out);
            r.Emitted = l.Emitted || rr.Emitted;
        }
        return r;
    }
    // AND
    const TWalk right = Walk(nodes, rightIndex, underOr, context, false, none);
    const int leftIndex = right.FirstItem - 1;
    const TWalk left = Walk(nodes, leftIndex, underOr, context, false, none);
    if (left.NotConvertible && right.NotConvertible) {
        r.FirstItem = left.FirstItem;
        r.TermCount = left.TermCount + right.TermCount;
        r.NotConvertible = true;
        return r;
    }
    bool dropRight;
    if (!context || left.NotConvertible)
        dropRight = right.NotConvertible;
    else if (right.NotConvertible || (right.AndUnderOr && !left.AndUnderOr))
        dropRight = true;
    else
        dropRight = right.AndUnderOr == left.AndUnderOr && right.TermCount >= left.TermCount;
    bool dropLeft = false;
    if (!dropRight) {
        if (!context || right.NotConvertible)
            dropLeft = left.NotConvertible;
        else if (left.NotConvertible || (left.AndUnderOr && !right.AndUnderOr))
            dropLeft = true;
        else
            dropLeft = right.AndUnderOr == left.AndUnderOr && right.TermCount < left.TermCount;
    }
    if (dropRight || dropLeft) {
        r = dropRight ? Walk(nodes, leftIndex, underOr, context, collect, out)
                      : Walk(nodes, rightIndex, underOr, context, collect, out);
        r.FirstItem = left.FirstItem;
        return r;
    }
    if (!right.AndUnderOr || left.AndUnderOr) {
        const TWalk rr = Walk(nodes, rightIndex, underOr, context || right.AndUnderOr, collect, out);
        if (rr.Emitted)
            out << QStringLiteral("AND");
        const TWalk l = Walk(nodes, leftIndex, underOr, context || left.AndUnderOr, collect, out);
        r.Emitted = l.Emitted || rr.Emitted;
    } else {
        const TWalk l = Walk(nodes, leftIndex, underOr, context || left.AndUnderOr, collect, out);
        if (l.Emitted)
            out << QStringLiteral("AND");
        const TWalk rr = Walk(nodes, rightIndex, underOr, context, collect, out);
        r.Emitted = l.Emitted || rr.Emitted;
    }
    r.FirstItem = left.FirstItem;
    r.TermCount = left.TermCount + right.TermCount;
    r.AndUnderOr = underOr;
    return r;
}

// ---------------------------------------------------------------- start values and early stops

bool TExtendedFilter::IsAlternateField(const QString& name) const {
    for (int i = 0; i < m_table->IndexDefs().Count(); ++i) {
        for (const TBTRVSegment& s : m_table->IndexDefs().Item(i).Segments()) {
            if (s.Field.compare(name, Qt::CaseInsensitive) == 0 && (s.Flags & Btrv::kfAlternate))
                return true;
        }
    }
    return false;
}

bool TExtendedFilter::TermFollowsKeyOrder(const TBTRVField& field, quint16 segmentFlags) const {
    // The key bytes of a field with a null indicator start with the indicator.
    if (field.TrueNull())
        return false;
    const TBTRVDataType type = field.DataType();
    if (type == btReal48 || type == btBit || IsBTRVLargeType(type))
        return false;
    if (!IsBTRVTextType(type))
        return true;
    // A term that ignores case on a key that does not (or the reverse) orders text otherwise:
    // the key order would skip records the term passes.
    const bool termIgnoresCase = m_caseInsensitive && !IsAlternateField(field.FieldName());
    return termIgnoresCase == bool(segmentFlags & Btrv::kfCaseInsensitive);
}

namespace {

// A text value up to its first wildcard (the whole text when they are taken literally).
QString TextBeforeWildcards(const QString& text, bool literal) {
    if (literal)
        return text;
    int cut = int(text.size());
    for (const QChar c : {QLatin1Char('?'), QLatin1Char('*')}) {
        const int at = int(text.indexOf(c));
        if (at >= 0)
            cut = qMin(cut, at);
    }
    return text.left(cut);
}

bool Smaller(const Variant& a, const Variant& b) {
    if (a.IsString() && b.IsString())
        return a.ToString().compare(b.ToString()) < 0;
    return a.ToDouble() < b.ToDouble();
}

} // namespace

std::vector<Variant> TExtendedFilter::KeyStartVariants(const QString& indexFields) {
    if (m_terms.empty() && !m_text.isEmpty())
        Build();
    std::vector<Variant> values;
    // With OR a record may pass by terms on other fields: no key value bounds it.
    if (m_terms.empty() || HasOr())
        return values;
    const TBTRVIndex* index = m_table->IndexDefs().FindIndex(m_table->IndexName());
    const QStringList names = indexFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        const TBTRVField* field = m_table->BTRVFields().FindField(name);
        const quint16 flags =
            index && i < int(index->Segments().size()) ? index->Segments()[size_t(i)].Flags : 0;
        if (!field || !TermFollowsKeyOrder(*field, flags))
            break;
        const bool descending = flags & Btrv::kfDescending;
        std::optional<Variant> start;
        for (const TBTRVExpression& term : m_terms) {
            if (term.FieldName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const int op = term.Operator;
            const bool qualifies =
                op == fopEqual || (descending ? op == fopLess || op == fopLessOrEqual
                                              : op == fopGreater || op == fopGreaterOrEqual);
            if (!qualifies)
                continue;
            Variant value = term.Value;
            if (value.IsString()) {
                const QString text = TextBeforeWildcards(value.ToString(), false);
                if (text.isEmpty())
                    continue;
                value = Variant(text);
            }
            if (!start || Smaller(value, *start))
                start = value;
        }
        if (!start)
            break;
        values.push_back(*start);
    }
    return values;
}

QString TExtendedFilter::KeyStartValues(const QString& indexFields) {
    const std::vector<Variant> values = KeyStartVariants(indexFields);
    if (values.empty())
        return QString();
    QString text;
    for (const Variant& v : values)
        text += (v.IsDate() ? DateTimeToStr(v.ToDateTime()) : v.ToString()) + QLatin1Char(';');
    const int fields = int(indexFields.split(QLatin1Char(';'), Qt::SkipEmptyParts).size());
    for (int i = int(values.size()); i < fields; ++i)
        text += QLatin1Char(';');
    return text;
}

bool TExtendedFilter::BeyondLastMatch(const QString& indexFields, const QByteArray& record) {
    return PastMatch(indexFields, record, true);
}

bool TExtendedFilter::BeforeFirstMatch(const QString& indexFields, const QByteArray& record) {
    return PastMatch(indexFields, record, false);
}

// Compares the record's first key segment with each bounding term's value in the key's own
// order (the engine compares terms in that order too): a record past a bound in the
// direction of the move means every later one is past it as well.
bool TExtendedFilter::PastMatch(const QString& indexFields, const QByteArray& record,
                                bool forward) {
    if (m_terms.empty() && !m_text.isEmpty())
        Build();
    if (m_terms.empty() || HasOr())
        return false;
    const QString name = indexFields.section(QLatin1Char(';'), 0, 0).trimmed();
    const TBTRVField* field = m_table->BTRVFields().FindField(name);
    if (!field)
        return false;
    Btrv::TKeyLayout key;
    m_table->CurrentKeyLayout(key);
    if (key.Segments.empty())
        return false;
    const Btrv::TKeySegment segment = key.Segments.front();
    // The segment must be the field's bytes and nothing else.
    if (segment.Position != field->Offset() + 1 || segment.Length != field->Size() ||
        !TermFollowsKeyOrder(*field, segment.Flags))
        return false;
    const int at = segment.Position - 1;
    if (at + segment.Length > record.size())
        return false;
    const QByteArray recordKey =
        Btrv::EncodeSegment(segment, record.constData() + at, segment.Length);
    const bool descending = segment.Flags & Btrv::kfDescending;
    try {
        for (const TBTRVExpression& term : m_terms) {
            if (term.FieldName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const int op = term.Operator;
            const bool upper = op == fopEqual || op == fopLess || op == fopLessOrEqual;
            const bool lower = op == fopEqual || op == fopGreater || op == fopGreaterOrEqual;
            // A bound ahead of the move in the key's order (descending keys run the other way).
            if (!(forward != descending ? upper : lower))
                continue;
            Variant value = term.Value;
            int compared = segment.Length;
            if (IsBTRVTextType(field->DataType())) {
                // A pattern bounds only by the text before its first wildcard.
                const QString whole = value.ToString();
                const QString text = TextBeforeWildcards(whole, m_noPartialCompare);
                if (text.isEmpty())
                    continue;
                if (text.size() < whole.size())
                    compared = qMin(compared, int(m_table->TextToFile(text).size()));
                value = Variant(text);
            }
            QByteArray image(m_table->RecordLength() + field->FieldLength() + 1, '\0');
            m_table->EncodeField(*field, value, image);
            const QByteArray termKey =
                Btrv::EncodeSegment(segment, image.constData() + at, segment.Length);
            const int c = std::memcmp(recordKey.constData(), termKey.constData(),
                                      size_t(qMin<qsizetype>(compared, recordKey.size())));
            if (forward ? c > 0 : c < 0)
                return true;
        }
    } catch (const Exception&) {
        // A value the field cannot hold bounds nothing.
    }
    return false;
}
