/*
 * Runs a query straight on the client library behind an open QtSql connection and hands its rows
 * over one at a time as Variants. OpenNativeRows picks the reader by driver name; a null return
 * means the caller has to go through QtSql, while a failing statement raises EDatabaseError. A
 * reader sends its statement in the constructor, so Describe is ready at once, and Next is then
 * called until it returns false. Until a server reader is destroyed it occupies the connection,
 * and its destructor takes what is left of the result.
 */
#include "qzNativeRows.h"

#include "core/qzFormat.h"
#include "qzSQLiteRows.h"
#include "qzSqlQuery.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QVariant>

#include <libpq-fe.h>
#include <mysql.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void Fail(const QString& message) {
    throw EDatabaseError(message);
}

// Parses without regard to the locale and without needing a terminating zero. Text that is no
// number, or one out of range for T, leaves the initial 0, so T has to be wide enough for the
// column.
template <typename T> T Number(const char* text, size_t size) {
    T value{};
    std::from_chars(text, text + size, value);
    return value;
}

// Dates and times as QtSql gives them, so that both paths agree.
Variant DateValue(const QString& text) {
    return Variant::FromQVariant(QVariant(QDate::fromString(text, Qt::ISODate)));
}

Variant TimeValue(const QString& text) {
    return Variant::FromQVariant(QVariant(QTime::fromString(text, Qt::ISODate)));
}

Variant DateTimeValue(QString text) {
    // An offset may come without its minutes ("+02").
    if (text.size() > 19 && !text.endsWith(QLatin1Char('Z'))) {
        // The limit of 18 skips the dashes of the date: "2024-05-01 12:30:00+02" has 22 characters
        // and its sign at 19, which leaves 3, so ":00" is added. An offset such as "+05:30" leaves
        // 6 and stays as it is.
        const qsizetype sign =
            std::max(text.lastIndexOf(QLatin1Char('+')), text.lastIndexOf(QLatin1Char('-')));
        if (sign > 18 && text.size() - sign == 3)
            text += QStringLiteral(":00");
    }
    QDateTime value = QDateTime::fromString(text, Qt::ISODate);
    // A time with an offset is moved to local time. Text without one is parsed as local time
    // already, so the conversion does not change it.
    if (value.isValid())
        value = value.toLocalTime();
    return Variant::FromQVariant(QVariant(value));
}

// The values of an SQL text's parameters put into the text, as the server's own literal
// syntax writes them; `quote` escapes a text for inside '...'.
template <typename Quote>
QByteArray WithLiterals(const TSqlParamScan& scan, const std::vector<Variant>& values,
                        const Quote& quote) {
    // Copies the text between markers and puts a literal in place of each one. "a = ? and b = ?"
    // has markers at 4 and 14; with 5 and Null it becomes "a = 5 and b = NULL". The markers are
    // positions in the UTF-16 text, so each piece is cut first and converted to UTF-8 afterwards.
    // There must be at least one value for each marker.
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < scan.Markers.size(); ++i) {
        const qsizetype at = scan.Markers[i];
        out += QStringView(scan.PositionalText).mid(from, at - from).toUtf8();
        from = at + 1;
        const Variant& v = values[size_t(i)];
        switch (v.Type()) {
        case TVarType::Empty:
        case TVarType::Null:
            out += "NULL";
            break;
        case TVarType::Boolean:
            out += v.ToBool() ? "1" : "0";
            break;
        case TVarType::Integer:
        case TVarType::Int64:
            out += v.ToString().toLatin1();
            break;
        case TVarType::Double:
        case TVarType::Currency: {
            const double d = v.ToDouble();
            // SQL text for this server has no literal for NaN or infinity, so such a value is
            // refused before anything is sent.
            if (!std::isfinite(d))
                Fail(QStringLiteral("The value %1 cannot be sent to the server").arg(v.ToString()));
            // 17 significant digits bring back the same double when the server parses the text;
            // 0.1 is written as 0.10000000000000001.
            out += QByteArray::number(d, 'g', std::numeric_limits<double>::max_digits10);
            break;
        }
        case TVarType::Date:
            out += '\'' +
                   DateTimeToQDateTime(v.ToDateTime())
                       .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                       .toLatin1() +
                   '\'';
            break;
        case TVarType::String:
            // Bytes are tested before text because both have the type String. Hex digits need no
            // escaping and do not depend on a character set.
            if (v.IsBytes())
                out += "X'" + v.ToBytes().toHex() + '\'';
            else
                out += '\'' + quote(v.ToString().toUtf8()) + '\'';
            break;
        case TVarType::Array:
            Fail(QStringLiteral("An array cannot be a parameter's value"));
        }
    }
    out += QStringView(scan.PositionalText).mid(from).toUtf8();
    return out;
}

