// The records a dataset keeps are stored as bytes and decoded when one becomes current: every
// kind of value must come back exactly (type, flags, bits), whichever way the cursor went,
// after edits, inserts, deletes and cancels, and under filters and searches.

#include "TestSQLiteConnection.h"
#include "connections/qzMemDataset.h"
#include "connections/qzRowStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Same type, same flags, same bits (a NaN or -0.0 included), same text or array.
::testing::AssertionResult SameValue(const Variant& got, const Variant& want) {
    // The lambda gathers the early returns into one bool, so the failure message below is built in
    // a single place. Type and flags are compared first; after that the switch may look at the
    // type of one side alone.
    const bool same = [&] {
        if (got.Type() != want.Type() || got.IsWideString() != want.IsWideString() ||
            got.IsBytes() != want.IsBytes() || got.IsUInt64() != want.IsUInt64())
            return false;
        switch (got.Type()) {
        case TVarType::Double: {
            // The bytes are compared because == would fail for a NaN against itself and would take
            // -0.0 for 0.0.
            const double a = got.DoubleValue(), b = want.DoubleValue();
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
        case TVarType::Date: {
            const double a = got.ToDateTime(), b = want.ToDateTime();
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
        case TVarType::String:
            // Qt's == treats a null QString and an empty one as equal, so isNull is compared as
            // well. EveryKind holds both and expects them to stay apart.
            return got.ToString() == want.ToString() &&
                   got.ToString().isNull() == want.ToString().isNull();
        // Elements go through SameValue again, so flags and bits inside an array count too. The
        // sizes are compared first, which keeps b[i] in range.
        case TVarType::Array: {
            const QList<Variant>& a = got.ToArray();
            const QList<Variant>& b = want.ToArray();
            if (a.size() != b.size())
                return false;
            for (qsizetype i = 0; i < a.size(); ++i)
                if (!SameValue(a[i], b[i]))
                    return false;
            return true;
        }
        default:
            return got.IsIdentical(want);
        }
    }();
    if (same)
        return ::testing::AssertionSuccess();
    // The message gives type and text, not flags or bits. A null text and an empty one, for
    // example, both print as ''.
    return ::testing::AssertionFailure()
           << got.TypeName().toStdString() << " '" << got.ToString().toStdString()
           << "' instead of " << want.TypeName().toStdString() << " '"
           << want.ToString().toStdString() << "'";
}

// Takes ints so that 0x80 and 0xff can stand in braces without a narrowing error where char is
// signed. Appending one at a time keeps zero bytes as data instead of ending the array there.
QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

// A failure in the RowStore test names a value by its position here: value 9 is -0.0, for example.
// The list pairs kinds that are easily confused, such as unset and Null, a null and an empty text,
// or plain and wide text, next to the limits of each number type.
std::vector<Variant> EveryKind() {
    return {
        Variant(),
        Variant::Null(),
        Variant(true),
        Variant(false),
        Variant(std::numeric_limits<int>::min()),
        Variant(std::numeric_limits<int>::max()),
        Variant(std::numeric_limits<qint64>::min()),
        Variant(std::numeric_limits<qint64>::max()),
        Variant::FromUInt64(std::numeric_limits<quint64>::max()),
        Variant(-0.0),
        Variant(std::numeric_limits<double>::denorm_min()),
        Variant(std::numeric_limits<double>::quiet_NaN()),
        Variant(-1.5e300),
        Variant::FromCurrency(std::numeric_limits<qint64>::min()),
        Variant::FromCurrency(qint64(-12345678)),
        Variant::FromDateTime(45291.999988426),
        Variant::FromDateTime(-693593.0),
        Variant(QString()),
        Variant(QStringLiteral("")),
        Variant(QStringLiteral("plain")),
        Variant(QStringLiteral("Zürich ÿ\u00a0")),         // every character fits one byte
        Variant(QStringLiteral("Ω 日本語 \U0001F600 Āb")), // does not
        Variant::FromWideString(QStringLiteral("wide é")),
        Variant::FromWideString(QStringLiteral("wide Ω")),
        Variant::FromBytes(QByteArray()),
        Variant::FromBytes(Bytes({0, 1, 0x7f, 0x80, 0xff, 0})),
        Variant(QList<Variant>{Variant(1), Variant(QStringLiteral("two")), Variant::Null()}),
    };
}

// Writes one row of 27 values, adds a thousand others behind it and then decodes the first row
// through the address Add returned.
TEST(RowStore, EveryKindOfValue_ComesBackExactly) {
    const std::vector<Variant> values = EveryKind();
    TRowStore store;
    // The address is kept over the later Add calls, so the store must not move the bytes of a row
    // once it has been handed out.
    const char* row = store.Add(values.data(), int(values.size()));
    // Rows added after it leave it as it was.
    const std::vector<Variant> other{Variant(QStringLiteral("x")), Variant(7)};
    // These rows have two values, the first has 27. The caller passes the count to Add and again
    // to Read, and the two must agree for the same row.
    for (int i = 0; i < 1000; ++i)
        store.Add(other.data(), int(other.size()));
    // Each slot starts with a text, so Read has to overwrite it even where the stored value is
    // unset or Null; a slot left alone would show up as "stale".
    std::vector<Variant> back(values.size(), Variant(QStringLiteral("stale")));
    store.Read(row, int(values.size()), back.data());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(SameValue(back[i], values[i])) << "value " << i;
}

// Keeps a copy of each row in written and its address in rows, and decodes only after the last row
// was added, when later blocks can no longer come to disturb earlier ones.
TEST(RowStore, RowsAcrossBlocksAndLargeRows_StayIntact) {
    TRowStore store;
    std::vector<const char*> rows;
    std::vector<std::vector<Variant>> written;
    // Long texts and BLOBs larger than a block, between many small rows; past a few megabytes
    // the blocks are whole large pages, and a row of megabytes has a block of its own.
    for (int i = 0; i < 60000; ++i) {
        QString text = QStringLiteral("row %1 ").arg(i) + QString(100, QChar(u'f'));
        // The large values are spread by remainder: 13, 7, 3 and 11 below. The divisors are
        // multiples of 1000, so no row gets two of them. This case hits rows 13, 20013 and 40013.
        if (i % 20000 == 13)
            text += QString(3000000, QChar(u'z'));
        // Twelve rows, from 7 to 55007, each with a letter from its own number: row 7 repeats 'h',
        // since 7 % 26 is 7. Rows mixed up with each other would mostly differ in it.
        if (i % 5000 == 7)
            text += QString(200000, QChar(u'a' + i % 26));
        if (i % 7000 == 3)
            text += QString(70000, QChar(0x3a9)); // two bytes a character
        // Seven rows, from 11 to 54011, carry a BLOB; the others store an empty one, which must
        // not come back as Null.
        const QByteArray blob = i % 9000 == 11 ? QByteArray(300000, char(i)) : QByteArray();
        // The last value alternates between Null and a number: row 3 holds Null, row 4 holds 2.0.
        written.push_back({Variant(qint64(i) * 3), Variant(text), Variant::FromBytes(blob),
                           i % 2 ? Variant::Null() : Variant(i * 0.5)});
        rows.push_back(store.Add(written.back().data(), 4));
    }
    EXPECT_GT(store.UsedBytes(), size_t(200000 * 4));
    // Even at one byte a character the rows exceed this: 60000 short texts take over 6 million
    // bytes, the three longest 9 million, the others and the BLOBs over 5 million more, against
    // 16777216.
    EXPECT_GT(store.UsedBytes(), size_t(16 * 1024 * 1024));
    // The same four slots serve each row, so Read must fully replace what the row before left in
    // them, such as a number where Null follows.
    std::vector<Variant> back(4);
    for (size_t i = 0; i < rows.size(); ++i) {
        store.Read(rows[i], 4, back.data());
        // ASSERT ends the test at the first difference; with 240000 comparisons one damaged block
        // could otherwise flood the log.
        for (size_t k = 0; k < 4; ++k)
            ASSERT_TRUE(SameValue(back[k], written[i][k])) << "row " << i << " value " << k;
    }
}

// 200,000 records (an index of megabytes, rows in large pages): a record inserted in the
// middle, another deleted and a bookmark's record are where they belong, every value intact.
TEST(StoredManyRecords, InsertDeleteAndBookmarksAcrossALargeIndex) {
    // Record numbers start at 1 and IDs at 0, so before any change the record with ID n has number
    // n + 1.
    TqzMemDataset ds;
    ds.AddField(QStringLiteral("ID"), ftInteger);
    ds.AddField(QStringLiteral("NAME"), ftString, 40);
    ds.Open();
    const int count = 200000;
    for (int i = 0; i < count; ++i)
        ds.AppendRecord({Variant(i), Variant(QStringLiteral("name %1").arg(i))});
    // This is the record with ID 150000. Its bookmark is taken before the insert and the delete,
    // both of which happen in front of it.
    ds.SetRecNo(150001);
    const TBookmark mark = ds.GetBookmark();
    ds.SetRecNo(100001);
    // Insert puts the new record before the current one, so it takes number 100001 and ID 100000
    // moves down by one.
    ds.Insert();
    ds.Field(0)->SetValue(Variant(-1));
    ds.Field(1)->SetValue(Variant(QStringLiteral("inserted")));
    ds.Post();
    // Removes ID 50000. The records behind it move up by one, which brings the inserted record to
    // number 100000.
    ds.SetRecNo(50001);
    ds.Delete();
    // The insert and the delete cancel out for this record's number, but the ID is what shows that
    // the bookmark found the right record.
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.Field(0)->AsInteger(), 150000);
    EXPECT_EQ(ds.RecordCount(), count);
    // The ID the next original record should have. The inserted record is checked apart and does
    // not advance it.
    int expected = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int recNo = ds.RecNo();
        if (recNo == 100000) {
            ASSERT_EQ(ds.Field(0)->AsInteger(), -1);
            ASSERT_EQ(ds.Field(1)->AsString(), QStringLiteral("inserted"));
            continue;
        }
        // At record 50001 expected is 50000, the ID that was removed, so it steps on to 50001.
        if (expected == 50000)
            ++expected; // the deleted one
        ASSERT_EQ(ds.Field(0)->AsInteger(), expected) << "record " << recNo;
        ASSERT_EQ(ds.Field(1)->AsString(), QStringLiteral("name %1").arg(expected));
        ++expected;
    }
    // The last record has ID 199999 and the increment after it gives 200000; a walk that ended
    // early would leave a smaller number.
    EXPECT_EQ(expected, count);
}

