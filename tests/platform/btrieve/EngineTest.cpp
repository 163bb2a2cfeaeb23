// Our record engine through the binding: operations and their statuses, the key types'
// collation, chunks, extended get, percentages, bad files and two processes on one file.

#include "BtrvTestFile.h"

#include "platform/btrieve/BTRVEngine.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

using namespace Btrv;

namespace {

// Records of 32 bytes: id (integer, unique key 0), name (string 20, key 1 with duplicates,
// case-insensitive), age (integer, key 2 descending with duplicates), 4 spare bytes.
constexpr int RecLen = 32;

// Offsets counted from 0 are id at 0, name at 4, age at 24 and spare zeros from 28 to 31. The name
// is padded with spaces to its full 20 bytes, and a longer one is cut, because all 20 bytes belong
// to key 1. The integers are copied in the host's byte order.
QByteArray Person(qint32 id, const QByteArray& name, qint32 age) {
    QByteArray r(RecLen, '\0');
    std::memcpy(r.data(), &id, 4);
    QByteArray padded = name.leftJustified(20, ' ', true);
    std::memcpy(r.data() + 4, padded.constData(), 20);
    std::memcpy(r.data() + 24, &age, 4);
    return r;
}

// Segment positions count from 1, so 1, 5 and 25 here are the offsets 0, 4 and 24 that Person
// writes; change both together. The id segment carries neither kfDuplicates nor kfModifiable, and
// the tests rely on that for stDuplicateKey and stKeyNotModifiable.
std::vector<TKeyDefinition> PersonKeys() {
    TKeySegment id{1, 4, kfExtended, ktInteger};
    TKeySegment name{5, 20, kfExtended | kfDuplicates | kfModifiable | kfCaseInsensitive, ktString};
    TKeySegment age{25, 4, kfExtended | kfDuplicates | kfModifiable | kfDescending, ktInteger};
    return {{id}, {name}, {age}};
}

// The check is an EXPECT because gtest's ASSERT macros return from the function without a value,
// which does not compile in a function that returns a string. After a failed create the path still
// goes back and the caller's Open reports the trouble.
QString NewPeopleFile(const QString& folder, int flags = 0) {
    const QString file = NewTestFolder(folder) + "/people.btr";
    EXPECT_EQ(CreateBtrieveFile(file, RecLen, flags, PersonKeys()), stOk);
    return file;
}

// Reads with first, then repeats next until a status other than stOk, which has to be stEndOfFile.
// An empty file or key ends at the first call and gives an empty list. The step operations can be
// passed with key -1 to walk in physical order. The walk moves the current position of f, so a
// caller that needs its place must find it again.
std::vector<qint32> IdsInOrder(TBtrvTestFile& f, int key, int first = opGetFirst,
                               int next = opGetNext) {
    std::vector<qint32> ids;
    qint16 st = f.Call(first, key);
    while (st == stOk) {
        ids.push_back(Int32At(f.Data, 0));
        st = f.Call(next, key);
    }
    EXPECT_EQ(st, stEndOfFile);
    return ids;
}

} // namespace

