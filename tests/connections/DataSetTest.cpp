// The dataset operations, the same on a memory dataset and on an SQLite table read through
// a query: navigation, editing, bookmarks, Locate and Lookup, filters, calculated fields,
// events, the one-way flag and the table model.

#include "TestSQLiteConnection.h"
#include "connections/qzDataSetModel.h"
#include "connections/qzMemDataset.h"
#include "connections/qzSqlQuery.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

// Name is Latin-1 text, converted with fromLatin1 where it is used. Qty is a Variant so that a row
// can hold NULL.
struct TRow {
    int Id;
    const char* Name;
    Variant Qty;
};

// The tests rely on these exact values. IDs equal record numbers, "Alpha" begins "Alphabet" for
// partial keys and wildcards, the capitals vary for searches that ignore case, and record 4 has
// the NULL quantity.
const TRow Rows[] = {
    {1, "Alpha", Variant(10)},     {2, "beta", Variant(20)},     {3, "Gamma", Variant(30)},
    {4, "delta", Variant::Null()}, {5, "Alphabet", Variant(50)},
};

// Makes the dataset under test: a memory dataset or an SQLite table read through a query.
class TDataSetSource {
public:
    // The fixture deletes a source through a pointer to this base, so the destructor must be
    // virtual.
    virtual ~TDataSetSource() = default;
    // The source keeps the dataset. The reference holds until the source is destroyed or Make is
    // called again, which replaces the dataset.
    virtual TDataSet& Make() = 0;
    // The NAME column as the source holds it now (for a memory dataset: the dataset itself).
    virtual QStringList StoredNames() = 0;
};

class TMemorySource : public TDataSetSource {
public:
    TDataSet& Make() override {
        m_ds = std::make_unique<TqzMemDataset>();
        // The name is part of the dataset's error messages; the test for an unknown field compares
        // it.
        m_ds->SetName(QStringLiteral("Mem"));
        m_ds->AddField(QStringLiteral("ID"), ftInteger);
        m_ds->AddField(QStringLiteral("NAME"), ftString, 20);
        m_ds->AddField(QStringLiteral("QTY"), ftInteger);
        m_ds->Open();
        // Values go in by position, so their order must be that of the AddField calls above.
        for (const TRow& r : Rows)
            m_ds->AppendRecord({Variant(r.Id), Variant(QString::fromLatin1(r.Name)), r.Qty});
        // Appending leaves the cursor elsewhere than a newly opened table has it, and the tests
        // expect to start on the first record.
        m_ds->First();
        return *m_ds;
    }
    QStringList StoredNames() override {
        QStringList names;
        // ValueAt reads by index without moving the cursor, so a test can call this between its
        // own steps. Column 1 is NAME.
        for (int i = 0; i < m_ds->RecordCount(); ++i)
            names << m_ds->ValueAt(i, 1).ToString();
        return names;
    }

private:
    std::unique_ptr<TqzMemDataset> m_ds;
};