// A memory dataset with a field of every stored type.
class StoredDataSet : public ::testing::Test {
protected:
    // The fields are added in the column order of rows, because AppendRecord takes its values by
    // position. The tests also use these positions: 1 is BIG, 5 is NAME, 8 is DATA.
    void SetUp() override {
        ds.AddField(QStringLiteral("ID"), ftInteger);
        ds.AddField(QStringLiteral("BIG"), ftLargeint);
        ds.AddField(QStringLiteral("REAL"), ftFloat);
        ds.AddField(QStringLiteral("MONEY"), ftCurrency);
        ds.AddField(QStringLiteral("WHEN"), ftDateTime);
        ds.AddField(QStringLiteral("NAME"), ftString, 40);
        ds.AddField(QStringLiteral("WIDE"), ftWideString, 40);
        ds.AddField(QStringLiteral("FLAG"), ftBoolean);
        ds.AddField(QStringLiteral("DATA"), ftBlob);
        ds.Open();
        for (const auto& row : rows)
            ds.AppendRecord(QList<Variant>(row.begin(), row.end()));
        ds.First();
    }
    // Checks the current record alone, without moving. EXPECT lets it go on after a difference, so
    // one call reports each field that is wrong.
    void ExpectRecord(const std::vector<Variant>& want) {
        for (int f = 0; f < int(want.size()); ++f)
            EXPECT_TRUE(SameValue(ds.Field(f)->Value(), want[size_t(f)]))
                << "field " << ds.Field(f)->FieldName().toStdString() << " of record "
                << ds.RecNo();
    }
    // Goes by key and not by record number, since inserts and deletes shift the numbers.
    void GoToId(int id) { ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), Variant(id), 0)) << id; }

    TqzMemDataset ds;
    // The ID of a row is its index plus one, which lets tests find the expected row from RecNo or
    // ID. Record 2 has empty text and BLOB values, record 3 is NULL in all fields but ID.
    // GoogleTest builds a new fixture for each test, so a test may change its copy to follow its
    // edits.
    std::vector<std::vector<Variant>> rows{
        {Variant(1), Variant(std::numeric_limits<qint64>::max()), Variant(-0.0),
         Variant::FromCurrency(qint64(922337203685477)), Variant::FromDateTime(45000.5),
         Variant(QStringLiteral("first")), Variant::FromWideString(QStringLiteral("Ω one")),
         Variant(true), Variant::FromBytes(Bytes({0, 0xff, 0}))},
        {Variant(2), Variant(std::numeric_limits<qint64>::min()), Variant(1e-310),
         Variant::FromCurrency(qint64(-1)), Variant::FromDateTime(-2.25),
         Variant(QStringLiteral("")), Variant::FromWideString(QStringLiteral("")), Variant(false),
         Variant::FromBytes(QByteArray())},
        {Variant(3), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
         Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()},
        {Variant(4), Variant(qint64(0)), Variant(3.25), Variant::FromCurrency(qint64(12500)),
         Variant::FromDateTime(0.0), Variant(QStringLiteral("日本 \U0001F600")),
         Variant::FromWideString(QStringLiteral("wide")), Variant(true),
         Variant::FromBytes(QByteArray(1000, char(0x80)))},
    };
};