TEST(BtrvEngine, OperationsAndStatuses_Table) {
    const QString file = NewPeopleFile("ops");
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    // The empty file first.
    EXPECT_EQ(f.Call(opGetFirst, 0), stEndOfFile);
    EXPECT_EQ(f.Call(opStepFirst, -1), stEndOfFile);
    // The failed opGetFirst and opStepFirst left no current record, so there is nothing to go on
    // from; that is a different status from running off the end.
    EXPECT_EQ(f.Call(opGetNext, 0), stInvalidPositioning);
    EXPECT_EQ(f.Call(opGetPosition, 0), stInvalidPositioning);
    // The ids go in as 3, 1, 2 so that insertion order, id order and age order all differ. Carol
    // and bob share age 30, which gives key 2 a pair of duplicates.
    for (auto [id, name, age] : {std::tuple{3, "carol", 30}, {1, "alice", 40}, {2, "bob", 30}})
        ASSERT_EQ(f.Insert(Person(id, name, age)), stOk) << id;

    struct Case {
        int op;
        int key;
        qint32 keyValue;
        qint16 status;
        qint32 id; // id of the record delivered, when the status is 0
    };
    // The rows run in sequence on one open file, and a next or previous row starts from the place
    // the row before it left. For example opGetLast stands on 3, so the following opGetPrevious
    // delivers 2. Moving or inserting a row changes what its neighbours should expect.
    const Case cases[] = {
        {opGetFirst, 0, 0, stOk, 1},
        {opGetNext, 0, 0, stOk, 2},
        {opGetNext, 0, 0, stOk, 3},
        {opGetNext, 0, 0, stEndOfFile, 0},
        {opGetLast, 0, 0, stOk, 3},
        {opGetPrevious, 0, 0, stOk, 2},
        {opGetEqual, 0, 2, stOk, 2},
        {opGetEqual, 0, 5, stKeyNotFound, 0},
        {opGetGreater, 0, 1, stOk, 2},
        {opGetGreater, 0, 3, stEndOfFile, 0},
        {opGetGreaterOrEqual, 0, 2, stOk, 2},
        {opGetLess, 0, 2, stOk, 1},
        {opGetLess, 0, 1, stEndOfFile, 0},
        {opGetLessOrEqual, 0, 9, stOk, 3},
        {opGetFirst, 7, 0, stInvalidKeyNumber, 0},
        {opGetFirst, 2, 0, stOk, 1}, // age descending: 40 first
        {opGetNext, 2, 0, stOk, 3},  // then the two of 30 in insertion order
        {opGetNext, 2, 0, stOk, 2},
        {opGetNext, 2, 0, stEndOfFile, 0},
        {opStepFirst, -1, 0, stOk, 3}, // physical order is insertion order
        {opStepNext, -1, 0, stOk, 1},
        {opStepLast, -1, 0, stOk, 2},
        {opStepPrevious, -1, 0, stOk, 1},
        {opGetEqual + 100, 0, 1, stOk, 1}, // a lock bias is accepted
    };
    for (const Case& c : cases) {
        // The key is set again for each row because a successful get writes the found record's key
        // into the same buffer.
        f.SetKey(Int32Bytes(c.keyValue));
        const qint16 st = f.Call(c.op, c.key);
        EXPECT_EQ(st, c.status) << "op " << c.op << " key " << c.key << " value " << c.keyValue;
        // The id is compared when both the real and the expected status are stOk; for failing rows
        // the 0 in the id column is a filler. A wrong status has already been reported above.
        if (st == stOk && c.status == stOk) {
            EXPECT_EQ(Int32At(f.Data, 0), c.id) << "op " << c.op;
            EXPECT_EQ(f.Length, RecLen);
        }
    }
    // Writes: a duplicate on the unique key, an update, a delete.
    EXPECT_EQ(f.Insert(Person(1, "again", 1)), stDuplicateKey);
    // Update and delete work on the current record, so the lookup of id 2 comes first. The refused
    // update must leave that position intact, since the next update and the delete go on using it
    // without another get.
    f.SetKey(Int32Bytes(2));
    ASSERT_EQ(f.Call(opGetEqual, 0), stOk);
    // Changing id 2 to 9 touches key 0, which is not modifiable. The update after it keeps the id
    // and changes name and age, whose keys carry kfModifiable.
    EXPECT_EQ(f.Call(opUpdate, 0, Person(9, "bob", 30)), stKeyNotModifiable);
    EXPECT_EQ(f.Call(opUpdate, 0, Person(2, "robert", 31)), stOk);
    EXPECT_EQ(f.Call(opDelete, 0), stOk);
    EXPECT_EQ(f.Call(opGetNext, 0), stOk) << "next after a delete goes on from its place";
    EXPECT_EQ(Int32At(f.Data, 0), 3);
    EXPECT_EQ(IdsInOrder(f, 0), (std::vector<qint32>{1, 3}));
    // Ten bytes do not fill the fixed part of 32 bytes. The next insert fails the other way, with
    // 36 bytes for a file created without ffVarRecs.
    EXPECT_EQ(f.Insert(QByteArray(10, 'x')), stDataBufferTooShort);
    EXPECT_EQ(f.Insert(QByteArray(RecLen + 4, 'x')), stInvalidRecordLength)
        << "a file of fixed records takes no longer record";
    EXPECT_EQ(f.Call(99, 0), stInvalidOperation);
    EXPECT_EQ(f.Close(), stOk);
    EXPECT_EQ(f.Close(), stFileNotOpen);
    EXPECT_EQ(f.Call(opGetFirst, 0), stFileNotOpen);
    EXPECT_EQ(f.Open(file + ".missing"), stFileNotFound);
}

TEST(BtrvEngine, ShortDataBuffer_Gives22WithTheCopiedLength) {
    const QString file = NewPeopleFile("short");
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Insert(Person(1, "a", 1)), stOk);
    // The last argument offers 10 bytes for a record of 32. The part delivered is the 4 bytes of
    // the id and the first 6 of the name, so the id can still be checked despite the error status.
    EXPECT_EQ(f.Call(opGetFirst, 0, {}, 10), stDataBufferTooShort);
    EXPECT_EQ(f.Length, 10);
    EXPECT_EQ(Int32At(f.Data, 0), 1);
}

TEST(BtrvEngine, CaseInsensitiveSegment_OrdersAndFindsIgnoringCase) {
    const QString file = NewPeopleFile("case");
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Insert(Person(1, "bob", 1)), stOk);
    ASSERT_EQ(f.Insert(Person(2, "Alice", 1)), stOk);
    ASSERT_EQ(f.Insert(Person(3, "CAROL", 1)), stOk);
    // Plain byte order would put capitals first and give Alice, CAROL, bob, that is 2, 3, 1.
    // Ignoring case gives 2, 1, 3, so this order tells the two collations apart.
    EXPECT_EQ(IdsInOrder(f, 1), (std::vector<qint32>{2, 1, 3}));
    // The search value is padded to the 20 bytes of the segment, just as Person pads the stored
    // name.
    f.SetKey(QByteArray("ALICE").leftJustified(20, ' '));
    ASSERT_EQ(f.Call(opGetEqual, 1), stOk);
    EXPECT_EQ(Int32At(f.Data, 0), 2);
    EXPECT_EQ(f.Key(5), QByteArray("Alice")) << "the key buffer gets the stored key";
}