// The constructor fills table T, and Make opens a dataset on it. QueryTest uses the table and the
// connection without calling Make.
class TSQLiteSource : public TDataSetSource {
public:
    TSQLiteSource() {
        const QString dir = NewTestFolder(QStringLiteral("dataset"));
        m_conn.SetDatabaseFile(dir + QStringLiteral("/t.sqlite"));
        m_conn.Open();
        m_conn.ExecuteQuery(
            QStringLiteral("CREATE TABLE T (ID INT NOT NULL, NAME VARCHAR(20), QTY INT)"), {});
        // The parameter names differ in case from those in the SQL, "Name" for :name for example,
        // and must still be matched.
        for (const TRow& r : Rows)
            m_conn.ExecuteQuery(QStringLiteral("INSERT INTO T VALUES (:id, :name, :qty)"),
                                {{QStringLiteral("ID"), Variant(r.Id)},
                                 {QStringLiteral("Name"), Variant(QString::fromLatin1(r.Name))},
                                 {QStringLiteral("qty"), r.Qty}});
    }
    // The dataset works through the connection, so it goes first. Leaving it to the members' own
    // destruction would be too late, as Close runs in this body before that.
    ~TSQLiteSource() override {
        m_ds.reset();
        m_conn.Close();
    }
    TDataSet& Make() override {
        m_ds.reset(m_conn.OpenTable(nullptr, QStringLiteral("T")));
        m_ds->SetName(QStringLiteral("Tbl"));
        m_ds->Open();
        return *m_ds;
    }
    // Asks the table through a second query instead of reading m_ds, so a change that stayed in
    // the dataset and never reached SQLite is noticed. Sorting by ID gives a fixed order to
    // compare.
    QStringList StoredNames() override {
        std::unique_ptr<TDataSet> q(
            m_conn.OpenQuery(nullptr, QStringLiteral("SELECT NAME FROM T ORDER BY ID"), {}, false));
        q->Open();
        QStringList names;
        for (; !q->Eof(); q->Next())
            names << q->Field(0)->AsString();
        return names;
    }
    TTestSQLiteConnection& Connection() { return m_conn; }

private:
    TTestSQLiteConnection m_conn;
    std::unique_ptr<TDataSet> m_ds;
};

// The parameter chooses the source: false for memory, true for SQLite. Tests work through the
// TDataSet pointer, so the same expectations hold for both.
class DataSetOps : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            m_source = std::make_unique<TSQLiteSource>();
        else
            m_source = std::make_unique<TMemorySource>();
        // Only borrowed; m_source owns the dataset and frees it with the fixture.
        ds = &m_source->Make();
    }
    // Asks for "id" in small letters although the field is ID, so each use also depends on field
    // names being found regardless of case.
    int Id() const { return ds->FieldByName(QStringLiteral("id"))->AsInteger(); }
    // Walks the passing records from the first to the end. It moves the cursor: afterwards the
    // last record is current and Eof is true.
    QList<int> Ids() {
        QList<int> ids;
        for (ds->First(); !ds->Eof(); ds->Next())
            ids << Id();
        return ids;
    }

    std::unique_ptr<TDataSetSource> m_source;
    TDataSet* ds = nullptr;
};

} // namespace

TEST_P(DataSetOps, Navigation_MovesOverEveryRecordBothWays) {
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(Ids(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(Id(), 5); // Next at the end stays on the last record

    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 5);
    QList<int> back;
    // Bof turns true only when Prior is tried on the first record, so ID 1 is still collected.
    for (; !ds->Bof(); ds->Prior())
        back << Id();
    EXPECT_EQ(back, (QList<int>{5, 4, 3, 2, 1}));

    ds->First();
    // MoveBy returns how far it got. Three steps from record 1 reach 4; of ten more only one is
    // possible, which leaves record 5 current and Eof true.
    EXPECT_EQ(ds->MoveBy(3), 3);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(ds->MoveBy(10), 1);
    EXPECT_TRUE(ds->Eof());
    ds->SetRecNo(2);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_P(DataSetOps, FieldValues_ConvertAndShowNull) {
    ds->SetRecNo(4);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("QTY"))->IsNull());
    // NULL converts to 0, so only IsNull can tell it from a stored zero.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->AsInteger(), 0);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("delta"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("4"));
    // Written as try and catch because the message is checked too, which EXPECT_THROW does not do.
    // FAIL returns from the test and is not caught below.
    try {
        ds->FieldByName(QStringLiteral("NOPE"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), ds->Name() + QStringLiteral(": Field 'NOPE' not found"));
    }
}

