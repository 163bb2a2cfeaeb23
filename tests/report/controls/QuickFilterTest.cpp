/*
 * Tests the quick filter from keystroke to result. TQuickFilterTyping collects keys into filter
 * items and applies them through OnQuickFilter when Poll() finds the delay over; a handler that
 * returns false brings back the last good filter. The items are then checked in the two ways they
 * can be applied: as typed conditions handed to a connection, and as a match against the records
 * of a dataset in memory. Time comes from a clock the tests move by hand, so the delays are
 * checked without waiting.
 */
#include "connections/qzMemDataset.h"
#include "report/ConnectionUniSQLite.h"
#include "report/controls/qzQuickFilter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A clock that stands still until a test changes now, which makes due times exact to the
// millisecond.
struct TTypingClock {
    qint64 now = 1000;
    std::function<qint64()> Get() {
        // The function refers to this object, not to a copy of the time, so later changes to now
        // are seen. The clock must therefore outlive the typing object that holds the function,
        // and the tests declare it first.
        return [this] { return now; };
    }
};

// Builds a filter with a single item. Max stays an empty Variant for the kinds of filter that
// compare with one value.
TqzQuickFilter OneItem(const char* field, TQuickFilterType type, const Variant& min,
                       const Variant& max = Variant()) {
    TqzQuickFilter f;
    TqzQuickFilterItem& item = f.Add();
    item.FieldName = field;
    item.FilterType = type;
    item.Min = min;
    item.Max = max;
    return f;
}

} // namespace

TEST(QuickFilterTyping, ThreeFastLettersApplyOnce500msAfterTheLast) {
    TTypingClock clock;
    TQuickFilterTyping typing;
    typing.Clock = clock.Get();
    QStringList applied;
    // The result tells the typing object whether the filter found something. Returning true makes
    // the current items the last good ones, which is why LastGoodFilter() has one item at the end.
    typing.OnQuickFilter = [&] {
        applied << typing.QuickFilter.Items(0).Min.ToString();
        return true;
    };
    for (char c : {'a', 'b', 'c'}) {
        EXPECT_EQ(typing.Key("Name", ftString, false, QLatin1Char(c)),
                  TQuickFilterTyping::krChanged);
        clock.now += 200;
        EXPECT_FALSE(typing.Poll()) << "applied while typing";
    }
    // The keys come at 1000, 1200 and 1400, and each one starts the 500 ms again, so the filter is
    // due at 1900. The clock already stands at 1600 here; it is set to 1899 and 1900 to test both
    // sides of the limit.
    EXPECT_EQ(typing.Due(), 1000 + 400 + 500);
    clock.now = 1899;
    EXPECT_FALSE(typing.Poll());
    clock.now = 1900;
    EXPECT_TRUE(typing.Poll());
    EXPECT_FALSE(typing.Poll()) << "the timer fires once";
    EXPECT_EQ(applied, QStringList{"abc"});
    EXPECT_EQ(typing.LastGoodFilter().Count(), 1);
}

TEST(QuickFilterTyping, BackspaceToEmptyRemovesTheItemAndClears) {
    TQuickFilterTyping typing;
    int applied = 0;
    typing.OnQuickFilter = [&] {
        ++applied;
        return true;
    };
    typing.Key("Name", ftString, false, 'x');
    typing.Key("Name", ftString, false, 'y');
    // Character 8 is Backspace. It shortens the typed text from xy to x and keeps the item, which
    // is found although the field name is asked for in lower case.
    typing.Key("Name", ftString, false, QChar(8));
    EXPECT_EQ(typing.QuickFilter.FindItem("name")->Min.ToString(), "x");
    // Removing the last character drops the whole item. The cleared filter is applied within this
    // call, without a Poll(), and Due() of -1 means that nothing is left waiting.
    typing.Key("Name", ftString, false, QChar(8));
    EXPECT_EQ(typing.QuickFilter.Count(), 0);
    EXPECT_EQ(applied, 1) << "clearing applies at once";
    EXPECT_EQ(typing.Due(), -1);
}

