#include "ConnectionUniMySQL.h"

namespace Report {

TConnectionMySQL::TConnectionMySQL(QObject* owner)
    : TConnectionUni(QStringLiteral("QMYSQL"), owner) {}

TComponent::TStoredRule TConnectionMySQL::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Host") == 0)
        return TStoredRule::No;
    return TConnectionUni::IsStored(propertyName);
}

void TConnectionMySQL::Assign(const TConnection& source) {
    const auto& other = SameKind<TConnectionMySQL>(source);
    m_server = other.m_server;
    m_port = other.m_port;
    m_database = other.m_database;
    AssignLogin(other);
}

void TConnectionMySQL::PrepareConnect(TConnectSettings& settings) {
    PrepareServerConnect(settings, m_server, m_port, m_database);
}

QString TConnectionMySQL::ConnectOptions() const {
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(ConnectTimeoutSeconds);
}

void TConnectionMySQL::GetInfo(QStringList& list) const {
    list << QStringLiteral("Server: ") + m_server
         << QStringLiteral("Port: ") + QString::number(m_port)
         << QStringLiteral("UserName: ") + UserName()
         << QStringLiteral("Password: ") + CodedPassword()
         << QStringLiteral("Database: ") + m_database;
}

QString TConnectionMySQL::GetParameters() const {
    return m_database + QStringLiteral(" on ") + m_server;
}

QString TConnectionMySQL::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 100");
}

QString TConnectionMySQL::GetCreateTable(const QString& table) {
    // Only the connection's own database: a table of the same name in another database on
    // the server would add its columns to the text.
    TCatalogueColumns columns;
    for (const QVariantList& row :
         CatalogueRows(QStringLiteral("SELECT column_name, column_type\n"
                                      "FROM information_schema.columns\n"
                                      "WHERE table_name = ? AND table_schema = DATABASE()\n"
                                      "ORDER BY ordinal_position"),
                       {table}))
        columns.append({row.at(0).toString(), row.at(1).toString()});
    return CatalogueCreateTable(table, columns);
}

QStringList TConnectionMySQL::DatabaseNames() const {
    return CatalogueColumn(QStringLiteral("SHOW DATABASES"));
}

} // namespace Report