TEST_F(StoredDataSet, EveryFieldType_ReadsBackAfterMovingAwayAndBack) {
    ds.Last();
    // The second pass reads records that were already visited in both directions, so a visit that
    // altered the stored bytes would show.
    for (int pass = 0; pass < 2; ++pass) {
        for (ds.First(); !ds.Eof(); ds.Next())
            ExpectRecord(rows[size_t(ds.RecNo() - 1)]);
        // Bof becomes true when Prior is tried on the first record, not on arriving there, so
        // record 1 is checked as well.
        for (ds.Last(); !ds.Bof(); ds.Prior())
            ExpectRecord(rows[size_t(ds.RecNo() - 1)]);
    }
    ds.SetRecNo(2);
    const TBookmark second = ds.GetBookmark();
    ds.First();
    ds.GotoBookmark(second);
    ExpectRecord(rows[1]);
    // Empty texts and BLOBs are not NULL, and NULL is not empty.
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("NAME"))->IsNull());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("DATA"))->IsNull());
    ds.SetRecNo(3);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("NAME"))->IsNull());
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("DATA"))->IsNull());
    // Reading other records without moving leaves the current one as it is.
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < ds.FieldCount(); ++f)
            EXPECT_TRUE(SameValue(ds.ValueAt(r, f), rows[size_t(r)][size_t(f)]));
    // Lookup finds record 4 while record 3 is current; the check after it shows that the cursor
    // and its values stayed.
    EXPECT_TRUE(
        SameValue(ds.Lookup(QStringLiteral("ID"), Variant(4), QStringLiteral("NAME")), rows[3][5]));
    ExpectRecord(rows[2]);
}