// ---- MySQL and MariaDB: the text protocol without storing the result

class TMySqlRows : public TNativeRows {
public:
    // Sends the statement and starts an unbuffered read: mysql_use_result leaves the rows on the
    // server side until Next asks for them. A raise in here comes before there is a result to
    // free.
    TMySqlRows(const QSqlDatabase& db, MYSQL* mysql, const QByteArray& text)
        : m_db(db), m_mysql(mysql) {
        if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
            Fail(QString::fromUtf8(mysql_error(m_mysql)));
        m_result = mysql_use_result(m_mysql);
        if (!m_result) {
            // A missing result is no error of the library when the statement has no columns, as
            // with an UPDATE; a field count above 0 means that reading the result failed.
            if (mysql_field_count(m_mysql) == 0)
                Fail(QStringLiteral("The statement returns no rows"));
            Fail(QString::fromUtf8(mysql_error(m_mysql)));
        }
        // The array belongs to m_result and is valid until that is freed.
        m_fields = mysql_fetch_fields(m_result);
        m_count = mysql_num_fields(m_result);
    }

    ~TMySqlRows() override {
        // Reads what the server still sends: the connection serves nothing else before. A
        // connection closed in the meantime took its result along.
        if (m_db.isOpen())
            mysql_free_result(m_result);
    }

    void Describe(std::vector<TFieldDef>& defs) const override {
        defs.clear();
        for (unsigned i = 0; i < m_count; ++i) {
            const MYSQL_FIELD& f = m_fields[i];
            TFieldDef def;
            def.Name = QString::fromUtf8(f.name, f.name_length);
            def.DataType = TypeOf(f);
            def.Size = IsTextFieldType(def.DataType) ? int(f.length) : 0;
            defs.push_back(def);
        }
    }

    bool Next(std::vector<Variant>& row) override {
        const MYSQL_ROW values = mysql_fetch_row(m_result);
        // A null row means either the end or a failure. As rows are still arriving from the
        // server, the connection can break halfway, and only the error number tells that from a
        // complete result.
        if (!values) {
            if (mysql_errno(m_mysql) != 0)
                Fail(QString::fromUtf8(mysql_error(m_mysql)));
            return false;
        }
        // The lengths hold for the current row only. They are needed because a binary value may
        // contain zero bytes, where a search for the terminator would cut it short.
        const unsigned long* lengths = mysql_fetch_lengths(m_result);
        // The row keeps the size the caller gave it; columns beyond the shorter of the two counts
        // are left alone.
        for (size_t i = 0; i < row.size() && i < m_count; ++i)
            row[i] = ValueOf(m_fields[i], values[i], lengths[i]);
        return true;
    }

private:
    // BLOB and TEXT columns arrive with the same type code, so the character set decides whether a
    // value is bytes or text.
    static bool IsBinary(const MYSQL_FIELD& f) { return f.charsetnr == 63; }

