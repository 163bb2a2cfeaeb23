// The filter language: which records a filter passes, its tokens, and its error texts.

#include "connections/qzDBFilter.h"
#include "connections/qzMemDataset.h"
#include "core/qzFormat.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// ID, NAME, A, B, QTY, D, FLAG, ORDER-NO (= ID)
struct TRecord {
    // The number identifies a record in the expected lists; it is also stored in ORDER-NO, so that
    // field can be tested without a value of its own.
    int Id;
    Variant Name, A, B, Qty, D, Flag;
};

Variant S(const char* text) {
    return Variant(QString::fromLatin1(text));
}
Variant I(int value) {
    return Variant(value);
}
Variant Day(int y, int m, int d) {
    return Variant::FromDateTime(EncodeDate(y, m, d));
}
const Variant N = Variant::Null();

// Holds seven records chosen for their edges: 1 has the zero date, 4 lacks a date and a flag, 5
// has a null A, 6 has a null name and quantity, and 7 is named with a literal "*". A change to any
// of them shifts the expected lists.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dataset's name opens the parser's error texts, so the "Flt: " in the expected
        // messages comes from here.
        ds.SetName(QStringLiteral("Flt"));
        ds.AddField(QStringLiteral("ID"), ftInteger);
        ds.AddField(QStringLiteral("NAME"), ftString, 10);
        ds.AddField(QStringLiteral("A"), ftInteger);
        ds.AddField(QStringLiteral("B"), ftInteger);
        ds.AddField(QStringLiteral("QTY"), ftInteger);
        ds.AddField(QStringLiteral("D"), ftDateTime);
        ds.AddField(QStringLiteral("FLAG"), ftBoolean);
        // The hyphen is deliberate: the filter language must read ORDER-NO as one name and not as
        // a subtraction.
        ds.AddField(QStringLiteral("ORDER-NO"), ftInteger);
        ds.Open();
        const TRecord records[] = {
            {1, S("A"), I(1), I(2), I(6), Variant::FromDateTime(0), Variant(true)},
            {2, S("AB"), I(1), I(2), I(7), Day(2024, 1, 10), Variant(false)},
            {3, S("Abc"), I(2), I(2), I(14), Day(2024, 2, 1), Variant(true)},
            {4, S("BA"), I(2), I(1), I(2), N, N},
            {5, S("AA"), N, I(2), I(4), Day(2023, 12, 31), Variant(false)},
            {6, N, I(3), I(3), N, Day(2024, 1, 10), Variant(true)},
            {7, S("A*"), I(1), I(1), I(0), Day(2024, 1, 10), Variant(false)},
        };
        // Values go in by position, in the order of the AddField calls; the last one repeats the
        // ID for ORDER-NO.
        for (const TRecord& r : records)
            ds.AppendRecord({I(r.Id), r.Name, r.A, r.B, r.Qty, r.D, r.Flag, I(r.Id)});
    }

    // Returns the IDs of the records that pass, in record order. Filtering is off while the text
    // and options change, so the dataset never tests a record against a half-set filter, and the
    // walk starts anew from First.
    QList<int> Passing(const QString& filter, TFilterOptions options = 0) {
        ds.SetFiltered(false);
        ds.SetFilter(filter);
        ds.SetFilterOptions(options);
        ds.SetFiltered(true);
        QList<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << ds.Field(0)->AsInteger();
        return ids;
    }

    // The message a filter raises on the first record.
    QString ErrorOf(const QString& filter) {
        // With the dataset's own filter off, record 1 is the current one. A separate filter object
        // is then tested against it, so a fault shows itself directly and not through the
        // dataset's navigation.
        ds.SetFiltered(false);
        ds.First();
        TqzDBFilter f(&ds);
        f.SetFilter(filter);
        try {
            // SetFilter stands outside the try block: faults of grammar, too, are expected only
            // when the filter is evaluated.
            f.Evaluate();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }

    TqzMemDataset ds;
};

} // namespace

