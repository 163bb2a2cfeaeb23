/*
 * Takes expressions from text to value or error message: a text is set, compiled by Prepare into a
 * postfix list and run by GetValue, as often as wanted, against the variables of that moment. Two
 * tables pin down results and messages, and the tests after them cover what a table cannot:
 * constants worked out ahead, the numeric shortcut, size and nesting limits, aggregates and the
 * lookup of names. Most tests share a fixture whose variables cover the main value types. The
 * environment tests build their own expression and environment to show which functions and data
 * fields come from there. Number formats and the text size limit are global settings, so a test
 * that changes them has to put them back.
 */
#include "core/VariantOps.h"
#include "core/qzDateUtils.h"
#include "core/qzStringUtils.h"
#include "expr/qzExpr.h"
#include "expr/qzExprFunctions.h"
#include "flow/FlowExprEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives each test a fresh expression with the same seven variables, one for each kind of value the
// operators treat differently. Tests may add more; those get the indexes after these.
class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are global and decide how numbers and dates turn into text. Without this
        // reset, a decimal comma left by an earlier test would change results such as 3.5.
        FormatSettings() = TFormatSettings();
        m_expr.SetEnvironment(FlowExprEnvironment());
        // This separator is for number literals inside the expression and is set apart from the
        // one in FormatSettings, which is used when values become text.
        m_expr.SetDecimalSeparator(QLatin1Char('.'));
        // Added first, so it has index 0, which the variable test relies on when it sets a value
        // by index.
        m_expr.AddVariable(QStringLiteral("a"), Variant(1.0));
        m_expr.AddVariable(QStringLiteral("b"), Variant(2.0));
        m_expr.AddVariable(QStringLiteral("s"), Variant(QStringLiteral("abc")));
        m_expr.AddVariable(QStringLiteral("n"), Variant::Null());
        m_expr.AddVariable(QStringLiteral("i"), Variant(7));
        // As a number this day is 45351, which is why the table can expect d = 45351 to be True
        // and d * 2 to be 90702.
        m_expr.AddVariable(QStringLiteral("d"), Variant::FromDateTime(EncodeDate(2024, 2, 29)));
        m_expr.AddVariable(QStringLiteral("t"), Variant(true));
    }

    // Compiles and runs in one go. Errors of either step pass through to the caller, so a test
    // that must tell a compile error from a run error calls the steps itself.
    Variant Eval(const QString& text) {
        m_expr.SetExpression(text);
        m_expr.Prepare();
        return m_expr.GetValue();
    }

    // Turns a failure into "class: message", so one comparison checks both. An expression that
    // unexpectedly succeeds gives a text that no expected error equals, and the test fails with a
    // readable difference.
    QString ErrorOf(const QString& text) {
        try {
            Eval(text);
        } catch (const Exception& e) {
            return e.ClassName() + QLatin1String(": ") + e.Message();
        }
        return QStringLiteral("(no error)");
    }

    TqzRPNExpr m_expr;
};

// One expression with its expected type and text. The type is checked as well because different
// results can look alike: 1 + 2; 3 gives 3 as a Double, LEN('abc') gives 3 as an Integer.
struct TValueCase {
    const char* expression;
    TVarType type;
    const char* text; // the result as text under the default format settings
};

