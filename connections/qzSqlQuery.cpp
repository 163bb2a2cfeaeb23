#include "qzSqlQuery.h"

#include "qzNativeRows.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>

#include <sqlite3.h>

namespace {

bool IsParamNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A column's value as the dataset keeps it. Drivers give NULL as a null value of some type,
// a null text included. The types drivers give most are taken straight from the value,
// which spares the general conversion a look at types a column never has.
Variant ValueOfColumn(const QVariant& value) {
    if (value.isNull())
        return Variant::Null();
    switch (value.typeId()) {
    case QMetaType::QString:
        return Variant(*static_cast<const QString*>(value.constData()));
    case QMetaType::LongLong:
        return Variant(qint64(*static_cast<const qlonglong*>(value.constData())));
    case QMetaType::Int:
        return Variant(*static_cast<const int*>(value.constData()));
    case QMetaType::Double:
        return Variant(*static_cast<const double*>(value.constData()));
    case QMetaType::QByteArray:
        // Binary values stay bytes: decoding them as text would spoil pictures and documents
        // stored in the database, and writing them back must bind them as binary again.
        return Variant::FromBytes(*static_cast<const QByteArray*>(value.constData()));
    default:
        return Variant::FromQVariant(value);
    }
}

} // namespace

TSqlParamScan ScanSqlParameters(const QString& sql) {
    TSqlParamScan scan;
    QString& out = scan.PositionalText;
    out.reserve(sql.size());
    const int n = int(sql.size());
    int i = 0;
    // Statement bounds: where the current one starts in out and in Names, whether it is a
    // CREATE (whose BEGIN ... END body holds ";" of its own) and how deep in such a body.
    qsizetype partStart = 0;
    int partNames = 0;
    bool firstWord = true, isCreate = false;
    int depth = 0;
    QList<TSqlStatementPart> parts;
    const auto endPart = [&](qsizetype upTo) {
        const QString text = out.mid(partStart, upTo - partStart);
        if (!text.trimmed().isEmpty())
            parts << TSqlStatementPart{text, partNames, int(scan.Names.size()) - partNames};
        partStart = upTo;
        partNames = int(scan.Names.size());
        firstWord = true;
        isCreate = false;
        depth = 0;
    };
    const auto wordAt = [&sql, n](int from) {
        int end = from;
        while (end < n && IsParamNameChar(sql[end]))
            ++end;
        return sql.mid(from, end - from).toUpper();
    };
    // Copies a run that ends at `close` (inclusive), or the rest of the text when unclosed.
    auto copyUntil = [&](int from, const QString& close) {
        const int end = int(sql.indexOf(close, from));
        const int stop = end < 0 ? n : end + int(close.size());
        out += QStringView(sql).mid(i, stop - i);
        i = stop;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A doubled quote inside is the quote itself: the scan simply resumes there.
            copyUntil(i + 1, QString(c));
        } else if (c == QLatin1Char('[')) {
            copyUntil(i + 1, QStringLiteral("]"));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // Comments are left out of the text run: some drivers look for parameters in
            // them on their own.
            const int end = int(sql.indexOf(QLatin1Char('\n'), i + 2));
            out += QLatin1Char(' ');
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            out += QLatin1Char(' ');
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            // A cast ("value::text"), not a parameter.
            out += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && IsParamNameChar(sql[i + 1])) {
            int end = i + 1;
            while (end < n && IsParamNameChar(sql[end]))
                ++end;
            scan.Names << sql.mid(i + 1, end - i - 1);
            scan.Markers << out.size();
            out += QLatin1Char('?');
            i = end;
        } else if (c == QLatin1Char('$') && (i == 0 || !IsParamNameChar(sql[i - 1]))) {
            // A dollar-quoted text ($$...$$ or $tag$...$tag$) is copied whole.
            int end = i + 1;
            while (end < n && (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')))
                ++end;
            if (end < n && sql[end] == QLatin1Char('$') && (end == i + 1 || !sql[i + 1].isDigit()))
                copyUntil(end + 1, sql.mid(i, end - i + 1));
            else {
                out += c;
                ++i;
            }
        } else if (c == QLatin1Char(';') && depth == 0) {
            out += c;
            ++i;
            endPart(out.size());
        } else if (c.isLetter() && (i == 0 || !IsParamNameChar(sql[i - 1]))) {
            const QString word = wordAt(i);
            if (firstWord)
                isCreate = word == QLatin1String("CREATE");
            else if (isCreate && (word == QLatin1String("BEGIN") || word == QLatin1String("CASE")))
                ++depth;
            else if (isCreate && word == QLatin1String("END") && depth > 0) {
                // "END IF", "END LOOP" and the like close no BEGIN.
                int next = i + 3;
                while (next < n && sql[next].isSpace())
                    ++next;
                const QString closes = wordAt(next);
                if (closes != QLatin1String("IF") && closes != QLatin1String("LOOP") &&
                    closes != QLatin1String("WHILE") && closes != QLatin1String("REPEAT"))
                    --depth;
            }
            firstWord = false;
            out += word.isEmpty() ? QString(c) : sql.mid(i, word.size());
            i += int(std::max<qsizetype>(word.size(), 1));
        } else {
            out += c;
            ++i;
        }
    }
    endPart(out.size());
    if (parts.size() > 1)
        scan.Statements = parts;
    return scan;
}

TqzSqlQuery::TqzSqlQuery(const QString& connectionName, QObject* owner)
    : TDataSet(owner), m_connectionName(connectionName) {}

TqzSqlQuery::~TqzSqlQuery() {
    // Close while the derived parts exist; the base cannot call InternalClose any more.
    Close();
}

void TqzSqlQuery::SetSQL(const QStringList& lines) {
    Close();
    m_execQuery.reset();
    m_sql = lines;
    m_scan = ScanSqlParameters(SQLText());
    Params().Rebuild(m_scan.Names);
}

void TqzSqlQuery::AddSQL(const QString& line) {
    QStringList lines = m_sql;
    lines << line;
    SetSQL(lines);
}

void TqzSqlQuery::Prepare(QSqlQuery& query, const QString& text, const QStringList& names,
                          const std::vector<Variant>& extra) {
    if (!query.prepare(text))
        DatabaseError(query.lastError().text());
    BindParams(query, names);
    int position = int(names.size());
    for (const Variant& value : extra)
        query.bindValue(position++, value.IsEmptyOrNull() ? QVariant() : value.ToQVariant());
}

void TqzSqlQuery::BindParams(QSqlQuery& query, const QStringList& names) {
    // By position, so that binding again on a kept statement replaces the values.
    int position = 0;
    for (const QString& name : names) {
        const TParam& param = Params().ParamByName(name);
        // Binding an unassigned value would silently compare with NULL.
        if (!param.Assigned())
            DatabaseError(QStringLiteral("No value for parameter '%1'").arg(param.Name));
        query.bindValue(position++, param.Value.IsNull() ? QVariant() : param.Value.ToQVariant());
    }
}

QSqlQuery& TqzSqlQuery::PreparedExecQuery(const QSqlDatabase& db) {
    // Closing the connection removes its driver; a statement of the old one cannot run.
    if (m_execQuery && m_execQuery->driver() != db.driver())
        m_execQuery.reset();
    if (!m_execQuery) {
        auto query = std::make_unique<QSqlQuery>(db);
        if (!query->prepare(m_scan.PositionalText))
            DatabaseError(query->lastError().text());
        m_execQuery = std::move(query);
    }
    return *m_execQuery;
}

void TqzSqlQuery::Run(QSqlQuery& query) {
    if (!query.exec())
        DatabaseError(query.lastError().text());
}

void TqzSqlQuery::InternalOpen() {
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        DatabaseError(QStringLiteral("Database connection is not open"));
    try {
        // Rows straight from the client library where it has a reader; a one-way query keeps
        // none of them.
        m_native = OpenNativeRows(
            db, m_scan,
            [this] {
                std::vector<Variant> values;
                for (const QString& name : m_scan.Names) {
                    const TParam& param = Params().ParamByName(name);
                    if (!param.Assigned())
                        throw EDatabaseError(
                            QStringLiteral("No value for parameter '%1'").arg(param.Name));
                    values.push_back(param.Value);
                }
                return values;
            },
            UniDirectional());
    } catch (const EDatabaseError& e) {
        DatabaseError(e.Message());
    }
    if (m_native) {
        const QSqlRecord record = m_native->Record();
        if (record.isEmpty())
            m_native->Describe(FieldDefs());
        else
            DescribeFields(record);
        return;
    }
    m_query = std::make_unique<QSqlQuery>(db);
    // The dataset keeps what it needs itself; the driver only reads forward.
    m_query->setForwardOnly(true);
    if (m_scan.Names.isEmpty()) {
        // Run as it is: MySQL's driver receives a prepared statement's whole result before
        // the first row, an unprepared one row by row.
        if (!m_query->exec(m_scan.PositionalText))
            DatabaseError(m_query->lastError().text());
    } else {
        Prepare(*m_query, m_scan.PositionalText, m_scan.Names);
        Run(*m_query);
    }
    if (!m_query->isSelect())
        DatabaseError(QStringLiteral("The statement returns no rows"));
    DescribeFields(m_query->record());
}

void TqzSqlQuery::DescribeFields(const QSqlRecord& record) {
    FieldDefs().clear();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        TFieldDef def;
        def.Name = field.name();
        def.DataType = FieldTypeOf(field);
        def.Size = IsTextFieldType(def.DataType) ? std::max(field.length(), 0) : 0;
        FieldDefs().push_back(def);
    }
}

