// The query dataset reads SQLite rows through SQLite's C API on the QtSql driver's own
// connection. Everything it gives must be what the QtSql path gives: field names, types and
// sizes, every value bit for bit, the type each parameter is bound with, and the messages.
// The QtSql path is taken by a connection made on a driver instance of its own (it has no
// driver name, so the dataset reads it through QSqlQuery) on the same file.

#include "connections/qzSqlQuery.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlDriverPlugin>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

const QString Native = QStringLiteral("sqlite-native");
const QString QtSql = QStringLiteral("sqlite-qtsql");

// A value written out whole: its type, its flags and its exact bits.
QString Exact(const Variant& v) {
    QString out = QString::number(int(v.Type())) + QLatin1Char(':');
    switch (v.Type()) {
    case TVarType::Double: {
        const double d = v.DoubleValue();
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return out + QString::number(bits, 16);
    }
    case TVarType::Integer:
    case TVarType::Int64:
        return out + (v.IsUInt64() ? QStringLiteral("u") : QString()) +
               QString::number(v.ToInt64());
    case TVarType::Boolean:
        return out + QString::number(v.ToBool());
    case TVarType::String: {
        const QString s = v.ToString();
        return out + (v.IsBytes() ? QStringLiteral("bytes ") : QString()) +
               (v.IsWideString() ? QStringLiteral("wide ") : QString()) +
               (s.isNull() ? QStringLiteral("null ") : QString()) +
               QString::fromLatin1(
                   QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2).toHex());
    }
    default:
        return out + v.ToString();
    }
}

// Fields and every row of a dataset, written out whole.
QStringList Contents(TDataSet& q) {
    QStringList lines;
    for (int f = 0; f < q.FieldCount(); ++f)
        lines << QStringLiteral("field %1 type %2 size %3")
                     .arg(q.Field(f)->FieldName())
                     .arg(int(q.Field(f)->DataType()))
                     .arg(q.Field(f)->Size());
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int f = 0; f < q.FieldCount(); ++f)
            row << Exact(q.Field(f)->Value());
        lines << row.join(QLatin1Char('|'));
    }
    return lines;
}

// What opening a query gives: its contents, or the message it fails with.
QStringList Read(const QString& connection, const QString& sql, bool oneWay,
                 const std::vector<std::pair<QString, Variant>>& params = {}) {
    TqzSqlQuery q(connection);
    q.SetUniDirectional(oneWay);
    q.SetSQLText(sql);
    for (const auto& [name, value] : params)
        q.ParamByName(name).Value = value;
    try {
        q.Open();
        return Contents(q);
    } catch (const EDatabaseError& e) {
        return {QStringLiteral("error: ") + e.Message()};
    }
}

QSqlDriver* NewQtSqlDriver() {
    QPluginLoader loader(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/sqldrivers/libqsqlite.so"));
    auto* plugin = qobject_cast<QSqlDriverPlugin*>(loader.instance());
    return plugin ? plugin->create(QStringLiteral("QSQLITE")) : nullptr;
}

int OpenDescriptorsOf(const QString& file) {
    int count = 0;
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += QFile::symLinkTarget(fds.filePath(fd)) == target;
    return count;
}

class SQLiteNativeRows : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = NewTestFolder(QStringLiteral("sqlitenative")) + QStringLiteral("/vals.db");
        QSqlDriver* driver = NewQtSqlDriver();
        ASSERT_NE(driver, nullptr);
        QSqlDatabase qtsql = QSqlDatabase::addDatabase(driver, QtSql);
        ASSERT_TRUE(qtsql.driverName().isEmpty());
        QSqlDatabase native = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Native);
        for (QSqlDatabase* db : {&qtsql, &native}) {
            db->setDatabaseName(m_file);
            // A lock held by another connection fails soon.
            db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
            ASSERT_TRUE(db->open());
        }
        QSqlQuery fill(native);
        for (const char* sql : {
                 "CREATE TABLE vals (id INTEGER PRIMARY KEY, i INTEGER, r REAL, t TEXT, b BLOB, "
                 "n NUMERIC(10,2), flag BOOLEAN, d DATE, v VARCHAR(20), x, f FLOAT, big int)",
                 "INSERT INTO vals VALUES (1, 9223372036854775807, 0.1, "
                 "'it''s \"q\" \\ \xe4\xb8\xad \xf0\x9f\x98\x80', X'0001FF80', 12.5, 1, "
                 "'2024-02-29', 'abc', 42, 1e-310, 7)",
                 "INSERT INTO vals VALUES (2, -9223372036854775808, -1.5e300, '', X'', 0, 0, "
                 "'1999-12-31', '', 'text', -0.0, -1)",
                 "INSERT INTO vals (id) VALUES (3)",
                 "INSERT INTO vals VALUES (4, 0, 9007199254740993, "
                 "'line 1' || char(13, 10) || 'tab' || char(9) || 'end', NULL, '12.50', 'yes', "
                 "20240229, CAST(X'41FF80C3' AS TEXT), X'00', 5, 2.5)",
                 "INSERT INTO vals VALUES (5, 1, 1, printf('%.100000c', 'w'), "
                 "zeroblob(70000), NULL, NULL, NULL, NULL, 1.25, NULL, NULL)",
             })
            ASSERT_TRUE(fill.exec(QString::fromUtf8(sql))) << sql;
    }
    void TearDown() override {
        for (const QString& name : {Native, QtSql}) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    QString m_file;
};