    static TFieldType TypeOf(const MYSQL_FIELD& f) {
        const bool isUnsigned = f.flags & UNSIGNED_FLAG;
        switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
            return ftSmallint;
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
            // An unsigned auto-increment column is reported as a plain integer.
            return (f.flags & AUTO_INCREMENT_FLAG) && !isUnsigned ? ftAutoInc : ftInteger;
        case MYSQL_TYPE_LONGLONG:
            return ftLargeint;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return ftFloat;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return ftDate;
        case MYSQL_TYPE_TIME:
            return ftTime;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return ftDateTime;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_GEOMETRY:
            return IsBinary(f) ? ftBlob : ftWideString;
        default:
            return ftWideString;
        }
    }

    // The text protocol delivers numbers and dates as characters too, so each value is parsed by
    // its column's type. A null pointer is SQL NULL; an empty string has a pointer and size 0.
    static Variant ValueOf(const MYSQL_FIELD& f, const char* text, unsigned long size) {
        if (!text)
            return Variant::Null();
        switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
            return Variant(Number<int>(text, size));
        case MYSQL_TYPE_LONG:
            // An unsigned 32-bit value such as 4000000000 does not fit int and would be parsed as
            // 0. The unsigned 24-bit type ends at 16777215 and needs no such case.
            if (f.flags & UNSIGNED_FLAG)
                return Variant(Number<qint64>(text, size));
            return Variant(Number<int>(text, size));
        case MYSQL_TYPE_LONGLONG:
            // From 9223372036854775808 up, a value is out of range for qint64, so it is parsed as
            // quint64.
            if (f.flags & UNSIGNED_FLAG)
                return Variant::FromQVariant(QVariant(Number<quint64>(text, size)));
            return Variant(Number<qint64>(text, size));
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return Variant(Number<double>(text, size));
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return DateValue(QString::fromLatin1(text, qsizetype(size)));
        case MYSQL_TYPE_TIME:
            return TimeValue(QString::fromLatin1(text, qsizetype(size)));
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return DateTimeValue(QString::fromLatin1(text, qsizetype(size)));
        default:
            if (IsBinary(f) && f.type != MYSQL_TYPE_DECIMAL)
                return Variant::FromBytes(QByteArray(text, qsizetype(size)));
            return Variant(QString::fromUtf8(text, qsizetype(size)));
        }
    }

    QSqlDatabase m_db; // keeps the driver, and so the handle, alive
    // Borrowed from the driver and not closed here.
    MYSQL* m_mysql;
    MYSQL_RES* m_result = nullptr;
    MYSQL_FIELD* m_fields = nullptr;
    unsigned m_count = 0;
};

// ---- PostgreSQL: single-row mode, values in the text format

enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegProcOid = 24,
    OidOid = 26,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    AbsTimeOid = 702,
    RelTimeOid = 703,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    NumericOid = 1700,
};