// Every operator, the variant rules the evaluator applies, texts, dates, Null and every
// function with a fixed result.
const TValueCase ValueCases[] = {
    // precedence, signs, associativity
    {"1 + 2 * 3", TVarType::Double, "7"},
    {"(1 + 2) * 3", TVarType::Double, "9"},
    {"10 - 2 - 3", TVarType::Double, "5"},
    {"2 * -3", TVarType::Double, "-6"},
    {"-2 * 3", TVarType::Double, "-6"},
    {"-2 + 3", TVarType::Double, "1"},
    {"1 - -1", TVarType::Double, "2"},
    {"+5", TVarType::Double, "5"},
    {"IF(TRUE; -1; 1)", TVarType::Double, "-1"},
    {"7 / 2", TVarType::Double, "3.5"},
    {"2 * 3 + 4 * 5", TVarType::Double, "26"},
    {"1 + 2) * 5", TVarType::Double, "3"},
    {"1 + 2; 3", TVarType::Double, "3"},
    {"5 /= 3", TVarType::Empty, ""},
    {"5 %= 3", TVarType::Empty, ""},
    {"  1.25  ", TVarType::Double, "1.25"},
    // comparisons and logic
    {"1 < 2", TVarType::Boolean, "True"},
    {"2 <= 2", TVarType::Boolean, "True"},
    {"3 >= 4", TVarType::Boolean, "False"},
    {"2 > 1", TVarType::Boolean, "True"},
    {"1 <> 1", TVarType::Boolean, "False"},
    {"1 = 1", TVarType::Boolean, "True"},
    {"a = 1 AND b = 2", TVarType::Boolean, "False"}, // a = (1 AND b) = 2
    {"(a = 1) AND (b = 2)", TVarType::Boolean, "True"},
    {"(a = 1) or (b = 3)", TVarType::Boolean, "True"},
    {"NOT a = b", TVarType::Boolean, "False"}, // (NOT a) = b
    {"NOT TRUE", TVarType::Boolean, "False"},
    {"NOT FALSE OR FALSE", TVarType::Boolean, "True"},
    {"TRUE AND FALSE", TVarType::Boolean, "False"},
    {"6 AND 3", TVarType::Int64, "2"},
    {"6 OR 3", TVarType::Int64, "7"},
    {"NOT 0", TVarType::Int64, "-1"},
    // texts
    {"'abc' + 1", TVarType::String, "abc1"},
    {"'abc' = 'ABC'", TVarType::Boolean, "False"},
    {"'b' > 'a'", TVarType::Boolean, "True"},
    {"'B' < 'a'", TVarType::Boolean, "True"},
    {"5 = '5'", TVarType::Boolean, "True"},
    {"5.0 = '5.0'", TVarType::Boolean, "False"}, // compared as the texts 5 and 5.0
    {"'It''s'", TVarType::String, "It's"},
    {"'a' + 'b' + s", TVarType::String, "ababc"},
    {"'x' + d", TVarType::String, "x2024-02-29"},
    {"'1.5' + 1", TVarType::String, "1.51"},
    {"1 + 'a' = '1a'", TVarType::Boolean, "True"},
    {"'' = n", TVarType::Boolean, "True"},
    {"'x' + TRUE", TVarType::String, "xTrue"},
    // Null and Empty
    {"n + 1", TVarType::Double, "1"},
    {"n - 1", TVarType::Double, "-1"},
    {"1 + n", TVarType::Null, ""},
    {"n * 2", TVarType::Null, ""},
    {"n = n", TVarType::Boolean, "True"},
    {"n = 1", TVarType::Boolean, "False"},
    {"n <> 1", TVarType::Boolean, "True"},
    {"n < -1000", TVarType::Boolean, "True"},
    {"NOT n", TVarType::Null, ""},
    {"-n", TVarType::Null, ""},
    {"n + 'a'", TVarType::String, "a"},
    {"(5 /= 3) + 1", TVarType::Double, "1"},
    // Booleans count as -1 and 0
    {"TRUE + 1", TVarType::Double, "0"},
    {"TRUE * 2", TVarType::Double, "-2"},
    {"t = -1", TVarType::Boolean, "True"},
    {"TRUE > FALSE", TVarType::Boolean, "False"},
    {"-TRUE", TVarType::Integer, "1"},
    // dates with numbers
    {"d + 1", TVarType::Date, "2024-03-01"},
    {"1 + d", TVarType::Date, "2024-03-01"},
    {"d - 1", TVarType::Date, "2024-02-28"},
    {"d - d", TVarType::Double, "0"},
    {"\"2024-03-01\" - d", TVarType::Double, "1"},
    {"d > \"2024-01-01\"", TVarType::Boolean, "True"},
    {"d = 45351", TVarType::Boolean, "True"},
    {"d * 2", TVarType::Double, "90702"},
    {"d + 0.5", TVarType::Date, "2024-02-29 12:00:00"},
    // whole numbers from variables
    {"i + 1", TVarType::Double, "8"},
    {"i = 7", TVarType::Boolean, "True"},
    {"Foo_Bar.x", TVarType::Double, "3"},
    // functions
    {"IF(1 > 0; 'yes'; 'no')", TVarType::String, "yes"},
    {"IF(FALSE; 1/1; 'no')", TVarType::String, "no"},
    {"TIME() < 1", TVarType::Boolean, "True"},
    {"NOW() - DATE() < 1", TVarType::Boolean, "True"},
    {"DAY(\"2024-02-29\")", TVarType::Integer, "29"},
    {"MONTH(\"2024-02-29\")", TVarType::Integer, "2"},
    {"YEAR(\"2024-02-29\")", TVarType::Integer, "2024"},
    {"DAY(45351.75)", TVarType::Integer, "29"},
    {"ENCODEDATE(2024; 2; 29)", TVarType::Date, "2024-02-29"},
    {"ENCODETIME(13; 5; 9)", TVarType::Date, "13:05:09"},
    {"STRTONUM('1,234.5')", TVarType::Double, "1234.5"},
    {"STRTODATE('2024-02-29')", TVarType::Date, "2024-02-29"},
    {"STRTOTIME('13:05:09')", TVarType::Date, "13:05:09"},
    {"NUMTOSTR(1/3)", TVarType::String, "0.333333333333333"},
    {"NUMTOSTR(i)", TVarType::String, "7"},
    {"DATETOSTR(d)", TVarType::String, "2024-02-29"},
    {"TIMETOSTR(ENCODETIME(1; 2; 3))", TVarType::String, "01:02:03"},
    {"CHR(65)", TVarType::String, "A"},
    {"CHR(65.7)", TVarType::String, "B"},
    {"CHR(321)", TVarType::String, "A"},
    {"UPPER('abc')", TVarType::String, "ABC"},
    {"LOWER('ABC')", TVarType::String, "abc"},
    {"UPPER('\xc3\xa4x')", TVarType::String, "\xc3\x84X"},
    {"COPY('abcdef'; 3; 2)", TVarType::String, "cd"},
    {"COPY('abc'; 5; 1)", TVarType::String, ""},
    {"COPY('abc'; 0; 2)", TVarType::String, "ab"},
    {"COPY('abc'; 2; 0)", TVarType::String, ""},
    {"COPY('abc'; 2; 99)", TVarType::String, "bc"},
    {"POS('c'; 'abc')", TVarType::Integer, "3"},
    {"POS('x'; 'abc')", TVarType::Integer, "0"},
    {"POS(''; 'abc')", TVarType::Integer, "0"},
    {"POS('B'; 'abc')", TVarType::Integer, "0"},
    {"STRINGOFCHAR('xy'; 3)", TVarType::String, "xxx"},
    {"STRINGOFCHAR(''; 3)", TVarType::String, ""},
    {"STRINGOFCHAR('x'; -1)", TVarType::String, ""},
    {"TRIM('  a b \t')", TVarType::String, "a b"},
    {"LEN('abc')", TVarType::Integer, "3"},
    {"LEN('')", TVarType::Integer, "0"},
    {"INCSTRING('')", TVarType::String, "00001"},
    {"INCSTRING('A9')", TVarType::String, "B0"},
    {"INCSTRING('Z')", TVarType::String, "ZA"},
    {"REPLACE('aAa'; 'a'; 'b')", TVarType::String, "bbb"},
    {"REPLACE('abc'; ''; 'x')", TVarType::String, "abc"},
    {"ABS(-2.5)", TVarType::Double, "2.5"},
    {"ABS(i)", TVarType::Double, "7"},
    {"DIV(7; 2)", TVarType::Integer, "3"},
    {"DIV(-7; 2)", TVarType::Integer, "-3"},
    {"MOD(-7; 2)", TVarType::Integer, "-1"},
    {"MOD(i; 4)", TVarType::Integer, "3"},
    {"ROUND(0.125)", TVarType::Double, "0.12"},
    {"ROUND(0.375)", TVarType::Double, "0.38"},
    {"ROUND(2.567)", TVarType::Double, "2.57"},
    {"ROUND(STRTONUM('1E306'))", TVarType::Double, "1E306"},
    {"RANDOM(1)", TVarType::Integer, "0"},
    {"RANDOM(0)", TVarType::Integer, "0"},
    {"FORMAT('0.00'; 3.14159)", TVarType::String, "3.14"},
    {"FORMAT('yyyy'; d)", TVarType::String, "2024"},
    {"FORMAT('dd.mm.yyyy'; d)", TVarType::String, "29.02.2024"},
    {"FORMAT('0'; 'abc')", TVarType::String, "abc"},
    {"FORMAT('0'; TRUE)", TVarType::Boolean, "True"},
    {"FORMAT('#,##0.00'; 1234567.891)", TVarType::String, "1,234,567.89"},
    {"FORMAT('000'; i)", TVarType::String, "007"},
    {"FORMAT('0E+0 000000000000'; 5)", TVarType::String, "5E-12 000000000000"},
    {"NEWLINE()", TVarType::String, "\r\n"},
    {"UTF8DECODE('\xc3\x83\xc2\xa4')", TVarType::String, "\xc3\xa4"},
    {"UTF8DECODE('a') + 'b'", TVarType::String, "ab"},
    {"UPPER(UTF8DECODE('a') + 'b')", TVarType::String, "AB"},
    {"DAYOFWEEK(d)", TVarType::Integer, "3"}, // a Thursday
    {"DAYOFWEEK(\"2024-03-04\")", TVarType::Integer, "0"},
    {"DAYSINMONTH(2000; 2)", TVarType::Integer, "29"},
    {"DAYSINMONTH(1900; 2)", TVarType::Integer, "28"},
    {"DAYSINMONTH(2024; 4)", TVarType::Integer, "30"},
    {"SUM(1)", TVarType::Double, "0"},
    {"COUNT(1)", TVarType::Double, "0"},
    {"MAX(1)", TVarType::Double, "0"},
    {"MIN(1)", TVarType::Double, "0"},
    {"ENVVAR('OF_EXPR_TEST_VALUE')", TVarType::String, "set here"},
    {"ENVVAR('OF_EXPR_TEST_UNSET')", TVarType::String, ""},
    {"if(true; 'lower-case names'; '')", TVarType::String, "lower-case names"},
    {"[Total]", TVarType::Empty, ""}, // a property reference without "." gives nothing
};