TEST(QuickFilterTyping, KindsOfFields) {
    // One key press on a field of the given type. rangeKey asks for the range form even on a text
    // field, confirm is the answer that form gives, and a delay of -1 means that nothing may be
    // scheduled. Typed text waits 500 ms for more letters, while a confirmed range is complete and
    // waits just 10.
    struct TCase {
        TFieldType type;
        bool calculated;
        bool rangeKey;
        bool confirm;
        TQuickFilterTyping::TKeyResult result;
        int items;
        qint64 delay;
    } cases[] = {
        {ftString, false, false, false, TQuickFilterTyping::krChanged, 1, 500},
        {ftWideString, false, true, true, TQuickFilterTyping::krChanged, 1, 10},
        {ftInteger, false, false, true, TQuickFilterTyping::krChanged, 1, 10},
        {ftDate, false, false, true, TQuickFilterTyping::krChanged, 1, 10},
        {ftInteger, false, false, false, TQuickFilterTyping::krRefused, 0, -1},
        {ftString, true, false, true, TQuickFilterTyping::krNotPossible, 0, -1},
        {ftBlob, false, false, true, TQuickFilterTyping::krNotImplemented, 0, -1},
    };
    for (const TCase& c : cases) {
        TTypingClock clock;
        TQuickFilterTyping typing;
        typing.Clock = clock.Get();
        QString askedMin;
        // Stands in for the range form: it notes the minimum it was given, fills in the maximum,
        // and confirms or cancels. After a cancel the item must not stay in the filter, as the
        // refused integer case shows with a count of 0.
        typing.OnShowQuickFilterForm = [&](TqzQuickFilterItem& item) {
            askedMin = item.Min.ToString();
            item.Max = Variant(QStringLiteral("9"));
            return c.confirm;
        };
        EXPECT_EQ(typing.Key("F", c.type, c.calculated, '5', c.rangeKey), c.result) << int(c.type);
        EXPECT_EQ(typing.QuickFilter.Count(), c.items) << int(c.type);
        EXPECT_EQ(typing.Due(), c.delay < 0 ? -1 : clock.now + c.delay) << int(c.type);
        if (c.type == ftInteger && c.confirm) {
            EXPECT_EQ(askedMin, "5") << "the typed digit starts the range";
        }
    }
}

TEST(QuickFilterTyping, NothingInFilterRestoresTheLastGoodItems) {
    TTypingClock clock;
    TQuickFilterTyping typing;
    typing.Clock = clock.Get();
    QStringList applied;
    typing.OnQuickFilter = [&] {
        const QString min = typing.QuickFilter.Items(0).Min.ToString();
        applied << min;
        // Only "a" finds anything. Typing z makes the text "az", which is applied and fails, so
        // the item goes back to "a" and is applied once more; hence the three entries a, az, a.
        return min == "a";
    };
    typing.Key("Name", ftString, false, 'a');
    clock.now += 500;
    ASSERT_TRUE(typing.Poll());
    EXPECT_TRUE(typing.StatusText.isEmpty());
    typing.Key("Name", ftString, false, 'z');
    clock.now += 500;
    ASSERT_TRUE(typing.Poll());
    EXPECT_EQ(typing.StatusText, "Nothing in filter");
    EXPECT_EQ(typing.QuickFilter.Items(0).Min.ToString(), "a");
    EXPECT_EQ(applied, (QStringList{"a", "az", "a"})) << "the good filter goes back on";
}

TEST(QuickFilterMatch, Items) {
    struct TCase {
        TQuickFilterType type;
        // The limits are texts as typed, while the value has the type of its field: "2" and "5"
        // are compared as numbers with 3 and as dates with a date. An empty maximum leaves the
        // range open, so 600 passes. In qftFirst, * and ? are wildcards, but % and _ stand for
        // themselves.
        Variant min, max, value;
        bool passes;
    } cases[] = {
        {qftFirst, Variant("ab"), {}, Variant("Abcd"), true},
        {qftFirst, Variant("ab"), {}, Variant("xab"), false},
        {qftFirst, Variant("a*d"), {}, Variant("abcd"), true},
        {qftFirst, Variant("a?c"), {}, Variant("abc"), true},
        {qftFirst, Variant("O'B"), {}, Variant("O'Brien"), true},
        {qftFirst, Variant("O'B"), {}, Variant("OB"), false},
        {qftFirst, Variant("a=1 or 1"), {}, Variant("a=1 or 1=1"), true},
        {qftFirst, Variant("a=1 or 1"), {}, Variant("anything"), false},
        {qftFirst, Variant("50%"), {}, Variant("500"), false},
        {qftFirst, Variant("a_c"), {}, Variant("abc"), false},
        {qftMinMax, Variant("2"), Variant("5"), Variant(3), true},
        {qftMinMax, Variant("2"), Variant("5"), Variant(6), false},
        {qftMinMax, Variant("2"), Variant(""), Variant(600), true},
        {qftMinMax, Variant("b"), Variant("c"), Variant("Bob"), true},
        {qftEqual, Variant("3"), {}, Variant(3), true},
        {qftNotEqual, Variant("3"), {}, Variant(3), false},
        {qftMinMax, Variant("01/01/2026"), Variant("31/01/2026"),
         Variant::FromDateTime(EncodeDate(2026, 1, 15)), true},
    };
    // The date case reads its limits by the process-wide format settings, so they are set to day
    // first here and restored after the loop.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DateSeparator = '/';
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    for (const TCase& c : cases) {
        TqzQuickFilter f = OneItem("F", c.type, c.min, c.max);
        EXPECT_EQ(QuickFilterItemMatches(f.Items(0), c.value), c.passes)
            << c.min.ToString().toStdString() << " " << c.value.ToString().toStdString();
    }
    FormatSettings() = saved;
}