// Reads a query's rows in libpq's single-row mode, where each PGresult carries one row and a last
// one without rows ends the set. m_result holds the result at hand, m_busy says that PQgetResult
// has not yet returned null, and m_done that Next has no more to give. The connection can take
// another command only after that null, which is what Release waits for.
class TPostgresRows : public TNativeRows {
public:
    TPostgresRows(const QSqlDatabase& db, PGconn* conn, const TSqlParamScan& scan,
                  const std::vector<Variant>& values)
        : m_db(db), m_conn(conn) {
        // "$n" for each "?" that stands for a parameter.
        QByteArray text;
        // "a = ? and b = ?" becomes "a = $1 and b = $2"; the numbers start at 1 and follow the
        // order of the values.
        qsizetype from = 0;
        for (qsizetype i = 0; i < scan.Markers.size(); ++i) {
            text += QStringView(scan.PositionalText).mid(from, scan.Markers[i] - from).toUtf8();
            text += '$' + QByteArray::number(i + 1);
            from = scan.Markers[i] + 1;
        }
        text += QStringView(scan.PositionalText).mid(from).toUtf8();

        const size_t n = values.size();
        // These arrays get their full size here because pointers refers into data until the query
        // is sent. Type 0 leaves the choice of the type to the server.
        std::vector<QByteArray> data(n);
        std::vector<Oid> types(n, 0);
        std::vector<const char*> pointers(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const Variant& v = values[i];
            switch (v.Type()) {
            case TVarType::Empty:
            case TVarType::Null:
                // The null pointer left in place is how libpq is told of an SQL NULL.
                continue;
            case TVarType::Boolean:
                types[i] = BoolOid;
                data[i] = v.ToBool() ? "true" : "false";
                break;
            case TVarType::Integer:
            case TVarType::Int64:
                types[i] = Int8Oid;
                data[i] = v.ToString().toLatin1();
                break;
            case TVarType::Double:
            case TVarType::Currency: {
                types[i] = Float8Oid;
                const double d = v.ToDouble();
                data[i] =
                    std::isnan(d) ? QByteArray("NaN")
                    : std::isinf(d)
                        ? QByteArray(d > 0 ? "Infinity" : "-Infinity")
                        : QByteArray::number(d, 'g', std::numeric_limits<double>::max_digits10);
                break;
            }
            case TVarType::Date:
                // Without a type given, the server takes the text as whatever the place calls for,
                // a date or a time stamp. Plain strings below work the same way.
                data[i] = DateTimeToQDateTime(v.ToDateTime())
                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                              .toLatin1();
                break;
            case TVarType::String:
                if (v.IsBytes()) {
                    types[i] = ByteaOid;
                    // Format 1 sends the bytes as they are, with the length from lengths;
                    // parameters in text format end at their terminating zero instead.
                    formats[i] = 1;
                    data[i] = v.ToBytes();
                } else {
                    data[i] = v.ToString().toUtf8();
                }
                break;
            case TVarType::Array:
                Fail(QStringLiteral("An array cannot be a parameter's value"));
            }
            pointers[i] = data[i].constData();
            lengths[i] = int(data[i].size());
        }
        // What a QtSql query left pending on the connection is given up, as QtSql does itself.
        while (PGresult* pending = PQgetResult(m_conn))
            PQclear(pending);
        // The last argument, 0, asks for results in text format, which ValueOf relies on.
        if (!PQsendQueryParams(m_conn, text.constData(), int(n), types.data(), pointers.data(),
                               lengths.data(), formats.data(), 0))
            Fail(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        m_busy = true;
        // This has to come after sending and before the first PQgetResult; otherwise libpq
        // collects the whole result in memory first.
        PQsetSingleRowMode(m_conn);
        // The first result is taken here so that a refused statement raises at once and the
        // columns are known before any call of Next. A query without rows gives PGRES_TUPLES_OK,
        // which still describes its columns.
        Advance();
        const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_COMMAND_OK;
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            // The message is copied before Release clears the result it comes from.
            const QString message =
                status == PGRES_COMMAND_OK
                    ? QStringLiteral("The statement returns no rows")
                    : QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed();
            // No destructor runs for a constructor that raises: the connection is freed here.
            m_done = true;
            Release();
            Fail(message);
        }
        for (int i = 0; i < PQnfields(m_result); ++i) {
            m_types.push_back(PQftype(m_result, i));
            TFieldDef def;
            def.Name = QString::fromUtf8(PQfname(m_result, i));
            def.DataType = TypeOf(m_types.back());
            // Text columns: a varchar's length is in its modifier (less a 4-byte header).
            const int size = PQfsize(m_result, i), modifier = PQfmod(m_result, i);
            // A varchar(20) has size -1 and modifier 24, which gives 20. A text column without a
            // limit has modifier -1, and the -5 that results is raised to 0.
            def.Size = !IsTextFieldType(def.DataType) ? 0
                       : size == -1                   ? std::max(modifier - 4, 0)
                                                      : size;
            m_defs.push_back(def);
        }
    }

    ~TPostgresRows() override { Release(); }

