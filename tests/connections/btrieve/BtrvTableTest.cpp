// Btrieve tables over our record engine: definitions, field values, navigation, keys,
// ranges, master-detail, editing with large fields, the data dictionary and the extended
// filter's request.

#include "connections/BTRVDatabase.h"
#include "connections/BTRVFilter.h"
#include "connections/BTRVTables.h"
#include "connections/qzMemDataset.h"
#include "core/qzFormat.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVCreate.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

using namespace Btrv;

namespace {

// People: ID integer (key 0), NAME string 20 (key 1 with AGE: NAME + AGE, duplicates),
// AGE integer, NOTE memo (a BLOB reference; the file takes variable records).
QString NewPeopleFile(const QString& folder) {
    const QString file = NewTestFolder(folder) + "/people.btr";
    // Segment positions count from 1 while record offsets count from 0, so ID at position 1 is
    // offset 0, NAME at 5 is offset 4 and AGE at 25 is offset 24. ID has no kfDuplicates, which
    // makes key 0 the unique key that the duplicate tests run into.
    TKeySegment id{1, 4, kfExtended, ktInteger};
    TKeySegment name{5, 20, kfExtended | kfDuplicates | kfModifiable, ktString};
    TKeySegment age{25, 4, kfExtended | kfDuplicates | kfModifiable, ktInteger};
    // 36 is 4 + 20 + 4 bytes for the three keyed fields plus 8 for NOTE's reference. The key
    // numbers follow from the order of this list. EXPECT is used because gtest's ASSERT macros
    // can't stand in a function that returns a value.
    EXPECT_EQ(CreateBtrieveFile(file, 36, ffVarRecs, {{id}, {name, age}}), stOk);
    return file;
}

// Puts the field definitions over the file from NewPeopleFile. Each field is placed after the one
// before it, so the order and sizes here must match that file's layout: ID at 0, NAME at 4, AGE at
// 24, NOTE at 28. Adding a field at the end goes past the 36 bytes of the record, which
// OpenRefusals_Table relies on.
void DefinePeople(TBTRVTable& t, const QString& file) {
    t.SetName("People");
    t.SetTableName(file);
    t.BTRVFields().AddField("ID", btInteger);
    t.BTRVFields().AddField("NAME", btString, 20);
    t.BTRVFields().AddField("AGE", btInteger);
    t.BTRVFields().AddField("NOTE", btMemo);
    // Only names are attached here, to keys 0 and 1 in the order NewPeopleFile created them; the
    // segments aren't described again.
    t.IndexDefs().SetIndexNameOf(0, "ById");
    t.IndexDefs().SetIndexNameOf(1, "ByNameAge");
}

// The table must be open. NOTE is left unset, and an ID already in the file makes Post throw,
// because key 0 takes no duplicates.
void AddPerson(TBTRVTable& t, int id, const QString& name, int age) {
    t.Append();
    t.FieldByName("ID")->SetValue(Variant(id));
    t.FieldByName("NAME")->SetValue(Variant(name));
    t.FieldByName("AGE")->SetValue(Variant(age));
    t.Post();
}

// Collects the IDs in whatever order and subset the table has at the moment: key, range, master
// link and filter all show in the result. It moves the cursor to one end, so a caller that needs a
// particular record must position again afterwards.
std::vector<int> Ids(TBTRVTable& t, bool backward = false) {
    std::vector<int> ids;
    if (backward) {
        // Bof has to become true on the Prior that fails, not on reaching the first record;
        // otherwise the first ID would be missing from the backward list.
        for (t.Last(); !t.Bof(); t.Prior())
            ids.push_back(t.FieldByName("ID")->AsInteger());
    } else {
        for (t.First(); !t.Eof(); t.Next())
            ids.push_back(t.FieldByName("ID")->AsInteger());
    }
    return ids;
}

// The open People table with four records. They go in as 3, 1, 2, 4, which differs both from ID
// order and from NAME + AGE order (4, 1, 2, 3), so a result list tells which order was really
// used. Changing a person here changes the expected lists of many tests.
struct TPeople {
    TBTRVTable t;
    explicit TPeople(const QString& folder) {
        DefinePeople(t, NewPeopleFile(folder));
        t.Open();
        AddPerson(t, 3, "carol", 30);
        AddPerson(t, 1, "alice", 40);
        AddPerson(t, 2, "bob", 30);
        AddPerson(t, 4, "alice", 20);
    }
};

} // namespace

// ---------------------------------------------------------------- definitions

TEST(BtrvDefinitions, FieldSizesTypesAndFlags) {
    // The recorder has to be in place before SetSize(300) below, since that call reports through
    // the interaction service and the test reads the message back from it.
    TInstalledRecorder recorder;
    TBTRVFields fields;
    TBTRVField& f = fields.Add();
    EXPECT_EQ(f.DataType(), btVarChar);
    EXPECT_EQ(f.Size(), 1);
    // A varchar takes one byte more than its size, for the terminator. The default field therefore
    // fills bytes 0 and 1, and the next one starts at 2.
    EXPECT_EQ(f.FieldLength(), 2);
    TBTRVField& s = fields.AddField("S", btString);
    EXPECT_EQ(s.Offset(), 2) << "placed after the previous field";
    s.SetSize(300);
    EXPECT_EQ(s.Size(), 255);
    // Exactly one message also means that adding the fields before it reported nothing. ASSERT
    // guards the access to element 0 on the next line.
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_EQ(recorder.service->shown[0], "TBTRVTable: S: size not in 1..255, changed to 255.");
    TBTRVField& l = fields.AddField("L", btLVAR);
    l.SetSize(0);
    EXPECT_EQ(l.Size(), 5);
    TBTRVField& i = fields.AddField("I", btInteger);
    // An integer has a fixed length, so a requested size is ignored and 4 stays.
    i.SetSize(9);
    EXPECT_EQ(i.Size(), 4);
    TBTRVField& a = fields.AddField("A", btAutoInc);
    // An auto-increment field refuses the null indicator, so it adds no extra byte to the offsets
    // computed below.
    a.SetTrueNull(true);
    EXPECT_FALSE(a.TrueNull());
    TBTRVField& n = fields.AddField("N", btInteger);
    n.SetTrueNull(true);
    // Turning the indicator on changes the layout, so offsets are computed again before they are
    // read. N then sits after A's 4 bytes and its own indicator byte, and its key position is that
    // of the value, not of the indicator.
    fields.ComputeOffsets();
    EXPECT_EQ(n.Offset(), a.Offset() + 4 + 1) << "a null indicator byte before it";
    EXPECT_EQ(n.KeyPosition(), n.Offset());
}

