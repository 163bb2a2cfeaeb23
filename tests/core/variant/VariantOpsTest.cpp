/*
 * Fixes how Variant values behave under the operators, using tables that are easy to extend by a
 * row. Each binary row names an operator, two operands and the expected type and text, and a loop
 * sends it through VarBinaryOp; a second table holds the pairs that must raise, with their
 * messages. The type is checked beside the text because 6 as an Integer and 6 as a Double print
 * alike. Negation and Not have a table of their own. Format settings and the text size limit are
 * shared state, so the tests set what they rely on.
 */
#include "core/VariantOps.h"
#include "core/qzStringUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Serves the failure labels. The names are picked by the operator's number, so they must stand in
// the order in which TVarOp declares them, and a new operator needs its name at the same place.
const char* OpName(TVarOp op) {
    static const char* const names[] = {"+",   "-", "*",  "/", "div", "mod", "and", "or",
                                        "xor", "=", "<>", "<", "<=",  ">",   ">="};
    return names[int(op)];
}

Variant D(double v) {
    return Variant(v);
}
Variant I(int v) {
    return Variant(v);
}
Variant L(qint64 v) {
    return Variant(v);
}
Variant S(const char* v) {
    return Variant(QString::fromUtf8(v));
}
Variant Dt(int y, int m, int d) {
    return Variant::FromDateTime(EncodeDate(y, m, d));
}
// Currency and dates need their own factories; Variant(v) with a double would make a plain Double
// and test different rules.
Variant C(double v) {
    return Variant::FromCurrency(v);
}
// Defined above the tables because objects at this level are initialised in the order they are
// written, and the tables copy both values.
const Variant Null = Variant::Null();
// Not the same as Null: Null plus 1 stays Null, while Empty acts as the zero of the other side, so
// Empty plus 5 is 5 and Empty plus "x" is "x".
const Variant Empty = Variant();

// One rule per row. Arithmetic with Null gives Null, even for Null div 0, but comparisons still
// give a Boolean: Null equals Null and sorts below -1e300. True counts as -1, so True + 1 is 0,
// and True and 6 is 6 because -1 has all bits set.
struct TOpCase {
    TVarOp op;
    // The pair of types picks the rule. 2147483647 + 1 widens to Int64, and 2 to the power of 62
    // times 4 goes on to Double. Currency stays Currency with whole numbers but turns into Double
    // beside a Double. A date plus a number is a date, while 1 March minus 1 February 2024 is the
    // Double 29. "10" < 9 compares numbers and is False; "10" < "9" compares texts and is True.
    Variant left, right;
    TVarType type; // of the result
    // The result's ToString; a Null result gives an empty text. With div, both sides are rounded
    // to whole numbers before dividing and the quotient is cut toward zero, so 7.5 div 2 gives "4"
    // and -7 div 2 gives "-3". The sign of mod follows the left side: -7 mod 3 is "-1".
    const char* text;
};