    // Frees the result at hand and makes the connection usable again. It may run more than once:
    // afterwards m_result is null and m_busy false. On a connection closed in the meantime nothing
    // is asked of the handle.
    void Release() {
        if (m_result)
            PQclear(m_result);
        m_result = nullptr;
        if (!m_busy || !m_db.isOpen())
            return;
        if (!m_done) {
            // Left before the end: the server stops sending instead of sending every row.
            if (PGcancel* cancel = PQgetCancel(m_conn)) {
                char error[256];
                // The request only asks the server to stop. Rows already on their way and the
                // error that reports the cancelling still arrive and are taken by the loop below.
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
        }
        while (PGresult* rest = PQgetResult(m_conn))
            PQclear(rest);
        m_busy = false;
    }

    void Describe(std::vector<TFieldDef>& defs) const override { defs = m_defs; }

    bool Next(std::vector<Variant>& row) override {
        if (m_done)
            return false;
        // The constructor has already read the first result, so the first call must not advance,
        // or that row would be lost. With two rows, the first call hands over the constructor's,
        // the second advances to the other, and the third meets the closing result and returns
        // false.
        if (m_started)
            Advance();
        m_started = true;
        const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_TUPLES_OK;
        if (status == PGRES_SINGLE_TUPLE) {
            for (size_t i = 0; i < row.size() && i < m_types.size(); ++i)
                row[i] = ValueOf(int(i));
            return true;
        }
        // Set before a possible raise, so that a later call returns false and Release drains the
        // connection without cancelling.
        m_done = true;
        if (status != PGRES_TUPLES_OK)
            Fail(QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed());
        return false;
    }

private:
    // The previous result is cleared first, which ends the life of the texts ValueOf read from it;
    // the values it made are copies. Null from PQgetResult means that the command is finished and
    // the connection free.
    void Advance() {
        if (m_result)
            PQclear(m_result);
        m_result = PQgetResult(m_conn);
        if (!m_result)
            m_busy = false;
    }

    static TFieldType TypeOf(Oid type) {
        switch (type) {
        case BoolOid:
            return ftBoolean;
        case Int8Oid:
            return ftLargeint;
        case Int2Oid:
        case Int4Oid:
        case RegProcOid:
        case OidOid:
        case XidOid:
        case CidOid:
            return ftInteger;
        // Numeric columns become doubles, so digits beyond a double's precision are not kept.
        case NumericOid:
        case Float4Oid:
        case Float8Oid:
            return ftFloat;
        case AbsTimeOid:
        case RelTimeOid:
        case DateOid:
            return ftDate;
        case TimeOid:
        case TimeTzOid:
            return ftTime;
        case TimestampOid:
        case TimestampTzOid:
            return ftDateTime;
        case ByteaOid:
            return ftBlob;
        // Types not listed, a uuid for example, come as the text the server writes for them;
        // ValueOf has the same default.
        default:
            return ftWideString;
        }
    }

    Variant ValueOf(int column) const {
        // NULL has to be asked for, since PQgetvalue gives an empty string for it. The row is 0
        // because a result holds a single row in this mode.
        if (PQgetisnull(m_result, 0, column))
            return Variant::Null();
        const char* text = PQgetvalue(m_result, 0, column);
        const size_t size = size_t(PQgetlength(m_result, 0, column));
        switch (m_types[size_t(column)]) {
        case BoolOid:
            return Variant(text[0] == 't');
        case Int8Oid:
            return Variant(Number<qint64>(text, size));
        case Int2Oid:
        case Int4Oid:
        case RegProcOid:
        case OidOid:
        case XidOid:
        case CidOid:
            return Variant(Number<int>(text, size));
        case NumericOid:
        case Float4Oid:
        case Float8Oid:
            // The server writes these values as words, the same ones the constructor sends for
            // parameters.
            if (qstrcmp(text, "NaN") == 0)
                return Variant(std::numeric_limits<double>::quiet_NaN());
            if (qstrcmp(text, "Infinity") == 0)
                return Variant(std::numeric_limits<double>::infinity());
            if (qstrcmp(text, "-Infinity") == 0)
                return Variant(-std::numeric_limits<double>::infinity());
            return Variant(Number<double>(text, size));
        case DateOid:
            return DateValue(QString::fromLatin1(text, qsizetype(size)));
        case TimeOid:
        case TimeTzOid:
            return TimeValue(QString::fromLatin1(text, qsizetype(size)));
        case TimestampOid:
        case TimestampTzOid:
            return DateTimeValue(QString::fromLatin1(text, qsizetype(size)));
        case ByteaOid: {
            size_t length = 0;
            // The text form of bytes is decoded into memory that libpq allocates: "\x4142" gives
            // the two bytes 41 and 42 in hex. They are copied into value before PQfreemem releases
            // them.
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            const QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(length));
            PQfreemem(bytes);
            return Variant::FromBytes(value);
        }
        default:
            return Variant(QString::fromUtf8(text, qsizetype(size)));
        }
    }