TEST_F(StoredDataSet, EditsInsertsDeletesAndCancels_AreKept) {
    GoToId(2);
    ds.Edit();
    // The three changes alter the kind or size of what is stored: an empty text becomes a longer
    // one outside Latin-1, an empty BLOB becomes NULL and a number changes its value.
    ds.FieldByName(QStringLiteral("NAME"))->SetValue(Variant(QStringLiteral("Ω changed")));
    ds.FieldByName(QStringLiteral("DATA"))->Clear();
    ds.FieldByName(QStringLiteral("BIG"))->SetValue(Variant(qint64(-5)));
    ds.Post();
    // The expected table follows the edit, because record 2 is compared again in its new place
    // further down.
    rows[1][5] = Variant(QStringLiteral("Ω changed"));
    rows[1][8] = Variant::Null();
    rows[1][1] = Variant(qint64(-5));
    ExpectRecord(rows[1]);

    // A cancelled edit leaves the stored values.
    GoToId(4);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetValue(Variant(QStringLiteral("never")));
    ds.FieldByName(QStringLiteral("REAL"))->Clear();
    // While editing, a field shows the pending value; Cancel then has to bring back 3.25.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("REAL"))->IsNull());
    ds.Cancel();
    ExpectRecord(rows[3]);

    // An insert before record 3 (cancelled once, then posted), and a delete of record 1.
    GoToId(3);
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetValue(Variant(9));
    ds.Cancel();
    // Cancelling the insert makes record 3 current again, so the next Insert goes to the same
    // place without another search.
    ExpectRecord(rows[2]);
    ds.Insert();
    const std::vector<Variant> inserted{Variant(9),
                                        Variant(qint64(1) << 40),
                                        Variant(2.5),
                                        Variant::FromCurrency(qint64(10000)),
                                        Variant::FromDateTime(1.5),
                                        Variant(QStringLiteral("inserted")),
                                        Variant::FromWideString(QStringLiteral("w")),
                                        Variant(false),
                                        Variant::FromBytes(Bytes({1, 2, 3}))};
    for (int f = 0; f < ds.FieldCount(); ++f)
        ds.Field(f)->SetValue(inserted[size_t(f)]);
    ds.Post();
    GoToId(1);
    ds.Delete();
    // The order after both changes is ID 2, 9, 3, 4: the new record stands before 3, and 1 is
    // gone. The rows are copied here with the edit to record 2 already in them.
    const std::vector<std::vector<Variant>> now{rows[1], inserted, rows[2], rows[3]};
    ASSERT_EQ(ds.RecordCount(), 4);
    for (int pass = 0; pass < 2; ++pass) {
        for (ds.Last(); !ds.Bof(); ds.Prior())
            ExpectRecord(now[size_t(ds.RecNo() - 1)]);
    }
    // ValueAt counts records from 0, RecNo from 1; hence r is used as it is here and RecNo - 1
    // above.
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(SameValue(ds.ValueAt(r, 5), now[size_t(r)][5]));
}