// The general rules: Null and Empty on either side, Boolean as -1, whole numbers, doubles,
// currency, dates with numbers, texts with numbers.
const TOpCase OpCases[] = {
    // Null on either side
    {TVarOp::Add, Null, I(1), TVarType::Null, ""},
    {TVarOp::Add, I(1), Null, TVarType::Null, ""},
    {TVarOp::Multiply, Null, D(2), TVarType::Null, ""},
    {TVarOp::Divide, D(1), Null, TVarType::Null, ""},
    {TVarOp::And, Null, Variant(true), TVarType::Null, ""},
    {TVarOp::IntDivide, Null, I(0), TVarType::Null, ""},
    {TVarOp::CmpEQ, Null, Null, TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, Null, I(0), TVarType::Boolean, "False"},
    {TVarOp::CmpNE, S(""), Null, TVarType::Boolean, "True"},
    {TVarOp::CmpLT, Null, D(-1e300), TVarType::Boolean, "True"},
    {TVarOp::CmpGT, Null, S(""), TVarType::Boolean, "False"},
    {TVarOp::CmpLE, Null, Null, TVarType::Boolean, "True"},
    // Empty is the other side's zero
    {TVarOp::Add, Empty, I(5), TVarType::Integer, "5"},
    {TVarOp::Add, Empty, Empty, TVarType::Integer, "0"},
    {TVarOp::Add, Empty, S("x"), TVarType::String, "x"},
    {TVarOp::Subtract, D(1.5), Empty, TVarType::Double, "1.5"},
    {TVarOp::CmpEQ, Empty, I(0), TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, Empty, S(""), TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, Empty, Variant(false), TVarType::Boolean, "True"},
    {TVarOp::And, Empty, Variant(true), TVarType::Boolean, "False"},
    // Booleans: -1 and 0 in arithmetic, Boolean in logic
    {TVarOp::Add, Variant(true), I(1), TVarType::Integer, "0"},
    {TVarOp::Multiply, Variant(true), D(2.5), TVarType::Double, "-2.5"},
    {TVarOp::And, Variant(true), Variant(false), TVarType::Boolean, "False"},
    {TVarOp::Or, Variant(true), Variant(false), TVarType::Boolean, "True"},
    {TVarOp::Xor, Variant(true), Variant(true), TVarType::Boolean, "False"},
    {TVarOp::And, Variant(true), I(6), TVarType::Integer, "6"},
    {TVarOp::CmpLT, Variant(true), Variant(false), TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, Variant(true), I(-1), TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, Variant(true), S("true"), TVarType::Boolean, "True"},
    {TVarOp::Or, S("False"), Variant(true), TVarType::Boolean, "True"},
    // whole numbers widen instead of overflowing
    {TVarOp::Add, I(2), I(3), TVarType::Integer, "5"},
    {TVarOp::Add, I(2147483647), I(1), TVarType::Int64, "2147483648"},
    {TVarOp::Subtract, I(-2147483647 - 1), I(1), TVarType::Int64, "-2147483649"},
    {TVarOp::Multiply, L(Q_INT64_C(4611686018427387904)), I(4), TVarType::Double,
     "1.84467440737096E19"},
    {TVarOp::Add, I(1), L(2), TVarType::Int64, "3"},
    {TVarOp::Divide, I(7), I(2), TVarType::Double, "3.5"},
    {TVarOp::IntDivide, I(7), I(2), TVarType::Integer, "3"},
    {TVarOp::IntDivide, D(-7), D(2), TVarType::Integer, "-3"},
    {TVarOp::IntDivide, D(7.5), D(2), TVarType::Integer, "4"}, // 7.5 rounds to 8 first
    {TVarOp::Modulus, I(-7), I(3), TVarType::Integer, "-1"},
    {TVarOp::Modulus, L(10), I(4), TVarType::Int64, "2"},
    {TVarOp::And, I(12), I(10), TVarType::Integer, "8"},
    {TVarOp::Or, D(12), D(3), TVarType::Int64, "15"},
    {TVarOp::Xor, I(5), I(1), TVarType::Integer, "4"},
    {TVarOp::CmpLT, I(2), D(2.5), TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, L(Q_INT64_C(9007199254740993)), L(Q_INT64_C(9007199254740992)),
     TVarType::Boolean, "False"},
    // currency
    {TVarOp::Add, C(1.25), I(1), TVarType::Currency, "2.25"},
    {TVarOp::Multiply, C(1.25), I(3), TVarType::Currency, "3.75"},
    {TVarOp::Multiply, C(1.5), C(1.5), TVarType::Currency, "2.25"},
    {TVarOp::Add, C(1.25), D(0.5), TVarType::Double, "1.75"},
    {TVarOp::CmpEQ, C(2), I(2), TVarType::Boolean, "True"},
    // dates with numbers
    {TVarOp::Add, Dt(2024, 2, 28), I(1), TVarType::Date, "2024-02-29"},
    {TVarOp::Add, D(1.5), Dt(2024, 2, 28), TVarType::Date, "2024-02-29 12:00:00"},
    {TVarOp::Subtract, Dt(2024, 3, 1), D(1), TVarType::Date, "2024-02-29"},
    {TVarOp::Subtract, Dt(2024, 3, 1), Dt(2024, 2, 1), TVarType::Double, "29"},
    {TVarOp::Multiply, Dt(1900, 1, 1), I(2), TVarType::Double, "4"},
    {TVarOp::CmpGT, Dt(2024, 3, 1), Dt(2024, 2, 1), TVarType::Boolean, "True"},
    {TVarOp::CmpEQ, Dt(1900, 1, 1), D(2), TVarType::Boolean, "True"},
    {TVarOp::Add, Dt(2024, 2, 28), S("1"), TVarType::Date, "2024-02-29"},
    {TVarOp::CmpEQ, Dt(2024, 2, 28), S("2024-02-28"), TVarType::Boolean, "True"},
    // texts with numbers
    {TVarOp::Add, S("a"), S("b"), TVarType::String, "ab"},
    {TVarOp::Add, S("5"), I(1), TVarType::Double, "6"},
    {TVarOp::Multiply, S("2.5"), I(2), TVarType::Double, "5"},
    {TVarOp::CmpEQ, S("5"), I(5), TVarType::Boolean, "True"},
    {TVarOp::CmpLT, S("10"), I(9), TVarType::Boolean, "False"},  // numerically
    {TVarOp::CmpLT, S("10"), S("9"), TVarType::Boolean, "True"}, // as texts
    {TVarOp::CmpEQ, S("a"), S("A"), TVarType::Boolean, "False"},
    {TVarOp::And, S("6"), I(3), TVarType::Int64, "2"},
};

