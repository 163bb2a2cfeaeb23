// The server kinds against real servers that the tests start: MariaDB through the MySQL kind,
// PostgreSQL, and Firebird through its embedded engine on a database file.

#include "connections/ConnectionIB.h"
#include "connections/ConnectionMySQL.h"
#include "connections/ConnectionPostgre.h"
#include "core/qzInteraction.h"

#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <csignal>

namespace {

// How one server spells what the checks need.
struct TDialect {
    QString quotedTable; // the table "o'dd" as the server's SQL writes it
    QString createTable; // with the columns id (key) and name (text of 20)
    std::function<void(const QString& createText)> checkCreateTable;
};

QStringList Lower(const QStringList& list) {
    QStringList out;
    for (const QString& s : list)
        out << s.toLower();
    return out;
}

int Count(TConnection& conn, const QString& table) {
    std::unique_ptr<TDataSet> q(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT COUNT(*) FROM ") + table, {}, false));
    q->Open();
    return q->Field(0)->AsInteger();
}

// Open, tables, fields, the structure text, a query with parameters, changes through
// ExecuteQuery, a rolled-back transaction, a table posted through its dataset and Find, all on
// a table whose name holds a quote.
void CheckOperations(TConnection& conn, const TDialect& d) {
    const QString table = QStringLiteral("o'dd");
    conn.Open();
    ASSERT_TRUE(conn.Active());
    conn.ExecuteQuery(d.createTable, {});

    QStringList tables;
    conn.GetTables(tables);
    EXPECT_TRUE(tables.contains(table, Qt::CaseInsensitive)) << tables.join(',').toStdString();
    QStringList fields;
    conn.GetFields(table, fields);
    EXPECT_EQ(Lower(fields), (QStringList{"id", "name"}));
    d.checkCreateTable(conn.GetCreateTable(table));

    const QString q = d.quotedTable;
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(conn.ExecuteQuery(
                      QStringLiteral("INSERT INTO ") + q +
                          QStringLiteral(" (id, name) VALUES (:id, :name)"),
                      {{"id", Variant(i)}, {"name", Variant(QStringLiteral("n'%1").arg(i))}}),
                  1);
    EXPECT_EQ(conn.ExecuteQuery(QStringLiteral("UPDATE ") + q +
                                    QStringLiteral(" SET name = :n WHERE id >= :lo"),
                                {{"n", Variant(QStringLiteral("changed"))}, {"lo", Variant(2)}}),
              2);
    EXPECT_EQ(
        conn.ExecuteQuery(QStringLiteral("DELETE FROM ") + q + QStringLiteral(" WHERE id = :id"),
                          {{"id", Variant(3)}}),
        1);
    std::unique_ptr<TDataSet> query(conn.OpenQuery(
        nullptr, QStringLiteral("SELECT name FROM ") + q + QStringLiteral(" WHERE id = :id"),
        {{"ID", Variant(1)}}, false));
    query->Open();
    EXPECT_EQ(query->Field(0)->AsString(), QStringLiteral("n'1"));
    query.reset();
    EXPECT_EQ(conn.Find(QStringLiteral("SELECT id, name FROM ") + q, QStringLiteral("id"),
                        QStringLiteral("name"), {{"id", Variant(2)}})
                  .ToString(),
              QStringLiteral("changed"));

    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    conn.ExecuteQuery(QStringLiteral("INSERT INTO ") + q +
                          QStringLiteral(" (id, name) VALUES (:id, 'gone')"),
                      {{"id", Variant(9)}});
    EXPECT_EQ(Count(conn, q), 3);
    conn.Rollback();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(Count(conn, q), 2);

    std::unique_ptr<TDataSet> t(conn.OpenTable(nullptr, table));
    t->Open();
    t->Append();
    t->FieldByName(QStringLiteral("id"))->SetValue(Variant(7));
    t->FieldByName(QStringLiteral("name"))->SetValue(Variant(QStringLiteral("posted")));
    t->Post();
    t.reset();
    EXPECT_EQ(conn.Find(QStringLiteral("SELECT id, name FROM ") + q, QStringLiteral("id"),
                        QStringLiteral("name"), {{"id", Variant(7)}})
                  .ToString(),
              QStringLiteral("posted"));
}

// Feeds the console service's standard input.
struct TConsoleLogin {
    std::istringstream input;
    std::streambuf* old;
    std::unique_ptr<IInteractionService> oldService;
    explicit TConsoleLogin(const std::string& text)
        : input(text), old(std::cin.rdbuf(input.rdbuf())),
          oldService(SetInteraction(std::make_unique<TConsoleInteraction>())) {}
    ~TConsoleLogin() {
        SetInteraction(std::move(oldService));
        std::cin.rdbuf(old);
        std::cin.clear();
    }
};

// The login asked through the console: a wrong password is refused by the server, the right
// one connects; a host that accepts but never answers fails within the connect time-out; a
// server that dies in the middle of a query gives an error at once.
template <class TKind>
void CheckBadInput(TTestDatabaseServer& server, const std::function<void(TKind&, int port)>& set,
                   const QString& longQuery) {
    {
        TKind c;
        set(c, server.Port);
        c.SetSavePassword(false);
        TConsoleLogin login(server.User.toStdString() + "\nwrong\n");
        EXPECT_THROW(c.Open(), EDatabaseError);
        EXPECT_FALSE(c.Active());
    }
    {
        TKind c;
        set(c, server.Port);
        c.SetPassword(QString());
        c.SetSavePassword(false);
        TConsoleLogin login("\n" + server.Password.toStdString() + "\n");
        c.Open();
        EXPECT_TRUE(c.Active());
        // The entered password was for that connect only.
        EXPECT_EQ(c.Password(), QString());
    }
    {
        QTcpServer silent; // accepts connections in the kernel and never says a word
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        TKind c;
        set(c, silent.serverPort());
        QElapsedTimer timer;
        timer.start();
        EXPECT_THROW(c.Open(), EDatabaseError);
        EXPECT_LT(timer.elapsed(), (TSqlConnection::ConnectTimeoutSeconds + 5) * 1000);
    }
    {
        TKind c;
        set(c, server.Port);
        c.Open();
        const pid_t pid = pid_t(server.Pid());
        ASSERT_NE(pid, 0);
        std::thread killer([pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ::kill(pid, SIGKILL);
        });
        QElapsedTimer timer;
        timer.start();
        try {
            c.ExecuteQuery(longQuery, {});
            ADD_FAILURE() << "the query outlived its server";
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(e.Message().trimmed().isEmpty());
        }
        killer.join();
        EXPECT_LT(timer.elapsed(), 20000);
        server.Kill(); // reaps it
    }
}

} // namespace

TEST(ServerKinds, MariaDb_EveryOperationAndBadInput) {
    TMariaDbTestServer server; // its own: the test kills it
    ASSERT_TRUE(server.Start()) << "MariaDB: " << server.Why().toStdString();
    const auto set = [&server](TConnectionMySQL& c, int port) {
        c.SetHost(server.Host);
        c.SetPort(port);
        c.SetUserName(server.User);
        c.SetPassword(server.Password);
        c.SetSavePassword(true);
        c.SetDatabaseName(server.Database);
    };
    TConnectionMySQL conn;
    set(conn, server.Port);
    CheckOperations(
        conn, {QStringLiteral("`o'dd`"),
               QStringLiteral("CREATE TABLE `o'dd` (id INT PRIMARY KEY, name VARCHAR(20))"),
               [](const QString& text) {
                   EXPECT_TRUE(text.startsWith(QStringLiteral("CREATE TABLE o'dd(\r\n id int")))
                       << text.toStdString();
                   EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n name varchar(20)\r\n)")))
                       << text.toStdString();
               }});
    conn.Close();
    CheckBadInput<TConnectionMySQL>(server, set, QStringLiteral("SELECT SLEEP(60)"));
}