// Every column and row, both ways and one way, is what QtSql reads: declared types (and the
// first row's value type where none is declared, none for NULL or no row), names with quotes,
// the 64-bit extremes, doubles to the bit (subnormal, -0), texts with CJK, emoji, CR LF and
// ill-formed bytes, a 100,000-character text, BLOBs with zero bytes, empty and NULL.
TEST_F(SQLiteNativeRows, FieldsAndValuesAgreeWithTheQtSqlPath) {
    const char* const queries[] = {
        "SELECT * FROM vals ORDER BY id",
        "SELECT * FROM vals ORDER BY id DESC",
        "SELECT id, i + 1 AS e, t || 'x' AS c, NULL AS z, typeof(b), b AS \"q\"\"name\", "
        "r * 2 FROM vals ORDER BY id",
        "SELECT x, v FROM vals ORDER BY id DESC",
        "SELECT * FROM vals WHERE id < 0",
        "SELECT NULL AS a, 1 AS b, 'c' AS c WHERE 0",
        "SELECT v.id, w.t AS other FROM vals v JOIN vals w ON w.id = v.id + 1 ORDER BY v.id",
        "  select count(*), max(r), group_concat(v) from vals  ",
        "SELECT 1 -- a comment",
    };
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        const QStringList expected = Read(QtSql, QString::fromUtf8(sql), false);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_FALSE(expected[0].startsWith(QStringLiteral("error"))) << expected[0].toStdString();
        EXPECT_EQ(Read(Native, QString::fromUtf8(sql), false), expected);
        EXPECT_EQ(Read(Native, QString::fromUtf8(sql), true), expected);
    }
}

// A parameter reaches SQLite with the type and value QtSql binds it with: the statement
// reads each one back with its SQLite type.
TEST_F(SQLiteNativeRows, ParametersAreBoundAsTheQtSqlPathBindsThem) {
    const struct {
        const char* Name;
        Variant Value;
    } cases[] = {
        {"int", Variant(-7)},
        {"int64 max", Variant(std::numeric_limits<qint64>::max())},
        {"int64 min", Variant(std::numeric_limits<qint64>::min())},
        {"uint64 max", Variant::FromUInt64(std::numeric_limits<quint64>::max())},
        {"double", Variant(0.1)},
        {"subnormal", Variant(5e-324)},
        {"infinity", Variant(std::numeric_limits<double>::infinity())},
        {"currency", Variant::FromCurrency(qint64(123456789))},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"date", Variant::FromDateTime(45351.5)},
        {"text", Variant(QString::fromUtf8("it's \"q\" \xe4\xb8\xad \xf0\x9f\x98\x80"))},
        {"empty text", Variant(QStringLiteral(""))},
        {"wide text", Variant::FromWideString(QStringLiteral("wide"))},
        {"bytes", Variant::FromBytes(QByteArray::fromHex("0001FF80"))},
        {"empty bytes", Variant::FromBytes(QByteArray(""))},
        {"null", Variant::Null()},
    };
    const QString sql = QStringLiteral("SELECT :p AS v, typeof(:p) AS k, quote(:p) AS q, "
                                       "(SELECT COUNT(*) FROM vals WHERE t = :p) AS n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::pair<QString, Variant>> params{{QStringLiteral("P"), c.Value}};
        const QStringList expected = Read(QtSql, sql, false, params);
        ASSERT_EQ(expected.size(), 5) << expected.join(QLatin1Char(10)).toStdString();
        EXPECT_EQ(Read(Native, sql, false, params), expected);
        EXPECT_EQ(Read(Native, sql, true, params), expected);
    }
}