TEST_P(DataSetOps, EditPostCancel_ChangeTheRecordAndTheSource) {
    ds->SetRecNo(2);
    ds->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    // The new text is visible before Post; Cancel must then bring back "beta".
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("changed"));
    ds->Cancel();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("beta"));

    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Bravo"));
    ds->Post();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bravo"));

    // QTY is left unset, so posting must accept a record that was filled only in part.
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(6);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Zulu"));
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 6);
    EXPECT_EQ(Id(), 6);

    ds->SetRecNo(1);
    ds->Delete();
    EXPECT_EQ(Id(), 2); // the next record becomes current
    EXPECT_EQ(ds->RecordCount(), 5);
    // The edited, the appended and the deleted record all show in one list. "Alpha" is gone,
    // "Bravo" stands for "beta" and "Zulu" comes last with ID 6.
    EXPECT_EQ(
        m_source->StoredNames(),
        (QStringList{QStringLiteral("Bravo"), QStringLiteral("Gamma"), QStringLiteral("delta"),
                     QStringLiteral("Alphabet"), QStringLiteral("Zulu")}));
}

TEST_P(DataSetOps, WritingOutsideEditState_IsRefused) {
    try {
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // Only the end is compared, which leaves open what the message puts in front.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Dataset not in edit or insert mode")));
    }
}

TEST_P(DataSetOps, Bookmarks_ReturnToTheRecordUntilItIsDeleted) {
    ds->SetRecNo(3);
    const TBookmark mark = ds->GetBookmark();
    ds->Last();
    ds->GotoBookmark(mark);
    EXPECT_EQ(Id(), 3);
    // A record inserted before it does not change what the bookmark finds.
    ds->First();
    // The new record goes in before the first, so ID 3 moves from number 3 to 4. A bookmark that
    // merely kept the number would now find ID 2.
    ds->Insert();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
    ds->Post();
    ds->GotoBookmark(mark);
    EXPECT_EQ(Id(), 3);
    // The bookmarked record is still current here, so this deletes exactly that one. BookmarkValid
    // then answers false, while GotoBookmark raises.
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), EDatabaseError);
}

TEST_P(DataSetOps, Locate_IgnoresCaseAndTakesPartialKeys) {
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int id; // 0: not found, the cursor stays
    } cases[] = {
        {"NAME", Variant(QStringLiteral("gamma")), 0, 0},
        {"NAME", Variant(QStringLiteral("gamma")), loCaseInsensitive, 3},
        {"NAME", Variant(QStringLiteral("alpha")), loCaseInsensitive | loPartialKey, 1},
        {"NAME", Variant(QStringLiteral("Alphab")), loPartialKey, 5},
        {"NAME", Variant(QStringLiteral("Alph")), 0, 0},
        {"ID;NAME", Variant(QList<Variant>{Variant(5), Variant(QStringLiteral("Alphabet"))}), 0, 5},
        {"ID;NAME", Variant(QList<Variant>{Variant(4), Variant(QStringLiteral("Alphabet"))}), 0, 0},
        {"QTY", Variant::Null(), 0, 4},
        {"QTY", Variant(QStringLiteral("30")), 0, 3},
        {"ID", Variant(QStringLiteral("x")), 0, 0}, // a key that does not convert matches none
    };
    for (const Case& c : cases) {
        // Each case starts from record 2, which no case expects to find, so staying put and
        // finding a record cannot be confused. Finding ID 1 from here also shows that the search
        // covers records before the cursor.
        ds->SetRecNo(2);
        const bool found = ds->Locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.id != 0) << c.fields << " " << c.values.ToString().toStdString();
        EXPECT_EQ(Id(), c.id ? c.id : 2) << c.fields;
    }
}

TEST_P(DataSetOps, Lookup_AnswersWithoutMoving) {
    ds->SetRecNo(2);
    // One result field gives the plain value, several give an array in the order asked. A key that
    // matches nothing gives Null, as the last Lookup shows.
    EXPECT_EQ(ds->Lookup(QStringLiteral("ID"), Variant(3), QStringLiteral("NAME")).ToString(),
              QStringLiteral("Gamma"));
    const Variant both = ds->Lookup(QStringLiteral("NAME"), Variant(QStringLiteral("Alphabet")),
                                    QStringLiteral("ID;QTY"));
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.ToArray()[0].ToInt(), 5);
    EXPECT_EQ(both.ToArray()[1].ToInt(), 50);
    EXPECT_TRUE(ds->Lookup(QStringLiteral("ID"), Variant(9), QStringLiteral("NAME")).IsNull());
    EXPECT_EQ(Id(), 2);
}