// Each key type: values inserted in scrambled order come back in the type's order, ascending
// and on a descending key in reverse.
TEST(BtrvEngine, KeyTypes_ByteOrderIsKeyOrder) {
    // The argument's type sets the width, so the cast in each value must match the case's key
    // length: qint16 for 2 bytes, qint64 for 8.
    auto le = [](auto v) {
        QByteArray b(sizeof v, '\0');
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    // Day, month, then the year with its low byte first. The date 31.12.1999 becomes 1F 0C CF 07,
    // since 1999 is 0x07CF. Compared from the front, the day would decide, so the engine has to
    // weigh the year first for these values to sort.
    auto date = [](int d, int m, int y) {
        QByteArray b(4, '\0');
        b[0] = char(d);
        b[1] = char(m);
        b[2] = char(y & 0xFF);
        b[3] = char(y >> 8);
        return b;
    };
    // Hundredths come first and hours last, so one o'clock is 00 00 00 01 and has to sort after
    // one second, 00 01 00 00.
    auto time = [](int h, int mi, int s, int hu) {
        QByteArray b(4, '\0');
        b[0] = char(hu);
        b[1] = char(s);
        b[2] = char(mi);
        b[3] = char(h);
        return b;
    };
    // A length byte, the text, then 'z' as filler up to 8 bytes. The filler must not count: "A" is
    // stored as 1, A, zzzzzz, and if the tail were compared it would sort after "AB", because z is
    // greater than B.
    auto lstr = [](const QByteArray& s) { return (char(s.size()) + s).leftJustified(8, 'z'); };
    // The text ends at the zero byte and the 'z' bytes behind it are filler, so the empty string
    // is a zero followed by seven of them.
    auto zstr = [](const QByteArray& s) { return (s + '\0').leftJustified(8, 'z'); };
    // Five digits and a sign nibble, D for negative and F for positive: 00500D is -500 and 01000F
    // is 1000. The decimal case therefore runs -500, -100, 0, 10, 1000.
    auto bcd = [](const char* hex) { return QByteArray::fromHex(hex); }; // 3 bytes, sign last
    struct Case {
        const char* name;
        quint8 type;
        int length;
        std::vector<QByteArray> ascending;
    };
    // Each list must be strictly ascending in the meaning of its type, because a value's index
    // becomes its record id and the expected result is simply 0, 1, 2 and so on. Several
    // neighbours are chosen so that raw bytes mislead: 255 is stored as FF 00 and 256 as 00 01.
    const std::vector<Case> cases = {
        {"integer2",
         ktInteger,
         2,
         {le(qint16(-300)), le(qint16(-1)), le(qint16(0)), le(qint16(5)), le(qint16(300))}},
        {"integer4",
         ktInteger,
         4,
         {le(qint32(-70000)), le(qint32(-1)), le(qint32(0)), le(qint32(256)), le(qint32(70000))}},
        {"integer8",
         ktInteger,
         8,
         {le(qint64(-5000000000)), le(qint64(0)), le(qint64(5000000000))}},
        {"unsigned2",
         ktUnsignedBinary,
         2,
         {le(quint16(1)), le(quint16(255)), le(quint16(256)), le(quint16(65535))}},
        {"float4", ktFloat, 4, {le(-2.5f), le(-0.5f), le(0.0f), le(0.25f), le(1e9f)}},
        {"float8", ktFloat, 8, {le(-1e300), le(-1.0), le(0.0), le(1e-300), le(2.0)}},
        {"date",
         ktDate,
         4,
         {date(31, 12, 1999), date(1, 1, 2000), date(2, 1, 2000), date(1, 2, 2000)}},
        {"time",
         ktTime,
         4,
         {time(0, 0, 0, 1), time(0, 0, 1, 0), time(1, 0, 0, 0), time(23, 59, 59, 99)}},
        {"lstring", ktLString, 8, {lstr("A"), lstr("AB"), lstr("B"), lstr("BA")}},
        {"zstring", ktZString, 8, {zstr(""), zstr("A"), zstr("AB"), zstr("B")}},
        {"decimal",
         ktDecimal,
         3,
         {bcd("00500D"), bcd("00100D"), bcd("00000F"), bcd("00010F"), bcd("01000F")}},
        {"currency", ktCurrency, 8, {le(qint64(-10000)), le(qint64(0)), le(qint64(10000))}},
    };
    for (const Case& c : cases) {
        for (bool descending : {false, true}) {
            const QString file = NewTestFolder("types") + "/t.btr";
            // A record is the 4-byte id followed by the key value, which is why the segment starts
            // at position 5.
            const int recLen = 4 + c.length;
            TKeySegment seg{5, quint16(c.length),
                            quint16(kfExtended | kfDuplicates | (descending ? kfDescending : 0)),
                            c.type};
            ASSERT_EQ(CreateBtrieveFile(file, recLen, 0, {{seg}}), stOk) << c.name;
            TBtrvTestFile f;
            ASSERT_EQ(f.Open(file), stOk);
            std::vector<int> order(c.ascending.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = int(i);
            // The fixed seed gives the same scramble on each run with the same standard library,
            // so a failure can be repeated.
            std::mt19937 rng(7);
            std::shuffle(order.begin(), order.end(), rng);
            for (int i : order) {
                QByteArray r = Int32Bytes(i) + c.ascending[size_t(i)];
                ASSERT_EQ(f.Insert(r), stOk) << c.name;
            }
            std::vector<qint32> expected;
            for (size_t i = 0; i < c.ascending.size(); ++i)
                expected.push_back(qint32(i));
            // Reversing is exact because no list holds two equal values. With duplicates the equal
            // records would keep their insertion order, as the age key shows in the operations
            // test.
            if (descending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(IdsInOrder(f, 0), expected) << c.name << (descending ? " descending" : "");
            f.Close();
        }
    }
}

TEST(BtrvEngine, NullKey_LeavesRecordsOutOfThatKey) {
    const QString file = NewTestFolder("nullkey") + "/n.btr";
    TKeySegment seg{5, 4, kfExtended | kfDuplicates | kfNull, ktInteger, 0};
    ASSERT_EQ(CreateBtrieveFile(file, 8, 0, {{seg}}), stOk);
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Insert(Int32Bytes(1) + Int32Bytes(0)), stOk);
    ASSERT_EQ(f.Insert(Int32Bytes(2) + Int32Bytes(5)), stOk);
    // The key bytes of record 1 are all zero, which counts as null on this kfNull segment, so a
    // walk along the key skips it. The step walk below uses no key and still finds both records.
    EXPECT_EQ(IdsInOrder(f, 0), (std::vector<qint32>{2}));
    EXPECT_EQ(IdsInOrder(f, -1, opStepFirst, opStepNext), (std::vector<qint32>{1, 2}));
}

TEST(BtrvEngine, AutoIncrementKey_FillsZeroWithNextValue) {
    const QString file = NewTestFolder("autoinc") + "/a.btr";
    TKeySegment seg{1, 4, kfExtended, ktAutoIncrement};
    ASSERT_EQ(CreateBtrieveFile(file, 8, 0, {{seg}}), stOk);
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Insert(Int32Bytes(0) + Int32Bytes(0)), stOk);
    EXPECT_EQ(Int32At(f.Data, 0), 1) << "the value comes back in the data buffer";
    // An explicit value is kept and moves the sequence on. The next zero becomes 11, one more than
    // the highest id, and not 3, as counting the records would give.
    ASSERT_EQ(f.Insert(Int32Bytes(10) + Int32Bytes(0)), stOk);
    ASSERT_EQ(f.Insert(Int32Bytes(0) + Int32Bytes(0)), stOk);
    EXPECT_EQ(Int32At(f.Data, 0), 11);
}

TEST(BtrvEngine, Stat_GivesLayoutAndCount) {
    const QString file = NewPeopleFile("stat");
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Insert(Person(1, "a", 1)), stOk);
    ASSERT_EQ(f.Insert(Person(2, "b", 1)), stOk);
    ASSERT_EQ(f.Call(opStat, -1), stOk);
    // The reply is a block of 16 bytes for the file and then 16 for each key segment. The three
    // keys have one segment each, so the length is 64.
    ASSERT_EQ(f.Length, 16 + 3 * 16);
    // The record length takes bytes 0 and 1, low byte first. The key count is at 4 and the record
    // count at 6.
    EXPECT_EQ(quint8(f.Data[0]) | (quint8(f.Data[1]) << 8), RecLen);
    EXPECT_EQ(int(f.Data[4]), 3);
    EXPECT_EQ(Int32At(f.Data, 6), 2);
    // The first key's block starts at 16 and the second's at 32. Positions are reported from 1, as
    // in PersonKeys.
    EXPECT_EQ(quint8(f.Data[16 + 16 + 0]), 5) << "second key starts at byte 5";
    // Twenty bytes would hold the file block but not the 48 bytes of the keys behind it.
    EXPECT_EQ(f.Call(opStat, -1, {}, 20), stDataBufferTooShort);
}

