// The connection base: the kinds registry, storage inside an owner, Assign, ModifyString,
// the runtime caches, and the query operations over the SQLite test kind.

#include "TestSQLiteConnection.h"
#include "connections/qzMemDataset.h"
#include "connections/qzSqlQuery.h"
#include "stream/qzClassRegistry.h"
#include "stream/qzComponentStream.h"

#include "support/LikeFilterCheck.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A second kind, only to tell kinds apart.
class TTestOtherConnection : public TTestSQLiteConnection {
    Q_OBJECT
public:
    using TTestSQLiteConnection::TTestSQLiteConnection;
    QString ConnectionName() const override { return QStringLiteral("Other"); }
};

// An owner that keeps a connection as the database actions do: the kind's class name first,
// then the connection as a sub-object.
class TTestConnectionOwner : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)
    Q_PROPERTY(TConnection* Connection READ Connection)
public:
    using TComponent::TComponent;
    // The ConnectionString property stands before Connection, and the stored text keeps that
    // order: reading the kind back runs the setter, so the sub-object exists by the time its own
    // settings arrive.
    QString ConnectionString() const { return m_kind; }
    // Replaces the connection with a new one of the given kind. The old one is dropped before the
    // lookup, so a failed lookup ends with a null Connection() and not with a connection of the
    // former kind, while m_kind still holds the name that was asked for.
    void SetConnectionString(const QString& kind) {
        m_kind = kind;
        m_connection.reset();
        try {
            // CreateConnection hands over a raw pointer; the unique_ptr takes ownership at once.
            m_connection.reset(CreateConnection(kind));
        } catch (const EClassNotFound&) {
            // An unknown kind leaves the owner without a connection.
        }
    }
    // The owner keeps the connection: the pointer is null for an unknown kind and dangles after
    // the next SetConnectionString or once the owner is gone.
    TConnection* Connection() const { return m_connection.get(); }

private:
    QString m_kind;
    std::unique_ptr<TConnection> m_connection;
};

// Runs from every SetUp, but the static flag lets the registrations happen once per process. Their
// order matters, because the registry test expects ConnectionKinds() to list the kinds in just
// this order.
void RegisterTestKinds() {
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterConnectionClass<TTestSQLiteConnection>();
    RegisterConnectionClass<TTestOtherConnection>();
    RegisterConnectionClass<TTestSQLiteConnection>(); // a second registration adds nothing
    // The owner goes into the general class registry only and not among the connection kinds. The
    // registry test needs such a class to show that CreateConnection refuses a name that is
    // registered but is no connection.
    RegisterClass<TTestConnectionOwner>();
}

// Gives each test an open connection to c.sqlite with a table T of three rows: (1, n1), (2, n2)
// and (3, n3). Many expected counts and names below rest on these rows, so changing them means
// changing those tests too.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestKinds();
        dir = NewTestFolder(QStringLiteral("connection"));
        conn.SetDatabaseFile(dir + QStringLiteral("/c.sqlite"));
        conn.Open();
        // A plain CREATE TABLE fails where T exists already, so the folder must not hold a
        // c.sqlite from an earlier test.
        conn.ExecuteQuery(
            QStringLiteral("CREATE TABLE T (ID INT NOT NULL UNIQUE, NAME VARCHAR(20))"), {});
        for (int i = 1; i <= 3; ++i)
            conn.ExecuteQuery(QStringLiteral("INSERT INTO T VALUES (:i, :n)"),
                              {{QStringLiteral("i"), Variant(i)},
                               {QStringLiteral("n"), Variant(QStringLiteral("n%1").arg(i))}});
    }
    // Queries held in a test's local variables are destroyed before TearDown runs, so none of them
    // outlives the open connection.
    void TearDown() override { conn.Close(); }

    // The cast is unchecked: pass only datasets that came from the connection's OpenQuery. A
    // TqzMemDataset here would be undefined behaviour.
    QString SQLOf(TDataSet& ds) { return static_cast<TqzSqlQuery&>(ds).SQLText(); }

    QString dir;
    TTestSQLiteConnection conn;
};

} // namespace