// Runs the table row by row. Some rows are worth tracing: in a = 1 AND b = 2 the AND goes first, 1
// AND 2 is 0 bit by bit, a = 0 is False, and False = 2 is False. True counts as -1, so TRUE >
// FALSE is False. CHR(321) wraps at 256 to 65, an A, and CHR(65.7) rounds to 66, a B. ROUND keeps
// two decimals and takes a tie to the even digit: 0.125 becomes 0.12, 0.375 becomes 0.38.
TEST_F(ExprTest, GetValue_TableOfExpressions) {
    // Needed by the ENVVAR row that expects this text; the row for the unset name expects an empty
    // text and no error.
    qputenv("OF_EXPR_TEST_VALUE", "set here");
    // Serves the row Foo_Bar.x: a name may contain an underscore and a dot, and is found whatever
    // its case.
    m_expr.AddVariable(QStringLiteral("FOO_BAR.X"), Variant(3.0));
    for (const TValueCase& c : ValueCases) {
        const QString text = QString::fromUtf8(c.expression);
        // Caught inside the loop, so a row that raises is reported with its expression and the
        // rows after it still run.
        try {
            const Variant v = Eval(text);
            EXPECT_EQ(v.Type(), c.type) << c.expression;
            EXPECT_EQ(v.ToString(), QString::fromUtf8(c.text)) << c.expression;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.expression << " raised " << e.Message().toStdString();
        }
    }
}

// An expression that must fail, with the whole text ErrorOf returns for it.
struct TErrorCase {
    const char* expression;
    const char* error; // class name, ": ", message
};

// Positions in the messages count from 1. For a word it is the last character: NOT in 1 NOT 2 is
// reported at 5. For a missing end it is the length of the text: NOW gives 3. Rows without a
// position fail on an unknown name, an unclosed quote or bracket, or while the expression runs.
const TErrorCase ErrorCases[] = {
    {"'abc", "EExprException: String not terminated in expression >'abc<."},
    {"[Total", "EExprException: Square Bracket not terminated in expression >[Total<."},
    {"\"2024-01-01", "EExprException: Date not terminated in expression >\"2024-01-01<."},
    {"NOW",
     "EExprException: Token >(< expected but >EOF< found in expression >NOW< at position 3."},
    {"COPY('abc'; 2)", "EExprException: Token >;< expected but >)< found in expression "
                       ">COPY('abc'; 2)< at position 14."},
    {"IF(1 > 0, 1, 2)", "EExprException: Token >;< expected but >, 1, 2)< found in expression "
                        ">IF(1 > 0, 1, 2)< at position 9."},
    {"NOW(1)", "EExprException: Token >)< expected but >1< found in expression >NOW(1)< at "
               "position 5."},
    {"(1 + 2", "EExprException: Token >)< expected but >EOF< found in expression >(1 + 2< at "
               "position 6."},
    {"1 2", "EExprException: Unexpected token >2< in expression >1 2< at position 3."},
    {"1 + 2 3", "EExprException: Unexpected token >3< in expression >1 + 2 3< at position 7."},
    {"5 % 3", "EExprException: Unexpected token >%< in expression >5 % 3< at position 3."},
    {"1 NOT 2", "EExprException: Unexpected token >NOT< in expression >1 NOT 2< at position 5."},
    {"1 + ?x", "EExprException: Unexpected token >?x< in expression >1 + ?x< at position 5."},
    {"1 +", "EExprException: Unexpected token >EOF< in expression >1 +< at position 3."},
    {"()", "EExprException: Unexpected token >)< in expression >()< at position 2."},
    {"1 => 2", "EExprException: Unexpected token >>< in expression >1 => 2< at position 4."},
    // placeholders in the expression's own text stay as they are
    {"'Progress %1' COPY('a')", "EExprException: Unexpected token >COPY< in expression "
                                ">'Progress %1' COPY('a')< at position 18."},
    {"COPY('%1 %2 %3'; 2)", "EExprException: Token >;< expected but >)< found in expression "
                            ">COPY('%1 %2 %3'; 2)< at position 19."},
    {"%1 + 1", "EExprException: Unexpected token >%< in expression >%1 + 1< at position 1."},
    {"foo + 1", "EExprException: Unknown ident >foo< in expression >foo + 1<."},
    {"'abc' - 1", "EExprException: Can't calculate abc-1.\r\nOperator not applicable.."},
    {"'abc' * s", "EExprException: Can't calculate abc*abc.\r\nOperator not applicable.."},
    {"'abc' AND TRUE", "EExprException: Can't calculate abcANDTrue.\r\nOperator not applicable.."},
    {"'a' /= 1", "EExprException: Can't calculate a/=1.\r\nOperator not applicable.."},
    {"1 / 0", "EExprException: Can't calculate 1/0.\r\nFloating point division by zero."},
    {"0 / 0", "EExprException: Can't calculate 0/0.\r\nInvalid floating point operation."},
    {"-'abc'", "EExprException: Can't calculate - abc.\r\nCould not convert variant of type "
               "(String) into type (Double)."},
    {"not 'abc'", "EExprException: Can't calculate not abc.\r\nCould not convert variant of type "
                  "(String) into type (Boolean)."},
    {"d - 'x' = 1", "EExprException: Can't calculate 2024-02-29-x.\r\nOperator not applicable.."},
    {"[Group1.Copy1.FileName]", "EExprException: Can't find DataField Group1.Copy1.FileName."},
    {"", "Exception: Expression missing."},
    {" \t ", "Exception: Expression missing."},
    {"1.2.3", "EConvertError: '1.2.3' is not a valid floating point value"},
    {"\"xx\"", "EConvertError: 'xx' is not a valid date and time"},
    {"IF(1; 2; 3)", "EExprException: Parameter 1 should be of type Boolean. Value of parameter "
                    "is 1."},
    {"COPY(1; 2; 3)", "EExprException: Parameter 1 should be of type String. Value of parameter "
                      "is 1."},
    {"COPY('a'; 'b'; 1)", "EExprException: Parameter 2 should be of type Number. Value of "
                          "parameter is b."},
    {"DAY(i)", "EExprException: Parameter 1 should be of type DateTime. Value of parameter is 7."},
    {"DAY(TRUE)", "EExprException: Parameter 1 should be of type DateTime. Value of parameter "
                  "is True."},
    {"NUMTOSTR('1')", "EExprException: Parameter 1 should be of type Number. Value of parameter "
                      "is 1."},
    {"ABS(d)", "EExprException: Parameter 1 should be of type Number. Value of parameter is "
               "2024-02-29."},
    {"UPPER(UTF8DECODE('a'))", "EExprException: Parameter 1 should be of type String. Value of "
                               "parameter is a."},
    {"ENCODEDATE(2023; 2; 29)", "EConvertError: Invalid argument to date encode"},
    {"ENCODETIME(25; 0; 0)", "EConvertError: Invalid argument to time encode"},
    {"STRTONUM('abc')", "Exception: Invalid number abc."},
    {"STRTONUM('1.234.567')", "Exception: Invalid number 1.234.567."},
    {"STRTONUM('2,5')", "Exception: Invalid number 2,5."},
    {"STRTODATE('x')", "EConvertError: 'x' is not a valid date"},
    {"DIV(1; 0)", "EDivByZero: Division by zero"},
    {"MOD(1; 0)", "EDivByZero: Division by zero"},
    {"AVERAGE(1)", "EInvalidOp: Invalid floating point operation"},
    // a date-time too far out for the millisecond count
    {"DAY(2178888888888888888888888)", "EInvalidOp: Invalid floating point operation"},
    {"MONTH(-2178888888888888888888888)", "EInvalidOp: Invalid floating point operation"},
    {"DAYOFWEEK(NOW() + 100000000000000000)", "EInvalidOp: Invalid floating point operation"},
    {"DATETOSTR(107000000000 * 2)", "EInvalidOp: Invalid floating point operation"},
    // texts past the size limit fail before they are made
    {"LEN(STRINGOFCHAR('x'; 1932635591))",
     "ETextTooLong: Text too long: 1932635591 characters, at most 134217728 allowed."},
    {"ROUND(STRTONUM('1.7E308'))", "EOverflow: Floating point overflow"},
    {"ROUND(-STRTONUM('1E307'))", "EOverflow: Floating point overflow"},
    {"LASTWEEKDAY(7)", "EExprException: Parameter 1 should be a week day from 0 to 6. Value of "
                       "parameter is 7."},
    {"LASTWEEKDAY(1.5)", "EExprException: Parameter 1 should be a week day from 0 to 6. Value "
                         "of parameter is 1.5."},
    // the right operand is evaluated first, so its error is the one reported
    {"1/0 + UPPER(1)", "EExprException: Parameter 1 should be of type String. Value of "
                       "parameter is 1."},
};

