/*
 * Checks how a Variant turns into text, numbers, booleans, dates, bytes and QVariant, and what
 * kind it reports after copies, moves and new values. Larger groups of checks are tables of input
 * and expected result, run in one loop with a message or trace that names the failing row. Text
 * and date conversions read the shared FormatSettings(), so the tests that depend on its formats
 * first put the defaults back.
 */
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TextCase {
    Variant value;
    const char* text;
};

TEST(Variant, ToString_FollowsClassLibraryRules) {
    // The settings outlive a single test, so formats set elsewhere in the same run would otherwise
    // change the date rows below.
    FormatSettings() = TFormatSettings();
    // Doubles show at most 15 significant digits: 123456789012345 fits and stays plain, while 1e15
    // needs 16 and turns to exponent form. On the small side 0.00001 is still plain and 0.000001
    // is not. FromCurrency takes ten-thousandths, so 15000 gives 1.5. A date without a time part
    // shows no time, and a time on day zero shows no date.
    const TextCase cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(-42), "-42"},
        {Variant(qint64(9000000000)), "9000000000"},
        {Variant(0.1), "0.1"},
        {Variant(2.5), "2.5"},
        {Variant(1e15), "1E15"},
        {Variant(123456789012345.0), "123456789012345"},
        {Variant(0.0001), "0.0001"},
        {Variant(0.00001), "0.00001"},
        {Variant(0.000001), "1E-6"},
        {Variant(-1.5e-7), "-1.5E-7"},
        {Variant(1.0 / 3.0), "0.333333333333333"},
        {Variant::FromCurrency(qint64(15000)), "1.5"},
        {Variant::FromCurrency(qint64(-1)), "-0.0001"},
        {Variant::FromDateTime(EncodeDate(2024, 2, 29)), "2024-02-29"},
        {Variant::FromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0)),
         "2024-02-29 13:05:09"},
        {Variant::FromDateTime(EncodeTime(8, 0, 1, 0)), "08:00:01"},
        {Variant("text"), "text"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.value.ToString(), QString::fromUtf8(c.text)) << c.text;
}

// An unsigned 64-bit value stays unsigned through copies and assignments; assigning
// another value ends that.
TEST(Variant, UInt64_ReadsUnsignedAfterCopies) {
    // The largest value has the same 64 bits as a signed -1, so a copy that lost the unsigned mark
    // would read as "-1".
    const Variant big = Variant::FromUInt64(std::numeric_limits<quint64>::max());
    Variant copy = big;
    Variant moved = std::move(copy);
    Variant assigned;
    assigned = moved;
    // Pointers are listed because a list of values would copy each Variant once more and test that
    // copy instead.
    for (const Variant* v : std::initializer_list<const Variant*>{&big, &moved, &assigned}) {
        EXPECT_TRUE(v->IsUInt64());
        EXPECT_EQ(v->ToString(), "18446744073709551615");
        EXPECT_DOUBLE_EQ(v->ToDouble(), 18446744073709551615.0);
    }
    assigned = Variant(qint64(-1));
    EXPECT_FALSE(assigned.IsUInt64());
    EXPECT_EQ(assigned.ToString(), "-1");
    assigned = big;
    // SetDouble changes the value in place, without an assignment. The check then reads a fresh
    // copy, so a mark left behind and carried along by copying would show up too.
    assigned.SetDouble(2.5);
    EXPECT_FALSE(Variant(assigned).IsUInt64());
}

TEST(Variant, Conversions_NumbersFromText) {
    EXPECT_EQ(Variant("02").ToInt(), 2);
    EXPECT_EQ(Variant("2.5").ToInt(), 2); // half to even
    // Together with the line above this fixes the rounding: half up would make 3 of 2.5, and
    // cutting off would make 3 of 3.5.
    EXPECT_EQ(Variant("3.5").ToInt(), 4);
    EXPECT_DOUBLE_EQ(Variant("2.0").ToDouble(), 2.0);
    EXPECT_EQ(Variant(true).ToInt(), -1);
    // An unassigned Variant counts as zero, unlike Null, whose conversion to a number raises an
    // error in the next test.
    EXPECT_EQ(Variant().ToInt(), 0);
    EXPECT_TRUE(Variant("true").ToBool());
    EXPECT_FALSE(Variant("0").ToBool());
}