TEST_F(FilterTest, Filters_PassTheRecordsTheRulesSay) {
    struct Case {
        const char* filter;
        TFilterOptions options;
        QList<int> ids;
    } cases[] = {
        {"", 0, {1, 2, 3, 4, 5, 6, 7}},
        // "=" on text is a wildcard match; without partial compare it is plain equality.
        {"NAME = 'A*'", 0, {1, 2, 3, 5, 7}},
        {"NAME = 'A*'", foNoPartialCompare, {7}},
        {"NAME = 'a?'", foCaseInsensitive, {2, 5, 7}},
        {"NAME <> 'A*'", 0, {4}},

        // Whatever operator stands before NULL, it tests for null.
        {"NAME = NULL", 0, {6}},
        {"NAME <> NULL", 0, {6}},
        // NOT takes the whole OR chain after it.
        {"NOT A = 1 OR B = 2", 0, {4, 6}},
        {"NOT (A = 1) OR B = 2", 0, {4, 6}},
        {"(NOT A = 1) OR B = 2", 0, {1, 2, 3, 4, 5, 6}},
        // Parsing stops after the first complete chain.
        {"A = 1 B = 2", 0, {1, 2, 7}},
        {"(A = 1 OR A = 2) AND QTY > 5", 0, {1, 2, 3}},
        {"a = 1 and b = 2", 0, {1, 2}},
        {"QTY && 6", 0, {1, 2, 3}},
        {"A = B", 0, {3, 6, 7}},
        {"FLAG = TRUE", 0, {1, 3, 6}},
        {"FLAG < TRUE", 0, {2, 5, 7}},
        // The zero date is never before anything; an empty date literal is 0.
        {"D < \"2024-01-15\"", 0, {2, 5, 6, 7}},
        {"D <= \"2024-01-10\"", 0, {2, 5, 6, 7}},
        {"D > \"\"", 0, {2, 3, 5, 6, 7}},
        {"ORDER-NO = 3", 0, {3}},
        {"QTY >= -1 AND QTY < 4", 0, {4, 7}},
    };
    // For "NOT A = 1 OR B = 2" the NOT covers both comparisons: record 3 has B = 2 and fails,
    // records 4 and 6 meet neither and pass. Parentheses around "NOT A = 1" end its reach, and
    // then only record 7, with A = 1 and B = 1, fails. "QTY && 6" wants all the given bits: 6, 7
    // and 14 contain them, while 2 and 4 hold just one each. A null name passes neither "= 'A*'"
    // nor "<> 'A*'".
    for (const Case& c : cases)
        EXPECT_EQ(Passing(QString::fromLatin1(c.filter), c.options), c.ids) << c.filter;
}

TEST_F(FilterTest, Errors_HaveTheGrammarsTexts) {
    struct Case {
        const char* filter;
        const char* message;
    } cases[] = {
        {"(A = 1", "Flt: ) expected but ' ' found."},
        {"A = 1 AND OR B = 1", "Flt: NOT operator expected but 'OR ' found."},
        {"A = 1 NOT B = 2", "Flt: Unexpected token 'NOT'"},
        {") A = 1", "Flt: Unexpected token ')'"},
        {"NOPE = 1", "Flt: Field 'NOPE' not found."},
        {"A = NOPE", "Flt: Field 'NOPE' not found."},
        {"A 1", "Flt: Compare operator expected but '1' found."},
        {"A = (",
         "Flt: NULL, FieldName, string, number, date, time or bool expected but '(' found."},
        {"NAME = 'abc", "String not terminated."},
        {"D = \"2024", "Date not terminated."},
        {"NAME && 'A'", "Undefined operator."},
        // "=<" is one operator token that names no comparison.
        {"A =< 3", "Undefined operator."},
    };
    // Each case gets a new filter object, so no error carries over. Grammar errors start with the
    // dataset's name; unterminated literals and undefined operators do not. Where the text simply
    // ends, the token found is shown as a blank.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(QString::fromLatin1(c.filter)), QString::fromLatin1(c.message))
            << c.filter;
}

TEST_F(FilterTest, AFaultyFilter_FailsAtTheFirstRecordItTests) {
    // A =< 3 parses; the record whose A is null yields no comparison and no error.
    ds.Locate(QStringLiteral("ID"), Variant(5), 0);
    // The filter reads the dataset's current record, which Locate has just moved to ID 5.
    TqzDBFilter f(&ds);
    f.SetFilter(QStringLiteral("A =< 3"));
    EXPECT_FALSE(f.Evaluate());
    // Items exist, so the false above came from testing the record and not from a filter that
    // failed to build.
    EXPECT_FALSE(f.IsEmpty());
    // The next record, ID 6, has A = 3. Now there is a value to compare, the operator is really
    // applied, and the same filter raises its error.
    ds.Next();
    EXPECT_THROW(f.Evaluate(), Exception);
}