TEST(BtrvEngine, CreateOverExisting_AnswersFileExistsOnlyWhenAsked) {
    const QString file = NewPeopleFile("create");
    // The last argument, false, forbids replacing a file that is there. The two calls below leave
    // it out, and their statuses come from the layout, although the file exists.
    EXPECT_EQ(CreateBtrieveFile(file, RecLen, 0, PersonKeys(), false), stFileExists);
    EXPECT_EQ(CreateBtrieveFile(file, 2, 0, {}), stInvalidRecordLength);
    // A segment of 8 bytes from position 30 would end at 37, past the record's 32.
    TKeySegment beyond{30, 8, kfExtended, ktInteger};
    EXPECT_EQ(CreateBtrieveFile(file, RecLen, 0, {{beyond}}), stInvalidKeyLength);
}

TEST(BtrvEngine, Chunks_WriteReadAndTruncateTheVariablePart) {
    const QString file = NewPeopleFile("chunks", ffVarRecs);
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Insert(Person(1, "a", 1)), stOk);
    // The insert made the new record current, so its position can be fetched without a get. It is
    // kept because the direct chunk reads below name the record by this number.
    ASSERT_EQ(f.Call(opGetPosition, 0), stOk);
    const qint32 pos = Int32At(f.Data, 0);
    // Update Chunk: 20000 bytes after the fixed part, in two pieces.
    const QByteArray big = QByteArray(20000, 'm');
    // The two pieces start at offsets 32 and 10032, counted from the start of the record. The
    // second begins exactly where the first ended, so the record grows from 32 to 10032 and then
    // to 20032 bytes.
    for (int start : {0, 10000}) {
        // The request is a run of 4-byte integers: the subfunction, the number of chunks, then
        // offset, length and a zero for the chunk, with its data behind them. Key number -2 goes
        // with the chunk calls.
        QByteArray req = Int32Bytes(qint32(0x80000000)) + Int32Bytes(1) +
                         Int32Bytes(RecLen + start) + Int32Bytes(10000) + Int32Bytes(0) +
                         big.mid(start, 10000);
        ASSERT_EQ(f.Call(opUpdateChunk, -2, req), stOk) << start;
    }
    f.SetKey(Int32Bytes(1));
    // The buffer of 30000 bytes leaves room for the whole record of 20032, so Length shows its
    // true size and not a cut.
    ASSERT_EQ(f.Call(opGetEqual, 0, {}, 30000), stOk);
    EXPECT_EQ(f.Length, RecLen + 20000);
    // Get Direct/Chunk reads a piece back by position.
    QByteArray get = Int32Bytes(pos) + Int32Bytes(qint32(0x80000000)) + Int32Bytes(1) +
                     Int32Bytes(RecLen + 19990) + Int32Bytes(100) + Int32Bytes(0);
    // The read starts at 32 + 19990 = 20022 and asks for 100 bytes, but the record ends at 20032,
    // which leaves 10. The next request starts at 30032, beyond the end, and that is an error
    // instead of an empty piece.
    ASSERT_EQ(f.Call(opGetDirect, -2, get), stOk);
    EXPECT_EQ(f.Length, 10) << "a piece past the end gives what there is";
    get = Int32Bytes(pos) + Int32Bytes(qint32(0x80000000)) + Int32Bytes(1) +
          Int32Bytes(RecLen + 30000) + Int32Bytes(10) + Int32Bytes(0);
    EXPECT_EQ(f.Call(opGetDirect, -2, get), stChunkOffsetTooBig);
    // Truncate at the end of the fixed part.
    QByteArray cut = Int32Bytes(qint32(0x80000004)) + Int32Bytes(RecLen);
    // This subfunction cuts the current record at the given offset. The reads by position did not
    // spoil the currency, so no new lookup is needed before it.
    ASSERT_EQ(f.Call(opUpdateChunk, -2, cut), stOk);
    f.SetKey(Int32Bytes(1));
    ASSERT_EQ(f.Call(opGetEqual, 0, {}, 30000), stOk);
    EXPECT_EQ(f.Length, RecLen);
    // Offset 4 lies inside the 32 fixed bytes, which a truncation may not touch.
    cut = Int32Bytes(qint32(0x80000004)) + Int32Bytes(4);
    EXPECT_EQ(f.Call(opUpdateChunk, -2, cut), stChunkOffsetTooBig) << "the fixed part stays";
}