TEST(BtrvDefinitions, IndexesSegmentsAndNames) {
    TBTRVIndexes indexes;
    // A key number without a name is shown as the number itself, so the result can be used as a
    // name without checking for an empty one.
    EXPECT_EQ(indexes.IndexNameOf(3), "3");
    indexes.AddIndexSegment("K", 1, 0, 0, "A", kfDuplicates | kfDescending);
    // The same name and number as the call before, so this adds a second segment to the key
    // instead of a second key. The order of the calls is the order of the segments.
    indexes.AddIndexSegment("K", 1, 0, 0, "B", kfDuplicates);
    ASSERT_EQ(indexes.Count(), 1);
    const TBTRVIndex& k = indexes.Item(0);
    EXPECT_EQ(k.Fields(), "A;B");
    // kfDescending belongs to a single segment: it is kept in the flags of segment A and left out
    // of the flags of the key.
    EXPECT_EQ(k.IndexFlags(), kfDuplicates) << "only the key-wide flags";
    EXPECT_EQ(k.Segments()[0].Flags, kfDuplicates | kfDescending);
    EXPECT_THROW(indexes.AddIndexSegment("X", 2, 0, 0, "", 0), Exception);
    indexes.SetIndexNameOf(1, "Named");
    EXPECT_EQ(indexes.IndexNameOf(1), "Named");
    TBTRVIndex& other = indexes.Add();
    // Index names must be unique, also against a name given only through SetIndexNameOf. Looking
    // up an unknown name throws too, so callers get no null to test for.
    EXPECT_THROW(other.SetName("Named"), Exception);
    EXPECT_THROW(indexes.IndexByName("none"), Exception);
}

// Key segments refer to fields by name, so a rename has to reach them or the key points at a field
// that is gone. That happens only in design mode; at run time the segments keep the old name.
TEST(BtrvDefinitions, RenamingAFieldWhileDesigning_RenamesItsKeySegments) {
    TBTRVTable t;
    t.BTRVFields().AddField("NAME", btString, 20);
    t.BTRVFields().AddField("AGE", btInteger);
    t.IndexDefs().AddIndexSegment("ByNameAge", 1, 0, 0, "NAME", kfDuplicates | kfSegmented);
    t.IndexDefs().AddIndexSegment("ByNameAge", 1, 0, 0, "AGE", kfDuplicates);
    t.IndexDefs().AddIndexSegment("ByAge", 2, 0, 0, "age", kfDuplicates);
    struct Step {
        bool designing;
        const char* from;
        const char* to;
        const char* nameAge; // the two keys' fields afterwards
        const char* age;
    };
    // The steps share one table and each starts from the names the previous one left, so they
    // can't be reordered. Step 1 renames AGE outside design mode and leaves the segments on AGE.
    // Step 2 brings the field name back, and only then can step 3 match both keys. The segment
    // written as "age" is matched too, so case doesn't count.
    const Step steps[] = {
        {false, "AGE", "YEARS", "NAME;AGE", "age"},
        {true, "YEARS", "AGE", "NAME;AGE", "age"}, // no segment was on YEARS
        {true, "AGE", "YEARS", "NAME;YEARS", "YEARS"},
        {true, "NAME", "FULLNAME", "FULLNAME;YEARS", "YEARS"},
    };
    for (const Step& s : steps) {
        // The mode must be set before the rename, because the segments are changed during
        // SetFieldName.
        t.SetDesigning(s.designing);
        t.BTRVFields().FieldByName(s.from).SetFieldName(s.to);
        EXPECT_EQ(t.IndexDefs().IndexByName("ByNameAge").Fields(), s.nameAge) << s.to;
        EXPECT_EQ(t.IndexDefs().IndexByName("ByAge").Fields(), s.age) << s.to;
    }
}

// ---------------------------------------------------------------- field values

namespace {

// One field of each kind in a file of its own; a value written and read back, and the bytes
// the record holds.
struct ValueCase {
    const char* what;
    TBTRVDataType type;
    // What the size covers depends on the type. For btLString and btZString it includes the length
    // byte or the terminator, so size 4 leaves room for 3 characters. For btVarChar the terminator
    // comes on top, so size 3 also gives 3 characters but takes 4 bytes.
    int size;
    // True puts an indicator byte before the value, and that byte says whether it is null. False
    // leaves null to a reserved value of the type where there is one.
    bool trueNull;
    Variant written;
    // Lowercase hex without separators, to compare equal with toHex(). Left empty, the raw check
    // is skipped and only the value read back counts.
    QByteArray storedHex; // the field's bytes in the record
    Variant read;         // Null for no value
};

} // namespace

