/*
 * Connects a report to PostgreSQL through the host kinds' settings, plus a schema. The schema is
 * no connect option: it is applied in AfterConnect, once the base's Open has a live connection,
 * and a failure there closes the connection again. The catalogue queries then run on that same
 * connection.
 */
#include "ConnectionUniPostgre.h"

#include "connections/ConnectionPostgre.h"

#include <QSqlDatabase>

namespace Report {

TConnectionPostgre::TConnectionPostgre(QObject* owner)
    : TConnectionUniHost(QStringLiteral("QPSQL"), 5432, owner) {}

void TConnectionPostgre::Assign(const TConnection& source) {
    const auto& other = SameKind<TConnectionPostgre>(source);
    AssignHost(other);
    m_schema = other.m_schema;
}

QString TConnectionPostgre::ConnectOptions() const {
    // The driver always talks UTF-8 with the server, as the kind's character set asks.
    return QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds);
}

void TConnectionPostgre::AfterConnect() {
    // The schema is taken as stored, without the report's substitution.
    SetPostgresSchema(Db(), m_schema);
}

void TConnectionPostgre::GetInfo(QStringList& list) const {
    TConnectionUniHost::GetInfo(list);
    list << QStringLiteral("Schema: ") + m_schema;
}

QString TConnectionPostgre::GetCreateTable(const QString& table) {
    TCatalogueColumns columns;
    // Positive attnum leaves out system columns, and attisdropped leaves out dropped ones, which
    // keep their row in pg_attribute. The visibility test keeps to the table that an unqualified
    // name reaches through the search path, so namesakes in other schemas add no columns.
    // format_type includes the length, as in "character varying(50)".
    for (const QVariantList& row : CatalogueRows(
             QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod)\n"
                            "FROM pg_attribute a\n"
                            "JOIN pg_class c ON c.oid = a.attrelid\n"
                            "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relname = ?\n"
                            "AND pg_table_is_visible(c.oid)\n"
                            "ORDER BY a.attnum"),
             {table}))
        columns.append({row.at(0).toString(), row.at(1).toString()});
    return CatalogueCreateTable(table, columns);
}

QStringList TConnectionPostgre::DatabaseNames() const {
    return CatalogueColumn(
        QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname"));
}

} // namespace Report