TEST_F(StoredDataSet, FiltersAndSearches_ReadTheStoredValues) {
    // Record 1 holds -0.0 and record 3 NULL, so neither passes. Record 2 passes with 1e-310, which
    // would fail if so small a number were rounded to zero.
    ds.SetFilter(QStringLiteral("REAL > 0"));
    ds.SetFiltered(true);
    QList<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ids << ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        // Under a filter RecNo counts the passing records, so the expected row is found by ID:
        // record 4 is the second one here.
        ExpectRecord(rows[size_t(ids.back() - 1)]);
    }
    EXPECT_EQ(ids, (QList<int>{2, 4}));
    EXPECT_EQ(ds.RecordCount(), 2);

    // The event sees each record's own values, while the current one stays.
    ds.SetFilter(QString());
    // Returning true keeps the record. The NULL test leaves out record 3, whose name is missing
    // and not empty; only record 2 has a name that is empty.
    ds.OnFilterRecord = [](TDataSet& d) {
        return !d.FieldByName(QStringLiteral("NAME"))->IsNull() &&
               d.FieldByName(QStringLiteral("NAME"))->AsString().isEmpty();
    };
    // Filtering was already on when the handler was assigned, so the records have to be tested
    // again.
    ds.Refilter();
    ASSERT_EQ(ds.RecordCount(), 1);
    ExpectRecord(rows[1]);
    ds.OnFilterRecord = nullptr;
    ds.SetFiltered(false);

    // The key is the beginning of the name in record 4, and loPartialKey lets that count as a
    // match. The cursor moves there and the Lookup below must leave it there.
    EXPECT_TRUE(ds.Locate(QStringLiteral("NAME"), Variant(QStringLiteral("日本")), loPartialKey));
    ExpectRecord(rows[3]);
    // Two result fields give an array in the order they were asked for, and the wide flag of the
    // second must survive inside it.
    EXPECT_TRUE(
        SameValue(ds.Lookup(QStringLiteral("BIG"), Variant(std::numeric_limits<qint64>::min()),
                            QStringLiteral("ID;WIDE")),
                  Variant(QList<Variant>{rows[1][0], rows[1][6]})));
    ExpectRecord(rows[3]);
}