    QSqlDatabase m_db; // keeps the driver, and so the handle, alive
    PGconn* m_conn;
    PGresult* m_result = nullptr;
    // The columns' types from the first result, in step with m_defs; ValueOf picks its conversion
    // by them.
    std::vector<Oid> m_types;
    std::vector<TFieldDef> m_defs;
    bool m_busy = false;    // results are still to be taken from the connection
    bool m_started = false; // the first result (already read by the constructor) was handed over
    bool m_done = false;
};

// The driver's handle; its type is named by the typedef or by the struct behind it.
template <typename T>
T* Handle(const QSqlDatabase& db, const char* typeName, const char* structName) {
    // The driver wraps its pointer in a QVariant whose type name differs with how the driver
    // declared it. The name is compared first because the cast below checks nothing; a mismatch
    // gives nullptr, and OpenNativeRows then leaves the query to QtSql.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), typeName) != 0 && qstrcmp(handle.typeName(), structName) != 0))
        return nullptr;
    return *static_cast<T* const*>(handle.data());
}

} // namespace

QSqlRecord TNativeRows::Record() const {
    return QSqlRecord();
}

// The checks run before values is called, so for a server query that is turned down here no
// parameter values are collected. SQLite comes before the oneWay test and is read natively in both
// modes.
std::unique_ptr<TNativeRows> OpenNativeRows(const QSqlDatabase& db, const TSqlParamScan& scan,
                                            const TParamValues& values, bool oneWay) {
    // A text of several statements goes through QtSql, which checks each.
    if (!scan.Statements.isEmpty())
        return nullptr;
    const QString driver = db.driverName();
    if (driver == QLatin1String("QSQLITE")) {
        // So does a text without a statement, which that driver answers in its own way.
        if (scan.PositionalText.trimmed().isEmpty())
            return nullptr;
        // The typedef and the struct share one name here, hence the same text twice.
        sqlite3* handle = Handle<sqlite3>(db, "sqlite3*", "sqlite3*");
        if (!handle)
            return nullptr;
        return OpenSQLiteRows(db, handle, scan, values);
    }
    // A server's connection would be held by the reader until the last row: two-way queries,
    // which read as the cursor moves, go through QtSql.
    if (!oneWay)
        return nullptr;
    if (driver == QLatin1String("QMYSQL")) {
        MYSQL* mysql = Handle<MYSQL>(db, "MYSQL*", "st_mysql*");
        if (!mysql)
            return nullptr;
        const QByteArray text = WithLiterals(scan, values(), [mysql](const QByteArray& value) {
            // The client library's own escape, which knows the connection's character set
            // and whether the server takes backslashes as escapes.
            QByteArray out(value.size() * 2 + 1, Qt::Uninitialized);
            // In the worst case each byte becomes two and a terminating zero follows, so 10 bytes
            // need room for 21. The returned size leaves out that zero, and the buffer is cut to
            // it.
            const unsigned long size =
                mysql_real_escape_string(mysql, out.data(), value.constData(), value.size());
            if (size == static_cast<unsigned long>(-1))
                Fail(QStringLiteral("A text parameter cannot be written for the server"));
            out.truncate(qsizetype(size));
            return out;
        });
        return std::make_unique<TMySqlRows>(db, mysql, text);
    }
    if (driver == QLatin1String("QPSQL")) {
        PGconn* conn = Handle<PGconn>(db, "PGconn*", "pg_conn*");
        if (!conn)
            return nullptr;
        return std::make_unique<TPostgresRows>(db, conn, scan, values());
    }
    return nullptr;
}
