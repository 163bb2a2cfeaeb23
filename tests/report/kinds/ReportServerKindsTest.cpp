// The report library's server kinds on real databases: SQLite files, and the throw-away
// MariaDB and PostgreSQL servers and the Firebird database file that the tests start.

#include "ReportKindsSupport.h"

#include "report/ConnectionUniInterbase.h"
#include "report/ConnectionUniMySQL.h"
#include "report/ConnectionUniPostgre.h"
#include "report/ConnectionUniSQLite.h"

#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Report;

namespace {

// How one database spells what the checks need.
struct TDialect {
    QString createTable;   // the table items with the columns id (integer key) and name (text)
    // Handed to GetCreateTable as it stands, so its case has to be the stored one: Firebird folds
    // unquoted names to upper case and needs ITEMS, the other dialects use items.
    QString catalogueName; // the table's name as the catalogue keeps it
    // Compared character by character, \r\n line ends included. For SQLite it equals createTable;
    // for the servers it holds just the column names and types, without PRIMARY KEY or NOT NULL.
    QString expectedCreateText;
};

// Firebird reports unquoted column names in upper case, so field lists are lowered before they are
// compared with one expected spelling.
QStringList Lower(const QStringList& list) {
    QStringList out;
    for (const QString& s : list)
        out << s.toLower();
    return out;
}

// The texts of the first column of a query.
QStringList Column(TConnection& conn, const QString& sql, const TOrvaneParams& params = {}) {
    // OpenQuery hands back a dataset that is still closed, hence the Open below. With no owner
    // given, the unique_ptr is what frees it.
    std::unique_ptr<TDataSet> q(conn.OpenQuery(nullptr, sql, params, false));
    q->Open();
    QStringList values;
    // An empty result skips the loop and gives an empty list, so a missing row shows up as a
    // failed comparison in the caller.
    for (; !q->Eof(); q->Next())
        values << q->Field(0)->AsString();
    return values;
}

// Two values are taken because foBetween needs both bounds; the other operators used here leave
// the second one as an empty Variant.
TOrvaneFilterItem Filter(const QString& field, TFilterOperator op, TFieldType type,
                         const Variant& v1, const Variant& v2 = Variant()) {
    TOrvaneFilterItem item;
    item.FieldName = field;
    item.FilterOperator = op;
    item.DataType = type;
    item.Value1 = v1;
    item.Value2 = v2;
    return item;
}

// Tables, fields, the structure text, a query with parameters, Find, ApplyFilter and a
// rolled-back transaction on an open connection.
void CheckOperations(TConnectionUni& conn, const TDialect& d) {
    // Expects a configured, closed connection to a database without a table items, and leaves it
    // closed again with the table still there.
    conn.Open();
    // A failed ASSERT returns from this helper alone; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(conn.Active());
    conn.ExecuteQuery(d.createTable, {});
    // Leaves the rows 1 abc, 2 abd and 3 xyz, on which the counts and names below depend.
    for (int i = 1; i <= 3; ++i)
        conn.ExecuteQuery(
            QStringLiteral("INSERT INTO items (id, name) VALUES (:id, :name)"),
            {{"id", Variant(i)}, {"name", Variant(QStringList{"abc", "abd", "xyz"}.at(i - 1))}});

    // The list may hold further tables, so the check asks for one matching entry and not for an
    // exact list.
    QStringList tables;
    conn.GetTables(tables);
    EXPECT_TRUE(tables.contains(QStringLiteral("items"), Qt::CaseInsensitive))
        << tables.join(',').toStdString();
    QStringList fields;
    // The name is passed on in the spelling GetTables gave. If nothing matched, value(0) is an
    // empty string, so the test fails on the comparison and does not crash.
    conn.GetFields(tables.filter(QStringLiteral("items"), Qt::CaseInsensitive).value(0), fields);
    EXPECT_EQ(Lower(fields), (QStringList{"id", "name"}));
    EXPECT_EQ(conn.GetCreateTable(d.catalogueName), d.expectedCreateText);
    // An unknown table is answered with a fixed text and not with an exception.
    EXPECT_EQ(conn.GetCreateTable(QStringLiteral("missing")),
              QStringLiteral("Unable to retrieve struct"));

    // A query with parameters; the caller's names match ignoring case.
    TOrvaneParams found;
    // The names come back in the order they appear in the SQL, without the colon and with their
    // case kept.
    conn.ProcessParameters(QStringLiteral("SELECT name FROM items WHERE id >= :lo AND id <= :Hi"),
                           found);
    // The size must hold before at(0) and at(1) are read, as an index out of range would stop the
    // whole test program.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).ParamName, QStringLiteral("lo"));
    EXPECT_EQ(found.at(1).ParamName, QStringLiteral("Hi"));
    // LO fills :lo and hi fills :Hi, which selects the ids 2 to 3, that is abd and xyz. The
    // parameter that the SQL does not mention is ignored.
    EXPECT_EQ(Column(conn,
                     QStringLiteral("SELECT name FROM items WHERE id >= :lo AND id <= :Hi "
                                    "ORDER BY id"),
                     {{"LO", Variant(2)}, {"hi", Variant(3)}, {"unused", Variant(1)}}),
              (QStringList{"abd", "xyz"}));

    // Find: found, not found (null), and SQL with a where of its own in lower case.
    EXPECT_EQ(conn.Find(QStringLiteral("SELECT id, name FROM items"), QStringLiteral("id"),
                        QStringLiteral("name"), {{"id", Variant(2)}})
                  .ToString(),
              QStringLiteral("abd"));
    // No row has the id 9; the answer is a null Variant, not an error.
    EXPECT_TRUE(conn.Find(QStringLiteral("SELECT id, name FROM items"), QStringLiteral("id"),
                          QStringLiteral("name"), {{"id", Variant(9)}})
                    .IsNull());
    // The key condition has to be joined to the existing where. Row 1 is abc and passes both
    // conditions.
    EXPECT_EQ(conn.Find(QStringLiteral("select id, name from items where name <> 'xyz'"),
                        QStringLiteral("id"), QStringLiteral("name"), {{"id", Variant(1)}})
                  .ToString(),
              QStringLiteral("abc"));
    // Row 3 exists but is xyz, which the query's own where excludes. A null answer proves that
    // this where still counts beside the key.
    EXPECT_TRUE(conn.Find(QStringLiteral("select id, name from items where name <> 'xyz'"),
                          QStringLiteral("id"), QStringLiteral("name"), {{"id", Variant(3)}})
                    .IsNull());
    // The row is there, but the result field name is not among the selected columns, and that is
    // an error rather than a null.
    EXPECT_THROW(conn.Find(QStringLiteral("SELECT id FROM items"), QStringLiteral("id"),
                           QStringLiteral("name"), {{"id", Variant(1)}}),
                 Exception);

    // ApplyFilter: no filter keeps the text and applies the caller's parameters; ab* on a
    // text field is ab%%; a lower-case where gets AND.
    std::unique_ptr<TDataSet> q(conn.OpenQuery(
        nullptr, QStringLiteral("SELECT id, name FROM items WHERE id > :min ORDER BY id"), {},
        false));
    // The dataset was created without a value for :min and has not been opened; the value arrives
    // with this call.
    conn.ApplyFilter(*q, QStringLiteral("SELECT id, name FROM items WHERE id > :min"),
                     {{"min", Variant(1)}}, {});
    // RecordCount is read without an Open, so ApplyFilter has to leave the dataset open. With min
    // 1 the rows 2 and 3 remain.
    EXPECT_EQ(q->RecordCount(), 2);
    conn.ApplyFilter(*q, QStringLiteral("select id, name from items where id > :min"),
                     {{"min", Variant(0)}},
                     {Filter(QStringLiteral("name"), foLike, ftString, Variant("ab*"))});
    // The value of a filter travels in a parameter named Flt plus the field name. Two percent
    // signs in a row match the same texts as one.
    EXPECT_EQ(q->Params().FindParam(QStringLiteral("Fltname"))->Value.ToString(),
              QStringLiteral("ab%%"));
    // min 0 lets all three rows through, and the pattern then keeps abc and abd.
    EXPECT_EQ(q->RecordCount(), 2);
    // Two filters must both hold: ids 2 to 3 leave abd and xyz, and the equality leaves xyz alone.
    conn.ApplyFilter(*q, QStringLiteral("SELECT id, name FROM items"), {},
                     {Filter(QStringLiteral("id"), foBetween, ftInteger, Variant(2), Variant(3)),
                      Filter(QStringLiteral("name"), foEqual, ftString, Variant("xyz"))});
    EXPECT_EQ(q->RecordCount(), 1);
    // LIKE on a number keeps its condition and gets no value: the open says so.
    EXPECT_THROW(conn.ApplyFilter(*q, QStringLiteral("SELECT id, name FROM items"), {},
                                  {Filter(QStringLiteral("id"), foLike, ftInteger, Variant(1))}),
                 Exception);
    // The dataset carries the new parameter even though the call threw, so the filter was put in
    // place before the open failed. The pointer is checked first because the next line follows it.
    ASSERT_NE(q->Params().FindParam(QStringLiteral("Fltid")), nullptr);
    EXPECT_TRUE(q->Params().FindParam(QStringLiteral("Fltid"))->Value.IsEmpty());
    // Frees the dataset whose open failed before further work is done on the same connection.
    q.reset();

    // A one-way query reads front to back only.
    std::unique_ptr<TDataSet> oneWay(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT id FROM items ORDER BY id"), {}, true));
    oneWay->Open();
    // A one-way dataset does not know its total, and -1 stands for that.
    EXPECT_EQ(oneWay->RecordCount(), -1);
    oneWay.reset();
    // The refusal comes from OpenQuery itself, before any Open. Leading blanks and lower case do
    // not hide that the statement is no select.
    EXPECT_THROW(conn.OpenQuery(nullptr, QStringLiteral("  delete from items"), {}, false),
                 Exception);

    // The delete must run inside this transaction; otherwise the rollback could not bring the
    // three rows back.
    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    conn.ExecuteQuery(QStringLiteral("DELETE FROM items"), {});
    conn.Rollback();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(Column(conn, QStringLiteral("SELECT COUNT(*) FROM items")), QStringList{"3"});
    conn.Close();
    EXPECT_FALSE(conn.Active());
}

// Without a saved password the login is asked with the stored user name and an empty
// password; the answer is for the connect only, and a cancelled prompt ends silently.
template <class TKind>
void CheckLogin(const std::function<void(TKind&)>& set, const QString& user,
                const QString& password) {
    {
        // Each block installs its own login, so asked starts from zero and no answer carries over
        // from the block before.
        TInstalledLogin login;
        // The prompt answers with the working user and password while the connection holds others,
        // so the connect can succeed only through the prompt.
        login.login->user = user;
        login.login->password = password;
        TKind c;
        set(c);
        // Has to follow set(c), which may store working values; these lines replace them with a
        // user the server does not know and no password.
        c.SetUserName(QStringLiteral("stored-user"));
        c.SetPassword(QString());
        c.SetSavePassword(false);
        c.Open();
        EXPECT_TRUE(c.Active());
        EXPECT_EQ(login.login->asked, 1);
        EXPECT_EQ(login.login->shownUser, QStringLiteral("stored-user"));
        EXPECT_EQ(login.login->shownPassword, QString());
        // The answer of the prompt must not be written back: the stored name and the empty
        // password are as they were before Open.
        EXPECT_EQ(c.UserName(), QStringLiteral("stored-user"));
        EXPECT_EQ(c.Password(), QString());
        c.Open(); // open already: nobody is asked again
        EXPECT_EQ(login.login->asked, 1);
    }
    {
        TInstalledLogin login;
        // Stands for a user who cancels the prompt.
        login.login->confirm = false;
        TKind c;
        set(c);
        // This setting alone brings up the prompt, although set(c) has stored a usable password.
        c.SetSavePassword(false);
        // EAbort is the exception that ends an action without a message; the shown list below
        // stays empty for the same reason.
        EXPECT_THROW(c.Open(), EAbort);
        EXPECT_FALSE(c.Active());
        EXPECT_TRUE(login.login->shown.isEmpty());
    }
    {
        TInstalledLogin login;
        TKind c;
        set(c);
        c.SetSavePassword(true);
        c.Open();
        EXPECT_TRUE(c.Active());
        // With the password saved, the stored values go straight to the connect and the prompt is
        // left out.
        EXPECT_EQ(login.login->asked, 0);
    }
}

class ReportServerKinds : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this initialiser runs anew for each
    // one.
    QString dir = NewTestFolder(QStringLiteral("rkinds-db"));
};

// Points a server kind at a throw-away test server, the password saved.
template <class TKind, class TServer> void PointAt(TKind& c, const TServer& server) {
    c.SetServer(server.Host);
    c.SetPort(server.Port);
    c.SetUserName(server.User);
    c.SetPassword(server.Password);
    // Keeps Open from asking for a login. CheckLogin turns it off again where it wants the prompt.
    c.SetSavePassword(true);
    c.SetDatabase(server.Database);
}

} // namespace