TEST(BtrvValues, WrittenAndReadBack_Table) {
    const TDateTime midnight = EncodeDate(2024, 3, 5);
    const TDateTime stamp = EncodeDate(2000, 1, 1) + EncodeTime(13, 14, 15, 160);
    // Without an indicator an integer null is stored as -2147483647 (01000080), so that number
    // can't be kept as a value; with one it can, as the sentinel row shows. Zero stays a value for
    // int64 and cardinal, and midnight is all zeros, so time null needs other bytes. Multi-byte
    // numbers are little-endian: currency 12.5 is 125000 ten-thousandths, 0x1e848, stored as
    // 48e801.... The date is day 5, month 3 and year 0x07e8, which is 2024.
    const std::vector<ValueCase> cases = {
        {"string padded", btString, 6, false, Variant("ABC"), "414243202020", Variant("ABC")},
        {"string cut at its size", btString, 3, false, Variant("ABCDE"), "414243", Variant("ABC")},
        {"lstring cut to its room", btLString, 4, false, Variant("ABCDEF"), "03414243",
         Variant("ABC")},
        {"zstring keeps its terminator", btZString, 4, false, Variant("ABCDEF"), "41424300",
         Variant("ABC")},
        {"varchar", btVarChar, 3, false, Variant("ABCDEF"), "41424300", Variant("ABC")},
        {"integer", btInteger, 4, false, Variant(-5), "fbffffff", Variant(-5)},
        {"integer null", btInteger, 4, false, Variant::Null(), "01000080", Variant::Null()},
        {"integer sentinel with a null indicator is a value", btInteger, 4, true,
         Variant(-2147483647), "01000080", Variant(-2147483647)},
        {"tinyint -1", btTinyInt, 1, false, Variant(-1), "ff", Variant(-1)},
        {"int64 zero is a value", btInt64, 8, false, Variant(qint64(0)), "0000000000000000",
         Variant(qint64(0))},
        {"cardinal zero is a value", btCardinal, 4, false, Variant(qint64(0)), "00000000",
         Variant(qint64(0))},
        {"word null", btWord, 2, false, Variant::Null(), "ffff", Variant::Null()},
        {"double null", btDouble, 8, false, Variant::Null(), "", Variant::Null()},
        {"currency", btCurrency, 8, false, Variant(12.5), "48e8010000000000", Variant(12.5)},
        {"bcd", btBCD, 4, false, Variant(-12.34), "0001234d", Variant(-12.34)},
        {"date", btDate, 4, false, Variant::FromDateTime(midnight), "0503e807",
         Variant::FromDateTime(midnight)},
        {"time midnight stored as midnight", btTime, 4, false, Variant::FromDateTime(0.0),
         "00000000", Variant::FromDateTime(0.0)},
        {"time null", btTime, 4, false, Variant::Null(), "633b3b17", Variant::Null()},
        {"time with a null indicator", btTime, 4, true, Variant::Null(), "00000000",
         Variant::Null()},
        // 730119 days from 1 January of year 1 to 2000, 13:14:15.160, no offset of hours.
        {"timestamp", btTimeStamp, 8, false, Variant::FromDateTime(stamp), "",
         Variant::FromDateTime(stamp)},
        {"smallbool", btSmallBool, 1, false, Variant(true), "ff", Variant(true)},
        {"real48", btReal48, 6, false, Variant(-1.5), "", Variant(-1.5)},
    };
    // The record length differs from case to case, so each one creates and opens a new file.
    for (const ValueCase& c : cases) {
        const QString file = NewTestFolder("values") + "/v.btr";
        TBTRVTable t;
        t.SetName("Values");
        t.SetTableName(file);
        t.BTRVFields().AddField("ID", btInteger);
        TBTRVField& f = t.BTRVFields().AddField("F", c.type);
        f.SetSize(c.size);
        // The other types have no use for decimals here. With 2, -12.34 is stored as the digits
        // 1234 followed by the sign.
        if (c.type == btBCD)
            f.SetDecimals(2);
        f.SetTrueNull(c.trueNull);
        // AddField placed F with its default size and no indicator, so the offset must be computed
        // again after the changes above. The file length depends on it: a varchar of size 3 starts
        // at 4 and takes 4 bytes, giving 8, while an integer with an indicator starts at 5 and
        // gives 9.
        t.BTRVFields().ComputeOffsets();
        const int length = f.Offset() + f.FieldLength();
        ASSERT_EQ(CreateBtrieveFile(file, length, 0, {{TKeySegment{1, 4, kfExtended, ktInteger}}}),
                  stOk);
        t.Open();
        t.Append();
        t.FieldByName("ID")->SetValue(Variant(1));
        t.FieldByName("F")->SetValue(c.written);
        t.Post();
        const int offset = f.Offset();
        // Closing and opening again makes the value below come from the file instead of the edit
        // buffer.
        t.Close();
        t.Open();
        ASSERT_FALSE(t.IsEmpty()) << c.what;
        const Variant v = t.FieldByName("F")->Value();
        if (c.read.IsNull()) {
            EXPECT_TRUE(v.IsNull()) << c.what << ": " << v.ToString().toStdString();
        } else {
            EXPECT_FALSE(v.IsNull()) << c.what;
            // A date is a double counting days, so it goes through rounding when stored. The
            // tolerance of 1e-8 day is a little under a millisecond, fine enough to notice a lost
            // millisecond part of the timestamp case.
            if (c.read.IsDate())
                EXPECT_NEAR(v.ToDateTime(), c.read.ToDateTime(), 1e-8) << c.what;
            else if (c.read.IsFloat())
                EXPECT_DOUBLE_EQ(v.ToDouble(), c.read.ToDouble()) << c.what;
            else
                EXPECT_EQ(v.ToString(), c.read.ToString()) << c.what;
        }
        // The table lets go of the file before SQLite opens the same file directly.
        t.Close();
        if (!c.storedHex.isEmpty()) {
            sqlite3* db = nullptr;
            // The record engine keeps a Btrieve file as an SQLite database with the record image
            // in rec.data. Reading it this way checks the stored bytes without the table's own
            // decoding, which could hide an encoding mistake made in both directions.
            ASSERT_EQ(sqlite3_open(file.toLocal8Bit().constData(), &db), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT data FROM rec", -1, &st, nullptr);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            // The bytes are copied here because the blob pointer is valid only until the statement
            // is finalized.
            const QByteArray record(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                    sqlite3_column_bytes(st, 0));
            sqlite3_finalize(st);
            sqlite3_close(db);
            // Two hex digits stand for one byte, hence the division by 2. The offset is that of
            // the value, so an indicator byte before it is not part of the comparison.
            EXPECT_EQ(record.mid(offset, c.storedHex.size() / 2).toHex(), c.storedHex) << c.what;
        }
    }
}

TEST(BtrvValues, TimeStamp_HasNoOffsetOfHours) {
    const QString file = NewTestFolder("stamp") + "/s.btr";
    ASSERT_EQ(CreateBtrieveFile(file, 12, 0, {{TKeySegment{1, 4, kfExtended, ktInteger}}}), stOk);
    TBTRVTable t;
    t.SetTableName(file);
    t.BTRVFields().AddField("ID", btInteger);
    t.BTRVFields().AddField("TS", btTimeStamp);
    t.Open();
    t.Append();
    t.FieldByName("ID")->SetValue(Variant(1));
    t.FieldByName("TS")->SetValue(Variant::FromDateTime(EncodeDate(2000, 1, 1)));
    t.Post();
    t.Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toLocal8Bit().constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM rec", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    quint64 v = 0;
    // The first 4 bytes are the ID. The rest is copied with memcpy since the blob address need not
    // be aligned for a 64-bit number; the copy is read in the machine's byte order, which must be
    // little-endian to match the file.
    std::memcpy(&v, static_cast<const char*>(sqlite3_column_blob(st, 0)) + 4, 8);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The unit is 100 nanoseconds, so a day is 86400 * 10,000,000 = 864,000,000,000. A time zone
    // shift of one hour would change the value by 36,000,000,000, and the exact comparison would
    // show it.
    EXPECT_EQ(v, quint64(730119) * 864000000000ULL) << "midnight of 1 January 2000";
}

TEST(BtrvValues, SvnConversion_StoresTheDataCodePage) {
    TBTRVTable t;
    t.SetConvertStrings(csConvertSVN);
    t.SetCPData(cp852);
    t.SetCPPresentation(cp1250);
    // The same letter, C with caron, is C8 in code page 1250 and AC in 852. True converts from
    // presentation to data, false the other way. The plain x must pass unchanged, and as it is no
    // hex digit it also ends the escape before it.
    EXPECT_EQ(t.ConvertCodePage(true, QByteArray("\xC8x")), QByteArray("\xACx"));
    EXPECT_EQ(t.ConvertCodePage(false, QByteArray("\xACx")), QByteArray("\xC8x"));
}

TEST(BtrvValues, Bcd_EncodesAndDecodes) {
    // The number comes in ten-thousandths, as for currency: 123400 is 12.34. With 2 decimals its
    // digits are 1234, and 3 bytes hold five digits and a sign, giving 01234f. In the next line
    // -5000 is -0.5, with 1 decimal the digit 5, in 2 bytes 005d. The last half byte is f for plus
    // and d for minus.
    EXPECT_EQ(TBTRVTable::EncodeBcd(123400, 3, 2).toHex(), "01234f");
    EXPECT_EQ(TBTRVTable::EncodeBcd(-5000, 2, 1).toHex(), "005d");
    EXPECT_EQ(TBTRVTable::DecodeBcd(QByteArray::fromHex("01234f"), 2), 123400);
    EXPECT_EQ(TBTRVTable::DecodeBcd(QByteArray::fromHex("005d"), 1), -5000);
}

// ---------------------------------------------------------------- opening

TEST(BtrvTable, OpenRefusals_Table) {
    // One file serves all the cases, which works because none of them gets as far as opening it
    // for changes.
    const QString file = NewPeopleFile("refuse");
    struct Case {
        const char* what;
        // Runs after DefinePeople, so each case spoils exactly one thing in a definition that
        // would otherwise open.
        std::function<void(TBTRVTable&)> setUp;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"owner of nine characters", [](TBTRVTable& t) { t.SetFileOwner("123456789"); },
         "Length of the FileOwner can't be more than 8 characters"},
        {"missing file", [&](TBTRVTable& t) { t.SetTableName(file + ".none"); }, "doesn't exists"},
        {"file name of 80 characters",
         [&](TBTRVTable& t) {
             // The folder, the slash and the filler add up to dir.size() + 1 + (79 - dir.size()) =
             // 80, one over the limit. The file is really copied there, so the refusal can come
             // only from the length and not from a missing file. The folder path itself must be
             // shorter than 79 characters.
             const QString dir = QFileInfo(file).absolutePath();
             const QString name = dir + "/" + QString(79 - dir.size(), 'x');
             QFile::copy(file, name);
             t.SetTableName(name);
         },
         "Length of the TableName can't be more than 79 characters"},
        {"field beyond the record",
         [](TBTRVTable& t) { t.BTRVFields().AddField("EXTRA", btDouble); },
         "Bad record definition"},
        {"two variable fields",
         [](TBTRVTable& t) {
             t.BTRVFields().AddField("L1", btLVAR);
             t.BTRVFields().AddField("L2", btLVAR);
         },
         "There can be only one btLVAR, btNote field in record"},
    };
    for (const Case& c : cases) {
        TBTRVTable t;
        DefinePeople(t, file);
        c.setUp(t);
        try {
            t.Open();
            ADD_FAILURE() << c.what << ": opened";
        } catch (const EBTRVException& e) {
            // Only a part of the text is compared, since the full message may carry paths. The
            // prefix on the next line is the table's name from DefinePeople.
            EXPECT_TRUE(e.Message().contains(c.message))
                << c.what << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith("People: ")) << e.Message().toStdString();
        }
    }
}