TEST_F(FilterTest, EmptyFilter_BuildsNoItems) {
    TqzDBFilter f(&ds);
    f.SetFilter(QString());
    // With nothing to test, every record passes.
    EXPECT_TRUE(f.Evaluate());
    EXPECT_TRUE(f.IsEmpty());
    f.SetFilter(QStringLiteral("A = 1 AND NOT B = 2"));
    // Builds the items without testing a record. The operands come first and the operators follow,
    // so NOT applies to B = 2 before AND joins the result with A = 1.
    f.BuildFilter();
    // Postfix: A=1, B=2, NOT, AND.
    ASSERT_EQ(f.List().size(), 4u);
    EXPECT_EQ(f.List()[2].Operator, int(fopNot));
    EXPECT_EQ(f.List()[3].Operator, int(fopAnd));
}

TEST(FilterParser, Tokens) {
    TqzFilterParser p(
        QStringLiteral("ORDER-NO.X >= 'it''' \"2024-01-01\" && =< +1.5 Null oR true ( ) #"));
    struct Expect {
        int type;
        QString token;
    } expected[] = {
        {TqzFilterParser::ttName, QStringLiteral("ORDER-NO.X")},
        {TqzFilterParser::ttOperator, QString(QChar(fopGreaterOrEqual))},
        {TqzFilterParser::ttString, QStringLiteral("it")},
        {TqzFilterParser::ttString, QString()}, // no escape: '' is an empty string
        {TqzFilterParser::ttDate, QStringLiteral("2024-01-01")},
        {TqzFilterParser::ttOperator, QString(QChar(fopBits))},
        {TqzFilterParser::ttOperator, QStringLiteral("=<")},
        {TqzFilterParser::ttNumber, QStringLiteral("+1.5")},
        {TqzFilterParser::ttNull, QStringLiteral("NULL")},
        {TqzFilterParser::ttWord, QStringLiteral("oR")},
        {TqzFilterParser::ttBool, QStringLiteral("TRUE")},
        {TqzFilterParser::ttOpen, QStringLiteral("(")},
        {TqzFilterParser::ttClose, QStringLiteral(")")},
        {TqzFilterParser::ttOther, QStringLiteral("#")},
        {TqzFilterParser::ttEnd, QString()},
    };
    // The parser stands before the first token until NextToken is called. Known operators come
    // back as a single character code, while the unknown "=<" keeps its text. NULL and TRUE are
    // turned to upper case, but the word "oR" keeps its spelling, and the sign belongs to the
    // number in "+1.5".
    for (const Expect& e : expected) {
        p.NextToken();
        EXPECT_EQ(p.TokenType(), e.type) << e.token.toStdString();
        EXPECT_EQ(p.Token(), e.token);
    }
}

TEST(FilterText, OrderedComparisonsWalkTheTexts) {
    struct Case {
        const char* field;
        int op;
        const char* pattern;
        bool result;
    } cases[] = {
        {"ABC", fopGreater, "AB", true}, // the field is longer
        {"AB", fopGreater, "AB", false},
        {"AA", fopGreater, "AB", false},
        {"AB", fopGreaterOrEqual, "AB", true},
        {"AB", fopLessOrEqual, "AB", true},
        {"A", fopLess, "AB", true},
        {"A", fopLessOrEqual, "AB", true},
        {"", fopLessOrEqual, "AB", false}, // no pair compared equal
        {"AZ", fopLess, "A?", false},      // "?" skips a character of each
        {"B", fopGreater, "A*", true},
        {"AZZ", fopGreater, "A*", true}, // "*" ends the pattern
        {"AZ", fopLessOrEqual, "A*", false},
    };
    // The first differing pair decides, and with no difference the lengths do: "A" is less than
    // "AB", and "ABC" is greater. "AZ" against "A?" finds no difference and equal lengths, so it
    // is not less. Options 0 leave the wildcards in force.
    for (const Case& c : cases)
        EXPECT_EQ(FilterCompareText(QString::fromLatin1(c.field), QString::fromLatin1(c.pattern),
                                    c.op, 0),
                  c.result)
            << c.field << " " << c.op << " " << c.pattern;
}
