/*
 * Fixes the exact results of the text, date and number helpers, mostly by running tables of
 * literal inputs through them. Positions count from one in BackPos, CharAt and NextField, but
 * items count from zero in ItemAt, and the edge rows show what each does outside its range. Where
 * a helper raises, the tests compare the whole message, so a changed wording fails as well.
 * TolerantStrToFloat depends on the shared FormatSettings, which its test sets and puts back to
 * the defaults.
 */
#include "core/qzDateUtils.h"
#include "core/qzExceptions.h"
#include "core/qzStringUtils.h"
#include "core/qzUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

QString T(const char* s) {
    return QString::fromUtf8(s);
}

TEST(StringUtils, BackPos) {
    // The search runs from the end and returns a one-based position, or 0 for no hit. A third
    // argument of 0 means the whole text; otherwise hits from that position on don't count, so
    // with 4 the "a" at 4 is passed over and the one at 1 is found.
    EXPECT_EQ(BackPos(T("a"), T("abcabc"), 0), 4);
    EXPECT_EQ(BackPos(T("a"), T("abcabc"), 4), 1);
    EXPECT_EQ(BackPos(T("a"), T("abcabc"), 1), 0);
    EXPECT_EQ(BackPos(T("bc"), T("abcabc"), 0), 5);
    EXPECT_EQ(BackPos(T("x"), T("abc"), 0), 0);
    // An empty search text counts as not found.
    EXPECT_EQ(BackPos(T(""), T("abc"), 0), 0);
    EXPECT_EQ(BackPos(T("a"), T("abc"), 99), 1);
}

// A stored file's text: UTF-8 when all of it is (a leading byte-order mark dropped), else
// Windows-1252; a sequence cut off by the end is not UTF-8, so no byte is lost.
TEST(StringUtils, DecodeStoredText_Table) {
    // The literal with the byte-order mark is split because a hex escape takes in all hex digits
    // that follow, and "ab" would become part of it. In the row with 0x80 and 0xC3 the last byte
    // could begin a UTF-8 sequence, but nothing follows, so both bytes are read as Windows-1252.
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"caf\xC3\xA9", T("caf\u00E9")},
        {"\xEF\xBB\xBF"
         "ab",
         T("ab")},
        {"caf\xE9", T("caf\u00E9")},
        {"t\xDC", T("t\u00DC")},
        {"\x80\xC3", T("\u20AC\u00C3")},
        {"ab\xEF\xBB", T("ab\u00EF\u00BB")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeStoredText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(StringUtils, ItemCountAndItemAt) {
    const struct {
        const char* s;
        int count;
    } counts[] = {{"", 0}, {"a", 1}, {"a,", 1}, {",a", 2}, {"a,,b", 3}, {",", 1}};
    // A separator closes an item, and a last one opens no further item: "a," has one and "," has
    // one, while ",a" has two because the empty item in front counts.
    for (const auto& c : counts)
        EXPECT_EQ(ItemCount(T(c.s), QLatin1Char(',')), c.count) << c.s;
    EXPECT_EQ(ItemAt(T("a,,b"), QLatin1Char(','), 0), T("a"));
    EXPECT_EQ(ItemAt(T("a,,b"), QLatin1Char(','), 1), T(""));
    EXPECT_EQ(ItemAt(T("a,,b"), QLatin1Char(','), 2), T("b"));
    // An index out of range gives the same empty text as an empty item, so ItemCount is needed to
    // tell them apart.
    EXPECT_EQ(ItemAt(T("a,,b"), QLatin1Char(','), 3), T(""));
    EXPECT_EQ(ItemAt(T("a,b"), QLatin1Char(','), -1), T(""));
}

TEST(StringUtils, IncString) {
    // Counts up from the right like an odometer, each character within its own kind, and passes
    // over signs. For "9-9" the last 9 becomes 0 and carries across the dash, the first 9 becomes
    // 0 too, and a new 1 in front gives "10-0". Letters that run over get a z in front instead, so
    // "zz" becomes "zaa". With nothing to count, as in "#", an A is put in front.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"A9", "B0"}, {"99", "100"}, {"Z", "ZA"},   {"az", "ba"}, {"x-9", "y-0"},
                 {"#", "A#"},  {"0", "1"},    {"zz", "zaa"}, {"a", "b"},   {"9-9", "10-0"}};
    for (const auto& c : cases)
        EXPECT_EQ(IncString(T(c.in), T("dflt")), T(c.out)) << c.in;
    // Without a text to count up, the second argument is returned as it is.
    EXPECT_EQ(IncString(QString(), T("00001")), T("00001"));
}