TEST(VariantOps, TableOfRules) {
    // The table expects a point as decimal sign and fixed date forms, so settings changed by
    // another test must not reach it.
    FormatSettings() = TFormatSettings();
    for (const TOpCase& c : OpCases) {
        const std::string label = VarToStrSafe(c.left).toStdString() + " " + OpName(c.op) + " " +
                                  VarToStrSafe(c.right).toStdString();
        // Caught inside the loop, so a row that raises is reported under its label and the
        // remaining rows still run.
        try {
            const Variant r = VarBinaryOp(c.op, c.left, c.right);
            EXPECT_EQ(r.Type(), c.type) << label << " gave " << r.TypeName().toStdString();
            EXPECT_EQ(r.ToString(), QString::fromUtf8(c.text)) << label;
        } catch (const Exception& e) {
            ADD_FAILURE() << label << " raised " << e.Message().toStdString();
        }
    }
}

// Pairs without a result. A nonzero number divided by 0 and 0 divided by 0 raise different
// messages, the second reached with Empty as the divisor. 1e300 times 1e300 would be 1e600, beyond
// the range of a double, and raises instead of giving infinity.
struct TFailCase {
    TVarOp op;
    Variant left, right;
    // The whole message. For conversions it names the target type, which shows the rule chosen:
    // "abc" + 1 tries Double, "x" and 1 tries Integer, and "x" beside a Boolean or a date tries
    // that type.
    const char* error;
};