TEST_P(DataSetOps, Filters_TextAndEvent_HideRecords) {
    // The star stands for any ending, so "Alphabet" drops out although its quantity is 50. "Alpha"
    // fails on 10 and "delta" on its NULL, which leaves 2 and 3.
    ds->SetFilter(QStringLiteral("QTY > 15 AND NAME <> 'Alpha*'"));
    ds->SetFiltered(true);
    EXPECT_EQ(Ids(), (QList<int>{2, 3}));
    EXPECT_EQ(ds->RecordCount(), 2);
    ds->Last();
    // RecNo counts among the passing records: ID 3 is the second of them.
    EXPECT_EQ(ds->RecNo(), 2);

    // The event is added to the filter text, not put in its place. Of 2 and 3, which pass the
    // text, it refuses 3.
    ds->OnFilterRecord = [](TDataSet& d) {
        return d.FieldByName(QStringLiteral("ID"))->AsInteger() != 3;
    };
    ds->Refilter();
    EXPECT_EQ(Ids(), (QList<int>{2}));

    // Turning filtering off brings the five records back although text and event are both still
    // set.
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 5);

    ds->SetFilter(QStringLiteral("NAME = 'alpha*'"));
    ds->SetFilterOptions(foCaseInsensitive);
    ds->SetFiltered(true);
    // The event is still installed but refuses only ID 3. The text, now ignoring case, lets
    // "Alpha" and "Alphabet" through.
    EXPECT_EQ(Ids(), (QList<int>{1, 5}));
}

TEST_P(DataSetOps, CalculatedFields_FollowTheCurrentRecord) {
    // The calculated field is added while the dataset is closed, and reopening brings it in.
    ds->Close();
    ds->AddCalcField(QStringLiteral("DOUBLE"), ftInteger);
    // The handler may set a calculated field without Edit. For a NULL quantity it sets nothing, so
    // the value of the record before must already be gone: moving from record 3 to 4 expects NULL
    // and not 60.
    ds->OnCalcFields = [](TDataSet& d) {
        TField* qty = d.FieldByName(QStringLiteral("QTY"));
        if (!qty->IsNull())
            d.FieldByName(QStringLiteral("DOUBLE"))->SetAsInteger(qty->AsInteger() * 2);
    };
    if (!GetParam()) {
        // A memory dataset loses its records when closed: fill it again.
        ds->Open();
        // Three values are given though there are now four fields; DOUBLE comes from the handler.
        for (const TRow& r : Rows)
            static_cast<TqzMemDataset*>(ds)->AppendRecord(
                {Variant(r.Id), Variant(QString::fromLatin1(r.Name)), r.Qty});
    } else {
        ds->Open();
    }
    ds->SetRecNo(3);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("DOUBLE"))->AsInteger(), 60);
    ds->Next();
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("DOUBLE"))->IsNull());
    // Filters see calculated values too.
    ds->SetFilter(QStringLiteral("DOUBLE >= 60"));
    // The doubled quantities are 20, 40, 60, NULL and 100, so records 3 and 5 pass.
    ds->SetFiltered(true);
    EXPECT_EQ(Ids(), (QList<int>{3, 5}));
}