TEST_F(ExprTest, Errors_GiveTheirMessages) {
    // All rows go through the same expression object, so this also shows that a failed row does
    // not disturb the next one.
    for (const TErrorCase& c : ErrorCases)
        EXPECT_EQ(ErrorOf(QString::fromUtf8(c.expression)), QString::fromUtf8(c.error))
            << c.expression;
}

// Parts made of constants only are worked out once; a part that fails still fails when the
// expression runs, with its own message, and an expression around it still compiles.
TEST_F(ExprTest, ConstantParts_FailAtEvaluationNotAtCompilation) {
    // With b being 2, the row 1 / 0 + b / 0 tells the order of evaluation: the message names 2/0,
    // the right side, although the left side is made of constants and could have failed earlier.
    const struct {
        const char* expression;
        const char* result; // the value as text, or the error as ErrorOf gives it
    } cases[] = {
        {"a + 2 * 3", "7"},
        {"-(2 * 3) + a", "-5"},
        {"NOT (1 > 2) AND t", "True"},
        {"a + 1 / 0", "EExprException: Can't calculate 1/0.\r\nFloating point division by zero."},
        {"IF(a > 0; 1; 0 / 0)", "EExprException: Can't calculate 0/0.\r\nInvalid floating point "
                                "operation."},
        {"-'abc' + a", "EExprException: Can't calculate - abc.\r\nCould not convert variant of "
                       "type (String) into type (Double)."},
        // the right operand is still the first to fail
        {"1 / 0 + b / 0", "EExprException: Can't calculate 2/0.\r\nFloating point division by "
                          "zero."},
        {"2 * 3 - UPPER(1)", "EExprException: Parameter 1 should be of type String. Value of "
                             "parameter is 1."},
    };
    for (const auto& c : cases) {
        // Compiled once per row and kept apart from the run below, because the point is where the
        // error appears: Prepare must pass even for 1 / 0, and GetValue must raise.
        m_expr.SetExpression(QString::fromUtf8(c.expression));
        EXPECT_NO_THROW(m_expr.Prepare()) << c.expression;
        // Twice: a failed run leaves nothing behind for the next.
        for (int run = 0; run < 2; ++run) {
            // Holds the value or the error in the same form, so rows that succeed and rows that
            // fail share one comparison.
            QString got;
            try {
                got = m_expr.GetValue().ToString();
            } catch (const Exception& e) {
                got = e.ClassName() + QLatin1String(": ") + e.Message();
            }
            EXPECT_EQ(got, QString::fromUtf8(c.result)) << c.expression << " run " << run;
        }
    }
}

// A number joined to a text takes the decimal separator in force when the expression runs,
// and a constant changed after compiling is the one used.
TEST_F(ExprTest, ConstantParts_FollowWhatChangesAfterCompilation) {
    // The sum runs from left to right: 1.5 * 2 is 3, joined to 'x' it is x3, and then 0.25 is
    // joined as text. The result is therefore x30.25 and not x3.25.
    m_expr.SetExpression(QStringLiteral("'x' + 1.5 * 2 + 0.25"));
    m_expr.Prepare();
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("x30.25"));
    // Prepare is not called again. If the text of 0.25 had been made while compiling, the old
    // point would still show up in the next result.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("x30,25"));
    FormatSettings().DecimalSeparator = QLatin1Char('.');

    m_expr.SetExpression(QStringLiteral("a + 2 * 3"));
    m_expr.Prepare();
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("7"));
    // The entries of the compiled list can be changed in place. Once 3 has become 10, the result
    // must be 1 + 2 * 10 = 21; a product of 6 remembered from compiling would still give 7.
    for (int k = 0; k < m_expr.Count(); ++k)
        if (m_expr.Item(k)->GetString() == QLatin1String("3"))
            m_expr.Item(k)->SetValue(Variant(10.0));
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("21"));
}