const TFailCase FailCases[] = {
    {TVarOp::Add, S("abc"), I(1), "Could not convert variant of type (String) into type (Double)"},
    {TVarOp::CmpEQ, S("abc"), I(1),
     "Could not convert variant of type (String) into type (Double)"},
    {TVarOp::CmpEQ, S("x"), Variant(true),
     "Could not convert variant of type (String) into type (Boolean)"},
    {TVarOp::Add, Dt(2024, 1, 1), S("x"),
     "Could not convert variant of type (String) into type (Date)"},
    {TVarOp::And, S("x"), I(1), "Could not convert variant of type (String) into type (Integer)"},
    {TVarOp::Divide, I(1), I(0), "Floating point division by zero"},
    {TVarOp::Divide, D(0), Empty, "Invalid floating point operation"},
    {TVarOp::IntDivide, I(1), D(0.4), "Division by zero"}, // 0.4 rounds to 0
    {TVarOp::Modulus, I(1), Empty, "Division by zero"},
    {TVarOp::Multiply, D(1e300), D(1e300), "Floating point overflow"},
    {TVarOp::Add, Variant(QList<Variant>{I(1)}), I(1),
     "Could not convert variant of type (Array Variant) into type (Double)"},
};

TEST(VariantOps, FailuresRaiseTheirMessages) {
    for (const TFailCase& c : FailCases) {
        try {
            // The result is dropped because reaching the next line is already the failure.
            VarBinaryOp(c.op, c.left, c.right);
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
    }
}

TEST(VariantOps, JoinedTextPastTheSizeLimit_Fails) {
    const qint64 saved = MaxTextSize();
    // The limit is in bytes at two per character and is inclusive: "ab" + "cd" fills the 8 bytes
    // exactly, and one more character raises.
    SetMaxTextSize(8); // four characters
    EXPECT_EQ(VarBinaryOp(TVarOp::Add, S("ab"), S("cd")).ToString(), QStringLiteral("abcd"));
    try {
        VarBinaryOp(TVarOp::Add, S("ab"), S("cde"));
        ADD_FAILURE() << "no error";
    } catch (const ETextTooLong& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Text too long: 5 characters, at most 4 allowed."));
    }
    // The limit is shared by all texts, so the old value must come back. The checks above report
    // without returning, so a failed one still gets here.
    SetMaxTextSize(saved);
}

TEST(VariantOps, UnaryRules) {
    struct Case {
        // A function pointer, so that both unary operators can share one table and one loop.
        Variant (*op)(const Variant&);
        // Negating True gives 1, as True counts as -1, and the smallest Integer widens to Int64
        // because its positive value doesn't fit. Not flips a Boolean but works bit by bit on
        // numbers, where the result is -x - 1: 1 becomes -2 and 5 becomes -6. A text follows its
        // content, so "true" is handled as a Boolean and "5" as an Int64.
        Variant value;
        TVarType type;
        const char* text;
    } cases[] = {
        {VarNegate, Null, TVarType::Null, ""},
        {VarNegate, Empty, TVarType::Integer, "0"},
        {VarNegate, Variant(true), TVarType::Integer, "1"},
        {VarNegate, I(-2147483647 - 1), TVarType::Int64, "2147483648"},
        {VarNegate, D(2.5), TVarType::Double, "-2.5"},
        {VarNegate, C(1.5), TVarType::Currency, "-1.5"},
        {VarNegate, S("4"), TVarType::Double, "-4"},
        {VarNot, Null, TVarType::Null, ""},
        {VarNot, Empty, TVarType::Integer, "-1"},
        {VarNot, Variant(false), TVarType::Boolean, "True"},
        {VarNot, I(0), TVarType::Integer, "-1"},
        {VarNot, D(1), TVarType::Int64, "-2"},
        {VarNot, S("true"), TVarType::Boolean, "False"},
        {VarNot, S("5"), TVarType::Int64, "-6"},
    };
    for (const Case& c : cases) {
        const Variant r = c.op(c.value);
        EXPECT_EQ(r.Type(), c.type) << VarToStrSafe(c.value).toStdString();
        EXPECT_EQ(r.ToString(), QString::fromUtf8(c.text)) << VarToStrSafe(c.value).toStdString();
    }
    // "abc" is neither a number nor a Boolean word, so both operators refuse it.
    EXPECT_THROW(VarNot(S("abc")), EVariantTypeCastError);
    EXPECT_THROW(VarNegate(S("abc")), EVariantTypeCastError);
}

} // namespace