TEST(ServerKinds, PostgreSQL_EveryOperationAndBadInput) {
    TPostgresTestServer server; // its own: the test kills it
    ASSERT_TRUE(server.Start()) << "PostgreSQL: " << server.Why().toStdString();
    const auto set = [&server](TConnectionPostgre& c, int port) {
        c.SetServer(server.Host);
        c.SetPort(port);
        c.SetUserName(server.User);
        c.SetPassword(server.Password);
        c.SetSavePassword(true);
        c.SetDatabase(server.Database);
    };
    TConnectionPostgre conn;
    set(conn, server.Port);
    CheckOperations(conn,
                    {QStringLiteral("\"o'dd\""),
                     QStringLiteral("CREATE TABLE \"o'dd\" (id INT PRIMARY KEY, name VARCHAR(20))"),
                     [](const QString& text) {
                         EXPECT_EQ(text, QStringLiteral("Unable to retrieve struct"));
                     }});
    EXPECT_TRUE(conn.DatabaseNames().contains(server.Database));
    conn.Close();

    // A schema set in the settings is where unqualified names are found.
    ASSERT_TRUE(server.Psql(QStringLiteral("CREATE SCHEMA \"sa'les\" AUTHORIZATION orvane; "
                                           "CREATE TABLE \"sa'les\".only_here (x INT)"),
                            server.Database));
    TConnectionPostgre schema;
    set(schema, server.Port);
    schema.SetSchema(QStringLiteral("sa'les"));
    schema.Open();
    EXPECT_EQ(Count(schema, QStringLiteral("only_here")), 0);
    schema.Close();

    CheckBadInput<TConnectionPostgre>(server, set, QStringLiteral("SELECT pg_sleep(60)"));
}

TEST(ServerKinds, Firebird_EveryOperationOnADatabaseFile) {
    TFirebirdTestDatabase db;
    if (!db.Create())
        FAIL() << "Firebird could not create a database: " << db.Why().toStdString();
    TConnectionIB conn;
    conn.SetDatabaseName(db.File());
    conn.SetUserName(QStringLiteral("SYSDBA"));
    conn.SetPassword(QStringLiteral("masterkey"));
    conn.SetSavePassword(true);
    CheckOperations(
        conn, {QStringLiteral("\"o'dd\""),
               QStringLiteral(
                   "CREATE TABLE \"o'dd\" (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"),
               [](const QString& text) {
                   EXPECT_EQ(text,
                             QStringLiteral(
                                 "CREATE TABLE o'dd(\r\n ID integer,\r\n NAME varchar(20)\r\n)"));
               }});
    EXPECT_EQ(conn.GetCreateTable(QStringLiteral("missing")),
              QStringLiteral("Unable to retrieve struct"));
    // The login cannot change under an open connection.
    conn.SetUserName(QStringLiteral("OTHER"));
    EXPECT_EQ(conn.UserName(), QStringLiteral("SYSDBA"));
    conn.Close();
}