// The limit is a setting: texts up to it are made, one character more fails, whichever way
// the text grows.
// Numeric expressions run on plain numbers while their variables hold numbers; whatever the
// variables hold, the value or the error is the one the step-by-step evaluation of the whole
// expression (EvaluateAt of its last entry, which takes no shortcut) gives.
TEST_F(ExprTest, NumericShortcut_GivesWhatTheStepByStepEvaluationGives) {
    // Besides plain arithmetic, these place an intermediate result on the left, on the right and
    // on both sides of an operator, because a shortcut that keeps the last result at hand has to
    // treat each of these differently. The long sum needs many steps, and IF(TRUE; x; y / 0) has a
    // failing branch that is not chosen.
    const char* expressions[] = {
        "x * y + z",
        "(x + 1) * (y - 2) / 4 - z",
        "x > 1",
        "(x > 1) AND (y < 5) OR NOT (z = 0)",
        "IF(x > y; x; y)",
        "IF(x >= y; x <> z; x <= z)",
        "ABS(x - y) * 2",
        "x + y + z + x + y + z + x + y + z + 1",
        "-x + +y - -(z * 2)",
        "x / y",
        "x / 4 + y / -0.5 - z / 3",
        "y / (z - z)",
        "x * x * y",
        "IF(TRUE; x; y / 0)",
        // The last result as the right operand, and as the only one.
        "z - x * y",
        "x - ABS(y - z) / 2",
        "(x > y) OR NOT (x < z)",
        // Every comparison with the last result on either side, and the other operations
        // taking it.
        "x * 2 < y",
        "y >= x - 1",
        "x + 1 = y",
        "y <> x * 1",
        "x - 1 <= z / 2",
        "z > y + x",
        "NOT (x > y)",
        "-(x * y)",
        "ABS(x) + ABS(y - z)",
        "(x < y) AND (y * 2 > z)",
        "IF(x * 2 > y; x + 1; y - 1)",
    };
    // Each set is a reason for the shortcut to go wrong or to step aside. "zero" makes y / (z - z)
    // into 0 / 0, "huge" takes x * x past the largest Double, and "tiny" works with values next to
    // zero that have lost precision. From "whole number" on, at least one variable is no Double,
    // so the rules for mixed types apply.
    const struct {
        const char* what;
        Variant x, y, z;
    } values[] = {
        {"numbers", Variant(3.0), Variant(4.0), Variant(5.0)},
        {"zero", Variant(3.0), Variant(0.0), Variant(0.0)},
        {"huge", Variant(1e300), Variant(1e10), Variant(-1e300)},
        {"tiny", Variant(1e-310), Variant(-4.9e-324), Variant(3e-320)},
        {"not a number", Variant(std::nan("")), Variant(1.0), Variant(2.0)},
        {"whole number", Variant(3), Variant(4.0), Variant(5.0)},
        {"text", Variant(3.0), Variant(QStringLiteral("4")), Variant(5.0)},
        {"not a number as text", Variant(3.0), Variant(4.0), Variant(QStringLiteral("z"))},
        {"truth value", Variant(true), Variant(4.0), Variant(5.0)},
        {"date", Variant(3.0), Variant(4.0), Variant::FromDateTime(45351.0)},
        {"null", Variant(3.0), Variant::Null(), Variant(5.0)},
        {"currency", Variant::FromCurrency(qint64(30000)), Variant(4.0), Variant(5.0)},
    };
    // Puts the type name before the text, so an Integer 3 and a Double 3 count as different
    // outcomes. An error becomes class and message, which lets a failing evaluation be compared in
    // the same way as a successful one.
    auto outcome = [](auto&& evaluate) {
        try {
            const Variant v = evaluate();
            return Variant::TypeName(v.Type()) + QLatin1Char(' ') + VarToStrSafe(v);
        } catch (const Exception& e) {
            return e.ClassName() + QLatin1String(": ") + e.Message();
        }
    };
    // Added without a value, just to make the names known to Prepare; the loop fills them in
    // before each evaluation.
    m_expr.AddVariable(QStringLiteral("x"), Variant());
    m_expr.AddVariable(QStringLiteral("y"), Variant());
    m_expr.AddVariable(QStringLiteral("z"), Variant());
    // The other two are reached as x + 1 and x + 2 below, so the three have to be added one right
    // after the other and in this order.
    const int x = m_expr.Variables().IndexOf(QStringLiteral("x"));
    for (const char* text : expressions) {
        m_expr.SetExpression(QString::fromUtf8(text));
        m_expr.Prepare();
        // One compiled form for every set of values: each run reads the variables anew.
        for (const auto& v : values) {
            m_expr.Variables().SetValue(x, v.x);
            m_expr.Variables().SetValue(x + 1, v.y);
            m_expr.Variables().SetValue(x + 2, v.z);
            // The last entry of a postfix list is the outermost operation, so evaluating it
            // evaluates the whole expression. For x * y + z that is the plus sign.
            const QString stepByStep =
                outcome([&] { return m_expr.EvaluateAt(m_expr.Count() - 1); });
            EXPECT_EQ(outcome([&] { return m_expr.GetValue(); }), stepByStep)
                << text << " with " << v.what;
        }
    }
    // A few outcomes spelled out, so that both ways cannot be wrong together.
    m_expr.Variables().SetValue(x, Variant(3.0));
    m_expr.Variables().SetValue(x + 1, Variant(4.0));
    m_expr.Variables().SetValue(x + 2, Variant(5.0));
    // The values are now 3, 4 and 5. For example, x / 4 + y / -0.5 - z / 3 is 0.75 - 8 - 1.6667 =
    // -8.9167, and -x + +y - -(z * 2) is -3 + 4 + 10 = 11.
    const struct {
        const char* expression;
        const char* result;
    } spelled[] = {
        {"x * y + z", "Double 17"},
        {"IF(x > y; x; y)", "Double 4"},
        {"(x > 1) AND (y < 5) OR NOT (z = 0)", "Boolean True"},
        {"ABS(x - y) * 2", "Double 2"},
        {"x / 4 + y / -0.5 - z / 3", "Double -8.91666666666667"},
        {"x + y + z + x + y + z + x + y + z + 1", "Double 37"},
        {"-x + +y - -(z * 2)", "Double 11"},
        {"y / (z - z)", "EExprException: Can't calculate 4/0.\r\nFloating point division by "
                        "zero."},
    };
    for (const auto& c : spelled) {
        // Setting and preparing the text anew starts the count of evaluations again, so every row
        // passes through both ways of running.
        m_expr.SetExpression(QString::fromUtf8(c.expression));
        m_expr.Prepare();
        // The first evaluation runs the general program, the next ones the numeric one.
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(outcome([&] { return m_expr.GetValue(); }), QString::fromUtf8(c.result))
                << c.expression << " at evaluation " << run + 1;
    }
    // A variable gone after compiling is missed as before.
    m_expr.SetExpression(QStringLiteral("x * y + z"));
    m_expr.Prepare();
    // The compiled form remains, but its names no longer lead anywhere. Z is the one reported
    // because the right operand of the plus sign is looked at first, and names are kept in upper
    // case.
    m_expr.ClearVariables();
    EXPECT_EQ(outcome([&] { return m_expr.GetValue(); }),
              QStringLiteral("EExprException: Can't find Variable Z."));
}

