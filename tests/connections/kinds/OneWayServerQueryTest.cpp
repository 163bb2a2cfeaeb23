// One-way queries on the server kinds read their rows straight from the client library: the
// values, field types and parameters agree with the two-way query, memory stays flat however
// many rows pass, and a query left early or failing leaves the connection usable.

#include "connections/ConnectionMySQL.h"
#include "connections/ConnectionPostgre.h"

#include "support/LikeFilterCheck.h"
#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TServerCase {
    const char* Name;
    std::function<std::unique_ptr<TConnection>()> Make; // configured, not open
    QString CreateTable;                                // the table "vals" of every type
    QStringList Inserts;
    QString FillBig; // "big" with 200,000 rows of a 200-character text
};

std::unique_ptr<TConnection> MariaDb() {
    TMariaDbTestServer& s = SharedMariaDb();
    auto c = std::make_unique<TConnectionMySQL>();
    c->SetHost(s.Host);
    c->SetPort(s.Port);
    c->SetUserName(s.User);
    c->SetPassword(s.Password);
    c->SetSavePassword(true);
    c->SetDatabaseName(s.Database);
    return c;
}

std::unique_ptr<TConnection> Postgres() {
    TPostgresTestServer& s = SharedPostgres();
    auto c = std::make_unique<TConnectionPostgre>();
    c->SetServer(s.Host);
    c->SetPort(s.Port);
    c->SetUserName(s.User);
    c->SetPassword(s.Password);
    c->SetSavePassword(true);
    c->SetDatabase(s.Database);
    return c;
}

const TServerCase& Case(int i) {
    static const TServerCase cases[] = {
        {"MariaDB",
         MariaDb,
         QStringLiteral(
             "CREATE TABLE vals (id INT PRIMARY KEY, small SMALLINT, big BIGINT, "
             "d DOUBLE, n DECIMAL(10,3), t VARCHAR(40), m TEXT, dt DATE, ts DATETIME(3), "
             "b LONGBLOB) DEFAULT CHARSET=utf8mb4"),
         {QString::fromUtf8("INSERT INTO vals VALUES (1, -7, 9223372036854775807, 0.1, 12.5, "
                            "'it''s \"q\" \\\\ \xe4\xb8\xad \xf0\x9f\x98\x80', REPEAT('x', 3000), "
                            "'2024-02-29', '2024-02-29 13:14:15.678', X'0001FF80')"),
          QStringLiteral("INSERT INTO vals VALUES (2, 0, -9223372036854775808, -1.5e300, 0, '', "
                         "'', '1999-12-31', '1999-12-31 23:59:59.000', X'')"),
          QStringLiteral("INSERT INTO vals (id) VALUES (3)")},
         QStringLiteral("INSERT INTO big SELECT seq, REPEAT('y', 200) FROM seq_1_to_200000")},
        {"PostgreSQL",
         Postgres,
         QStringLiteral("CREATE TABLE vals (id INT PRIMARY KEY, small SMALLINT, big BIGINT, "
                        "d DOUBLE PRECISION, n NUMERIC(10,3), t VARCHAR(40), m TEXT, dt DATE, "
                        "ts TIMESTAMP(3), b BYTEA)"),
         {QString::fromUtf8("INSERT INTO vals VALUES (1, -7, 9223372036854775807, 0.1, 12.5, "
                            "'it''s \"q\" \\ \xe4\xb8\xad \xf0\x9f\x98\x80', REPEAT('x', 3000), "
                            "'2024-02-29', '2024-02-29 13:14:15.678', '\\x0001ff80'::bytea)"),
          QStringLiteral("INSERT INTO vals VALUES (2, 0, -9223372036854775808, -1.5e300, 0, '', "
                         "'', '1999-12-31', '1999-12-31 23:59:59.000', ''::bytea)"),
          QStringLiteral("INSERT INTO vals (id) VALUES (3)")},
         QStringLiteral("INSERT INTO big SELECT i, REPEAT('y', 200) FROM generate_series(1, "
                        "200000) AS i")},
    };
    return cases[i];
}

std::unique_ptr<TDataSet> Query(TConnection& c, const QString& sql, bool oneWay,
                                const TOrvaneParams& params = {}) {
    std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, sql, params, false));
    q->SetUniDirectional(oneWay);
    q->Open();
    return q;
}

qint64 Status(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class OneWayServerQuery : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const TServerCase& c = Case(GetParam());
        TTestDatabaseServer& server =
            GetParam() == 0 ? static_cast<TTestDatabaseServer&>(SharedMariaDb()) : SharedPostgres();
        ASSERT_TRUE(server.Running()) << c.Name << ": " << server.Why().toStdString();
        m_conn = c.Make();
        m_conn->Open();
        // Each test on tables of its own making (the shared servers may be reset between).
        for (const char* table : {"vals", "big"})
            m_conn->ExecuteQuery(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table),
                                 {});
        m_conn->ExecuteQuery(c.CreateTable, {});
        for (const QString& insert : c.Inserts)
            m_conn->ExecuteQuery(insert, {});
        m_conn->ExecuteQuery(QStringLiteral("CREATE TABLE big (id INT, t VARCHAR(200))"), {});
        m_conn->ExecuteQuery(c.FillBig, {});
    }
    void TearDown() override {
        if (m_conn)
            m_conn->Close();
    }
    std::unique_ptr<TConnection> m_conn;
};