TEST(StringUtils, CharAt) {
    EXPECT_EQ(CharAt(T("abc"), 2), QLatin1Char('b'));
    // Position 0 gives the first character, the same as 1 would; positions past the end give the
    // zero character.
    EXPECT_EQ(CharAt(T("abc"), 0), QLatin1Char('a'));
    EXPECT_EQ(CharAt(T("abc"), 4), QChar(0));
    EXPECT_EQ(CharAt(T(""), 1), QChar(0));
}

TEST(StringUtils, NextField_QuotedAndPlain) {
    const QString line = T("a,\"b,c\",\"say \"\"hi\"\"\",,last");
    // NextField moves pos past the field and its separator, and after the last field to one past
    // the end, which is what stops the loop. Doubled quotes inside a quoted field come out as one.
    int pos = 1;
    QString field;
    QStringList fields;
    while (pos <= line.size()) {
        NextField(line, QLatin1Char(','), pos, field, true);
        fields << field;
    }
    EXPECT_EQ(fields, (QStringList{T("a"), T("b,c"), T("say \"hi\""), T(""), T("last")}));
    // Unquoted reading keeps the quotes and splits at every separator.
    pos = 1;
    NextField(T("\"b,c\""), QLatin1Char(','), pos, field, false);
    EXPECT_EQ(field, T("\"b"));
    // The comma is the third character, so the next field starts at 4.
    EXPECT_EQ(pos, 4);
    // Past the end: empty field, position one past the end.
    pos = 10;
    NextField(T("ab"), QLatin1Char(','), pos, field, true);
    EXPECT_EQ(field, T(""));
    EXPECT_EQ(pos, 3);
}

TEST(DateUtils, DaysAndWeekdays) {
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    // 1900 can be divided by 100 but not by 400, so it is no leap year, while 2000 is. A month
    // outside the year gives 0 days and doesn't raise.
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 4), 30);
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
    EXPECT_EQ(DayOfWeekMon(EncodeDate(2024, 3, 4)), dwMonday);
    EXPECT_EQ(DayOfWeekMon(EncodeDate(2024, 3, 10)), dwSunday);
    // Turns a week numbered 1 to 7 from Sunday into one numbered 0 to 6 from Monday: Sunday goes
    // from 1 to 6 and Monday from 2 to 0. Numbers outside 1 to 7, like the 8 below, raise.
    EXPECT_EQ(DayOfWeekToMon(1), 6);
    EXPECT_EQ(DayOfWeekToMon(2), 0);
    EXPECT_EQ(DayOfWeekToMon(7), 5);
    EXPECT_THROW(DayOfWeekToMon(8), Exception);
    EXPECT_EQ(YearOf(EncodeDate(1999, 12, 31)), 1999);
}