TEST(QuickFilterMatch, MarksTheMatchedCharacters) {
    // The result has one flag for each character of the value, not of the pattern. Characters
    // covered by * stay unmarked, so "a*d" marks just the ends of "abcd", and a value that does
    // not match gets false throughout.
    EXPECT_EQ(QuickFilterMarks("ab", "ABcd"), (QList<bool>{true, true, false, false}));
    EXPECT_EQ(QuickFilterMarks("a*d", "abcd"), (QList<bool>{true, false, false, true}));
    EXPECT_EQ(QuickFilterMarks("x", "abc"), (QList<bool>{false, false, false}));
}

// A typed quote or operator is a value in both ways an owner applies the filter: through the
// connection (bound as a parameter) and through the dataset's record test.
TEST(QuickFilterApply, TypedTextIsAValueOnConnectionAndDataset) {
    const QString folder = NewTestFolder("quickfilter-sql");
    // Declared before the query opened on it, so that the query is destroyed while its connection
    // still exists.
    Report::TConnectionSQLite conn;
    conn.SetDatabase(folder + "/names.db");
    conn.Open();
    conn.ExecuteQuery("CREATE TABLE People (Id INTEGER, Name TEXT)", {});
    conn.ExecuteQuery(
        "INSERT INTO People VALUES (1, 'O''Brien'), (2, 'Olsen'), (3, 'x'' OR ''1''=''1'), "
        "(4, 'Adams')",
        {});
    const QString sql = "SELECT Id, Name FROM People";
    std::unique_ptr<TDataSet> q(conn.OpenQuery(nullptr, sql, {}, false));
    // The typed text and the Ids whose names begin with it, without regard to case. Record 3 holds
    // a name that looks like SQL, so its text must find that one record; the last entry would
    // select all four rows if it were read as a condition.
    struct TCase {
        const char* typed;
        QList<int> ids;
    } cases[] = {
        {"O'", {1}},
        {"o", {1, 2}},
        {"x' OR '1'='1", {3}},
        {"' OR 1=1 --", {}},
    };
    q->Open();
    ASSERT_EQ(q->FieldCount(), 2);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const TqzQuickFilter filter =
            OneItem("name", qftFirst, Variant(QString::fromUtf8(c.typed)));
        // The unfiltered SQL is passed in each round, so a filter replaces the one before it and
        // does not add to it, though q is the same dataset throughout.
        conn.ApplyFilter(*q, sql, {}, QuickFilterToFilterItems(filter, *q));
        QList<int> ids;
        for (q->First(); !q->Eof(); q->Next())
            ids << q->FieldByName("Id")->AsInteger();
        EXPECT_EQ(ids, c.ids) << "connection: " << c.typed;

        // A new dataset with the same four records for each case, so both ways of filtering are
        // held against one list of expected Ids.
        TqzMemDataset mem;
        mem.AddField("Id", ftInteger);
        mem.AddField("Name", ftString, 40);
        mem.Open();
        for (const auto& [id, name] : {std::pair{1, "O'Brien"}, std::pair{2, "Olsen"},
                                       std::pair{3, "x' OR '1'='1"}, std::pair{4, "Adams"}}) {
            mem.Append();
            mem.FieldByName("Id")->SetValue(Variant(id));
            mem.FieldByName("Name")->SetValue(Variant(QString::fromUtf8(name)));
            mem.Post();
        }
        // The return value says whether any record passes, the same answer that OnQuickFilter is
        // expected to give.
        EXPECT_EQ(ApplyQuickFilter(mem, filter), !c.ids.isEmpty()) << c.typed;
        ids.clear();
        for (mem.First(); !mem.Eof(); mem.Next())
            ids << mem.FieldByName("Id")->AsInteger();
        EXPECT_EQ(ids, c.ids) << "dataset: " << c.typed;
    }
}

TEST(QuickFilterApply, FilterItemsCarryTypesAndOperators) {
    TqzMemDataset mem;
    mem.AddField("Name", ftString, 20);
    mem.AddField("Born", ftDate);
    mem.Open();
    // The field name is deliberately in another case than the dataset's, to show that the
    // resulting item takes its name from the field found and not from the filter.
    TqzQuickFilter filter = OneItem("NAME", qftFirst, Variant("a"));
    TqzQuickFilterItem& range = filter.Add();
    range.FieldName = "Born";
    range.FilterType = qftMinMax;
    range.Min = Variant("1");
    range.Max = Variant("2");
    const TOrvaneFilterItems items = QuickFilterToFilterItems(filter, mem);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].FieldName, "Name") << "the dataset's own spelling";
    EXPECT_EQ(items[0].FilterOperator, foLike);
    EXPECT_EQ(items[0].DataType, ftString);
    EXPECT_EQ(items[1].FilterOperator, foBetween);
    EXPECT_EQ(items[1].DataType, ftDate);
    // The same filter has just been converted without error, so the exception below can come only
    // from this name, which matches no field of the dataset.
    filter.Items(0).FieldName = "Name = 1 OR Id";
    EXPECT_THROW(QuickFilterToFilterItems(filter, mem), EDatabaseError)
        << "a field name goes into the SQL only when the dataset has that field";
}