namespace {

// Builds a header of 8 bytes, the terms, and a tail asking for one field that covers the whole
// record. The constant must have two characters. The term and record counts are written into one
// byte each, so values over 255 would be cut; the tests stay at 100 or less.
QByteArray ExtendedRequest(const char* constant, quint16 maxRejects,
                           const std::vector<QByteArray>& terms, quint16 records) {
    QByteArray body;
    for (const QByteArray& t : terms)
        body += t;
    QByteArray r(8, '\0');
    r[2] = constant[0];
    r[3] = constant[1];
    r[4] = char(maxRejects & 0xFF);
    r[5] = char(maxRejects >> 8);
    r[6] = char(terms.size());
    r += body;
    QByteArray tail(8, '\0');
    // The tail holds the number of records wanted, the number of fields, then the field's length
    // and offset. The offset bytes stay zero, so each reply entry starts with the record's id,
    // where ReplyIds looks for it.
    tail[0] = char(records);
    tail[2] = 1;
    tail[4] = char(RecLen);
    r += tail;
    // The length is filled in last because it depends on the terms, and before the padding so that
    // the padding is not counted. Without terms it is 16; an age term adds 11.
    r[0] = char(r.size() & 0xFF);
    r[1] = char(r.size() >> 8);
    return r.leftJustified(4096, '\0'); // room for the reply
}

// A term on age (integer at 24): comparison op, connector.
QByteArray AgeTerm(int comparison, int connector, qint32 value) {
    // Key type, value length, offset in two bytes, comparison, connector and value make 11 bytes.
    QByteArray t;
    t += char(ktInteger);
    t += char(4);
    t += char(0);
    t += char(24);
    t += char(0);
    // The comparisons used in the cases are 1 for equal, 2 greater, 3 less, 5 greater or equal and
    // 6 less or equal. The connector is 1 for "and", 2 for "or", and 0 on the last term.
    t += char(comparison);
    t += char(connector);
    t += Int32Bytes(value);
    return t;
}

// The reply starts with a 2-byte count. Each entry has a 2-byte length, four bytes skipped here,
// and the data. With entries of 32 bytes they start at 2, 40 and 78. A count of zero gives an
// empty list, but the buffer must hold at least the two count bytes.
std::vector<qint32> ReplyIds(const QByteArray& reply) {
    std::vector<qint32> ids;
    const int count = quint8(reply[0]) | (quint8(reply[1]) << 8);
    int at = 2;
    for (int i = 0; i < count; ++i) {
        const int length = quint8(reply[at]) | (quint8(reply[at + 1]) << 8);
        ids.push_back(Int32At(reply, at + 6));
        at += 6 + length;
    }
    return ids;
}

} // namespace

