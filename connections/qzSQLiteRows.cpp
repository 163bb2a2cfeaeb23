#include "qzSQLiteRows.h"

#include "qzSqlQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>

namespace {

// A message as the QtSql driver words it: SQLite's own text, then what failed (in the
// driver's translation context, so that a translated program words it alike).
QString ErrorText(sqlite3* db, const char* what) {
    const QString databaseText(reinterpret_cast<const QChar*>(sqlite3_errmsg16(db)));
    return QSqlError(QCoreApplication::translate("QSQLiteResult", what), databaseText).text();
}

// The driver's message for a query that has no statement to run.
QString NoQueryText() {
    return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                     QCoreApplication::translate("QSQLiteResult", "No query"))
        .text();
}

[[noreturn]] void Fail(const QString& message) {
    throw EDatabaseError(message);
}

QString Utf16Text(const void* text) {
    return QString(reinterpret_cast<const QChar*>(text));
}

// A column's type by its declared type, as the driver's record gives it.
QMetaType::Type DeclaredType(const QString& declared) {
    const QString name = declared.toLower();
    if (name == QLatin1String("integer") || name == QLatin1String("int"))
        return QMetaType::Int;
    if (name == QLatin1String("double") || name == QLatin1String("float") ||
        name == QLatin1String("real") || name.startsWith(QLatin1String("numeric")))
        return QMetaType::Double;
    if (name == QLatin1String("blob"))
        return QMetaType::QByteArray;
    if (name == QLatin1String("boolean") || name == QLatin1String("bool"))
        return QMetaType::Bool;
    return QMetaType::QString;
}

// A column without a declared type (an expression) by the type of its first value; none when
// there is no row or the value is NULL.
QMetaType::Type ValueType(int sqliteType) {
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    case SQLITE_TEXT:
        return QMetaType::QString;
    default:
        return QMetaType::UnknownType;
    }
}

// Whether a bound value is NULL, as QtSql decides it (a null text, array or invalid date is).
bool IsNullValue(const QVariant& value) {
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(value.constData())->isValid();
    case QMetaType::QDate:
        return !static_cast<const QDate*>(value.constData())->isValid();
    case QMetaType::QTime:
        return !static_cast<const QTime*>(value.constData())->isValid();
    default:
        return false;
    }
}

int BindText(sqlite3_stmt* stmt, int index, const QString& text) {
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)),
                               SQLITE_TRANSIENT);
}

// Binds a parameter's value with the SQLite type the QtSql driver gives it: bytes as a BLOB,
// Booleans and numbers as numbers, dates and times as ISO texts, anything else as its text.
int Bind(sqlite3_stmt* stmt, int index, const Variant& param) {
    const QVariant value = param.IsNull() ? QVariant() : param.ToQVariant();
    if (IsNullValue(value))
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()),
                                 SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::QDateTime:
        return BindText(stmt, index, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return BindText(stmt, index, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    default:
        return BindText(stmt, index, value.toString());
    }
}

// A text value. ASCII (nearly every text) is taken as it is stored; any other as SQLite turns
// it into UTF-16 itself, so that even ill-formed bytes read as they always did.
QString TextOf(sqlite3_stmt* stmt, int column) {
    const auto* text = sqlite3_column_text(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    unsigned char high = 0;
    for (int i = 0; i < size; ++i)
        high |= text[i];
    if (high < 0x80)
        return QString::fromLatin1(reinterpret_cast<const char*>(text), size);
    const auto* wide = static_cast<const QChar*>(sqlite3_column_text16(stmt, column));
    return QString(wide, sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(QChar)));
}

struct TFinalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