TEST(BtrvTable, FileWithoutDefinitions_DerivesFieldsFromKeys) {
    const QString file = NewTestFolder("derive") + "/d.btr";
    ASSERT_EQ(CreateBtrieveFile(file, 12, 0,
                                {{TKeySegment{1, 4, kfExtended, ktInteger}},
                                 {TKeySegment{9, 2, kfExtended | kfDuplicates, ktInteger}}}),
              stOk);
    TBTRVTable t;
    t.SetTableName(file);
    t.Open();
    EXPECT_EQ(t.FieldCount(), 0) << "the first open derives them for the next";
    t.Close();
    t.Open();
    // Names are "Field" plus the offset. The keys cover bytes 0-3 and 8-9 of the 12, and the bytes
    // no key covers become fields too: 4-7 between the keys and 10-11 at the end.
    EXPECT_EQ(t.FieldNames(), QStringList({"Field0", "Field4", "Field8", "Field10"}));
    EXPECT_EQ(t.IndexDefs().Count(), 2);
}

// ---------------------------------------------------------------- navigation and keys

TEST(BtrvTable, Navigation_BothDirectionsOnKeysAndPhysicalOrder) {
    TPeople p("nav");
    TBTRVTable& t = p.t;
    EXPECT_EQ(Ids(t), (std::vector<int>{3, 1, 2, 4})) << "no key: physical order";
    t.SetIndexName("ById");
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Ids(t, true), (std::vector<int>{4, 3, 2, 1}));
    // The list is matched against whole keys without regard to case, and the current index changes
    // to the one that fits.
    t.SetIndexFieldNames("name;age");
    EXPECT_EQ(t.IndexName(), "ByNameAge");
    // Both alices come first and AGE decides between them: 20 is ID 4, 40 is ID 1.
    EXPECT_EQ(Ids(t), (std::vector<int>{4, 1, 2, 3}));
    t.SetIndexFieldNames("name");
    EXPECT_EQ(t.IndexName(), "ByNameAge") << "a name list that is not a whole key selects nothing";
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST(BtrvTable, FindKeyAndNearest) {
    TPeople p("find");
    TBTRVTable& t = p.t;
    // FindKey compares with the segments of the current key, so without one it must report an
    // error instead of returning false.
    t.SetIndexName("");
    try {
        t.FindKey({Variant(1)});
        ADD_FAILURE() << "no key selected";
    } catch (const EBTRVException& e) {
        EXPECT_TRUE(e.Message().contains("IndexName not assigned"));
    }
    t.SetIndexName("ById");
    EXPECT_TRUE(t.FindKey({Variant(2)}));
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "bob");
    // By key the record after 2 is 3, but in physical order it would be 4. The two answers differ,
    // so this shows that FindKey leaves the cursor on the key.
    t.Next();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3) << "reading goes on along the key";
    EXPECT_FALSE(t.FindKey({Variant(9)}));
    t.SetIndexName("ByNameAge");
    // No name equals "b", and the first key not below it is bob's. Only the first segment is
    // given; AGE takes no part.
    EXPECT_TRUE(t.FindNearest({Variant("b")}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 2);
    // NAME alone would also fit ID 4, the alice of 20; the age of 40 leaves only ID 1.
    EXPECT_TRUE(t.Locate("NAME;AGE", Variant(QList<Variant>{Variant("alice"), Variant(40)}), 0));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    // Both options are needed: "CAR" differs from "carol" in case and in length.
    EXPECT_TRUE(t.Locate("NAME", Variant("CAR"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
}

TEST(BtrvTable, RangeOverFirstSegment_AndKeyExclusive) {
    TPeople p("range");
    TBTRVTable& t = p.t;
    t.SetIndexName("ByNameAge");
    // AGE gets no value at either end, so it doesn't limit the range: the lower end takes in the
    // youngest alice and the upper end any bob.
    t.SetRange({Variant("alice")}, {Variant("bob")});
    EXPECT_EQ(Ids(t), (std::vector<int>{4, 1, 2})) << "every age of alice, up to bob";
    // Takes effect on the range already set. With only NAME given, leaving out an end drops all
    // records with that name, here both alices and bob.
    t.SetKeyExclusive(true);
    EXPECT_EQ(Ids(t), (std::vector<int>{})) << "both ends left out, nothing between";
    t.SetRange({Variant("alice")}, {Variant("carol")});
    EXPECT_EQ(Ids(t), (std::vector<int>{2}));
    t.SetKeyExclusive(false);
    // The ends are compared as whole keys, not field by field. alice 20 lies below alice 30 and
    // drops out, alice 40 lies above it and stays, and bob 30 equals the upper end and is
    // included.
    t.SetRange({Variant("alice"), Variant(30)}, {Variant("bob"), Variant(30)});
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 2}));
    t.CancelRange();
    EXPECT_EQ(Ids(t).size(), 4u);
}