TEST_F(ConnectionTest, Registry_KeepsOrderAndCreatesByName) {
    // Three registrations leave two entries, since the repeated kind keeps its first place. The
    // comparison is exact, so registering a further kind anywhere in this test program means
    // extending the list.
    EXPECT_EQ(ConnectionKinds(), (QStringList{QStringLiteral("TTestSQLiteConnection"),
                                              QStringLiteral("TTestOtherConnection")}));
    // The caller owns what CreateConnection returns. The checks after it pin the state of a fresh
    // connection: SELECT validation on, not coded, no SQL and closed.
    std::unique_ptr<TConnection> c(CreateConnection(QStringLiteral("TTestOtherConnection")));
    EXPECT_EQ(c->ConnectionName(), QStringLiteral("Other"));
    EXPECT_TRUE(c->ValidateSelect());
    EXPECT_FALSE(c->Coded());
    EXPECT_TRUE(c->SQL().isEmpty());
    EXPECT_FALSE(c->Active());
    try {
        CreateConnection(QStringLiteral("TConnectionBDE"));
        FAIL() << "no error";
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Class TConnectionBDE not found"));
    }
    // A registered class that is no connection is not made as one.
    EXPECT_THROW(CreateConnection(QStringLiteral("TTestConnectionOwner")), EClassNotFound);
}

TEST_F(ConnectionTest, Storage_WritesTheKindThenItsSettings) {
    TTestConnectionOwner owner;
    owner.SetConnectionString(QStringLiteral("TTestSQLiteConnection"));
    // The cast relies on the kind set one line earlier; another class name there would make it
    // wrong.
    auto* c = static_cast<TTestSQLiteConnection*>(owner.Connection());
    c->SetCoded(true);
    c->SetDatabaseFile(QStringLiteral("/data/x.sqlite"));
    c->SetSQL({QStringLiteral("SELECT 1")});
    const QString text = WriteComponentToText(&owner);
    // indexOf answers -1 for a missing text. Asking for kind >= 0 and then for rising positions
    // therefore proves in one expression that all three lines are present and in order.
    const int kind =
        int(text.indexOf(QStringLiteral("ConnectionString = 'TTestSQLiteConnection'")));
    const int coded = int(text.indexOf(QStringLiteral("Connection.Coded = True")));
    const int file = int(text.indexOf(QStringLiteral("Connection.Database = '/data/x.sqlite'")));
    EXPECT_TRUE(kind >= 0 && coded > kind && file > coded) << text.toStdString();
    // SQL was set to a statement above and still must not be written; the connection read back
    // below accordingly has an empty SQL().
    EXPECT_FALSE(text.contains(QStringLiteral("Connection.SQL")));
    EXPECT_FALSE(text.contains(QStringLiteral("Timeout"))); // at its default

    TTestConnectionOwner read;
    // The fresh owner starts without a connection. The ConnectionString line creates one of the
    // right kind, and the Connection.* lines then fill it.
    ReadComponentFromText(&read, text);
    auto* back = qobject_cast<TTestSQLiteConnection*>(read.Connection());
    // A fatal check, because the lines after it dereference the pointer.
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Coded());
    EXPECT_EQ(back->DatabaseFile(), QStringLiteral("/data/x.sqlite"));
    EXPECT_TRUE(back->SQL().isEmpty());

    // A kind that is not registered leaves the owner without a connection; the reader reports
    // the lines it cannot place and goes on.
    QString unknown = text;
    // Only the quoted kind name changes. The Connection.* lines stay in the text and now have no
    // object to go to, which is what makes the reader report.
    unknown.replace(QStringLiteral("'TTestSQLiteConnection'"), QStringLiteral("'TConnectionBDE'"));
    TTestConnectionOwner lost;
    QStringList reports;
    // Answering true tells the reader to carry on after a report, so the read ends without an
    // exception and the state it leaves can be checked.
    ReadComponentFromText(&lost, unknown, [&reports](const QString& m) {
        reports << m;
        return true;
    });
    EXPECT_EQ(lost.Connection(), nullptr);
    EXPECT_FALSE(reports.isEmpty());
}