void TqzSqlQuery::InternalClose() {
    m_native.reset();
    m_query.reset();
}

bool TqzSqlQuery::InternalFetch(std::vector<Variant>& row) {
    if (m_native) {
        try {
            return m_native->Next(row);
        } catch (const EDatabaseError& e) {
            DatabaseError(e.Message());
        }
    }
    if (!m_query)
        return false;
    if (!m_query->next()) {
        const QSqlError error = m_query->lastError();
        if (error.isValid())
            DatabaseError(error.text());
        return false;
    }
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = ValueOfColumn(m_query->value(int(i)));
    return true;
}

QString TqzSqlQuery::CountStatement() const {
    QString text = m_scan.PositionalText.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    return QStringLiteral("SELECT COUNT(*) FROM (%1\n) of_rows").arg(text);
}

int TqzSqlQuery::SourceRecordCount() {
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Asked only where a second statement may run while this one's rows are still being
    // read: SQLite, and MySQL's driver, which has the whole result already (its native
    // reader has not). PostgreSQL's would give up the rows it is receiving.
    const QString driver = db.driverName();
    const bool reading = driver == QLatin1String("QSQLITE")  ? m_query || m_native
                         : driver == QLatin1String("QMYSQL") ? bool(m_query)
                                                             : false;
    if (!reading || !m_scan.Statements.isEmpty() || !db.isOpen())
        return -1;
    QSqlQuery count(db);
    count.setForwardOnly(true);
    Prepare(count, CountStatement(), m_scan.Names);
    if (!count.exec() || !count.next())
        return -1;
    return count.value(0).toInt();
}