TEST(BtrvTable, MasterDetail_FollowsTheMaster) {
    TPeople p("master");
    TBTRVTable& t = p.t;
    // The master's value is applied to the leading segment of the current key, so an index
    // beginning with NAME has to be selected for WHO to limit it.
    t.SetIndexName("ByNameAge");
    TqzMemDataset master;
    master.AddField("WHO", ftString, 20);
    master.Open();
    master.AppendRecord({Variant("alice")});
    master.AppendRecord({Variant("carol")});
    master.First();
    t.SetMasterSource(&master, "WHO");
    EXPECT_EQ(Ids(t), (std::vector<int>{4, 1}));
    // Moving the master is enough: the next scan of the detail already uses carol, without a new
    // call to set the link or a range.
    master.Next();
    EXPECT_EQ(Ids(t), (std::vector<int>{3}));
    // A table can't be its own master, since each move would then change the range it is moving
    // in.
    EXPECT_THROW(t.SetMasterSource(&t, "NAME"), EDatabaseError);
}

// ---------------------------------------------------------------- editing

TEST(BtrvTable, EditDeleteAndDuplicateKey) {
    TPeople p("edit");
    TBTRVTable& t = p.t;
    t.SetIndexName("ById");
    // ASSERT, because Edit and Delete act on the current record; going on after a failed search
    // would change another person.
    ASSERT_TRUE(t.Locate("ID", Variant(2), 0));
    t.Edit();
    t.FieldByName("AGE")->SetValue(Variant(31));
    t.Post();
    t.Close();
    t.Open();
    t.SetIndexName("ById");
    ASSERT_TRUE(t.Locate("ID", Variant(2), 0));
    EXPECT_EQ(t.FieldByName("AGE")->AsInteger(), 31);
    t.Delete();
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 3, 4}));
    t.Append();
    // Only ID is set; 1 already exists on key 0, and that is enough for the engine to refuse the
    // record with status 5.
    t.FieldByName("ID")->SetValue(Variant(1));
    try {
        t.Post();
        ADD_FAILURE() << "a duplicate on the unique key";
    } catch (const EBTRVException& e) {
        EXPECT_TRUE(e.Message().contains("(Status: 5 on ")) << e.Message().toStdString();
    }
    EXPECT_EQ(t.State(), dsInsert) << "a failed post keeps the insert";
    // The refused record is still pending at this point, and Cancel drops it instead of trying to
    // post it again.
    t.Cancel();
}

TEST(BtrvTable, StatusErrorSuppressed_GoesOnWithoutException) {
    TPeople p("suppress");
    TBTRVTable& t = p.t;
    std::vector<qint16> seen;
    // Set after TPeople has opened and filled the table, so only statuses from the calls below are
    // collected. Clearing raise stops the exception for the status itself, but Post still has to
    // tell its caller that nothing was stored.
    t.OnStatusError = [&](TBTRVTable&, qint16 status, bool& raise) {
        seen.push_back(status);
        raise = false;
    };
    t.SetIndexName("ById");
    t.Append();
    t.FieldByName("ID")->SetValue(Variant(1));
    EXPECT_THROW(t.Post(), EBTRVException) << "the insert itself still fails";
    // One entry means that the failed insert is reported once and isn't tried again.
    EXPECT_EQ(seen, (std::vector<qint16>{5}));
    t.Cancel();
}

TEST(BtrvTable, Memo_LargeRoundTripsAndSurvivesEdits) {
    const QString file = NewPeopleFile("memo");
    QString big;
    // Repeating the alphabet gives a text in which a lost, swapped or shifted piece shows up in
    // the comparison, unless it is off by a multiple of 26. A single repeated letter would show
    // only a wrong length.
    for (int i = 0; i < 20000; ++i)
        big += QChar('a' + i % 26);
    {
        // The writing table lives only in this block, so what is read below comes from the file
        // through a new table.
        TBTRVTable t;
        DefinePeople(t, file);
        t.Open();
        t.Append();
        t.FieldByName("ID")->SetValue(Variant(1));
        t.FieldByName("NOTE")->SetValue(Variant(big));
        t.Post();
        t.Append();
        t.FieldByName("ID")->SetValue(Variant(2));
        t.FieldByName("NOTE")->SetValue(Variant("short"));
        t.Post();
    }
    TBTRVTable t;
    DefinePeople(t, file);
    t.Open();
    t.SetIndexName("ById");
    t.First();
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), big);
    // Only AGE is touched. The update must carry NOTE's reference along with its data, or the memo
    // would be lost or cut; this is checked after the table is opened again.
    t.Edit();
    t.FieldByName("AGE")->SetValue(Variant(50));
    t.Post();
    t.Next();
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "short");
    t.Edit();
    // The memo grows from 5 characters to 15000 in an existing record, so the update has to write
    // more than the record held before. Record 1 must not suffer from it, hence both are read
    // again after reopening.
    t.FieldByName("NOTE")->SetValue(Variant(big.left(15000)));
    t.Post();
    t.Close();
    t.Open();
    t.SetIndexName("ById");
    t.First();
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), big) << "editing another field kept the memo";
    EXPECT_EQ(t.FieldByName("AGE")->AsInteger(), 50);
    t.Next();
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), big.left(15000));
}