TEST(BtrvEngine, ExtendedGet_FiltersExtractsAndCountsRejects) {
    const QString file = NewPeopleFile("ext");
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(f.Insert(Person(i, "p", i * 10)), stOk);
    ASSERT_EQ(f.Call(opGetFirst, 0), stOk);
    struct Case {
        const char* what;
        const char* constant;
        quint16 maxRejects;
        std::vector<QByteArray> terms;
        quint16 records;
        qint16 status;
        std::vector<qint32> ids;
    };
    // Each case starts on record 1, and the ages are ten times the ids. "UC" tests the current
    // record too, which is why id 1 can appear; "EG" leaves it out. A reject limit of 0 means no
    // limit here: the first case passes over seven records and still delivers 8, 9 and 10.
    const std::vector<Case> cases = {
        {"age > 70 from the first", "UC", 0, {AgeTerm(2, 0, 70)}, 100, stEndOfFile, {8, 9, 10}},
        {"age >= 20 and <= 40, two",
         "UC",
         0,
         {AgeTerm(5, 1, 20), AgeTerm(6, 0, 40)},
         2,
         stOk,
         {2, 3}},
        {"age = 10 or age = 100",
         "UC",
         0,
         {AgeTerm(1, 2, 10), AgeTerm(1, 0, 100)},
         100,
         stEndOfFile,
         {1, 10}},
        {"reject count reached", "UC", 3, {AgeTerm(2, 0, 1000)}, 100, stRejectCountReached, {}},
        {"no terms", "UC", 0, {}, 3, stOk, {1, 2, 3}},
        {"EG starts after the current", "EG", 0, {}, 2, stOk, {2, 3}},
    };
    for (const Case& c : cases) {
        // The previous case moved the position, so record 1 is looked up again to give each case
        // the same start.
        f.SetKey(Int32Bytes(1));
        ASSERT_EQ(f.Call(opGetEqual, 0), stOk);
        const qint16 st = f.Call(opGetNextExtended, 0,
                                 ExtendedRequest(c.constant, c.maxRejects, c.terms, c.records));
        EXPECT_EQ(st, c.status) << c.what;
        // The ids are compared whatever the status was, because a read that stops at the end of
        // the file still delivers the records it found before that.
        EXPECT_EQ(ReplyIds(f.Data), c.ids) << c.what;
    }
    // Backwards in physical order from the last record.
    ASSERT_EQ(f.Call(opStepLast, -1), stOk);
    EXPECT_EQ(f.Call(opStepPreviousExtended, -1, ExtendedRequest("UC", 0, {AgeTerm(3, 0, 30)}, 5)),
              stEndOfFile);
    EXPECT_EQ(ReplyIds(f.Data), (std::vector<qint32>{2, 1}));
    // A malformed request.
    EXPECT_EQ(f.Call(opGetNextExtended, 0, QByteArray("\x10\0XX", 4) + QByteArray(100, '\0')),
              stIncorrectDescriptor);
}

TEST(BtrvEngine, Percentages_FindAndGet) {
    const QString file = NewPeopleFile("pct");
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(f.Insert(Person(i, "p", i)), stOk);
    // Two of the four records come before id 3, and 2/4 on the scale of 0 to 10000 is 5000.
    f.SetKey(Int32Bytes(3));
    ASSERT_EQ(f.Call(opFindPercentage, 0), stOk);
    EXPECT_EQ(Int32At(f.Data, 0), 5000);
    // The percentage goes in through the same buffer that takes the record, so the 4 bytes are
    // padded to 64 to leave room for 32. A share of 7500 is three quarters of four records, which
    // skips three and lands on id 4.
    ASSERT_EQ(f.Call(opGetByPercentage, 0, Int32Bytes(7500) + QByteArray(60, '\0')), stOk);
    EXPECT_EQ(Int32At(f.Data, 0), 4);
    EXPECT_EQ(f.Call(opGetByPercentage, 0, Int32Bytes(10001)), stInvalidRecordAddress);
}