TEST(DateUtils, ParseByMask) {
    // Single letters take one or two digits, so "m/d/yyyy" also reads 3/25/2024. Two-digit years
    // fall into a window around 2000: 23 is read as 2023 and 85 as 1985.
    const struct {
        const char* text;
        const char* mask;
        TDateTime expected;
    } dates[] = {
        {"24.12.2023", "dd.mm.yyyy", EncodeDate(2023, 12, 24)},
        {"12/24/23", "mm/dd/yy", EncodeDate(2023, 12, 24)},
        {"12/24/85", "mm/dd/yy", EncodeDate(1985, 12, 24)},
        {"5.3.2024", "d.m.yyyy", EncodeDate(2024, 3, 5)},
        {"2024-3-5", "yyyy-m-d", EncodeDate(2024, 3, 5)},
        {"3/25/2024", "m/d/yyyy", EncodeDate(2024, 3, 25)},
    };
    for (const auto& c : dates)
        EXPECT_EQ(ParseDateByMask(T(c.text), T(c.mask)), c.expected) << c.text;
    // Minutes are n, since m stands for the month. Doubled letters have a fixed width, so "hhnnss"
    // needs no separators.
    const struct {
        const char* text;
        const char* mask;
        TDateTime expected;
    } times[] = {
        {"12:34:56", "h:n:s", EncodeTime(12, 34, 56, 0)},
        {"7.5.9", "h.n.s", EncodeTime(7, 5, 9, 0)},
        {"123456", "hhnnss", EncodeTime(12, 34, 56, 0)},
        {"at 08:15:00", "at hh:nn:ss", EncodeTime(8, 15, 0, 0)},
    };
    for (const auto& c : times)
        EXPECT_EQ(ParseTimeByMask(T(c.text), T(c.mask)), c.expected) << c.text;

    // Turns the raised message into a value that can be compared. If nothing is raised, the
    // fallback text makes the check fail and shows why.
    auto error = [](auto f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return T("(no error)");
    };
    // The mask itself is refused here, although the text would fit it: d and mm are mixed, and the
    // next two masks lack the year or the seconds.
    EXPECT_EQ(error([] { ParseDateByMask(T("5.03.2024"), T("d.mm.yyyy")); }),
              T("Unable to parse date mask d.mm.yyyy."));
    EXPECT_EQ(error([] { ParseDateByMask(T("5.3"), T("d.m")); }),
              T("Unable to parse date mask d.m."));
    EXPECT_EQ(error([] { ParseTimeByMask(T("12:34"), T("hh:nn")); }),
              T("Unable to parse time mask hh:nn."));
    // With a good mask the digits are converted first and the date is put together afterwards, so
    // letters and an impossible day give different messages.
    EXPECT_EQ(error([] { ParseDateByMask(T("xx.12.2023"), T("dd.mm.yyyy")); }),
              T("'xx' is not a valid integer value"));
    EXPECT_EQ(error([] { ParseDateByMask(T("31.02.2023"), T("dd.mm.yyyy")); }),
              T("Invalid argument to date encode"));
    EXPECT_EQ(error([] { ParseTimeByMask(T("25:00:00"), T("h:n:s")); }),
              T("Invalid argument to time encode"));
}

TEST(Utils, TolerantStrToFloat) {
    // Starts from the defaults so that no earlier change to the shared settings counts, then sets
    // a comma for decimals and a point for thousands.
    FormatSettings() = TFormatSettings();
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(TolerantStrToFloat(T("1.234,5")), 1234.5);
    // The separators are swapped against the settings, and still the last one is taken as the
    // decimal sign. The point in "1.5" likewise gives 1.5 and not 15.
    EXPECT_EQ(TolerantStrToFloat(T("1,234.5")), 1234.5);
    EXPECT_EQ(TolerantStrToFloat(T("1.5")), 1.5);
    EXPECT_EQ(TolerantStrToFloat(T("-2,25")), -2.25);
    for (const char* bad : {"", "1.234.567", "abc"}) {
        try {
            TolerantStrToFloat(T(bad));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), T("Invalid number %1.").arg(T(bad)));
        }
    }
    FormatSettings() = TFormatSettings();
}

TEST(Utils, FreeListObjects_FreesLastFirstAndEmptiesTheList) {
    // Static because a member function of a local struct can't use the automatic variables of the
    // function around it.
    static QList<int> freed;
    struct Item {
        int id;
        ~Item() { freed << id; }
    };
    QList<Item*> list{new Item{1}, new Item{2}, new Item{3}};
    FreeListObjects(list);
    EXPECT_EQ(freed, (QList<int>{3, 2, 1}));
    EXPECT_TRUE(list.isEmpty());
    FreeListObjects(list); // an empty list does nothing
    // Still three entries, so the second call destroyed nothing again.
    EXPECT_EQ(freed.size(), 3);
}

} // namespace
