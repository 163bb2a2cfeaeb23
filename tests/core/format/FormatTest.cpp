/*
 * Checks number and date formatting and the parsing of dates and times, mostly through tables of a
 * mask or format, an input and the exact text expected. FormatFloat takes a mask, Format takes
 * percent specifiers with a list of variants, and FormatDateTime takes date letters; the StrTo
 * functions go the opposite way. They depend on the shared FormatSettings, which tests may change,
 * so the fixture puts the defaults back before and after each test. Table failures are not fatal
 * and print the mask or format concerned, so one run shows all the bad rows.
 */
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class FormatTest : public ::testing::Test {
protected:
    // FormatSettings() returns a reference to shared settings. Resetting here protects the test
    // from earlier changes, and resetting in TearDown protects whatever runs next in the same
    // process.
    void SetUp() override { FormatSettings() = TFormatSettings(); }
    void TearDown() override { FormatSettings() = TFormatSettings(); }
};

// A mask can have sections for positive, negative and zero values. The zero section is chosen
// after rounding: 0.001 under "0.00" becomes 0.00 and prints "zero". An empty negative section
// falls back to the first one with a minus sign, so -2 gives "-2.00". With "00.0E+0" the mantissa
// takes two integer digits, so 12345 becomes 12.3E+3.
TEST_F(FormatTest, FormatFloat_Masks) {
    struct Case {
        const char* mask;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"0.00", 0.125, "0.13"}, // halves away from zero
        {"0.00", -0.125, "-0.13"},
        {"0.00", 1.005, "1.01"}, // fifteen significant digits first
        {"0", 2.5, "3"},
        {"0", 0.4, "0"},
        {"0", -0.4, "0"}, // no "-0"
        {"#.##", 1.0, "1"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1.5, "1.5"},
        {"0.0#", 1.0, "1.0"},
        {"000", 7, "007"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", -1234, "-1,234"},
        {"#,##0", 999.6, "1,000"},
        {"0.00;(0.00)", -5.5, "(5.50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0.00;;'nil'", -2, "-2.00"},
        {"0.000E+00", 12345.678, "1.235E+04"},
        {"0.00E-0", 0.00012, "1.20E-4"},
        {"0.00E-0", 1200, "1.20E3"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"\"Total: \"0.0", 2.25, "Total: 2.3"},
        {"0 'kg'", 5, "5 kg"},
        {"00-00", 1234, "12-34"},
        {"", 1.0 / 3, "0.333333333333333"},
        {"0", 1e20, "100000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text))
            << c.mask << " " << c.value;
}

// Placeholders after the exponent are digit places like any other: the mantissa has room
// for them and the digits run on after the exponent, never past the digits there are.
TEST_F(FormatTest, FormatFloat_PlaceholdersAfterTheExponent) {
    // Without a decimal point all places form one whole number: "0E+0 0" has two, so 5 is written
    // as 50 times ten to the -1, its zero standing after the exponent. With a point, later places
    // are further decimals: 1234 under "0.0E+0 #" rounds to 1.23E+3, and the 3 moves behind the
    // exponent.
    struct Case {
        const char* mask;
        double value;
        const char* text;
    } cases[] = {
        {"0E+0 000000000000", 5, "5E-12 000000000000"},
        {"0E+0 0", 5, "5E-1 0"},
        {"0E-00 00", 123, "1E00 23"},
        {"0.0E+0 #", 1234, "1.2E+3 3"},
        {"0E+0 'x'0", 42, "4E+0 x2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text))
            << c.mask << " " << c.value;
    // A long mask: every place gets its digit and nothing else is read.
    const QString zeros(5000, QLatin1Char('0'));
    // The mask has 5001 digit places besides the exponent, so 5 is followed by 5000 zeros and the
    // exponent is -5000.
    const QString text = FormatFloat(QStringLiteral("0E+0 ") + zeros, 5);
    // EXPECT_TRUE with the first 40 characters keeps a failure message from printing both long
    // strings.
    EXPECT_TRUE(text == QStringLiteral("5E-5000 ") + zeros) << text.left(40).toStdString();
}

// The mask keeps "," and "." as its own symbols whatever the settings say; only the output uses
// the configured separators.
TEST_F(FormatTest, FormatFloat_FollowsSettings) {
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
}

TEST_F(FormatTest, Format_Specifiers) {
    // An explicit index also moves the position for the next plain specifier: after "%0:s" a bare
    // "%s" takes argument 1, giving "b a b". "%*d" uses one argument for the width before the
    // value. For "%e" the precision counts significant digits, so "%.3e" prints 1.23. FromCurrency
    // takes ten-thousandths: -1250 is -0.125 and rounds to "-0.13", while -400 is -0.04 and rounds
    // to "0.0" without a sign.
    struct Case {
        const char* format;
        QList<Variant> args;
        const char* text;
    } cases[] = {
        {"%d", {Variant(42)}, "42"},
        {"%5d|%-5d|", {Variant(42), Variant(42)}, "   42|42   |"},
        {"%.4d", {Variant(-42)}, "-0042"},
        {"%u", {Variant(-1)}, "4294967295"},
        {"%x", {Variant(255)}, "FF"},
        {"%.4x", {Variant(255)}, "00FF"},
        {"%s and %s", {Variant("a"), Variant("b")}, "a and b"},
        {"%.2s", {Variant("abc")}, "ab"},
        {"%1:s %0:s %s", {Variant("a"), Variant("b")}, "b a b"},
        {"%f", {Variant(3.14159)}, "3.14"},
        {"%.3f", {Variant(2.0)}, "2.000"},
        {"%.0f", {Variant(2.5)}, "3"},
        {"%n", {Variant(1234567.891)}, "1,234,567.89"},
        {"%e", {Variant(1234.5)}, "1.23450000000000E+003"},
        {"%.3e", {Variant(-0.00012345)}, "-1.23E-004"},
        {"%g", {Variant(0.5)}, "0.5"},
        {"%g", {Variant(1e20)}, "1E20"},
        {"%m", {Variant(-3.5)}, "($3.50)"},
        {"%m", {Variant(1234.5)}, "$1,234.50"},
        {"%*d", {Variant(4), Variant(7)}, "   7"},
        {"%p", {Variant(255)}, "00000000000000FF"},
        {"100%%", {}, "100%"},
        {"Invalid number %s.", {Variant("x")}, "Invalid number x."},
        {"%s", {Variant(2.5)}, "2.5"},
        {"%d", {Variant(qint64(1) << 40)}, "1099511627776"},
        {"%d", {Variant(std::numeric_limits<qint64>::min())}, "-9223372036854775808"},
        // Currencies keep all their digits; unsigned 64-bit numbers print unsigned.
        {"%.4f",
         {Variant::FromCurrency(std::numeric_limits<qint64>::max())},
         "922337203685477.5807"},
        {"%n",
         {Variant::FromCurrency(std::numeric_limits<qint64>::min())},
         "-922,337,203,685,477.58"},
        {"%m", {Variant::FromCurrency(qint64(-35000))}, "($3.50)"},
        {"%.2f", {Variant::FromCurrency(qint64(-1250))}, "-0.13"},
        {"%.1f", {Variant::FromCurrency(qint64(-400))}, "0.0"},
        {"%u", {Variant::FromUInt64(std::numeric_limits<quint64>::max())}, "18446744073709551615"},
        {"%d", {Variant::FromUInt64(quint64(1) << 63)}, "9223372036854775808"},
        {"%x", {Variant::FromUInt64(std::numeric_limits<quint64>::max())}, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text))
            << c.format;
}

// The error text quotes the whole format string, not just the specifier that failed. A wrong
// argument type, an unknown letter and a lone "%" share one message; running out of arguments has
// its own.
TEST_F(FormatTest, Format_RejectsMismatchedArguments) {
    struct Case {
        const char* format;
        QList<Variant> args;
        const char* error;
    } cases[] = {
        {"%d", {Variant(1.5)}, "Format '%d' invalid or incompatible with argument"},
        {"%f", {Variant("x")}, "Format '%f' invalid or incompatible with argument"},
        {"%q", {Variant(1)}, "Format '%q' invalid or incompatible with argument"},
        {"%d %d", {Variant(1)}, "No argument for format '%d %d'"},
        {"%", {Variant(1)}, "Format '%' invalid or incompatible with argument"},
    };
    for (const auto& c : cases) {
        try {
            Format(QString::fromUtf8(c.format), c.args);
            // Reached only if Format returned normally. The failure is not fatal, so the remaining
            // rows still run; an exception of another type would leave the loop and fail the test.
            ADD_FAILURE() << "no error for " << c.format;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
    }
}

TEST_F(FormatTest, FormatDateTime_Specifiers) {
    // Date and time are added into one value. Month, day, minute and second have one digit each,
    // so padded and unpadded specifiers give different texts: "nn" is 07 and "n" is 7.
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    // An am/pm marker switches the hour to the twelve-hour clock even when it comes later in the
    // format, so 14 prints as 2. "c", "t", "tt" and "ddddd" expand to formats from the settings,
    // so these rows hold only for the defaults.
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"d/m/yy", "5-3-24"}, // "/" is the date separator
        {"dddd, d mmmm yyyy", "Tuesday, 5 March 2024"},
        {"ddd mmm", "Tue Mar"},
        {"hh:mm", "14:07"}, // m after h is the minute
        {"h:n:s am/pm", "2:7:9 pm"},
        {"hh a/p", "02 p"},
        {"hh ampm", "02 PM"},
        {"ddddd", "2024-03-05"},
        {"c", "2024-03-05 14:07:09"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"'Date:' yyyy", "Date: 2024"},
        {"\"mm\" mm", "mm 03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), dt), QString::fromUtf8(c.text))
            << c.format;
}

TEST_F(FormatTest, StrToDate_UsesTheShortDateFormatOrder) {
    // Both settings are changed together: the format gives the order of day, month and year, and
    // the separator must match the dots in the input.
    FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    FormatSettings().DateSeparator = QLatin1Char('.');
    EXPECT_EQ(StrToDate(QStringLiteral("24.12.2023")), EncodeDate(2023, 12, 24));
    EXPECT_EQ(StrToDate(QStringLiteral("1.2.2024")), EncodeDate(2024, 2, 1));
    EXPECT_EQ(StrToDateTime(QStringLiteral("24.12.2023 10:30")),
              EncodeDate(2023, 12, 24) + EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(StrToTime(QStringLiteral("2:05 PM")), EncodeTime(14, 5, 0, 0));
    // A day the month does not have is an error; it does not roll over into March.
    EXPECT_THROW(StrToDate(QStringLiteral("31.02.2024")), EConvertError);
    EXPECT_THROW(StrToDate(QStringLiteral("x")), EConvertError);
    EXPECT_THROW(StrToTime(QStringLiteral("25:00")), EConvertError);
}

} // namespace