TEST(BtrvEngine, OwnerName_IsCheckedWhenTheFileHasOne) {
    const QString file = NewPeopleFile("owner");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toLocal8Bit().constData(), &db), SQLITE_OK);
        // The record file is an SQLite database, so the owner can be put straight into its meta
        // table. The cast stores the name as bytes instead of text. The connection is closed
        // before the engine opens the file.
        ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET owner = CAST('secret' AS BLOB)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    TBtrvTestFile f;
    EXPECT_EQ(f.Open(file, 0, "wrong"), stInvalidOwner);
    EXPECT_EQ(f.Open(file, 0, "secret"), stOk);
}

TEST(BtrvEngine, BadFiles_AreRefusedWithoutCrashing) {
    const QString folder = NewTestFolder("bad");
    struct Case {
        const char* name;
        QByteArray content;
    };
    // SQLite accepts a file of zero length as an empty database, so refusing empty.btr needs more
    // than a successful SQLite open. The other two have contents that are no database at all.
    const Case cases[] = {
        {"random.btr", QByteArray(5000, '\x5A')},
        {"empty.btr", QByteArray()},
        {"text.btr", QByteArray("FILE.DDF is not here\n")},
    };
    for (const Case& c : cases) {
        QFile out(folder + "/" + c.name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        // Closing writes the buffered bytes out; before that the engine could find a shorter file
        // than the case describes.
        out.close();
        TBtrvTestFile f;
        EXPECT_EQ(f.Open(out.fileName()), stNotABtrieveFile) << c.name;
    }
    // An SQLite database that is not one of our record files.
    const QString other = folder + "/other.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.toLocal8Bit().constData(), &db), SQLITE_OK);
    // This gives a sound SQLite file with a table of its own but without the record engine's
    // tables, so the refusal has to come from looking inside.
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    TBtrvTestFile f;
    EXPECT_EQ(f.Open(other), stNotABtrieveFile);
    // A record file whose stored layout was damaged.
    const QString damaged = NewPeopleFile("damaged");
    ASSERT_EQ(sqlite3_open(damaged.toLocal8Bit().constData(), &db), SQLITE_OK);
    // The file stays a readable database with its tables in place, and just the stored layout
    // shrinks to two bytes. Open must check the layout's content and not merely that it exists.
    sqlite3_exec(db, "UPDATE meta SET spec = x'2000'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(f.Open(damaged), stNotABtrieveFile);
}

TEST(BtrvEngine, ExclusiveOpen_KeepsOthersOut) {
    const QString file = NewPeopleFile("excl");
    TBtrvTestFile a, b;
    // The second argument is the open mode: -4 asks for sole use and -2 for reading.
    ASSERT_EQ(a.Open(file, -4), stOk);
    EXPECT_EQ(b.Open(file), stIncompatibleMode);
    ASSERT_EQ(a.Close(), stOk);
    ASSERT_EQ(b.Open(file, -2), stOk);
    EXPECT_EQ(b.Insert(Person(1, "a", 1)), stAccessDenied) << "read-only open";
    // Here the order is reversed: b already holds the file, and even a read-only open is enough to
    // refuse an exclusive one.
    EXPECT_EQ(a.Open(file, -4), stIncompatibleMode);
}

TEST(BtrvEngine, WriteWhileAnotherHoldsTheFile_AnswersFileInUseAndLosesNothing) {
    const QString file = NewPeopleFile("busy");
    // The timeout is shared by the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    const int saved = EngineBusyTimeout();
    SetEngineBusyTimeout(100);
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.toLocal8Bit().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, and keeps it
    // until the COMMIT. The insert in between can wait no longer than the shortened timeout.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(f.Insert(Person(1, "a", 1)), stFileInUse);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same id goes in again on purpose: if the refused insert had stored it, the unique key
    // would answer stDuplicateKey.
    EXPECT_EQ(f.Insert(Person(1, "a", 1)), stOk) << "the refused insert left no record behind";
    EXPECT_EQ(IdsInOrder(f, 0), (std::vector<qint32>{1}));
    SetEngineBusyTimeout(saved);
}

TEST(BtrvEngine, ReadingInKeyOrder_SeesWhatAnotherOpenWroteMeanwhile) {
    // Each open keeps its statements between calls; none may keep the snapshot of its last read.
    const QString file = NewPeopleFile("twoopens");
    TBtrvTestFile reader, writer;
    ASSERT_EQ(reader.Open(file), stOk);
    ASSERT_EQ(writer.Open(file), stOk);
    ASSERT_EQ(reader.Insert(Person(1, "a", 1)), stOk);
    ASSERT_EQ(reader.Insert(Person(4, "d", 4)), stOk);
    ASSERT_EQ(reader.Call(opGetFirst, 0), stOk);
    // Id 2 lands between the reader's current record 1 and its next one, 4. A reader still on its
    // old snapshot would deliver 4 at the next call. Id 3 repeats the check once the reader has
    // moved on.
    ASSERT_EQ(writer.Insert(Person(2, "b", 2)), stOk);
    ASSERT_EQ(reader.Call(opGetNext, 0), stOk);
    EXPECT_EQ(Int32At(reader.Data, 0), 2);
    ASSERT_EQ(writer.Insert(Person(3, "c", 3)), stOk);
    ASSERT_EQ(reader.Call(opGetNext, 0), stOk);
    EXPECT_EQ(Int32At(reader.Data, 0), 3);
    reader.SetKey(Int32Bytes(4));
    ASSERT_EQ(reader.Call(opGetEqual, 0), stOk);
    ASSERT_EQ(writer.Call(opGetLast, 0), stOk);
    ASSERT_EQ(writer.Call(opDelete, 0), stOk);
    // The key buffer still holds 4 from the lookup before, so this repeats that lookup after the
    // writer deleted the record.
    EXPECT_EQ(reader.Call(opGetEqual, 0), stKeyNotFound);
    EXPECT_EQ(IdsInOrder(reader, 0), (std::vector<qint32>{1, 2, 3}));
}

TEST(BtrvEngine, TwoProcessesWritingOneFile_LoseNothing) {
    const QString file = NewPeopleFile("twoproc");
    constexpr int PerProcess = 300;
    // Returns a code instead of using gtest checks, because a failure recorded in the child's
    // memory would never reach the parent. The code becomes the child's exit status: 1 for open, 2
    // for insert, 3 for close.
    auto writer = [&](int base) {
        TBtrvTestFile f;
        if (f.Open(file) != stOk)
            return 1;
        for (int i = 0; i < PerProcess; ++i) {
            qint16 st;
            // A writer that is kept waiting past the busy timeout tries again.
            while ((st = f.Insert(Person(base + i, "w", i))) == stFileInUse) {
            }
            if (st != stOk)
                return 2;
        }
        return f.Close() == stOk ? 0 : 3;
    };
    // The file is opened inside writer, after the fork, so each process has its own connection;
    // SQLite does not allow one to be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without the exit handlers and without going on into the rest
    // of the test run. Its ids start at 100000 and the parent's at 0, so 300 each never meet on
    // the unique key.
    if (child == 0)
        _exit(writer(100000));
    const int mine = writer(0);
    int childStatus = 0;
    // The child must have finished before the records are counted. WIFEXITED comes before
    // WEXITSTATUS, which has a meaning just for a normal exit and not for death by a signal.
    ASSERT_EQ(waitpid(child, &childStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(childStatus));
    EXPECT_EQ(WEXITSTATUS(childStatus), 0);
    EXPECT_EQ(mine, 0);
    TBtrvTestFile f;
    ASSERT_EQ(f.Open(file), stOk);
    ASSERT_EQ(f.Call(opStat, -1), stOk);
    EXPECT_EQ(Int32At(f.Data, 6), 2 * PerProcess);
    // The count from opStat is checked against a walk along key 0, so a record missing from the
    // key would show even when the total is right.
    EXPECT_EQ(IdsInOrder(f, 0).size(), size_t(2 * PerProcess));
}

TEST(BtrvBinding, MissingLibraryWithoutFallback_Answers20UntilAvailable) {
    const QString file = NewPeopleFile("nolib");
    // The file was created before the library was switched, since afterwards calls answer
    // stNotAvailable. With false there is no falling back to the own engine; the later call with
    // true permits it for the same missing name.
    SetBtrieveLibrary("no-such-btrieve-library", false);
    EXPECT_EQ(LoadBtrieveLibrary(), stNotAvailable);
    TBtrvTestFile f;
    EXPECT_EQ(f.Open(file), stNotAvailable);
    SetBtrieveLibrary("no-such-btrieve-library", true);
    EXPECT_EQ(LoadBtrieveLibrary(), stOk);
    EXPECT_TRUE(BtrieveUsesOwnEngine());
    // The choice of library holds for the whole process, so it is set again for the tests that
    // come after.
    SetBtrieveLibrary("WBTRV32", true);
}

TEST(BtrvBinding, AbsentBuffer_Answers1AndKeepsTheLength) {
    char position[128] = {};
    char data[8] = {};
    quint16 length = 7;
    // The key buffer is missing here and the position block in the second call. Both must be
    // refused before the length is written, so the 7 is still there to compare.
    EXPECT_EQ(BtrvCall(opGetFirst, position, data, length, nullptr, 0), stInvalidOperation);
    EXPECT_EQ(length, 7);
    char key[8] = {};
    EXPECT_EQ(BtrvCall(opGetFirst, nullptr, data, length, key, 0), stInvalidOperation);
}

TEST(BtrvBinding, Stop_ClosesEveryFile) {
    const QString file = NewPeopleFile("stop");
    TBtrvTestFile a, b;
    ASSERT_EQ(a.Open(file), stOk);
    ASSERT_EQ(b.Open(file), stOk);
    EXPECT_GE(EngineOpenFileCount(), 2);
    // The call brings a blank position block of its own, not that of a or b, so stop has to find
    // the open files by itself.
    char position[128] = {};
    char data[1] = {};
    char key[1] = {};
    quint16 length = 0;
    EXPECT_EQ(BtrvCall(opStop, position, data, length, key, 0), stOk);
    EXPECT_EQ(EngineOpenFileCount(), 0);
    // The object a still believes it is open and passes its old position block, which must now be
    // answered with a status.
    EXPECT_EQ(a.Call(opGetFirst, 0), stFileNotOpen);
}
