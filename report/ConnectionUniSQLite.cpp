/*
 * Connects a report query to a SQLite database file and answers questions about its tables. The
 * file name stays in m_database as typed, and PrepareConnect puts only the expanded path into the
 * connect settings, so a copy made by Assign expands the name through its own hook.
 */
#include "ConnectionUniSQLite.h"

#include "ReportConnections.h"

namespace Report {

TConnectionSQLite::TConnectionSQLite(QObject* owner)
    : TConnectionUni(QStringLiteral("QSQLITE"), owner) {}

TComponent::TStoredRule TConnectionSQLite::IsStored(const char* propertyName) const {
    // DatabaseName reads the same m_database as Database, so storing both would write one value
    // twice.
    if (qstrcmp(propertyName, "DatabaseName") == 0)
        return TStoredRule::No;
    return TConnectionUni::IsStored(propertyName);
}

void TConnectionSQLite::Assign(const TConnection& source) {
    m_database = SameKind<TConnectionSQLite>(source).m_database;
}

void TConnectionSQLite::PrepareConnect(TConnectSettings& settings) {
    settings.Database = ReportFileName(*this, m_database);
    // The driver would open a private in-memory database for an empty name and answer every
    // query against it with "no such table".
    if (settings.Database.isEmpty())
        throw EDatabaseError(QStringLiteral("No database file name given"));
}

void TConnectionSQLite::GetInfo(QStringList& list) const {
    list << QStringLiteral("Database: ") + m_database;
}

QString TConnectionSQLite::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 100");
}

QString TConnectionSQLite::GetCreateTable(const QString& table) {
    // The table name is bound as a value and needs no quoting, but SQLite compares it with exact
    // case: "orders" doesn't find a table created as "Orders".
    const std::vector<QVariantList> rows = CatalogueRows(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type = 'table'"),
        {table});
    return rows.empty() ? QStringLiteral("Unable to retrieve struct")
                        : rows.front().at(0).toString();
}

} // namespace Report
