// ExecSQL of the QtSql query dataset run again and again, as a loop of parameter rows runs it:
// the statement stays prepared, each call binds its own values, and a changed text, a closed
// connection or a failed run never leave a statement that runs the wrong thing or holds locks.

#include "TestSQLiteConnection.h"
#include "connections/qzSqlQuery.h"

#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace {

// Collects what Qt writes as warnings while it lives.
class TMessageCapture {
public:
    TMessageCapture() { m_old = qInstallMessageHandler(&TMessageCapture::Handle); }
    ~TMessageCapture() {
        qInstallMessageHandler(m_old);
        s_text.clear();
    }
    QString Text() const { return s_text; }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        s_text += message + QLatin1Char('\n');
    }
    static inline QString s_text;
    QtMessageHandler m_old;
};

class SqlQueryExec : public ::testing::Test {
protected:
    void SetUp() override {
        dir = NewTestFolder(QStringLiteral("sqlexec"));
        conn.SetDatabaseFile(dir + QStringLiteral("/e.sqlite"));
        conn.Open();
        conn.ExecuteQuery(QStringLiteral("CREATE TABLE T (ID INT NOT NULL UNIQUE, NAME TEXT)"), {});
        conn.ExecuteQuery(QStringLiteral("CREATE TABLE U (ID INT, NAME TEXT)"), {});
        conn.SetValidateSelect(false);
        insert.reset(conn.OpenQuery(nullptr, QStringLiteral("INSERT INTO T VALUES (:id, :name)"),
                                    {}, false));
    }
    void TearDown() override {
        insert.reset();
        conn.Close();
    }

    int Run(TDataSet& query, int id, const QString& name) {
        return conn.ExecuteQuery(
            query, {{QStringLiteral("id"), Variant(id)}, {QStringLiteral("name"), Variant(name)}});
    }

    QString Rows(const QString& table) {
        std::unique_ptr<TDataSet> q(conn.OpenQuery(
            nullptr,
            QStringLiteral("SELECT group_concat(ID || '=' || NAME, ',') FROM (SELECT * FROM ") +
                table + QStringLiteral(" ORDER BY ID)"),
            {}, false));
        q->Open();
        return q->Field(0)->AsString();
    }

    // The statements SQLite holds for this text on the connection, with how often each ran
    // (the driver gives SQLite the marks as ":0", ":1").
    std::vector<int> RunsOfStatements(const char* text) {
        const QVariant handle =
            QSqlDatabase::database(conn.SqlConnectionName(), false).driver()->handle();
        auto* db = *static_cast<sqlite3* const*>(handle.constData());
        std::vector<int> runs;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            if (qstrcmp(sqlite3_sql(s), text) == 0)
                runs.push_back(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0));
        return runs;
    }

    QString dir;
    TTestSQLiteConnection conn;
    std::unique_ptr<TDataSet> insert;
};

} // namespace

TEST_F(SqlQueryExec, RowsOfALoop_RunOnePreparedStatementWithEachRowsValues) {
    EXPECT_EQ(Run(*insert, 1, QStringLiteral("a")), 1);
    EXPECT_EQ(Run(*insert, 2, QStringLiteral("b")), 1);
    EXPECT_EQ(Run(*insert, 3, QStringLiteral("c")), 1);
    EXPECT_EQ(Rows(QStringLiteral("T")), QStringLiteral("1=a,2=b,3=c"));
    EXPECT_EQ(RunsOfStatements("INSERT INTO T VALUES (:0, :1)"), std::vector<int>{3});
}