// Covers a text made by repeating, by joining and by replacing. The limit applies to the result:
// replacing 'aa' by 'b' in ten letters passes because it shrinks the text to five.
TEST_F(ExprTest, TextSizeLimit_RefusesLongerTexts) {
    // The limit is not part of the expression object, so SetUp does not restore it; this test has
    // to do so itself.
    const qint64 saved = MaxTextSize();
    // The setting counts bytes and a character takes two, while the error message speaks of
    // characters: 20 here reads as "at most 10" there.
    SetMaxTextSize(20); // ten characters
    // The third joining case grows in steps: s + 1 is abc1 with four characters, and seven more
    // make eleven, so the second joining is the one refused. REPLACE ignores case, so 'A' matches
    // all six letters and would give twelve.
    struct Case {
        const char* expression;
        const char* result; // the text, or the error
    } cases[] = {
        {"STRINGOFCHAR('x'; 10)", "xxxxxxxxxx"},
        {"STRINGOFCHAR('x'; 11)",
         "ETextTooLong: Text too long: 11 characters, at most 10 allowed."},
        {"'abcde' + 'fghij'", "abcdefghij"},
        {"'abcde' + 'fghijk'", "ETextTooLong: Text too long: 11 characters, at most 10 allowed."},
        {"s + 1 + STRINGOFCHAR('y'; 7)",
         "ETextTooLong: Text too long: 11 characters, at most 10 allowed."},
        {"REPLACE('aaaaa'; 'a'; 'bb')", "bbbbbbbbbb"},
        {"REPLACE('aaaaaa'; 'A'; 'bb')",
         "ETextTooLong: Text too long: 12 characters, at most 10 allowed."},
        {"REPLACE(STRINGOFCHAR('a'; 10); 'aa'; 'b')", "bbbbb"},
    };
    // Errors are caught within the loop, so the restoring call after it is reached even when a row
    // fails to give what is expected.
    for (const Case& c : cases) {
        QString got;
        try {
            got = Eval(QString::fromUtf8(c.expression)).ToString();
        } catch (const Exception& e) {
            got = e.ClassName() + QLatin1String(": ") + e.Message();
        }
        EXPECT_EQ(got, QString::fromUtf8(c.result)) << c.expression;
    }
    SetMaxTextSize(saved);
}

// Brackets and signs are the two ways to nest tried here. The limit lies somewhere above 200
// brackets and below 10000; the test leaves the exact number open.
TEST_F(ExprTest, DeepNesting_IsAnErrorNotACrash) {
    // The message says what is wrong: the nesting, not the token where it was found.
    const QString open(10000, QLatin1Char('('));
    // These brackets are not closed either, yet the depth must be reported and not the missing
    // bracket. Just the start is compared, because the message goes on with the expression itself.
    EXPECT_TRUE(ErrorOf(open).startsWith(
        QLatin1String("EExprException: Expression nested too deeply: >(((")));
    EXPECT_TRUE(ErrorOf(open + QLatin1Char('1') + QString(10000, QLatin1Char(')')))
                    .startsWith(QLatin1String("EExprException: Expression nested too deeply: >")));
    QString signs;
    // A sign takes what follows it as its operand, so a row of signs nests as deeply as a row of
    // brackets.
    for (int k = 0; k < 10000; ++k)
        signs += QLatin1String("- ");
    EXPECT_TRUE(
        ErrorOf(signs + QLatin1Char('1'))
            .startsWith(QLatin1String("EExprException: Expression nested too deeply: >- - ")));
    // Nesting a sane expression might use still works.
    EXPECT_EQ(
        Eval(QString(200, QLatin1Char('(')) + QLatin1Char('1') + QString(200, QLatin1Char(')')))
            .ToString(),
        QStringLiteral("1"));
}

TEST_F(ExprTest, LongFlatChains_EvaluateWithoutRecursion) {
    // Operators of equal rank group to the left, so this sum is a tree 20000 levels deep on its
    // left side although it has no brackets. Walking it by recursion from the last plus sign could
    // exhaust the stack, and the nesting limit must not refuse it.
    QStringList terms;
    for (int k = 0; k < 20000; ++k)
        terms << QStringLiteral("1");
    EXPECT_EQ(Eval(terms.join(QLatin1String(" + "))).ToString(), QStringLiteral("20000"));
    QStringList texts;
    // The same with function calls and texts: each IF gives one x, so the length of the result
    // shows that no term was lost.
    for (int k = 0; k < 5000; ++k)
        texts << QStringLiteral("IF(TRUE; 'x'; '')");
    EXPECT_EQ(Eval(texts.join(QLatin1String(" + "))).ToString().size(), 5000);
}

TEST_F(ExprTest, PostfixList_HasTheDocumentedOrder) {
    m_expr.AddVariable(QStringLiteral("x"), Variant(1.0));
    // Returns the compiled entries in the order they are run. Preparing is enough for that,
    // nothing is evaluated.
    auto postfix = [this](const char* text) {
        m_expr.SetExpression(QString::fromUtf8(text));
        m_expr.Prepare();
        QStringList items;
        for (int k = 0; k < m_expr.Count(); ++k)
            items << m_expr.Item(k)->GetString();
        return items.join(QLatin1Char(' '));
    };
    EXPECT_EQ(postfix("2 * (3 + x)"), QStringLiteral("2 3 X + *"));
    // The arguments stand before the function in the order written: condition, first value, second
    // value.
    EXPECT_EQ(postfix("IF(a > 1; 'big'; 'small')"), QStringLiteral("A 1 > big small IF"));
    // A sign takes in the whole product after it, so this is -(2 * 3) and the minus comes last. In
    // the next case, 2 * -(3 * 4), the inner product comes before the sign and the outer one after
    // it.
    EXPECT_EQ(postfix("-2 * 3"), QStringLiteral("2 3 * -"));
    EXPECT_EQ(postfix("2 * -3 * 4"), QStringLiteral("2 3 4 * - *"));
    // NOT binds tighter than the comparison: NOT is applied to a alone, and its result is compared
    // with b.
    EXPECT_EQ(postfix("NOT a = b"), QStringLiteral("A NOT B ="));
}