// Failures give the QtSql path's messages: an unknown table, bad syntax, a parameter without
// a value, a statement that returns no rows (which has run, once, as on that path), two
// statements in one text, and a file another connection holds locked.
TEST_F(SQLiteNativeRows, FailuresGiveTheQtSqlPathsMessages) {
    const char* const statements[] = {
        "SELECT * FROM no_such_table",
        "SELEC id FROM vals",
        "SELECT id FROM vals WHERE id = :missing",
        "INSERT INTO vals (id, v) SELECT max(id) + 1, 'added' FROM vals",
        "SELECT 1; SELECT 2",
        "SELECT id FROM vals WHERE t = 'a;b' AND id = :Id",
        "SELECT $named",
    };
    auto added = [] {
        QSqlQuery count(QSqlDatabase::database(Native));
        count.exec(QStringLiteral("SELECT COUNT(*) FROM vals WHERE v = 'added'"));
        return count.next() ? count.value(0).toInt() : -1;
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const int before = added();
        const QStringList expected = Read(QtSql, QString::fromUtf8(sql), false);
        ASSERT_EQ(expected.size(), 1) << expected.join(QLatin1Char(10)).toStdString();
        EXPECT_TRUE(expected[0].startsWith(QStringLiteral("error: "))) << expected[0].toStdString();
        const int ranOnQtSql = added() - before;
        EXPECT_EQ(Read(Native, QString::fromUtf8(sql), false), expected);
        EXPECT_EQ(added() - before, 2 * ranOnQtSql);
        EXPECT_EQ(Read(Native, QString::fromUtf8(sql), true), expected);
        EXPECT_EQ(added() - before, 3 * ranOnQtSql);
    }

    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("h"));
    holder.setDatabaseName(m_file);
    ASSERT_TRUE(holder.open());
    {
        QSqlQuery lock(holder);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE vals SET i = 2 WHERE id = 3")));
        const QString sql = QStringLiteral("SELECT id FROM vals");
        const QStringList expected = Read(QtSql, sql, false);
        ASSERT_EQ(expected.size(), 1);
        EXPECT_TRUE(expected[0].contains(QStringLiteral("database is locked")))
            << expected[0].toStdString();
        EXPECT_EQ(Read(Native, sql, false), expected);
        EXPECT_EQ(Read(Native, sql, true), expected);
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    }
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("h"));
}

// A connection closed while a query still reads from it: the next row fails with QtSql's
// message, and once the query is gone the file is let go (no handle is left open on it).
TEST_F(SQLiteNativeRows, ConnectionClosedUnderAnOpenQuery) {
    const int descriptors = OpenDescriptorsOf(m_file);
    ASSERT_EQ(descriptors, 2); // one a connection
    QStringList messages;
    for (const QString& connection : {QtSql, Native}) {
        SCOPED_TRACE(connection.toStdString());
        auto q = std::make_unique<TqzSqlQuery>(connection);
        q->SetSQLText(QStringLiteral("SELECT id FROM vals ORDER BY id"));
        q->Open();
        q->Next();
        EXPECT_EQ(q->Field(0)->AsInteger(), 2);
        QSqlDatabase::database(connection, false).close();
        try {
            q->Next();
            messages << QStringLiteral("no error");
        } catch (const EDatabaseError& e) {
            messages << e.Message();
        }
        q.reset();
    }
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(OpenDescriptorsOf(m_file), descriptors - 2);
}

// A query both ways keeps reading after a statement on its own connection changed the
// table, as a QtSql query does (an iterator's child updating the rows it reads), and its
// record count is asked of SQLite while rows are still to be read.
TEST_F(SQLiteNativeRows, OtherStatementsRunBesideAnOpenQuery) {
    TqzSqlQuery q(Native);
    q.SetSQLText(QStringLiteral("SELECT id, v FROM vals ORDER BY id"));
    q.Open();
    EXPECT_EQ(q.CountWithoutReading(), 5);
    QStringList seen;
    for (; !q.Eof(); q.Next()) {
        seen << q.Field(0)->AsString();
        TqzSqlQuery update(Native);
        update.SetSQLText(QStringLiteral("UPDATE vals SET v = 'seen' WHERE id = :id"));
        update.ParamByName(QStringLiteral("id")).Value = q.Field(0)->Value();
        update.ExecSQL();
    }
    EXPECT_EQ(seen, (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Read(Native, QStringLiteral("SELECT DISTINCT v FROM vals"), true),
              (QStringList{QStringLiteral("field v type %1 size 0").arg(int(ftWideString)),
                           Exact(Variant(QStringLiteral("seen")))}));
}

} // namespace
