#include "ConnectionUniPostgre.h"

#include "connections/ConnectionPostgre.h"

#include <QSqlDatabase>

namespace Report {

TConnectionPostgre::TConnectionPostgre(QObject* owner)
    : TConnectionUni(QStringLiteral("QPSQL"), owner) {}

void TConnectionPostgre::Assign(const TConnection& source) {
    const auto& other = SameKind<TConnectionPostgre>(source);
    m_server = other.m_server;
    m_port = other.m_port;
    m_database = other.m_database;
    m_schema = other.m_schema;
    AssignLogin(other);
}

void TConnectionPostgre::PrepareConnect(TConnectSettings& settings) {
    PrepareServerConnect(settings, m_server, m_port, m_database);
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
    list << QStringLiteral("Server: ") + m_server
         << QStringLiteral("Port: ") + QString::number(m_port)
         << QStringLiteral("UserName: ") + UserName()
         << QStringLiteral("Password: ") + CodedPassword()
         << QStringLiteral("Database: ") + m_database << QStringLiteral("Schema: ") + m_schema;
}

QString TConnectionPostgre::GetParameters() const {
    return m_database + QStringLiteral(" on ") + m_server;
}

QString TConnectionPostgre::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 100");
}

QString TConnectionPostgre::GetCreateTable(const QString& table) {
    TCatalogueColumns columns;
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