TEST_F(ExprTest, Variables_ReadAtEvaluationAndMatchedIgnoringCase) {
    m_expr.SetExpression(QStringLiteral("A + B"));
    m_expr.Prepare();
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("3"));
    // Index 0 is a, the first variable of SetUp. Without a new Prepare the result becomes 10 + 2,
    // so the compiled form holds the name and not the value.
    m_expr.Variables().SetValue(0, Variant(10.0));
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("12"));
    // Refilled under other case: still found, first match wins.
    m_expr.ClearVariables();
    m_expr.AddVariable(QStringLiteral("b"), Variant(5.0));
    m_expr.AddVariable(QStringLiteral("A"), Variant(1.0));
    // Differs from the entry before it in case alone. The result of 6 is 1 + 5; had this later
    // entry won, it would be 105.
    m_expr.AddVariable(QStringLiteral("a"), Variant(100.0));
    EXPECT_EQ(m_expr.GetValue().ToString(), QStringLiteral("6"));
    // Gone at evaluation: the right operand is looked at first.
    m_expr.ClearVariables();
    // This error comes from compiling, which reads from left to right and so names a, spelled as
    // in the text. The same gap found at evaluation, further down, names B instead.
    EXPECT_EQ(ErrorOf(QStringLiteral("a + b")), QStringLiteral("EExprException: Unknown ident "
                                                               ">a< in expression >a + b<."));
    m_expr.AddVariable(QStringLiteral("a"), Variant(1.0));
    m_expr.AddVariable(QStringLiteral("b"), Variant(1.0));
    m_expr.SetExpression(QStringLiteral("a + b"));
    m_expr.Prepare();
    // Cleared between Prepare and GetValue, so the names pass the check at compile time and are
    // missed at evaluation.
    m_expr.ClearVariables();
    try {
        m_expr.GetValue();
        // Reached when nothing was raised; without it the test would pass although the missing
        // variable went unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EExprException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't find Variable B."));
    }
}

TEST_F(ExprTest, FunctionHidesVariableOfTheSameName) {
    // The name of a function is recognised before the variables are searched. The variable cannot
    // be reached, and the bare name is an error about the bracket that should follow.
    m_expr.AddVariable(QStringLiteral("Date"), Variant(5.0));
    EXPECT_EQ(ErrorOf(QStringLiteral("Date")),
              QStringLiteral("EExprException: Token >(< expected but >EOF< found in expression "
                             ">Date< at position 4."));
    // Tells the function from the variable: the function gives a date, the variable a plain 5.
    EXPECT_TRUE(Eval(QStringLiteral("Date()")).IsDate());
}

TEST_F(ExprTest, OnFindVariable_AskedOncePerUnknownNameAndKept) {
    QStringList asked;
    // Called for a name that is not among the variables, spelled as in the expression. Setting the
    // value makes the variable known; leaving it untouched means the name stays unknown and
    // compiling fails.
    m_expr.SetOnFindVariable([&](TqzRPNExpr*, const QString& name, Variant& value) {
        asked << name;
        if (name == QLatin1String("Known"))
            value = Variant(40.0);
    });
    EXPECT_EQ(Eval(QStringLiteral("Known + 2")).ToString(), QStringLiteral("42"));
    // One question, although the name is needed both for compiling and for evaluating.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Known")});
    // The answer was stored as an ordinary variable, so it is found afterwards in any case and
    // without asking.
    EXPECT_NE(m_expr.Variables().VarByName(QStringLiteral("KNOWN")), nullptr);
    asked.clear();
    EXPECT_EQ(ErrorOf(QStringLiteral("Other")),
              QStringLiteral("EExprException: Unknown ident >Other< in expression >Other<."));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Other")});
}

TEST_F(ExprTest, DecimalSeparatorOfTheExpression) {
    // Three settings change together here: these two affect the conversion of texts, the one set
    // on the expression affects its literals.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    m_expr.SetDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(Eval(QStringLiteral("1,5 * 2")).ToString(), QStringLiteral("3"));
    // With a comma as separator the number ends after the 1, and the point starts something the
    // parser cannot place.
    EXPECT_EQ(ErrorOf(QStringLiteral("1.5")),
              QStringLiteral("EExprException: Unexpected token >.5< in expression >1.5< at "
                             "position 3."));
    EXPECT_EQ(Eval(QStringLiteral("STRTONUM('1.234,5')")).ToDouble(), 1234.5);
    // With both marks in the text, the grouping mark can be told from the decimal mark, so this
    // form gives the same value as the one above despite the settings.
    EXPECT_EQ(Eval(QStringLiteral("STRTONUM('1,234.5')")).ToDouble(), 1234.5);
    FormatSettings() = TFormatSettings();
}

TEST_F(ExprTest, FailedPrepare_LeavesNoCompiledForm) {
    // Leaves a working compiled form behind, so that the failing Prepare has something to clear
    // away.
    Eval(QStringLiteral("1 + 1"));
    m_expr.SetExpression(QStringLiteral("1 +"));
    EXPECT_THROW(m_expr.Prepare(), EExprException);
    EXPECT_EQ(m_expr.Count(), 0);
    // Must raise and not return 2, the result of the expression before.
    EXPECT_THROW(m_expr.GetValue(), Exception);
}

TEST_F(ExprTest, DateFunctions_TodayAndWeekdays) {
    const Variant today = Eval(QStringLiteral("DATE()"));
    EXPECT_TRUE(today.IsDate());
    // A date without a time is a whole number, so cutting off the fraction must change nothing.
    EXPECT_EQ(today.ToDateTime(), std::trunc(today.ToDateTime()));
    EXPECT_EQ(Eval(QStringLiteral("DATE() + 1")).ToDateTime(), today.ToDateTime() + 1);
    const Variant time = Eval(QStringLiteral("TIME()"));
    EXPECT_TRUE(time.IsDate());
    EXPECT_LT(time.ToDateTime(), 1.0);
    // Weekdays count from 0 for Monday. Today and the six days before it hold each weekday exactly
    // once, so the three checks together leave a single correct date for every number.
    for (int wd = 0; wd < 7; ++wd) {
        const Variant last = Eval(QStringLiteral("LASTWEEKDAY(%1)").arg(wd));
        EXPECT_EQ(DayOfWeekMon(last.ToDateTime()), wd);
        EXPECT_LE(last.ToDateTime(), Date());
        EXPECT_GT(last.ToDateTime(), Date() - 7);
    }
    const int todayDow = DayOfWeekMon(Date());
    // Today counts as the last of its own weekday; the answer is not a week ago.
    EXPECT_EQ(Eval(QStringLiteral("LASTWEEKDAY(%1)").arg(todayDow)).ToDateTime(), Date());
}

TEST_F(ExprTest, Random_StaysInRange) {
    m_expr.SetExpression(QStringLiteral("RANDOM(10)"));
    m_expr.Prepare();
    QSet<int> seen;
    // The argument is a constant, yet the call must not be worked out once and kept: the same
    // compiled form is run 500 times and has to give changing numbers.
    for (int k = 0; k < 500; ++k) {
        const int r = m_expr.GetValue().ToInt();
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 10);
        seen.insert(r);
    }
    // Seeded once per process, not per call: repeated calls within one clock tick differ.
    EXPECT_GT(seen.size(), 5);
}