TEST(Variant, Conversions_FailWithCastMessage) {
    struct Case {
        Variant value;
        std::function<void(const Variant&)> convert;
        const char* message;
    };
    const Case cases[] = {
        {Variant("abc"), [](const Variant& v) { v.ToDouble(); },
         "Could not convert variant of type (String) into type (Double)"},
        {Variant("abc"), [](const Variant& v) { v.ToBool(); },
         "Could not convert variant of type (String) into type (Boolean)"},
        {Variant("abc"), [](const Variant& v) { v.ToInt(); },
         "Could not convert variant of type (String) into type (Integer)"},
        {Variant::Null(), [](const Variant& v) { v.ToDouble(); },
         "Could not convert variant of type (Null) into type (Double)"},
        {Variant("x"), [](const Variant& v) { v.ToDateTime(); },
         "Could not convert variant of type (String) into type (Date)"},
    };
    for (const Case& c : cases) {
        try {
            // Reaching the line after the call means nothing was thrown. That is recorded without
            // leaving the loop, so the remaining rows still run.
            c.convert(c.value);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(Variant, Dates_EncodeDecodeRoundTrip) {
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
    // Day 28 exists in every month, and the years lie on both sides of day zero, so negative day
    // numbers are decoded too.
    for (int y : {1, 1600, 1899, 1900, 2000, 2024, 9999})
        for (int m : {1, 2, 12}) {
            int yy, mm, dd;
            DecodeDate(EncodeDate(y, m, 28), yy, mm, dd);
            EXPECT_EQ(yy, y);
            EXPECT_EQ(mm, m);
            EXPECT_EQ(dd, 28);
        }
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 17)), 5); // a Thursday
}

TEST(Variant, TextToDate_ReadsShortDateFormat) {
    FormatSettings() = TFormatSettings();
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("2024-02-29")), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("2024-02-29 13:05:09")),
                     EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0));
    // The text has the right shape, but February 2024 ends on the 29th, so the day itself must be
    // checked.
    EXPECT_THROW(StrToDate(QStringLiteral("2024-02-30")), EConvertError);
    // Other separators than the settings' own are no date: "2.5" stays a number of days.
    EXPECT_THROW(StrToDate(QStringLiteral("2024/02/29")), EConvertError);
    // Day 2 is 1900-01-01, so 2.5 means noon on that day.
    EXPECT_DOUBLE_EQ(Variant("2.5").ToDateTime(), 2.5);
}

} // namespace

// A byte array keeps every byte through copies and conversions, binds as binary (an empty one
// as an empty array, which drivers must not take for NULL) and is not the text of the same
// characters.
TEST(Variant, Bytes_KeepEveryByteAndBindAsBinary) {
    // The rows cover a null array, a zero byte with bytes above 127, plain text and a length of
    // 300. Treating the bytes as a C string would stop at the zero byte, and reading them as UTF-8
    // would damage FF and 80.
    const QByteArray cases[] = {QByteArray(), QByteArray::fromHex("0001FF80"), QByteArray("plain"),
                                QByteArray(300, '\xfe')};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().left(16).toStdString());
        const Variant v = Variant::FromBytes(bytes);
        Variant copy = v;
        const Variant moved = std::move(copy);
        for (const Variant* each : {&v, &moved}) {
            EXPECT_TRUE(each->IsBytes());
            EXPECT_EQ(each->ToBytes(), bytes);
            EXPECT_EQ(each->TypeName(), QStringLiteral("Array Byte"));
        }
        const QVariant bound = v.ToQVariant();
        EXPECT_EQ(bound.typeId(), QMetaType::QByteArray);
        // QByteArray() is itself null and compares equal to an empty array, so the comparison
        // below would not notice a null.
        EXPECT_FALSE(bound.toByteArray().isNull());
        EXPECT_EQ(bound.toByteArray(), bytes);
        const Variant back = Variant::FromQVariant(bound);
        EXPECT_TRUE(back.IsBytes());
        EXPECT_TRUE(back.IsIdentical(v));
        EXPECT_FALSE(Variant(QString::fromLatin1(bytes)).IsIdentical(v));
        // One character per byte where a text is asked for.
        EXPECT_EQ(v.ToString(), QString::fromLatin1(bytes));
    }
    // Both ways of replacing a value, assignment and a setter, must end its being bytes, even when
    // the new text has the same characters.
    Variant reused = Variant::FromBytes("ab");
    reused = Variant(QStringLiteral("ab"));
    EXPECT_FALSE(reused.IsBytes());
    reused = Variant::FromBytes("ab");
    reused.SetBoolean(true);
    EXPECT_FALSE(reused.IsBytes());
}

TEST(Variant, BytesPreview_ShowsSizeAndFirstBytes) {
    // At most 16 bytes are shown, so 17 bytes give 16 pairs and the dots, while the size in front
    // is the full one.
    const struct {
        QByteArray Bytes;
        const char* Shown;
    } cases[] = {
        {QByteArray(), "0 bytes"},
        {QByteArray::fromHex("0001FF80"), "4 bytes: 00 01 FF 80"},
        {QByteArray(17, '\x0a'), "17 bytes: 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A ..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BytesPreview(c.Bytes), QString::fromLatin1(c.Shown));
        EXPECT_EQ(VarToStrSafe(Variant::FromBytes(c.Bytes)), QString::fromLatin1(c.Shown));
    }
}