TEST_P(DataSetOps, Events_ComeBeforeAndAfterEachChange) {
    QStringList log;
    // Makes a handler that adds its name to the log. The log is held by reference, so all the
    // handlers write to the same list in the order they run.
    auto note = [&log](const char* text) { return [&log, text](TDataSet&) { log << text; }; };
    ds->BeforeEdit = note("BeforeEdit");
    ds->AfterEdit = note("AfterEdit");
    ds->BeforePost = note("BeforePost");
    ds->AfterPost = note("AfterPost");
    ds->BeforeScroll = note("BeforeScroll");
    ds->AfterScroll = note("AfterScroll");
    ds->BeforeDelete = note("BeforeDelete");
    ds->AfterDelete = note("AfterDelete");
    // Values set here belong to the new record before the caller sees it: the check after Append
    // finds 99 without any assignment in between.
    ds->OnNewRecord = [&log](TDataSet& d) {
        log << "OnNewRecord";
        d.FieldByName(QStringLiteral("ID"))->SetAsInteger(99);
    };
    ds->Edit();
    ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(11);
    ds->Next(); // posts the edit first
    ds->Append();
    EXPECT_EQ(Id(), 99);
    ds->Post();
    ds->Delete();
    // The scroll pair appears once, for Next, and comes after the post that Next caused. Neither
    // Append nor Delete adds one, and Append reports OnNewRecord.
    EXPECT_EQ(log, (QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                                "BeforeScroll", "AfterScroll", "OnNewRecord", "BeforePost",
                                "AfterPost", "BeforeDelete", "AfterDelete"}));

    // A "before" event that raises refuses the change.
    ds->BeforeDelete = [](TDataSet&) { throw Exception(QStringLiteral("no")); };
    ds->First();
    EXPECT_THROW(ds->Delete(), Exception);
    // One record was appended and deleted above, so the count is five again, and the refused
    // delete must leave it there.
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_P(DataSetOps, TableModel_ShowsPassingRecordsWithoutMoving) {
    // The model reads the dataset by row, so the view can show any record while the cursor stays
    // on record 2.
    TDataSetTableModel model(ds);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    ds->SetRecNo(2);
    // Model rows start at 0: row 2 is record 3, and column 1 is NAME.
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("Gamma"));
    EXPECT_FALSE(model.data(model.index(3, 2)).isValid()); // null
    EXPECT_EQ(Id(), 2);
    ds->SetFilter(QStringLiteral("ID >= 4"));
    ds->SetFiltered(true);
    // The model was built before the filter was set and must follow it. Row 1 is then the second
    // passing record, ID 5.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Alphabet"));
}

// Runs each DataSetOps test twice. The lambda turns the parameter into a readable suffix, Memory
// or SQLiteTable; GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(MemoryAndSQLite, DataSetOps, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("SQLiteTable") : std::string("Memory");
                         });

// ---------------------------------------------------------------- query specifics

namespace {

// The source must be declared before conn, because members are initialised in that order and conn
// refers to a connection inside it.
class QueryTest : public ::testing::Test {
protected:
    TSQLiteSource source;
    TTestSQLiteConnection& conn = source.Connection();
};

} // namespace

TEST_F(QueryTest, Parameters_MatchIgnoringCaseAndMustBeGiven) {
    // :MinQty and :minqty are the same parameter, so two are counted: it and :Span. Only the first
    // has a value at this point.
    std::unique_ptr<TDataSet> q(conn.OpenQuery(
        nullptr, QStringLiteral("SELECT ID FROM T WHERE QTY >= :MinQty AND QTY <= :minqty + :Span"),
        {{QStringLiteral("MINQTY"), Variant(20)}}, false));
    ASSERT_EQ(q->Params().Count(), 2);
    try {
        q->Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No value for parameter 'Span'"));
    }
    // A failed Open leaves the dataset closed, so the missing value can be given and Open tried
    // again. With 10 the range is 20 to 30, records 2 and 3.
    EXPECT_FALSE(q->Active());
    q->ParamByName(QStringLiteral("span")).Value = Variant(10);
    q->Open();
    QList<int> ids;
    for (; !q->Eof(); q->Next())
        ids << q->Field(0)->AsInteger();
    EXPECT_EQ(ids, (QList<int>{2, 3}));
}