// Rows read from a source both ways: SQLite's own kinds of value through a query.
TEST(StoredQuery, SourceRows_ReadBackBothWays) {
    const QString dir = NewTestFolder(QStringLiteral("datasetstore"));
    TTestSQLiteConnection conn;
    conn.SetDatabaseFile(dir + QStringLiteral("/t.sqlite"));
    conn.Open();
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE T (ID INTEGER, BIG INTEGER, R REAL, "
                                     "NAME TEXT, DATA BLOB)"),
                      {});
    const int count = 3000;
    // Each column repeats at its own interval, so NULL, empty and filled values meet in many
    // combinations. Row 1 has the smallest BIG and a NULL name, row 2 an empty name, row 6 six
    // bytes of value 6, row 7 an empty BLOB that is not NULL.
    for (int i = 0; i < count; ++i)
        conn.ExecuteQuery(
            QStringLiteral("INSERT INTO T VALUES (:id, :big, :r, :name, :data)"),
            {{QStringLiteral("id"), Variant(i)},
             {QStringLiteral("big"),
              i == 1 ? Variant(std::numeric_limits<qint64>::min()) : Variant(qint64(i) << 33)},
             {QStringLiteral("r"), i % 3 ? Variant(i / 8.0) : Variant::Null()},
             {QStringLiteral("name"), i % 4 == 1   ? Variant::Null()
                                      : i % 4 == 2 ? Variant(QStringLiteral(""))
                                                   : Variant(QStringLiteral("Ω%1 é").arg(i))},
             {QStringLiteral("data"),
              i % 5 == 0 ? Variant::Null() : Variant::FromBytes(QByteArray(i % 7, char(i)))}});
    // The caller owns the returned dataset. It is declared after conn and so destroyed before the
    // connection it reads from.
    std::unique_ptr<TDataSet> q(conn.OpenQuery(
        nullptr, QStringLiteral("SELECT ID, BIG, R, NAME, DATA FROM T ORDER BY ID"), {}, false));
    q->Open();
    // What each record holds, read the first time through.
    std::vector<std::vector<Variant>> seen;
    for (; !q->Eof(); q->Next()) {
        seen.emplace_back();
        for (int f = 0; f < q->FieldCount(); ++f)
            seen.back().push_back(q->Field(f)->Value());
    }
    // The checks below index into seen, so a wrong count ends the test here.
    ASSERT_EQ(int(seen.size()), count);
    // These compare with what was inserted. Without them the walk back would only show that two
    // readings agree, not that either is right.
    EXPECT_EQ(seen[1][1].ToInt64(), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(seen[1][3].IsNull());
    EXPECT_TRUE(seen[2][3].IsString() && seen[2][3].ToString().isEmpty());
    EXPECT_TRUE(seen[0][4].IsNull());
    EXPECT_EQ(seen[6][4].ToBytes(), QByteArray(6, char(6)));
    EXPECT_EQ(seen[7][3].ToString(), QStringLiteral("Ω7 é"));
    // On the way back the rows come from what the dataset kept, and they must equal what the first
    // pass saw, in type and bits.
    for (q->Last(); !q->Bof(); q->Prior()) {
        const int r = q->RecNo() - 1;
        for (int f = 0; f < q->FieldCount(); ++f)
            ASSERT_TRUE(SameValue(q->Field(f)->Value(), seen[size_t(r)][size_t(f)]))
                << "record " << r << " field " << f;
    }
    // Record 2000 has ID 1999, as the IDs start at 0 and the query sorts by them. Its name is not
    // NULL, since 1999 % 4 is 3.
    q->SetRecNo(2000);
    const TBookmark mark = q->GetBookmark();
    q->First();
    q->GotoBookmark(mark);
    EXPECT_EQ(q->Field(0)->AsInteger(), 1999);
    EXPECT_TRUE(SameValue(q->Field(3)->Value(), seen[1999][3]));
}

} // namespace