TEST(BtrvTable, FailedChunkWriteAfterInsert_LeavesNoDuplicate) {
    const QString file = NewTestFolder("chunkfail") + "/c.btr";
    // Duplicates are allowed on ID on purpose. With a unique key, a record left over from the
    // failed Post would make the second Post fail; here it would show as a second record in the
    // count.
    TKeySegment id{1, 4, kfExtended | kfDuplicates, ktInteger};
    ASSERT_EQ(CreateBtrieveFile(file, 12, ffVarRecs, {{id}}), stOk);
    TBTRVTable t;
    t.SetName("T");
    t.SetTableName(file);
    t.BTRVFields().AddField("ID", btInteger);
    t.BTRVFields().AddField("NOTE", btMemo);
    t.Open();
    t.Append();
    t.FieldByName("ID")->SetValue(Variant(1));
    // More than a record can hold: the insert goes through, the chunks do not.
    t.FieldByName("NOTE")->SetValue(Variant(QString(70000, 'x')));
    EXPECT_THROW(t.Post(), EBTRVException);
    // No new Append: the failed Post leaves the table in the insert, so the same record is
    // corrected and posted again. 20000 characters do fit.
    t.FieldByName("NOTE")->SetValue(Variant(QString(20000, 'y')));
    t.Post();
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("NOTE")->AsString().size(), 20000);
}

TEST(BtrvTable, Lvar_PostsInOneCall) {
    const QString file = NewTestFolder("lvar") + "/l.btr";
    // The record length of 4 covers only ID. The btLVAR data lies in the variable part after it,
    // so the field adds nothing to the fixed length.
    ASSERT_EQ(CreateBtrieveFile(file, 4, ffVarRecs, {{TKeySegment{1, 4, kfExtended, ktInteger}}}),
              stOk);
    TBTRVTable t;
    t.SetTableName(file);
    t.BTRVFields().AddField("ID", btInteger);
    t.BTRVFields().AddField("DATA", btLVAR, 8000);
    t.Open();
    // A character outside ASCII, so that the byte count below also shows the encoding: one byte
    // per character gives 5000, UTF-8 would give 10000.
    const QString data(5000, QChar(0xE9));
    t.Append();
    t.FieldByName("ID")->SetValue(Variant(1));
    t.FieldByName("DATA")->SetValue(Variant(data));
    t.Post();
    t.Close();
    t.Open();
    EXPECT_EQ(t.FieldByName("DATA")->AsString(), data);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toLocal8Bit().constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT length(data) FROM rec", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // 4 + 2 + 5000 + 2 = 5008, so the variable part ends right after the data and isn't filled up
    // to the declared 8000.
    EXPECT_EQ(sqlite3_column_int(st, 0), 4 + 2 + 5000 + 2)
        << "record, length word, data, two zeros";
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---------------------------------------------------------------- the data dictionary

namespace {

// Returns an empty string on exit code 0 and otherwise what the tool wrote to its error output.
// Comparing the result with QString() thus prints the tool's own message when a test fails. The
// wait of up to 30 seconds must come before the exit code is read.
QString RunTool(const QStringList& args) {
    QProcess tool;
    tool.start(BinDir() + "/btrvtool", args);
    tool.waitForFinished(30000);
    return tool.exitCode() == 0 ? QString() : QString::fromLocal8Bit(tool.readAllStandardError());
}

// The file is closed by QFile's destructor on return, so the text is complete on disk when the
// tool reads it. The name is fixed: a second call for the same folder replaces the first
// definition.
QString WriteDefinition(const QString& folder, const QString& text) {
    const QString name = folder + "/dict.txt";
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return name;
}

} // namespace

TEST(BtrvDictionary, ToolDictionary_OpensWithTheTypeMapping) {
    const QString folder = NewTestFolder("ddf");
    // A field line gives name, type code, offset and size, so each offset is the one before plus
    // its size: Price at 29 with 8 bytes puts Code at 37. The raw line adds an entry of type 227,
    // which must not turn into a field of the table.
    const QString def = WriteDefinition(folder, R"(table Billing BILLING.MKD
field Id 15 0 4
field Customer 0 4 20
field Small 1 24 2
field Odd 1 26 3
field Price 19 29 8
field Code 11 37 10
field Born 3 47 4
field Paid 7 51 1
field Notes 21 52 8
index 0 Id 0x0000
index 1 Customer 0x0003
indexname 1 ByCustomer
raw 227 4 Skipped
)");
    ASSERT_EQ(RunTool({"ddf", folder, def}), QString());
    TBTRVDatabase db;
    db.SetDatabaseName(folder);
    db.Connect();
    ASSERT_TRUE(db.DictionaryOpen());
    TBTRVTable t;
    t.SetName("Billing");
    t.SetDatabase(&db);
    // This is the table's name in the dictionary, not the file name. It is written in another case
    // than in the definition, and the lookup must still find it.
    t.SetTableName("billing");
    // The table has no fields of its own; Open takes them and the index names from the connected
    // dictionary.
    t.SetStructFromDDF(true);
    t.Open();
    struct Expect {
        const char* name;
        TBTRVDataType type;
        int size;
    };
    // The type code alone doesn't decide. Small and Odd both have code 1, but 3 bytes are no
    // integer length, so Odd becomes a varchar. Varchar sizes leave out the terminator: 3 bytes
    // give 2, and Code's 10 give 9.
    const Expect expected[] = {
        {"Id", btAutoInc, 4},  {"Customer", btString, 20}, {"Small", btSmallInt, 2},
        {"Odd", btVarChar, 2}, {"Price", btCurrency, 8},   {"Code", btVarChar, 9},
        {"Born", btDate, 4},   {"Paid", btSmallBool, 1},   {"Notes", btMemo, 8}};
    // ASSERT keeps the loop inside the expected array and also shows that the raw entry of type
    // 227 was left out.
    ASSERT_EQ(t.BTRVFields().Count(), int(std::size(expected)));
    for (int i = 0; i < t.BTRVFields().Count(); ++i) {
        EXPECT_EQ(t.BTRVFields().Item(i).FieldName(), expected[i].name);
        EXPECT_EQ(t.BTRVFields().Item(i).DataType(), expected[i].type) << expected[i].name;
        EXPECT_EQ(t.BTRVFields().Item(i).Size(), expected[i].size) << expected[i].name;
    }
    EXPECT_EQ(t.IndexDefs().IndexNameOf(1), "ByCustomer");
    t.SetIndexName("ByCustomer");
    // Id is left unset, so the 1 read after Post must have come back from the engine into the
    // current record.
    t.Append();
    t.FieldByName("Customer")->SetValue(Variant("Ann"));
    t.FieldByName("Notes")->SetValue(Variant("paid late"));
    t.Post();
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 1) << "the engine filled the auto-increment";
    t.Close();
    // A zstring read with the options.
    t.SetZStringOptions(soUseZString | soCorrectDDFReading);
    t.Open();
    EXPECT_EQ(t.BTRVFields().FieldByName("Code").DataType(), btZString);
    EXPECT_EQ(t.BTRVFields().FieldByName("Code").Size(), 9);
    EXPECT_EQ(t.FieldByName("Notes")->AsString(), "paid late");
}