TEST_F(ConnectionTest, Assign_CopiesTheSameKindOnly) {
    TTestSQLiteConnection source;
    source.SetCoded(true);
    source.SetDatabaseFile(QStringLiteral("a.sqlite"));
    source.SetTimeout(9);
    TTestSQLiteConnection copy;
    // Neither connection has been opened: Assign copies settings alone and needs no database.
    copy.Assign(source);
    EXPECT_TRUE(copy.Coded());
    EXPECT_EQ(copy.DatabaseFile(), QStringLiteral("a.sqlite"));
    EXPECT_EQ(copy.Timeout(), 9);

    // TTestOtherConnection derives from the source's class, yet the assignment is refused: the
    // kinds must be the same, and a common base is not enough.
    TTestOtherConnection other;
    try {
        other.Assign(source);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Cannot assign a TTestSQLiteConnection to a TTestOtherConnection."));
    }
    // The source is coded, so a false here shows that the refusal came before this setting was
    // copied.
    EXPECT_FALSE(other.Coded());
}

TEST_F(ConnectionTest, ModifyString_RewritesSettingsOnOpen) {
    TTestSQLiteConnection c;
    // With no handler installed the text comes back unchanged, placeholder included.
    EXPECT_EQ(c.ModifyString(QStringLiteral("%ReportFolder%/r.sqlite")),
              QStringLiteral("%ReportFolder%/r.sqlite"));
    c.SetDatabaseFile(QStringLiteral("%ReportFolder%/r.sqlite"));
    // The handler edits the text in place through the reference. The lambda captures this for dir,
    // so the connection must not outlive the fixture; here it is a local of the test.
    c.OnModifyString = [this](TConnection&, QString& text) {
        text.replace(QStringLiteral("%ReportFolder%"), dir);
    };
    c.Open();
    EXPECT_TRUE(c.Active());
    // SQLite may put off creating a file until something is written, so a table is made before the
    // test looks for the file.
    c.ExecuteQuery(QStringLiteral("CREATE TABLE R (X INT)"), {});
    c.Close();
    EXPECT_FALSE(c.Active());
    // The file lies in the test folder, which proves that Open passed the database name through
    // the handler and did not use the placeholder as a path.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/r.sqlite")));
}

TEST_F(ConnectionTest, RuntimeCaches_AskTheDatabaseOnce) {
    // The first call fills the cache. LATER is created afterwards, so the unchanged second answer
    // and the count of one question show that the list is not read again.
    EXPECT_EQ(conn.RuntimeTables(), QStringList{QStringLiteral("T")});
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE LATER (X INT)"), {});
    EXPECT_EQ(conn.RuntimeTables(), QStringList{QStringLiteral("T")});
    EXPECT_EQ(conn.TablesAsked, 1);
    // Not listed: none, although the database has it now.
    EXPECT_EQ(conn.RuntimeFields(QStringLiteral("LATER")), nullptr);
    // The lookup ignores case: "t" finds T.
    const QStringList* fields = conn.RuntimeFields(QStringLiteral("t"));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(*fields, (QStringList{QStringLiteral("ID"), QStringLiteral("NAME")}));
    // Both spellings give the very same pointer, so they share one cached list. The result belongs
    // to the connection and is not for the caller to free.
    EXPECT_EQ(conn.RuntimeFields(QStringLiteral("T")), fields);
    // One question covers both spellings of T. The request for LATER was turned away by the cached
    // table list and asked the database nothing.
    EXPECT_EQ(conn.FieldsAsked, 1);
}