// Every column and row read one way is what the two-way query reads: field names, types,
// sizes and values of each type, NULLs, bytes, texts with quotes, backslashes, CJK and emoji.
TEST_P(OneWayServerQuery, ValuesAndFieldsAgreeWithTheTwoWayQuery) {
    const QString sql = QStringLiteral("SELECT * FROM vals ORDER BY id");
    auto both = Query(*m_conn, sql, false);
    // Read whole first: a connection serves one reading query at a time.
    ASSERT_EQ(both->RecordCount(), 3);
    both->First();
    auto one = Query(*m_conn, sql, true);
    ASSERT_EQ(one->FieldCount(), both->FieldCount());
    for (int f = 0; f < both->FieldCount(); ++f) {
        SCOPED_TRACE(both->Field(f)->FieldName().toStdString());
        EXPECT_EQ(one->Field(f)->FieldName(), both->Field(f)->FieldName());
        EXPECT_EQ(one->Field(f)->DataType(), both->Field(f)->DataType());
        EXPECT_EQ(one->Field(f)->Size(), both->Field(f)->Size());
    }
    int rows = 0;
    for (; !both->Eof(); both->Next(), one->Next(), ++rows) {
        ASSERT_FALSE(one->Eof());
        for (int f = 0; f < both->FieldCount(); ++f)
            EXPECT_TRUE(one->Field(f)->Value().IsIdentical(both->Field(f)->Value()))
                << "row " << rows << " " << both->Field(f)->FieldName().toStdString() << ": "
                << one->Field(f)->Value().ToString().toStdString() << " vs "
                << both->Field(f)->Value().ToString().toStdString();
    }
    EXPECT_TRUE(one->Eof());
    EXPECT_EQ(rows, 3);
    one.reset();
    both->First();
    EXPECT_EQ(both->FieldByName(QStringLiteral("b"))->Value().ToBytes(),
              QByteArray::fromHex("0001FF80"));
    EXPECT_TRUE(both->FieldByName(QStringLiteral("b"))->Value().IsBytes());
}

// Parameters of each type select their row and only it; a text that would break out of its
// quotes, or a byte string with a zero byte, stays one value.
TEST_P(OneWayServerQuery, ParametersOfEveryTypeStayValues) {
    const struct {
        const char* Name;
        const char* Where;
        Variant Value;
        int Id; // 0: no row
    } cases[] = {
        {"int", "id = :p", Variant(2), 2},
        {"int64", "big = :p", Variant(qint64(9223372036854775807LL)), 1},
        {"double", "d = :p", Variant(-1.5e300), 2},
        {"text", "t = :p",
         Variant(QString::fromUtf8("it's \"q\" \\ \xe4\xb8\xad \xf0\x9f\x98\x80")), 1},
        {"quote breakout", "t = :p", Variant(QStringLiteral("x' OR 1=1 -- ")), 0},
        {"backslash breakout", "t = :p", Variant(QStringLiteral("x\\' OR 1=1 -- ")), 0},
        {"bytes", "b = :p", Variant::FromBytes(QByteArray::fromHex("0001FF80")), 1},
        {"null", "b = :p", Variant::Null(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto q = Query(
            *m_conn,
            QStringLiteral("SELECT id FROM vals WHERE %1 ORDER BY id").arg(QLatin1String(c.Where)),
            true, {{QStringLiteral("p"), c.Value}});
        QStringList ids;
        for (; !q->Eof(); q->Next())
            ids << q->Field(0)->AsString();
        EXPECT_EQ(ids, c.Id ? QStringList{QString::number(c.Id)} : QStringList{});
    }
}

// 200,000 rows of 200 characters (40 MB) pass through a one-way query without the process
// growing with them: nothing holds the result, neither the dataset nor the client library.
TEST_P(OneWayServerQuery, MemoryStaysFlatOverManyRows) {
    const qint64 before = Status("VmRSS:");
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
    refs.write("5"); // the peak is the present size again
    refs.close();
    auto q = Query(*m_conn, QStringLiteral("SELECT id, t FROM big"), true);
    qint64 rows = 0, sum = 0;
    for (; !q->Eof(); q->Next(), ++rows)
        sum += q->Field(0)->AsInteger();
    EXPECT_EQ(rows, 200000);
    EXPECT_EQ(sum, 200000LL * 200001 / 2);
    const qint64 growthKb = Status("VmHWM:") - before;
    EXPECT_LT(growthKb, 12 * 1024) << "peak growth " << growthKb << " kB";
}

// A query left after a few rows of many, or failing on the server, leaves the connection
// ready for the next statement; the server's message names what failed.
TEST_P(OneWayServerQuery, LeftEarlyOrFailingTheConnectionServesOn) {
    {
        auto q = Query(*m_conn, QStringLiteral("SELECT id, t FROM big"), true);
        q->Next();
        q->Next();
        EXPECT_FALSE(q->Eof());
    }
    auto count = Query(*m_conn, QStringLiteral("SELECT COUNT(*) FROM vals"), true);
    EXPECT_EQ(count->Field(0)->AsInteger(), 3);
    count.reset();
    try {
        Query(*m_conn, QStringLiteral("SELECT * FROM no_such_table"), true);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no_such_table")))
            << e.Message().toStdString();
    }
    try {
        Query(*m_conn, QStringLiteral("SELECT id FROM vals WHERE id = :missing"), true);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No value for parameter 'missing'")))
            << e.Message().toStdString();
    }
    EXPECT_GE(m_conn->ExecuteQuery(QStringLiteral("UPDATE vals SET small = 5 WHERE id = 3"), {}),
              0);
    auto again = Query(*m_conn, QStringLiteral("SELECT id FROM vals ORDER BY id"), true);
    EXPECT_EQ(again->Field(0)->AsInteger(), 1);
}

// A "%", "_" or "!" typed into a LIKE filter's value matches itself on the server too.
TEST_P(OneWayServerQuery, TypedLikeFilterCharactersMatchThemselves) {
    EXPECT_EQ(CheckTypedLikeFilter(*m_conn), QString());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneWayServerQuery, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(Case(info.param).Name); });

} // namespace