TEST(BtrvDictionary, UnknownTypeAndMissingFiles) {
    const QString folder = NewTestFolder("ddfbad");
    // Code 99 stands for no known type. Unlike the 227 entry in the test above, which is passed
    // over, it must stop the open, because the layout can't be built without knowing the field.
    ASSERT_EQ(RunTool({"ddf", folder,
                       WriteDefinition(folder, "table T T.DAT\nfield A 0 0 4\n"
                                               "raw 99 4 Weird\n")}),
              QString());
    TBTRVDatabase db;
    db.SetDatabaseName(folder);
    db.Connect();
    TBTRVTable t;
    t.SetDatabase(&db);
    t.SetTableName("T");
    t.SetStructFromDDF(true);
    try {
        t.Open();
        ADD_FAILURE() << "opened with an unknown type";
    } catch (const EBTRVException& e) {
        // The whole text is compared, line breaks included. The size of 4 and the name Weird come
        // from the raw line of the definition.
        EXPECT_EQ(e.Message(), "\r\nUnknown data type.\r\nField name   :Weird\r\nDDF data type:99"
                               "\r\nDDF data size:4");
    }
    TBTRVTable missing;
    missing.SetDatabase(&db);
    missing.SetTableName("Nothing");
    missing.SetStructFromDDF(true);
    EXPECT_THROW(missing.Open(), Exception);
    // Without INDEX.DDF: connected, no dictionary open.
    QFile::remove(folder + "/INDEX.DDF");
    // A new database object, because the first one connected while INDEX.DDF was still there.
    TBTRVDatabase broken;
    broken.SetDatabaseName(folder);
    broken.Connect();
    EXPECT_TRUE(broken.Connected());
    EXPECT_FALSE(broken.DictionaryOpen());
    TBTRVTable u;
    u.SetDatabase(&broken);
    u.SetTableName("T");
    u.SetStructFromDDF(true);
    // A connected database isn't enough: taking the structure from the dictionary fails when no
    // dictionary is open.
    EXPECT_THROW(u.Open(), Exception);
}

TEST(BtrvDictionary, DatabaseSettings) {
    TBTRVDatabase first;
    TBTRVDatabase second;
    EXPECT_EQ(TBTRVDatabase::DefaultDatabase()->ClientID(), 0);
    // Only the difference is checked, since other tests in the same process create databases too
    // and the absolute numbers depend on how many came before. The default database is the
    // exception with its fixed 0.
    EXPECT_EQ(second.ClientID(), first.ClientID() + 1);
    second.SetClientApp("x");
    // The client application name is two characters: a shorter one is filled up with A. A digit
    // isn't accepted and is replaced by A as well, so "1" ends as "AA".
    EXPECT_EQ(second.ClientApp(), "xA");
    second.SetClientApp("1");
    EXPECT_EQ(second.ClientApp(), "AA");
    // Byte 14 of the block holds the low byte of the client number, so clients of one process
    // differ there even when their application names are equal.
    EXPECT_EQ(second.ClientIdBlock()[14], char(second.ClientID() & 0xFF));
    second.SetDatabaseName("/data/dict");
    // A backslash is added at the end, for an empty name too, so code that joins folder and file
    // name can rely on the separator.
    EXPECT_EQ(second.DatabaseName(), "/data/dict\\");
    second.SetDatabaseName("");
    EXPECT_EQ(second.DatabaseName(), "\\");
    TBTRVDatabase ext;
    const QString folder = NewTestFolder("ddfext");
    ASSERT_EQ(RunTool({"ddf", folder, WriteDefinition(folder, "table T T.DAT\nfield A 0 0 4\n")}),
              QString());
    ext.SetDatabaseName(folder);
    // A request, not a promise: it is set before Connect, and Connect turns it off again when the
    // dictionary has no FIELDEXT.DDF. Read it after connecting.
    ext.SetUseExtFieldTypes(true);
    ext.Connect();
    EXPECT_TRUE(ext.DictionaryOpen());
    EXPECT_FALSE(ext.UseExtFieldTypes()) << "no FIELDEXT.DDF";
}