TEST_F(ConnectionTest, CheckSelect_RefusesChangesByTheirFirstWord) {
    struct Case {
        const char* sql;
        bool refused;
    } cases[] = {
        {"  delete from T", true},
        {"Update T SET NAME = 'x'", true},
        {"\t\ninsert into T VALUES (9, 'x')", true},
        {"SELECT * FROM deleted_rows", false},
        {"DROP TABLE T", false},
        {"updated", true}, // the first six characters only
        {"", false},
    };
    // A case passes in one of two ways: OpenQuery returns and the case was not marked as refused,
    // or it throws and the case was. Leading blanks, tabs and line breaks are skipped and case is
    // ignored, so "  delete from T" is refused, while "updated" is refused because its first six
    // characters read "update".
    for (const Case& c : cases) {
        try {
            // The final false leaves the query unopened. This is why a SELECT from the missing
            // table deleted_rows can stand among the accepted cases: only the check on the text is
            // tested.
            std::unique_ptr<TDataSet> q(
                conn.OpenQuery(nullptr, QString::fromLatin1(c.sql), {}, false));
            EXPECT_FALSE(c.refused) << c.sql;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(c.refused) << c.sql;
            EXPECT_EQ(e.Message(), QStringLiteral("Only SELECT can be used in OpenQuery"));
        }
    }
    // With validation off the same kind of statement yields a query object.
    conn.SetValidateSelect(false);
    std::unique_ptr<TDataSet> q(
        conn.OpenQuery(nullptr, QStringLiteral("DELETE FROM T"), {}, false));
    EXPECT_NE(q, nullptr);
}

TEST_F(ConnectionTest, ApplyFilter_AddsConditionsAndTheirParameters) {
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE F (A VARCHAR(10), B INT, C VARCHAR(10))"), {});
    // The row "ab%" holds a real percent sign, to tell an equality with the turned text from a
    // wildcard match.
    for (const auto& [a, b, c] : {std::tuple{"abc", 3, "xy"}, std::tuple{"abd", 6, "xz"},
                                  std::tuple{"b", 2, "x"}, std::tuple{"ab%", 1, "xq"}})
        conn.ExecuteQuery(QStringLiteral("INSERT INTO F VALUES (:a, :b, :c)"),
                          {{QStringLiteral("a"), Variant(QString::fromLatin1(a))},
                           {QStringLiteral("b"), Variant(b)},
                           {QStringLiteral("c"), Variant(QString::fromLatin1(c))}});
    // One item of each form: the equality binds one parameter, BETWEEN binds two named with From
    // and To, and LIKE binds one and gets a "%" added at its end.
    const TOrvaneFilterItems filters{
        {QStringLiteral("A"), foEqual, ftString, Variant(QStringLiteral("ab*")), Variant()},
        {QStringLiteral("B"), foBetween, ftInteger, Variant(1), Variant(5)},
        {QStringLiteral("C"), foLike, ftString, Variant(QStringLiteral("x")), Variant()},
    };
    std::unique_ptr<TDataSet> q(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT A FROM F"), {}, false));
    // ApplyFilter rewrites the statement from the base text, binds the values and leaves the query
    // open. Of the four rows only ("ab%", 1, "xq") meets all three conditions; "abc" has a fitting
    // B and C but is not equal to "ab%".
    conn.ApplyFilter(*q, QStringLiteral("SELECT A FROM F"), {}, filters);
    EXPECT_EQ(SQLOf(*q), QStringLiteral("SELECT A FROM F\n WHERE \n(A = :FltA AND B BETWEEN "
                                        ":FltBFrom AND :FltBTo AND C LIKE :FltC ESCAPE '!')"));
    EXPECT_EQ(q->ParamByName(QStringLiteral("FltA")).Value.ToString(), QStringLiteral("ab%"));
    EXPECT_EQ(q->ParamByName(QStringLiteral("FltBFrom")).Value.ToInt(), 1);
    EXPECT_EQ(q->ParamByName(QStringLiteral("FltBTo")).Value.ToInt(), 5);
    EXPECT_EQ(q->ParamByName(QStringLiteral("FltC")).Value.ToString(), QStringLiteral("x%"));
    // Fatal, because counting records and reading fields need an open query.
    ASSERT_TRUE(q->Active());
    // The equal item compares with the turned text as it is: only the row "ab%".
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->Field(0)->AsString(), QStringLiteral("ab%"));

    const TOrvaneFilterItems like{
        {QStringLiteral("A"), foLike, ftString, Variant(QStringLiteral("ab*")), Variant()}};
    // A lower-case where clause is found too; the conditions do not pile up.
    conn.ApplyFilter(*q, QStringLiteral("select A from F where B > :min"),
                     {{QStringLiteral("MIN"), Variant(2)}}, like);
    EXPECT_EQ(SQLOf(*q),
              QStringLiteral("select A from F where B > :min\n AND \n(A LIKE :FltA ESCAPE '!')"));
    // The "*" becomes "%", and LIKE adds its own "%" behind it, hence two. The doubled sign
    // matches the same texts as a single one.
    EXPECT_EQ(q->ParamByName(QStringLiteral("FltA")).Value.ToString(), QStringLiteral("ab%%"));
    // The :min of the base text is bound from MIN, so names match whatever their case. B > 2
    // leaves abc (3) and abd (6); the row "ab%" has B = 1 and falls out although its text would
    // match.
    EXPECT_EQ(q->RecordCount(), 2); // abc and abd

    // An empty filter list gives back the bare base text, with no WHERE, and all four rows return.
    // Each call starts from the text passed in and not from the query's current one.
    conn.ApplyFilter(*q, QStringLiteral("SELECT A FROM F"), {}, {});
    EXPECT_EQ(SQLOf(*q), QStringLiteral("SELECT A FROM F"));
    EXPECT_EQ(q->RecordCount(), 4);

    // A memory dataset has no SQL to rewrite, so ApplyFilter answers with an exception. Unlike
    // SQLOf above, it checks the type of the dataset.
    TqzMemDataset other;
    EXPECT_THROW(conn.ApplyFilter(other, QStringLiteral("SELECT A FROM F"), {}, filters),
                 EInvalidCast);
}

