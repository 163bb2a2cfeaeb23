// The SQLite layer: values round-trip by type, failures raise with SQLite's message, an
// uncommitted transaction rolls back.

#include "core/qzSQLite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Column V has no declared type, so SQLite applies no conversion of its own and each value comes
// back in the storage class it was bound with.
TEST(SQLite, BindAndColumn_RoundTripEachKind) {
    TSQLiteDatabase db;
    db.Open(QStringLiteral(":memory:"));
    db.Execute(QStringLiteral("CREATE TABLE T (V)"));
    // Booleans and dates have no storage class in SQLite: true comes back as Int64 1 and the date
    // as ISO text with milliseconds. The second value, 2 to the power of 40, doesn't fit 32 bits
    // and shows that whole numbers keep their width.
    const QList<Variant> values{
        Variant(42),
        Variant(qint64(1) << 40),
        Variant(2.5),
        Variant("text"),
        Variant(true),
        Variant::Null(),
        Variant::FromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 250))};
    TSQLiteStatement insert(db, QStringLiteral("INSERT INTO T (V) VALUES (:V)"));
    for (const Variant& v : values) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset. Step
        // then returns false because an INSERT yields no row.
        insert.Reset();
        insert.Bind(QStringLiteral(":V"), v);
        EXPECT_FALSE(insert.Step());
    }
    // The rowid order is the insertion order, so the indexes below match those in values.
    TSQLiteStatement select(db, QStringLiteral("SELECT V FROM T ORDER BY rowid"));
    QStringList got;
    while (select.Step())
        got << select.Column(0).TypeName() + QLatin1Char(':') + select.Column(0).ToString();
    EXPECT_EQ(got.size(), values.size());
    EXPECT_EQ(got.at(0), QStringLiteral("Int64:42"));
    EXPECT_EQ(got.at(1), QStringLiteral("Int64:1099511627776"));
    EXPECT_EQ(got.at(3), QStringLiteral("String:text"));
    EXPECT_EQ(got.at(4), QStringLiteral("Int64:1"));
    EXPECT_TRUE(got.at(5).startsWith(QStringLiteral("Null")));
    EXPECT_EQ(got.at(6), QStringLiteral("String:2024-02-29T13:05:07.250"));
}

TEST(SQLite, Failures_RaiseWithSQLiteMessage) {
    TSQLiteDatabase db;
    db.Open(QStringLiteral(":memory:"));
    try {
        // The SQL is compiled by the constructor, so the error comes before any Step.
        TSQLiteStatement bad(db, QStringLiteral("SELEC 1"));
        FAIL();
    } catch (const ESQLiteError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("syntax error"))) << e.what();
    }
    TSQLiteStatement q(db, QStringLiteral("SELECT :A"));
    // A parameter name that the SQL doesn't contain raises instead of being ignored.
    EXPECT_THROW(q.Bind(QStringLiteral(":B"), Variant(1)), ESQLiteError);
    EXPECT_THROW(db.Open(TestScratchDir() + QStringLiteral("/no/such/dir/x.sqlite"), true),
                 ESQLiteError);
}

TEST(SQLite, Transaction_WithoutCommit_RollsBack) {
    TSQLiteDatabase db;
    db.Open(QStringLiteral(":memory:"));
    db.Execute(QStringLiteral("CREATE TABLE T (V)"));
    {
        // Leaves its block without Commit, so the destructor undoes the insert of 1.
        TSQLiteTransaction t(db, true);
        db.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    }
    {
        TSQLiteTransaction t(db);
        db.Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
        t.Commit();
    }
    // Joining all rows into one text checks both blocks at once: "2" means that 1 is gone and 2
    // was kept.
    TSQLiteStatement q(db, QStringLiteral("SELECT group_concat(V) FROM T"));
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Column(0).ToString(), QStringLiteral("2"));
}

TEST(SQLite, DateText_SortsInTimeOrderAndReadsBack) {
    // The two moments are 2 ms apart across a year's end, so every field of the text changes.
    // Comparing them as text works because the largest unit comes first and all fields have a
    // fixed width.
    const TDateTime early = EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 59, 999);
    const TDateTime late = EncodeDate(2024, 1, 1) + EncodeTime(0, 0, 0, 1);
    EXPECT_LT(SQLiteDateTimeText(early), SQLiteDateTimeText(late));
    TDateTime back = 0;
    ASSERT_TRUE(SQLiteTextToDateTime(SQLiteDateTimeText(early), back));
    // Times are counted in days, and one millisecond is about 1.16e-8 of a day, so the tolerance
    // admits less than one millisecond of error.
    EXPECT_NEAR(back, early, 1e-8);
    EXPECT_FALSE(SQLiteTextToDateTime(QStringLiteral("31.12.2023"), back));
}

} // namespace