TEST(BtrvDictionary, RelativeTableName_ResolvesInTheDatabaseFolderWithoutChangingCurrentFolder) {
    const QString folder = NewTestFolder("relative");
    ASSERT_EQ(RunTool({"ddf", folder,
                       WriteDefinition(folder, "table T T.DAT\nfield A 0 0 4\n"
                                               "index 0 A 0\n")}),
              QString());
    // The current folder belongs to the whole process. Changing it to resolve a relative name
    // would affect every other relative path, so it is compared before and after the open.
    const QString cwd = QDir::currentPath();
    TBTRVDatabase db;
    db.SetDatabaseName(folder);
    TBTRVTable t;
    t.SetDatabase(&db);
    t.SetTableName("T.DAT");
    t.BTRVFields().AddField("A", btString, 4);
    t.Open();
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// ---------------------------------------------------------------- the extended filter

TEST(BtrvExtendedFilter, RequestBytes_Table) {
    // The table is never opened. The request is built from the field definitions alone, so the
    // offsets noted here must agree with those in the expected bytes.
    TBTRVTable t;
    t.SetName("F");
    t.BTRVFields().AddField("NAME", btString, 20); // offset 0
    t.BTRVFields().AddField("AGE", btInteger);     // 20
    t.BTRVFields().AddField("CODE", btZString, 6); // 24
    t.BTRVFields().AddField("TAG", btLString, 5);  // 30
    t.BTRVFields().AddField("FLAG", btBit);        // 35
    // CODE is the only field on a key with an alternate collation. For a comparison without regard
    // to case its expected code byte is 21, while NAME, which has no such key, gets 86.
    t.IndexDefs().AddIndexSegment("ByCode", 0, 0, 0, "CODE", kfAlternate);
    struct Case {
        const char* filter;
        int options;
        // Each term is one type byte, two words for length and offset, a comparison byte, a
        // connector and the constant. The connector is 01 for AND, 02 for OR and 00 on the last
        // term. For AGE > 30 that is type 01, length 0400, offset 1400 (20), comparison 02,
        // connector 00 and 1e000000.
        const char* hexTerms; // the terms between the header and the extraction
        int count;
    };
    // A trailing star shortens the compared length: 'SM*' compares 2 bytes of NAME's 20. With
    // foNoPartialCompare the star is an ordinary character and the full field is compared. Three
    // question marks leave no text to compare, so the term only asks that the byte at offset 3 be
    // at least 0. NAME < 'AB*' is sent as "less or equal" over 2 bytes.
    const Case cases[] = {
        {"NAME = 'SM*' AND AGE > 30", 0,
         "000200000001"
         "01"
         "534d"
         "010400140002"
         "00"
         "1e000000",
         2},
        {"AGE >= 5 OR AGE <= 1", 0,
         "010400140005"
         "02"
         "05000000"
         "010400140006"
         "00"
         "01000000",
         2},
        {"NAME = '\?\?\?'", 0,
         "000100030005"
         "00"
         "00",
         1},
        {"NAME < 'AB*'", foCaseInsensitive,
         "000200000086"
         "00"
         "4142",
         1},
        {"CODE = 'X'", foCaseInsensitive,
         "0b0600180021"
         "00"
         "580000000000",
         1},
        {"TAG = 'ab'", 0,
         "0a05001e0001"
         "00"
         "0261620000",
         1},
        {"TAG = 'a*'", foNoPartialCompare,
         "0a05001e0001"
         "00"
         "02612a0000",
         1},
    };
    for (const Case& c : cases) {
        t.SetFilterOptions(c.options);
        t.SetExtendedFilter(c.filter);
        TExtendedFilter& f = t.ExtendedFilterObject();
        f.SetRecordsPerCall(3);
        // 36 is the length of the record defined above, 35 bytes plus 1 for FLAG. It comes back as
        // the length to extract.
        const QByteArray r = f.Descriptor(36);
        const QByteArray terms = QByteArray::fromHex(c.hexTerms);
        // The first word is the length of the whole request, low byte first. It is put together
        // from unsigned bytes, because a plain char may be negative.
        EXPECT_EQ(int(quint8(r[0]) | (quint8(r[1]) << 8)), r.size()) << c.filter;
        EXPECT_EQ(r.mid(2, 2), QByteArray("EG")) << c.filter;
        EXPECT_EQ(int(r[6]), c.count) << c.filter;
        EXPECT_EQ(r.mid(8, terms.size()).toHex(), terms.toHex()) << c.filter;
        // The extraction follows directly after the terms: 3 records per call, 1 piece, length
        // 0x24 = 36, offset 0. The whole record is asked for, so the table can fill every field
        // from it.
        EXPECT_EQ(r.mid(8 + terms.size()).toHex(), QByteArray("0300010024000000")) << c.filter;
    }
    t.SetExtendedFilter("FLAG = TRUE");
    try {
        // The field exists and the text can be read, but a bit can't be compared by the engine, so
        // building the request throws. An unknown field name and a missing operator are refused
        // below as well.
        t.ExtendedFilterObject().Descriptor(36);
        ADD_FAILURE() << "a bit field was filtered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot filter by Real48, Bit, BLOB or Memo");
    }
    t.SetExtendedFilter("NOPE = 1");
    EXPECT_THROW(t.ExtendedFilterObject().Build(), Exception);
    t.SetExtendedFilter("AGE 5");
    EXPECT_THROW(t.ExtendedFilterObject().Build(), Exception);
}

// The derived filter may let through too many records but must not drop one that the dataset
// filter accepts. One side of an AND can therefore be left out when the engine can't express it,
// while an OR with such a side gives nothing at all.
TEST(BtrvExtendedFilter, DerivedFromTheDatasetFilter_Table) {
    TBTRVTable t;
    t.BTRVFields().AddField("A", btInteger);
    t.BTRVFields().AddField("B", btInteger);
    t.BTRVFields().AddField("NAME", btString, 10);
    struct Case {
        const char* datasetFilter;
        const char* extended;
    };
    // CALC is not among the fields, so its term is dropped: A AND CALC AND B keeps B and A, but A
    // OR CALC becomes empty. NOT isn't translated. '*x' has no leading text to compare, while
    // 'ab*' has two characters.
    const Case cases[] = {
        {"NOT (A = 1)", ""},
        {"A = 1 AND NOT (B = 2)", "A = 1"},
        {"A = 1 OR CALC = 3", ""},
        // The right operand comes first in the derived text.
        {"A = 1 AND CALC = 3 AND B = 2", "B = 2 AND A = 1"},
        {"A = 1 OR B = 2", "B = 2 OR A = 1"},
        {"NAME = '*x'", ""},
        {"NAME = 'ab*'", "NAME = 'ab*'"},
    };
    for (const Case& c : cases) {
        // The result replaces the table's extended filter. An empty one must clear the text left
        // by the case before, as in the third case after "A = 1".
        t.ExtendedFilterObject().AnalyzeFilter(c.datasetFilter, 0);
        EXPECT_EQ(t.ExtendedFilter(), QString(c.extended)) << c.datasetFilter;
    }
}

TEST(BtrvExtendedFilter, FilteredTable_EngineReturnsOnlyMatches) {
    TPeople p("filtered");
    TBTRVTable& t = p.t;
    t.SetIndexName("ById");
    // Narrower than the dataset filter below on purpose. That filter alone would give both alices,
    // 1 and 4; only the extended filter asks for an age over 25, so a result of just 1 shows that
    // it reached the engine.
    t.SetExtendedFilter("NAME = 'al*' AND AGE > 25");
    t.SetFilter("NAME = 'al*'");
    t.SetFiltered(true);
    EXPECT_EQ(Ids(t), (std::vector<int>{1}));
    // Both filters are replaced while filtering is on, and the next scan must use the new ones.
    // IDs 2 and 3 are the two people of 30, in the order of the selected key.
    t.SetExtendedFilter("AGE = 30");
    t.SetFilter("AGE = 30");
    EXPECT_EQ(Ids(t), (std::vector<int>{2, 3}));
}