// A "%", "_" or "!" typed into a LIKE filter's value matches itself; "*" stays the wildcard.
TEST_F(ConnectionTest, ApplyFilter_TypedLikeCharactersMatchThemselves) {
    // The helper answers with a text; an empty one means that every check in it held, and
    // otherwise the text appears in the failure output.
    EXPECT_EQ(CheckTypedLikeFilter(conn), QString());
}

TEST_F(ConnectionTest, BuildSQLFromFilter_ForEveryOperator) {
    struct Case {
        TFilterOperator op;
        const char* text;
    } cases[] = {
        {foEqual, "F = :FltF"},
        {foBetween, "F BETWEEN :FltFFrom AND :FltFTo"},
        {foLike, "F LIKE :FltF ESCAPE '!'"},
        {foNotEqual, "F <> :FltF"},
        {foGreater, "F > :FltF"},
        {foGreaterOrEqual, "F >= :FltF"},
        {foLess, "F < :FltF"},
        {foLessOrEqual, "F <= :FltF"},
    };
    // Every item carries both values, 1 and 2, yet only BETWEEN names two parameters. The values
    // never enter the text, only names built from "Flt" and the field. The parentheses seen in
    // ApplyFilter's statements are not part of this result either.
    for (const Case& c : cases)
        EXPECT_EQ(TConnection::BuildSQLFromFilter(
                      {{QStringLiteral("F"), c.op, ftInteger, Variant(1), Variant(2)}}),
                  QString::fromLatin1(c.text));
    EXPECT_EQ(TConnection::BuildSQLFromFilter({}), QString());
    // Each "*" is replaced one for one and neighbours are not merged, so "*a**" gives "%a%%".
    EXPECT_EQ(TConnection::ReplaceWildCard(QStringLiteral("*a**")), QStringLiteral("%a%%"));
}

TEST_F(ConnectionTest, Find_AddsTheKeyConditionWithItsParameter) {
    // The key field is ID and the parameter is given as "id": the two are matched without regard
    // to case.
    EXPECT_EQ(conn.Find(QStringLiteral("SELECT NAME FROM T"), QStringLiteral("ID"),
                        QStringLiteral("NAME"), {{QStringLiteral("id"), Variant(2)}})
                  .ToString(),
              QStringLiteral("n2"));
    // The key condition must join the WHERE already there. Row 3 is the one with the key, but its
    // name n3 is what :skip shuts out, so both conditions together leave no row and the result is
    // null. Had the key condition replaced the old one, "n3" would come back.
    EXPECT_EQ(conn.Find(QStringLiteral("SELECT * FROM T where NAME <> :skip"), QStringLiteral("ID"),
                        QStringLiteral("NAME"),
                        {{QStringLiteral("ID"), Variant(3)},
                         {QStringLiteral("SKIP"), Variant(QStringLiteral("n3"))}})
                  .IsNull(),
              true);
    // No row with the key gives a null value and no error, whereas an unknown result field, tested
    // next, raises one.
    EXPECT_TRUE(conn.Find(QStringLiteral("SELECT NAME FROM T"), QStringLiteral("ID"),
                          QStringLiteral("NAME"), {{QStringLiteral("ID"), Variant(9)}})
                    .IsNull());
    EXPECT_THROW(conn.Find(QStringLiteral("SELECT NAME FROM T"), QStringLiteral("ID"),
                           QStringLiteral("NOPE"), {{QStringLiteral("ID"), Variant(1)}}),
                 EDatabaseError);
    // The key value never given is an error, not a comparison with NULL.
    EXPECT_THROW(conn.Find(QStringLiteral("SELECT NAME FROM T"), QStringLiteral("ID"),
                           QStringLiteral("NAME"), {}),
                 EDatabaseError);
}