TEST_F(ExprTest, Aggregates_AccumulateWhenDriven) {
    m_expr.AddVariable(QStringLiteral("x"), Variant(0.0));
    // Just added, so it is the last one. Values are set by this index during the loops.
    const int x = m_expr.Variables().Count() - 1;
    // The values fed in are 2, 1 and 3: their sum is 6 and their average 2. In the last case the
    // function adds up 4, 2 and 6, and the 1 outside it is added once, giving 13 and, after a
    // reset, 1.
    struct Case {
        const char* expression;
        const char* afterThree;
        const char* afterReset;
    } cases[] = {{"SUM(x)", "6", "0"}, {"COUNT(x)", "3", "0"},  {"MAX(x)", "3", "0"},
                 {"MIN(x)", "1", "0"}, {"AVERAGE(x)", "2", ""}, {"SUM(x * 2) + 1", "13", "1"}};
    for (const Case& c : cases) {
        m_expr.SetExpression(QString::fromUtf8(c.expression));
        m_expr.Prepare();
        EXPECT_TRUE(m_expr.IsAggregate());
        for (double v : {2.0, 1.0, 3.0}) {
            // The value has to be in place before DoAggregate, which evaluates the argument and
            // adds it to the running result. GetValue afterwards reads that result and takes in no
            // further value.
            m_expr.Variables().SetValue(x, Variant(v));
            m_expr.DoAggregate();
        }
        EXPECT_EQ(m_expr.GetValue().ToString(), QString::fromUtf8(c.afterThree)) << c.expression;
        m_expr.Reset();
        // An empty text marks the case that must raise: after a reset the average would be 0
        // divided by 0. The others fall back to 0, even MAX and MIN.
        if (*c.afterReset) {
            EXPECT_EQ(m_expr.GetValue().ToString(), QString::fromUtf8(c.afterReset))
                << c.expression;
        } else {
            EXPECT_THROW(m_expr.GetValue(), EInvalidOp) << c.expression;
        }
    }
    // Without an aggregate function in it an expression must not be marked as one, even if the
    // object held an aggregate before.
    m_expr.SetExpression(QStringLiteral("1 + 2"));
    m_expr.Prepare();
    EXPECT_FALSE(m_expr.IsAggregate());
}

TEST(ExprEnvironment, RegistryHoldsTheFunctionsWithTheirTexts) {
    // An environment of its own, so the additional IF registered below stays out of the one the
    // other tests use.
    TqzExprEnvironment env;
    RegisterExprFunctions(&env);
    // Adding or removing a function in RegisterExprFunctions means changing this number as well.
    EXPECT_EQ(env.FunctionNames().size(), 42);
    // Written in lower case on purpose: the lookup has to ignore case. The checks after it compare
    // the texts letter for letter, so a new wording in the registry has to be repeated here.
    const TRPNFunction* f = env.FunctionInfo(QStringLiteral("lastweekday"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Group(), QStringLiteral("Date & Time"));
    EXPECT_EQ(f->ParamTypes(), QStringLiteral("N"));
    EXPECT_EQ(f->ParamNames(), QStringLiteral("week day (0-Monday, 1-Tuesday,...6-Sunday"));
    EXPECT_EQ(f->Description(), QStringLiteral("Returns date of the last given week day"));
    const TRPNFunction* chr = env.FunctionInfo(QStringLiteral("CHR"));
    EXPECT_EQ(chr->Description(), QStringLiteral("Returns charecter with given ascii code."));
    EXPECT_EQ(env.FunctionInfo(QStringLiteral("STRINGOFCHAR"))->ParamNames(),
              QStringLiteral("characted; length"));
    // A function without parameter names gives an empty text.
    EXPECT_EQ(env.FunctionInfo(QStringLiteral("TRIM"))->ParamNames(), QString());
    EXPECT_EQ(env.FunctionInfo(QStringLiteral("ENVVAR"))->Group(), QStringLiteral("System"));
    // One letter per parameter. S asks for a String; V lets through the numbers, dates, texts and
    // truth values that the value table passes to FORMAT.
    EXPECT_EQ(env.FunctionInfo(QStringLiteral("FORMAT"))->ParamTypes(), QStringLiteral("SV"));

    // The first registration of a name stays.
    class TOtherIf : public TRPNFunction {
    public:
        using TRPNFunction::TRPNFunction;
        // Equals the built-in IF except for case, so registering it is a clash and not a new
        // function.
        QString FunctionName() const override { return QStringLiteral("if"); }
        QString ParamTypes() const override { return QString(); }
        // Unlike the group of the built-in function, so the check below can tell which of the two
        // is in place.
        QString Group() const override { return QStringLiteral("Mine"); }
        Variant Calc() override { return Variant(0); }
    };
    env.RegisterFunction<TOtherIf>();
    EXPECT_EQ(env.FunctionInfo(QStringLiteral("IF"))->Group(), QStringLiteral("Logical"));
}

TEST(ExprEnvironment, BaseEnvironmentKnowsNoFields) {
    // Declared before the expression that uses it, so it is destroyed after it.
    TqzExprEnvironment env;
    TqzRPNExpr expr;
    expr.SetEnvironment(&env);
    expr.SetExpression(QStringLiteral("[Total]"));
    // Must pass: a field name is not checked while compiling and fails in GetValue, when its value
    // is needed. The flow environment of the fixture gives an empty value for this same
    // expression.
    expr.Prepare();
    try {
        expr.GetValue();
        ADD_FAILURE() << "no error";
    } catch (const EExprException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't find DataField Total."));
    }
}

// Functions come from the environment alone. Without one, DATE is treated like any unknown name,
// and that is found during Prepare, not at evaluation.
TEST(ExprEnvironment, WithoutEnvironmentNoFunctionIsKnown) {
    TqzRPNExpr expr;
    expr.SetExpression(QStringLiteral("DATE()"));
    try {
        expr.Prepare();
        ADD_FAILURE() << "no error";
    } catch (const EExprException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown ident >DATE< in expression >DATE()<."));
    }
}

TEST(ExprEnvironment, DataFieldsResolvedByTheEnvironment) {
    class TFields : public TqzExprEnvironment {
    public:
        // Receives the name without its square brackets, dot included. The answer goes into
        // result; a name it does not know gives Null here and no error.
        void CalcDataField(TqzRPNExpr*, const QString& name, Variant& result) override {
            result = name == QLatin1String("Orders.Total") ? Variant(12.5) : Variant::Null();
        }
    } env;
    TqzRPNExpr expr;
    expr.SetEnvironment(&env);
    expr.SetDecimalSeparator(QLatin1Char('.'));
    expr.SetExpression(QStringLiteral("[Orders.Total] * 2"));
    expr.Prepare();
    // The field gives 12.5, doubled to 25, so the value supplied by the environment takes part in
    // the calculation like any other operand.
    EXPECT_EQ(expr.GetValue().ToString(), QStringLiteral("25"));
    EXPECT_EQ(expr.Item(0)->GetString(), QStringLiteral("Orders.Total"));
    // A data field counts as an aggregate entry by itself, with no function such as SUM around it.
    EXPECT_TRUE(expr.Item(0)->IsAggregate());
}

} // namespace