TEST_F(SqlQueryExec, ChangedTextOrReopenedConnection_RunsTheCurrentText) {
    Run(*insert, 1, QStringLiteral("a"));
    auto& query = static_cast<TqzSqlQuery&>(*insert);
    query.SetSQLText(QStringLiteral("INSERT INTO U VALUES (:id, :name)"));
    Run(query, 2, QStringLiteral("b"));
    EXPECT_EQ(Rows(QStringLiteral("T")), QStringLiteral("1=a"));
    EXPECT_EQ(Rows(QStringLiteral("U")), QStringLiteral("2=b"));
    EXPECT_TRUE(RunsOfStatements("INSERT INTO T VALUES (:0, :1)").empty());

    // A statement kept from before a close belongs to a driver that is gone: closing says
    // nothing about queries in use, and the next run prepares on the new connection.
    TMessageCapture messages;
    conn.Close();
    EXPECT_TRUE(messages.Text().isEmpty()) << messages.Text().toStdString();
    conn.Open();
    Run(query, 3, QStringLiteral("c"));
    EXPECT_EQ(Rows(QStringLiteral("U")), QStringLiteral("2=b,3=c"));
}

TEST_F(SqlQueryExec, AFailedRow_LeavesTheNextRowsRunning) {
    Run(*insert, 1, QStringLiteral("a"));
    EXPECT_THROW(Run(*insert, 1, QStringLiteral("again")), EDatabaseError);
    EXPECT_EQ(Run(*insert, 2, QStringLiteral("b")), 1);
    // A value never given is refused before running, not bound as the previous row's.
    auto& query = static_cast<TqzSqlQuery&>(*insert);
    query.Params().ParamByName(QStringLiteral("id")).Value = Variant();
    EXPECT_THROW(query.ExecSQL(), EDatabaseError);
    EXPECT_EQ(Rows(QStringLiteral("T")), QStringLiteral("1=a,2=b"));
}

TEST_F(SqlQueryExec, AStatementThatReturnedRows_HoldsNoLockAfterwards) {
    Run(*insert, 1, QStringLiteral("a"));
    Run(*insert, 2, QStringLiteral("b"));
    std::unique_ptr<TDataSet> select(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT ID FROM T WHERE ID > :id"), {}, false));
    conn.ExecuteQuery(*select, {{QStringLiteral("id"), Variant(0)}});
    // A cursor left open on T would make SQLite refuse this ("database table is locked").
    EXPECT_NO_THROW(conn.ExecuteQuery(QStringLiteral("DROP TABLE T"), {}));
}

TEST_F(SqlQueryExec, AKeptStatementAfterTheConnectionClosed_FailsAndRunsNothing) {
    Run(*insert, 1, QStringLiteral("a"));
    conn.Close();
    try {
        Run(*insert, 2, QStringLiteral("b"));
        FAIL() << "a kept statement ran on a closed connection";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database connection is not open"));
    }
    conn.Open();
    // Parameter names match ignoring case, also on the kept statement of the new connection.
    conn.ExecuteQuery(*insert,
                      {{QStringLiteral("ID"), Variant(3)}, {QStringLiteral("Name"), Variant(3)}});
    EXPECT_EQ(Rows(QStringLiteral("T")), QStringLiteral("1=a,3=3"));
}

// Binary values reach the dataset byte for byte (one character per byte), not decoded as
// text: bytes that are no UTF-8 would otherwise be replaced.
TEST_F(SqlQueryExec, BlobColumn_KeepsEveryByte) {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE B (DATA BLOB)"), {});
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "blob-writer");
        db.setDatabaseName(conn.DatabaseFile());
        ASSERT_TRUE(db.open());
        QSqlQuery insertBlob(db);
        ASSERT_TRUE(insertBlob.prepare(QStringLiteral("INSERT INTO B VALUES (?)")));
        insertBlob.addBindValue(bytes);
        ASSERT_TRUE(insertBlob.exec());
    }
    QSqlDatabase::removeDatabase("blob-writer");
    std::unique_ptr<TDataSet> query(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT DATA FROM B"), {}, false));
    query->Open();
    TField* field = query->FieldByName(QStringLiteral("DATA"));
    EXPECT_EQ(field->DataType(), ftBlob);
    EXPECT_EQ(field->AsString().toLatin1(), bytes);
}
