/*
 * Connects a report to MySQL through the host kinds' settings, with 3306 as the port a new
 * connection starts from. It adds a connect timeout and reads column names and types from the
 * server's information_schema for the CREATE TABLE text.
 */
#include "ConnectionUniMySQL.h"

namespace Report {

TConnectionMySQL::TConnectionMySQL(QObject* owner)
    : TConnectionUniHost(QStringLiteral("QMYSQL"), 3306, owner) {}

// Host and Server share one getter and setter, so storing both would write the same server twice.
TComponent::TStoredRule TConnectionMySQL::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Host") == 0)
        return TStoredRule::No;
    return TConnectionUniHost::IsStored(propertyName);
}

void TConnectionMySQL::Assign(const TConnection& source) {
    AssignHost(SameKind<TConnectionMySQL>(source));
}

QString TConnectionMySQL::ConnectOptions() const {
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(ConnectTimeoutSeconds);
}

QString TConnectionMySQL::GetCreateTable(const QString& table) {
    // Only the connection's own database: a table of the same name in another database on
    // the server would add its columns to the text.
    TCatalogueColumns columns;
    // column_type already holds the full type, such as "varchar(50)", so nothing is put together
    // here. With no database selected DATABASE() is NULL, the condition matches no row, and the
    // column list stays empty.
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