TEST_F(QueryTest, QuotesCommentsAndCasts_AreNoParameters) {
    // The colons before a, b, c and d stand in a text, a quoted name, a block comment and a line
    // comment. The line break ends the last one, so :name is a real parameter.
    std::unique_ptr<TDataSet> q(conn.OpenQuery(
        nullptr,
        QStringLiteral("SELECT ':a', \":b\" AS \"x:y\", CAST(ID AS TEXT) /* :c */ FROM T -- :d\n"
                       "WHERE NAME = :name"),
        {{QStringLiteral("name"), Variant(QStringLiteral("it's"))}}, false));
    ASSERT_EQ(q->Params().Count(), 1);
    q->Open();
    // No name in T is "it's", so the empty result shows that the WHERE clause took effect and that
    // the quote went in as part of the value.
    EXPECT_TRUE(q->IsEmpty());
}

TEST_F(QueryTest, OneWay_ReadsForwardOnlyAndKeepsNothing) {
    TqzSqlQuery q(conn.SqlConnectionName());
    // Set before Open. Rows that were passed are not kept, so going back, starting over and
    // editing each raise an error, and the record count is unknown, given as -1.
    q.SetUniDirectional(true);
    q.SetSQLText(QStringLiteral("SELECT ID FROM T ORDER BY ID"));
    q.Open();
    int sum = 0;
    for (; !q.Eof(); q.Next())
        sum += q.Field(0)->AsInteger();
    EXPECT_EQ(sum, 15);
    EXPECT_EQ(q.RecordCount(), -1);
    EXPECT_THROW(q.Prior(), EDatabaseError);
    EXPECT_THROW(q.First(), EDatabaseError);
    EXPECT_THROW(q.Edit(), EDatabaseError);
}