TEST_F(ReportServerKinds, SQLite_EveryOperationOnAFile) {
    TConnectionSQLite conn;
    conn.SetDatabase(dir + QStringLiteral("/shop.db"));
    // SQLite gives the statement back as it was typed, so PRIMARY KEY stays in the expected text.
    CheckOperations(conn,
                    {QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"),
                     QStringLiteral("items"),
                     QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)")});
}

TEST_F(ReportServerKinds, SQLite_NeverAsksALoginAndTakesItsFileThroughModifyString) {
    TInstalledLogin login;
    // If the prompt did come up, it would be cancelled and Open would throw, so a successful Open
    // is a second proof besides the counter.
    login.login->confirm = false;
    TConnectionSQLite conn;
    conn.SetSavePassword(false);
    conn.SetDatabase(QStringLiteral("%ReportFolder%/lookup.db"));
    // The handler edits the text in place and must be set before Open, which is where the path
    // gets resolved.
    conn.OnModifyString = [this](TConnection&, QString& text) {
        text.replace(QStringLiteral("%ReportFolder%"), dir);
    };
    conn.Open();
    EXPECT_TRUE(conn.Active());
    EXPECT_EQ(login.login->asked, 0);
    // A write gives SQLite something to put on disk before the file is looked for.
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE t (x INT)"), {});
    conn.Close();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/lookup.db")));
    // The stored setting keeps its macro.
    EXPECT_EQ(conn.Database(), QStringLiteral("%ReportFolder%/lookup.db"));

    TConnectionSQLite none;
    // Without a database setting there is no file to open, and Open reports that as a database
    // error.
    EXPECT_THROW(none.Open(), EDatabaseError);
}

TEST_F(ReportServerKinds, ApplyFilter_RefusesADatasetOfAnotherConnection) {
    // Both connections are of one class and both are open, so the refusal depends on which
    // connection made the dataset, not on its kind.
    TConnectionSQLite a, b;
    a.SetDatabase(dir + QStringLiteral("/a.db"));
    b.SetDatabase(dir + QStringLiteral("/b.db"));
    a.Open();
    b.Open();
    std::unique_ptr<TDataSet> q(a.OpenQuery(nullptr, QStringLiteral("SELECT 1"), {}, false));
    EXPECT_THROW(b.ApplyFilter(*q, QStringLiteral("SELECT 1"), {}, {}), EInvalidCast);
}

TEST_F(ReportServerKinds, MariaDb_EveryOperationAndTheLogin) {
    TMariaDbTestServer& server = SharedMariaDb();
    ASSERT_TRUE(server.Running()) << "MariaDB: " << server.Why().toStdString();
    // One lambda configures every connection of this test, including those that CheckLogin creates
    // itself.
    const auto set = [&server](TConnectionMySQL& c) { PointAt(c, server); };
    TConnectionMySQL conn;
    set(conn);
    // The expected text has int(11) for INT, as MariaDB reports the default display width, and no
    // PRIMARY KEY.
    CheckOperations(conn, {QStringLiteral("CREATE TABLE items (id INT PRIMARY KEY, name "
                                          "VARCHAR(20))"),
                           QStringLiteral("items"),
                           QStringLiteral("CREATE TABLE items(\r\n id int(11),\r\n name "
                                          "varchar(20)\r\n)")});
    // The kind is named explicitly because it cannot be deduced from a lambda passed where a
    // std::function is expected.
    CheckLogin<TConnectionMySQL>(set, server.User, server.Password);
}

TEST_F(ReportServerKinds, MariaDb_CreateTableListsOnlyTheConnectionsOwnDatabase) {
    TMariaDbTestServer& server = SharedMariaDb();
    ASSERT_TRUE(server.Running()) << "MariaDB: " << server.Why().toStdString();
    TConnectionMySQL conn;
    PointAt(conn, server);
    conn.Open();
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE items (id INT)"), {});
    // A copy of the database beside it, with a table of the same name.
    conn.ExecuteQuery(QStringLiteral("CREATE DATABASE shop_copy"), {});
    // The additional column is the marker: a catalogue lookup by table name alone would bring the
    // columns of this table into the text below.
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE shop_copy.items (id INT, extra INT)"), {});
    EXPECT_EQ(conn.GetCreateTable(QStringLiteral("items")),
              QStringLiteral("CREATE TABLE items(\r\n id int(11)\r\n)"));
}

TEST_F(ReportServerKinds, PostgreSQL_EveryOperationSchemaAndTheLogin) {
    TPostgresTestServer& server = SharedPostgres();
    ASSERT_TRUE(server.Running()) << "PostgreSQL: " << server.Why().toStdString();
    const auto set = [&server](TConnectionPostgre& c) { PointAt(c, server); };
    TConnectionPostgre conn;
    set(conn);
    // PostgreSQL's catalogue uses the long type names, so INT returns as integer and VARCHAR(20)
    // as character varying(20).
    CheckOperations(conn, {QStringLiteral("CREATE TABLE items (id INT PRIMARY KEY, name "
                                          "VARCHAR(20) NOT NULL)"),
                           QStringLiteral("items"),
                           QStringLiteral("CREATE TABLE items(\r\n id integer,\r\n name "
                                          "character varying(20)\r\n)")});

    // The schema is where unqualified names are found, taken as stored.
    ASSERT_TRUE(server.Psql(QStringLiteral("CREATE SCHEMA \"sa'les\" AUTHORIZATION orvane; "
                                           "CREATE TABLE \"sa'les\".only_here (x INT, y TEXT)"),
                            server.Database));
    TConnectionPostgre schema;
    set(schema);
    // The apostrophe would end a quoted SQL text early, so this name works only if it is escaped
    // on its way to the server.
    schema.SetSchema(QStringLiteral("sa'les"));
    schema.Open();
    EXPECT_EQ(Column(schema, QStringLiteral("SELECT COUNT(*) FROM only_here")), QStringList{"0"});
    EXPECT_TRUE(schema.DatabaseNames().contains(server.Database));
    // template0 is PostgreSQL's pristine template, which accepts no connections, so it is kept out
    // of the names on offer.
    EXPECT_FALSE(schema.DatabaseNames().contains(QStringLiteral("template0")));
    // The structure is looked up in the chosen schema too, as the table exists nowhere else.
    EXPECT_EQ(schema.GetCreateTable(QStringLiteral("only_here")),
              QStringLiteral("CREATE TABLE only_here(\r\n x integer,\r\n y text\r\n)"));
    schema.Close();
    // The schema is taken as stored: the report's substitution does not reach it.
    TConnectionPostgre raw;
    set(raw);
    raw.SetSchema(QStringLiteral("%Schema%"));
    raw.OnModifyString = [](TConnection&, QString& text) {
        text.replace(QStringLiteral("%Schema%"), QStringLiteral("sa'les"));
    };
    // Opening succeeds because PostgreSQL accepts a search path with an unknown schema; the
    // missing table shows at the first query.
    raw.Open();
    EXPECT_THROW(Column(raw, QStringLiteral("SELECT COUNT(*) FROM only_here")), Exception);
    raw.Close();

    CheckLogin<TConnectionPostgre>(set, server.User, server.Password);
}

TEST_F(ReportServerKinds, Firebird_EveryOperationOnADatabaseFileAndTheLogin) {
    // Declared before the connections, so it is destroyed after them and the file outlives its
    // users.
    TFirebirdTestDatabase db;
    if (!db.Create())
        FAIL() << "Firebird could not create a database: " << db.Why().toStdString();
    // Neither server nor port is set; the path of the database file is enough.
    const auto set = [&db](TConnectionInterbase& c) {
        c.SetDatabase(db.File());
        c.SetUserName(QStringLiteral("SYSDBA"));
        c.SetPassword(QStringLiteral("masterkey"));
        c.SetSavePassword(true);
    };
    TConnectionInterbase conn;
    set(conn);
    // Unquoted names are stored in upper case, so the table is asked for as ITEMS, and ID and NAME
    // come back the same way.
    CheckOperations(conn, {QStringLiteral("CREATE TABLE items (id INTEGER NOT NULL PRIMARY KEY, "
                                          "name VARCHAR(20))"),
                           QStringLiteral("ITEMS"),
                           QStringLiteral("CREATE TABLE ITEMS(\r\n ID integer,\r\n NAME "
                                          "varchar(20)\r\n)")});
    CheckLogin<TConnectionInterbase>(set, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
}