class TSQLiteRows : public TNativeRows {
public:
    TSQLiteRows(const QSqlDatabase& db, sqlite3* handle, const TSqlParamScan& scan,
                const TParamValues& values)
        : m_db(db), m_driver(db.driver()), m_handle(handle) {
        const QString& text = scan.PositionalText;
        sqlite3_stmt* stmt = nullptr;
        const void* tail = nullptr;
        const int prepared = sqlite3_prepare16_v2(
            m_handle, text.utf16(), int((text.size() + 1) * sizeof(QChar)), &stmt, &tail);
        m_stmt.reset(stmt);
        if (prepared != SQLITE_OK)
            Fail(ErrorText(m_handle, "Unable to execute statement"));
        if (tail && !Utf16Text(tail).trimmed().isEmpty())
            Fail(ErrorText(m_handle, "Unable to execute multiple statements at a time"));
        if (!m_stmt)
            Fail(NoQueryText());
        const std::vector<Variant> params = values();
        if (sqlite3_bind_parameter_count(stmt) != int(params.size()))
            Fail(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"));
        for (size_t i = 0; i < params.size(); ++i)
            if (Bind(stmt, int(i) + 1, params[i]) != SQLITE_OK)
                Fail(ErrorText(m_handle, "Unable to bind parameters"));
        // The first row is read at once: a column without a declared type takes its type
        // from it, and a statement that returns no rows has run by the time that is known.
        m_pending = Step();
        m_count = sqlite3_column_count(stmt);
        if (m_count <= 0)
            Fail(QStringLiteral("The statement returns no rows"));
        for (int i = 0; i < m_count; ++i) {
            const QString name = Utf16Text(sqlite3_column_name16(stmt, i)).remove(u'"');
            const QString table = Utf16Text(sqlite3_column_table_name16(stmt, i)).remove(u'"');
            const QString declared = Utf16Text(sqlite3_column_decltype16(stmt, i));
            const int type = m_pending ? sqlite3_column_type(stmt, i) : -1;
            QSqlField field(
                name, QMetaType(declared.isEmpty() ? ValueType(type) : DeclaredType(declared)),
                table);
            field.setSqlType(type);
            m_record.append(field);
        }
    }

    ~TSQLiteRows() override {
        m_stmt.reset();
        // Closed while this reader was open, the driver could not close the file (a statement
        // was open on it) and forgot the handle: it is closed here, so the file is let go.
        if (!m_driver->isOpen() || HandleOf(m_db) != m_handle)
            sqlite3_close(m_handle);
    }

    QSqlRecord Record() const override { return m_record; }

    bool Next(std::vector<Variant>& row) override {
        if (m_pending) {
            m_pending = false;
        } else {
            if (m_done)
                return false;
            // A connection closed since has ended its queries.
            if (!m_driver->isOpen())
                Fail(NoQueryText());
            if (!Step())
                return false;
        }
        sqlite3_stmt* stmt = m_stmt.get();
        const int count = std::min(int(row.size()), m_count);
        for (int i = 0; i < count; ++i) {
            Variant& value = row[size_t(i)];
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                value = Variant(qint64(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                value = Variant(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_NULL:
                value = Variant::Null();
                break;
            case SQLITE_BLOB: {
                // Copied once, into the value (an empty BLOB has no bytes: an empty array).
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                value = Variant::FromBytes(
                    QByteArray::fromRawData(bytes, sqlite3_column_bytes(stmt, i)));
                break;
            }
            default:
                value = Variant(TextOf(stmt, i));
                break;
            }
        }
        return true;
    }

private:
    static sqlite3* HandleOf(const QSqlDatabase& db) {
        const QVariant handle = db.driver()->handle();
        return handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    }

    // Steps to the next row: true on one, false at the end (the statement reset, so it holds
    // no lock); raises with the driver's message when SQLite fails (a lock held too long).
    bool Step() {
        sqlite3_stmt* stmt = m_stmt.get();
        const int result = sqlite3_step(stmt);
        if (result == SQLITE_ROW)
            return true;
        m_done = true;
        if (result == SQLITE_DONE) {
            sqlite3_reset(stmt);
            return false;
        }
        // SQLite's message survives the reset that ends the failed run.
        const QString message = ErrorText(m_handle, "Unable to fetch row");
        sqlite3_reset(stmt);
        Fail(message);
    }

    QSqlDatabase m_db; // keeps the driver, and so the handle, alive
    const QSqlDriver* m_driver;
    sqlite3* m_handle;
    std::unique_ptr<sqlite3_stmt, TFinalize> m_stmt;
    QSqlRecord m_record;
    int m_count = 0;
    bool m_pending = false; // the first row, read while opening, is still to be handed over
    bool m_done = false;
};

} // namespace

std::unique_ptr<TNativeRows> OpenSQLiteRows(const QSqlDatabase& db, sqlite3* handle,
                                            const TSqlParamScan& scan, const TParamValues& values) {
    return std::make_unique<TSQLiteRows>(db, handle, scan, values);
}