TEST_F(QueryTest, AQueryWithoutUpdateTable_IsReadOnly) {
    std::unique_ptr<TDataSet> q(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT * FROM T"), {}, false));
    q->Open();
    try {
        // The refusal comes at Edit itself, before a value could be changed. The dataset from
        // OpenTable in TSQLiteSource accepts the same call.
        q->Edit();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot modify a read-only dataset"));
    }
}

TEST_F(QueryTest, AFailureHalfWayThroughReading_IsReportedAndTheDatasetStaysUsable) {
    // Ten rows; reading the seventh fails.
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE N (V INT)"), {});
    for (int i = 1; i <= 10; ++i)
        conn.ExecuteQuery(QStringLiteral("INSERT INTO N VALUES (:v)"),
                          {{QStringLiteral("v"), Variant(i)}});
    TqzSqlQuery q(conn.SqlConnectionName());
    // json() raises "malformed JSON" on the seventh row only.
    q.SetSQLText(QStringLiteral("SELECT V, json(CASE WHEN V = 7 THEN '{bad' ELSE '1' END) FROM N"));
    q.Open();
    int read = 0;
    try {
        // The sixth record is counted before Next tries to read the seventh, so the error arrives
        // with read at 6 and the cursor still on that record.
        for (; !q.Eof(); q.Next())
            ++read;
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("malformed JSON")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(read, 6);
    EXPECT_EQ(q.Field(0)->AsInteger(), 6);
    // What was read stays: counting, moving back and locating work on it.
    EXPECT_EQ(q.RecordCount(), 6);
    q.First();
    EXPECT_EQ(q.Field(0)->AsInteger(), 1);
    // The key lies within the six records already read, so the search need not go back to the
    // failing row.
    EXPECT_TRUE(q.Locate(QStringLiteral("V"), Variant(4), 0));
    q.Last();
    EXPECT_EQ(q.Field(0)->AsInteger(), 6);
}

// The grids' model over a large query reads a page of rows and more as the view asks
// (rowsInserted for each), never moving the cursor; the source counts every row without the
// dataset reading them, again after a change; with a filter of the dataset's own the count is
// known only once every record is read.
TEST_F(QueryTest, TableModel_ReadsRowsAsTheyAreShown) {
    const int rows = 3000;
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE BIG (ID INTEGER PRIMARY KEY, V TEXT)"), {});
    // The recursive part counts from 1 to the limit, which fills the table in one statement: ID 42
    // gets the text v42.
    conn.ExecuteQuery(QStringLiteral("INSERT INTO BIG WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                     "SELECT i + 1 FROM n WHERE i < %1) SELECT i, 'v' || i FROM n")
                          .arg(rows),
                      {});
    TqzSqlQuery q(conn.SqlConnectionName());
    q.SetSQLText(QStringLiteral("SELECT ID, V FROM BIG ORDER BY ID;"));
    // Naming the table to update is what permits the Delete further down; the query test above
    // shows an edit refused without it.
    q.SetUpdateTable(QStringLiteral("BIG"));
    q.Open();
    TDataSetTableModel model(&q);
    // Pages through a model to its end and compares what it announced with what it shows. Expects
    // a model that has read no more than its first page, and the cursor on record 1.
    const auto checkPaging = [&q](TDataSetTableModel& m, int all, int lastId) {
        const int first = m.rowCount();
        EXPECT_GE(first, TDataSetTableModel::PageRows);
        EXPECT_LE(first, TDataSetTableModel::PageRows + 1); // and the record the cursor is on
        EXPECT_TRUE(m.canFetchMore());
        int inserted = 0;
        // Both ends of the range are included, hence the + 1: rows 100 to 199 are 100 rows.
        const auto connection = QObject::connect(
            &m, &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex&, int from, int to) { inserted += to - from + 1; });
        while (m.canFetchMore())
            m.fetchMore();
        // The handler refers to the local inserted, so it is disconnected before this call
        // returns.
        QObject::disconnect(connection);
        EXPECT_EQ(m.rowCount(), all);
        // A row announced twice or not at all would break this sum, even where the final row count
        // is right.
        EXPECT_EQ(first + inserted, all);
        EXPECT_EQ(m.data(m.index(all - 1, 0)).toInt(), lastId);
        EXPECT_EQ(q.RecNo(), 1) << "reading rows does not move the cursor";
    };
    EXPECT_EQ(q.CountWithoutReading(), rows);
    EXPECT_LE(q.FetchedCount(), TDataSetTableModel::PageRows + 1) << "counted, not read";
    EXPECT_EQ(model.data(model.index(41, 1)).toString(), QStringLiteral("v42"));
    checkPaging(model, rows, rows);

    // A change is counted again by the source.
    q.Delete();
    // The count from before the delete must not be reused; the source has one row less now. The
    // model follows too, with ID 2 in its first row.
    EXPECT_EQ(q.CountWithoutReading(), rows - 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 2);

    // Passing records are known only by reading them.
    q.SetFilter(QStringLiteral("ID <= 1000"));
    q.SetFiltered(true);
    // Closing drops the records read so far. Otherwise the paging above would have left them all
    // read and the count known at once.
    q.Close();
    q.Open();
    EXPECT_EQ(q.CountWithoutReading(), -1);
    TDataSetTableModel paged(&q);
    checkPaging(paged, 999, 1000); // 2 .. 1000
    // Paging has read every record by now, so the number that pass is known where it was -1
    // before.
    EXPECT_EQ(q.CountWithoutReading(), 999);
}

// A count taken on another thread, on a connection of its own, is offered only where that
// connection sees the rows the query's own sees, and then gives the same count as the query's
// connection with the query's parameters.
TEST_F(QueryTest, DetachedCounter_OnlyWhereAnotherConnectionSeesTheSameRows) {
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE BIG (ID INTEGER PRIMARY KEY)"), {});
    conn.ExecuteQuery(QStringLiteral("INSERT INTO BIG WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                     "SELECT i + 1 FROM n WHERE i < 3000) SELECT i FROM n"),
                      {});
    const QString sql = QStringLiteral("SELECT ID FROM BIG WHERE ID <= :Top");
    // The counter's answer on a thread of its own; -2 when none is offered.
    const auto detached = [](TqzSqlQuery& q) {
        // An empty function means that no counter is offered, and the lambda reports that as -2.
        const std::function<int()> counter = q.DetachedCounter();
        if (!counter)
            return -2;
        int count = -3;
        // The thread writes count through a reference; join must come before it is read and before
        // the variable goes out of scope. The -3 would remain if the counter never assigned an
        // answer.
        std::thread worker([&] { count = counter(); });
        worker.join();
        return count;
    };
    // The text is set before the parameter, which exists only once the SQL naming it is known. The
    // IDs run from 1 to 3000, so the expected count equals Top.
    const auto open = [&](TqzSqlQuery& q, int top) {
        q.SetSQLText(sql);
        q.ParamByName(QStringLiteral("Top")).Value = Variant(top);
        q.Open();
    };

    TqzSqlQuery q(conn.SqlConnectionName());
    open(q, 2500);
    EXPECT_EQ(detached(q), 2500);
    EXPECT_EQ(q.CountWithoutReading(), 2500);
    // The count just made on the query's own connection is remembered, and a second one on a
    // thread has nothing to add.
    EXPECT_EQ(detached(q), -2) << "counted already";
    q.Close();
    // Twenty rows fit in what the next line fetches, so the dataset has reached the end and knows
    // the number itself.
    open(q, 20);
    q.FetchMore(TDataSetTableModel::PageRows);
    EXPECT_EQ(detached(q), -2) << "every row read";

    // Rows not committed yet are this connection's alone.
    conn.StartTransaction();
    // ID 0 also satisfies the condition, so this connection counts 2501 rows while another would
    // still count 2500.
    conn.ExecuteQuery(QStringLiteral("INSERT INTO BIG VALUES (0)"), {});
    q.Close();
    open(q, 2500);
    EXPECT_EQ(detached(q), -2);
    EXPECT_EQ(q.CountWithoutReading(), 2501);
    // The query is closed before the rollback takes away a row it may have read.
    q.Close();
    conn.Rollback();

    // A temporary table may stand for a table of the same name.
    conn.ExecuteQuery(QStringLiteral("CREATE TEMP TABLE SCRATCH (A INT)"), {});
    // SCRATCH does not occur in the query; that the connection has a temporary table is enough for
    // no counter to be offered.
    open(q, 2500);
    EXPECT_EQ(detached(q), -2);
    q.Close();

    // A :memory: database belongs to the connection that opened it. Another one opening the same
    // name would get an empty database of its own, so the count has to come from this connection.
    TTestSQLiteConnection memory;
    memory.SetDatabaseFile(QStringLiteral(":memory:"));
    memory.Open();
    memory.ExecuteQuery(QStringLiteral("CREATE TABLE BIG (ID INTEGER PRIMARY KEY)"), {});
    memory.ExecuteQuery(QStringLiteral("INSERT INTO BIG WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                       "ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i FROM n"),
                        {});
    TqzSqlQuery inMemory(memory.SqlConnectionName());
    open(inMemory, 2500);
    EXPECT_EQ(detached(inMemory), -2);
    EXPECT_EQ(inMemory.CountWithoutReading(), 2500);

    // An attached database may hold a table of the same name; once detached, counted again.
    const QString folder = NewTestFolder(QStringLiteral("detached"));
    TTestSQLiteConnection file;
    file.SetDatabaseFile(folder + QStringLiteral("/big.sqlite"));
    file.Open();
    file.ExecuteQuery(QStringLiteral("CREATE TABLE BIG (ID INTEGER PRIMARY KEY)"), {});
    file.ExecuteQuery(QStringLiteral("INSERT INTO BIG WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                     "ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i FROM n"),
                      {});
    file.ExecuteQuery(
        QStringLiteral("ATTACH DATABASE '%1' AS other").arg(folder + QStringLiteral("/o.sqlite")),
        {});
    TqzSqlQuery withAttached(file.SqlConnectionName());
    open(withAttached, 2500);
    // The query names only BIG from the main file, yet the attached database alone rules the
    // counter out.
    EXPECT_EQ(detached(withAttached), -2);
    withAttached.Close();
    file.ExecuteQuery(QStringLiteral("DETACH DATABASE other"), {});
    open(withAttached, 2500);
    // The decision follows the connection's present state: with the database detached and the
    // query opened again, the same object offers a counter.
    EXPECT_EQ(detached(withAttached), 2500);
}