std::function<int()> TqzSqlQuery::DetachedSourceCounter() {
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if ((!m_query && !m_native) || !m_scan.Statements.isEmpty() || !db.isOpen() ||
        db.driverName() != QLatin1String("QSQLITE"))
        return {};
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    // Another connection sees neither what this one has not committed yet nor a memory or
    // temporary database.
    const char* file = sqlite ? sqlite3_db_filename(sqlite, "main") : nullptr;
    if (!file || !*file || !sqlite3_get_autocommit(sqlite))
        return {};
    // Nor temporary tables or attached databases, which would make the same names mean
    // other tables there (or none). Asked of the handle: a statement here would hold up the
    // grid's thread for what two look-ups tell.
    if (sqlite3_db_filename(sqlite, "temp") || sqlite3_db_name(sqlite, 2))
        return {};
    QVariantList values;
    for (const QString& name : m_scan.Names) {
        const TParam& param = Params().ParamByName(name);
        if (!param.Assigned())
            return {};
        values << (param.Value.IsNull() ? QVariant() : param.Value.ToQVariant());
    }
    QString options = db.connectOptions();
    if (!options.isEmpty())
        options += QLatin1Char(';');
    options += QStringLiteral("QSQLITE_OPEN_READONLY");
    return [fileName = QString::fromUtf8(file), options, statement = CountStatement(), values] {
        // One job at a time runs on a thread, and its connection goes before the job ends.
        const QString name =
            QStringLiteral("of-count-%1").arg(quintptr(QThread::currentThreadId()));
        int count = -1;
        {
            QSqlDatabase counting = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            counting.setDatabaseName(fileName);
            counting.setConnectOptions(options);
            if (counting.open()) {
                QSqlQuery query(counting);
                // Every page is read once: a cache would only hold memory.
                query.exec(QStringLiteral("PRAGMA cache_size = 16"));
                query.setForwardOnly(true);
                if (query.prepare(statement)) {
                    for (int i = 0; i < values.size(); ++i)
                        query.bindValue(i, values[i]);
                    if (query.exec() && query.next())
                        count = query.value(0).toInt();
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    };
}

TFieldType TqzSqlQuery::FieldTypeOf(const QSqlField& field) const {
    switch (field.metaType().id()) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return field.isAutoValue() ? ftAutoInc : ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftWideString;
    }
}

int TqzSqlQuery::ExecSeveral() {
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        DatabaseError(QStringLiteral("Database connection is not open"));
    // One at a time, each checked: a driver that takes several at once reports only the
    // first one's result, so a later failure would pass unseen.
    int affected = 0;
    for (const TSqlStatementPart& part : m_scan.Statements) {
        QSqlQuery query(db);
        if (part.NameCount == 0) {
            if (!query.exec(part.PositionalText))
                DatabaseError(query.lastError().text());
        } else {
            Prepare(query, part.PositionalText, m_scan.Names.mid(part.FirstName, part.NameCount));
            Run(query);
        }
        affected += std::max(query.numRowsAffected(), 0);
    }
    return affected;
}

int TqzSqlQuery::ExecSQL() {
    if (Active())
        Close();
    if (!m_scan.Statements.isEmpty())
        return ExecSeveral();
    // A statement kept prepared runs again while its driver lives and is open: closing or
    // removing the connection closes or deletes that driver. This spares a loop the look-up
    // of the connection by name on every row.
    const QSqlDriver* kept = m_execQuery ? m_execQuery->driver() : nullptr;
    if (!kept || !kept->isOpen() || kept->isOpenError()) {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (!db.isOpen())
            DatabaseError(QStringLiteral("Database connection is not open"));
        // A statement without parameters is run as it is: some servers cannot prepare every
        // statement (PostgreSQL prepares no CREATE TABLE).
        if (m_scan.Names.isEmpty()) {
            QSqlQuery query(db);
            if (!query.exec(m_scan.PositionalText))
                DatabaseError(query.lastError().text());
            return query.numRowsAffected();
        }
        PreparedExecQuery(db);
    }
    QSqlQuery& query = *m_execQuery;
    BindParams(query, m_scan.Names);
    if (!query.exec()) {
        // Prepared anew next time: the failure may have spoilt the statement itself.
        const QString message = query.lastError().text();
        m_execQuery.reset();
        DatabaseError(message);
    }
    const int affected = query.numRowsAffected();
    // Ends any cursor it left (a statement that returned rows) while keeping it prepared: an
    // open cursor would hold the database's locks until the next call.
    if (query.isSelect())
        query.finish();
    return affected;
}

// ---- writing back to the update table

QString TqzSqlQuery::WhereOf(const std::vector<Variant>& row, std::vector<Variant>& values) const {
    const QSqlDriver* driver = QSqlDatabase::database(m_connectionName, false).driver();
    QStringList conditions;
    for (int i = 0; i < DataFieldCount(); ++i) {
        const QString name = driver->escapeIdentifier(Field(i)->FieldName(), QSqlDriver::FieldName);
        // Equal, or both null: the record is found by all its old values.
        conditions << QStringLiteral("(%1 = ? OR (%1 IS NULL AND ? IS NULL))").arg(name);
        values.push_back(row[size_t(i)]);
        values.push_back(row[size_t(i)]);
    }
    return conditions.join(QStringLiteral(" AND "));
}

void TqzSqlQuery::InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow) {
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QSqlDriver* driver = db.driver();
    const QString table = driver->escapeIdentifier(m_updateTable, QSqlDriver::TableName);
    QStringList names;
    for (int i = 0; i < DataFieldCount(); ++i)
        names << driver->escapeIdentifier(Field(i)->FieldName(), QSqlDriver::FieldName);
    std::vector<Variant> values;
    QString text;
    if (!oldRow) {
        // Columns left null keep the table's defaults.
        QStringList columns, marks;
        for (int i = 0; i < DataFieldCount(); ++i) {
            if (newRow[size_t(i)].IsEmptyOrNull())
                continue;
            columns << names[i];
            marks << QStringLiteral("?");
            values.push_back(newRow[size_t(i)]);
        }
        text = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, columns.join(QStringLiteral(", ")),
                                            marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets;
        for (int i = 0; i < DataFieldCount(); ++i) {
            sets << names[i] + QStringLiteral(" = ?");
            values.push_back(newRow[size_t(i)]);
        }
        text =
            QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(table, sets.join(QStringLiteral(", ")));
        text += WhereOf(*oldRow, values);
    }
    QSqlQuery query(db);
    Prepare(query, text, {}, values);
    Run(query);
    if (oldRow && query.numRowsAffected() == 0)
        DatabaseError(QStringLiteral("Record not found or changed by another user"));
}

void TqzSqlQuery::InternalDelete(const std::vector<Variant>& row) {
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QString table = db.driver()->escapeIdentifier(m_updateTable, QSqlDriver::TableName);
    std::vector<Variant> values;
    const QString text = QStringLiteral("DELETE FROM %1 WHERE ").arg(table) + WhereOf(row, values);
    QSqlQuery query(db);
    Prepare(query, text, {}, values);
    Run(query);
    if (query.numRowsAffected() == 0)
        DatabaseError(QStringLiteral("Record not found or changed by another user"));
}