TEST_F(ConnectionTest, ProcessParameters_ListsEachNameOnce) {
    TOrvaneParams list;
    conn.ProcessParameters(
        QStringLiteral("SELECT * FROM T WHERE ID = :Id AND NAME = :name OR ID = :ID"), list);
    // :Id and :ID count as one parameter, which keeps its first spelling and its place in the
    // text. The size check is fatal because the entries are indexed right after it.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].ParamName, QStringLiteral("Id"));
    EXPECT_EQ(list[1].ParamName, QStringLiteral("name"));
    EXPECT_TRUE(list[0].ParamValue.IsEmpty());
    TOrvaneParams none;
    // The colon stands inside a quoted text and so starts no parameter.
    conn.ProcessParameters(QStringLiteral("SELECT * FROM T WHERE NAME = 'a:b'"), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ConnectionTest, ExecuteQuery_AnswersTheRowsAffected) {
    // IDs 2 and 3 meet the condition, so two rows are affected.
    EXPECT_EQ(conn.ExecuteQuery(QStringLiteral("UPDATE T SET NAME = 'x' WHERE ID >= :id"),
                                {{QStringLiteral("ID"), Variant(2)}}),
              2);
    // OpenQuery would refuse a DELETE, so validation goes off before the query object is made.
    conn.SetValidateSelect(false);
    std::unique_ptr<TDataSet> del(
        conn.OpenQuery(nullptr, QStringLiteral("DELETE FROM T WHERE ID = :id"), {}, false));
    // This overload runs a query made beforehand and takes the parameter values only now. Row 1 is
    // still there, as the UPDATE removed nothing.
    EXPECT_EQ(conn.ExecuteQuery(*del, {{QStringLiteral("id"), Variant(1)}}), 1);
    TqzMemDataset mem;
    EXPECT_THROW(conn.ExecuteQuery(mem, {}), EInvalidCast);
}

TEST_F(ConnectionTest, Transactions_CommitAndRollBack) {
    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    // No condition, so inside the transaction the table is empty; the count of 3 at the end can
    // only come from the rollback.
    conn.ExecuteQuery(QStringLiteral("DELETE FROM T"), {});
    conn.Rollback();
    EXPECT_FALSE(conn.InTransaction());
    std::unique_ptr<TDataSet> q(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT COUNT(*) FROM T"), {}, false));
    q->Open();
    EXPECT_EQ(q->Field(0)->AsInteger(), 3);
}

TEST_F(ConnectionTest, ALoginThatIsCancelled_LeavesTheConnectionClosedSilently) {
    TInstalledRecorder recorder; // answers no login
    TTestSQLiteConnection c;
    c.SetDatabaseFile(dir + QStringLiteral("/c.sqlite"));
    c.AskLogin = true;
    // The refused login surfaces as EAbort, the exception for a silent stop, and the empty list of
    // shown messages confirms that the user sees nothing.
    EXPECT_THROW(c.Open(), EAbort);
    EXPECT_FALSE(c.Active());
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

namespace {

class TAnsweringLogin : public TRecordingService {
public:
    // Plays a user who overtypes the proposed name and confirms. Both texts go back through the
    // references, and true stands for a confirmed dialog. The expectations inside check what the
    // connection offered: an editable user field already holding "scott".
    bool PromptLogin(QString& user, QString& password, bool userEnabled, bool) override {
        EXPECT_TRUE(userEnabled);
        EXPECT_EQ(user, QStringLiteral("scott"));
        user = QStringLiteral("admin");
        password = QStringLiteral("secret");
        return true;
    }
};

} // namespace

TEST_F(ConnectionTest, AConfirmedLogin_Connects) {
    // SetInteraction returns the service it replaces. The old one must be put back, or later tests
    // would get this one's answers.
    auto old = SetInteraction(std::make_unique<TAnsweringLogin>());
    TTestSQLiteConnection c;
    c.SetDatabaseFile(dir + QStringLiteral("/c.sqlite"));
    c.AskLogin = true;
    c.Open();
    SetInteraction(std::move(old));
    EXPECT_TRUE(c.Active());
    // The connection took over the name typed in the dialog and not the one it had proposed.
    EXPECT_EQ(c.LoginUser, QStringLiteral("admin"));
}

TEST_F(ConnectionTest, OpenSimpleQuery_OpensTheConnectionThenAnOpenQueryBothWays) {
    TTestSQLiteConnection c;
    c.SetDatabaseFile(dir + QStringLiteral("/c.sqlite"));
    ASSERT_FALSE(c.Active());
    std::unique_ptr<TDataSet> q =
        c.OpenSimpleQuery(QStringLiteral("SELECT ID, NAME FROM T ORDER BY ID"));
    EXPECT_TRUE(c.Active());
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->parent(), nullptr); // the caller's to free
    // Both ways: a one-way query would have dropped the rows behind it.
    q->Last();
    q->Prior();
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n2"));
    q->First();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
}

TEST_F(ConnectionTest, OpenSimpleQuery_OfAnActiveConnectionAsksNoLoginAgain) {
    TInstalledRecorder recorder; // answers no login
    // With no login answered, a second opening would end in EAbort; the query's success shows that
    // the active connection was used as it is.
    conn.AskLogin = true;        // conn is open already
    std::unique_ptr<TDataSet> q = conn.OpenSimpleQuery(QStringLiteral("SELECT COUNT(*) FROM T"));
    EXPECT_EQ(q->Field(0)->AsInteger(), 3);
    // A closed one whose login is refused ends silently with nothing opened.
    TTestSQLiteConnection c;
    c.SetDatabaseFile(dir + QStringLiteral("/c.sqlite"));
    c.AskLogin = true;
    EXPECT_THROW(c.OpenSimpleQuery(QStringLiteral("SELECT * FROM T")), EAbort);
    EXPECT_FALSE(c.Active());
}

TEST_F(ConnectionTest, OpenSimpleQuery_RefusesChangesAndReportsBadText) {
    EXPECT_THROW(conn.OpenSimpleQuery(QStringLiteral("DELETE FROM T")), Exception);
    EXPECT_THROW(conn.OpenSimpleQuery(QStringLiteral("SELECT * FROM Missing")), Exception);
    // The two failures leave the connection usable, and the count of 3 shows that the refused
    // DELETE never reached the table.
    std::unique_ptr<TDataSet> q = conn.OpenSimpleQuery(QStringLiteral("SELECT COUNT(*) FROM T"));
    EXPECT_EQ(q->Field(0)->AsInteger(), 3);
}

TEST_F(ConnectionTest, PreviewSelectsAll_ChangesTheBasePreviewOnly) {
    // The switch decides whether the base text selects "*" or names the columns one by one.
    // GetSelectSQL of this kind ignores it and sets a row limit.
    conn.SetPreviewSelectsAll(true);
    EXPECT_EQ(conn.BaseSelectSQL(QStringLiteral("T")), QStringLiteral("SELECT * FROM T"));
    // A kind with a preview of its own keeps it.
    EXPECT_EQ(conn.GetSelectSQL(QStringLiteral("T")), QStringLiteral("SELECT * FROM T LIMIT 100"));
    conn.SetPreviewSelectsAll(false);
    EXPECT_EQ(conn.BaseSelectSQL(QStringLiteral("T")), QStringLiteral("SELECT ID, NAME FROM T"));
}

#include "ConnectionTest.moc"
