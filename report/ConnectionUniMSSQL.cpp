/*
 * Connects a report to SQL Server through ODBC and builds CREATE TABLE texts from its catalogue.
 * The authentication option steers the path: it decides whether Open may ask for a login, which
 * mode the connection string gets and whether the login is listed. The prepared settings reach the
 * driver packed into that one string instead of separate host, user and password fields.
 */
#include "ConnectionUniMSSQL.h"

#include "connections/ConnectionMSSQL.h"

#include <QSqlDatabase>

namespace Report {

TConnectionMSSQL::TConnectionMSSQL(QObject* owner)
    : TConnectionUni(QStringLiteral("QODBC"), owner) {}

// The comparison is exact and case-sensitive: an empty option or "auwindows" gives auServer.
TConnectionMSSQL::TMSAuthentication TConnectionMSSQL::Authentication() const {
    return m_authenticationOption == QLatin1String("auWindows") ? auWindows : auServer;
}

void TConnectionMSSQL::SetAuthentication(TMSAuthentication value) {
    m_authenticationOption =
        value == auWindows ? QStringLiteral("auWindows") : QStringLiteral("auServer");
}

// The option is copied as text, so a value other than the two known ones survives the copy.
void TConnectionMSSQL::Assign(const TConnection& source) {
    const auto& other = SameKind<TConnectionMSSQL>(source);
    m_server = other.m_server;
    m_authenticationOption = other.m_authenticationOption;
    m_database = other.m_database;
    AssignLogin(other);
}

void TConnectionMSSQL::PrepareConnect(TConnectSettings& settings) {
    settings.Database = ModifyString(m_database);
    settings.Server = ModifyString(m_server);
    settings.UserName = ModifyString(UserName());
    settings.Password = ModifyString(Password());
}

// Windows authentication needs no typed login, so it never prompts, even without SavePassword.
bool TConnectionMSSQL::AsksLogin() const {
    return !SavePassword() && Authentication() == auServer;
}

void TConnectionMSSQL::ConfigureDatabase(QSqlDatabase& db) {
    const TConnectSettings& s = Connect();
    // The leading :: picks the enum of the global TConnectionMSSQL, which MSSQLConnectionString
    // takes; inside this namespace the bare name would mean the report's own class.
    db.setDatabaseName(MSSQLConnectionString(s.Server, s.Database,
                                             Authentication() == auWindows
                                                 ? ::TConnectionMSSQL::auWindows
                                                 : ::TConnectionMSSQL::auServer,
                                             s.UserName, s.Password));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(ConnectTimeoutSeconds));
}

void TConnectionMSSQL::GetInfo(QStringList& list) const {
    list << QStringLiteral("Server: ") + m_server;
    if (Authentication() == auWindows) {
        list << QStringLiteral("Authentication: Windows");
    } else {
        list << QStringLiteral("Authentication: Server");
        AddLoginInfo(list);
    }
    list << QStringLiteral("Database: ") + m_database;
}

QString TConnectionMSSQL::GetParameters() const {
    return m_database + QStringLiteral(" on ") + m_server;
}

QString TConnectionMSSQL::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT TOP 100 * FROM [") + table + QLatin1Char(']');
}

// For example, "nvarchar", 50 and "NO" give "nvarchar(50) NOT NULL", while "int", 0 and "YES" give
// "int". Any text but YES, in either case, counts as not nullable.
QString MSSQLColumnType(const QString& dataType, int maxLength, const QString& isNullable) {
    QString type = dataType;
    if (maxLength > 0)
        type += QStringLiteral("(%1)").arg(maxLength);
    if (isNullable.compare(QLatin1String("YES"), Qt::CaseInsensitive) != 0)
        type += QStringLiteral(" NOT NULL");
    return type;
}

QString TConnectionMSSQL::GetCreateTable(const QString& table) {
    // The catalogue knows the name without its schema.
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    // For "dbo.Orders" the dot is at 3, so "Orders" is looked up, while the CREATE TABLE text
    // below keeps the full name.
    const QString name = dot < 0 ? table : table.mid(dot + 1);
    TCatalogueColumns columns;
    // A type without a character length has NULL in the third column, which toInt turns into 0, so
    // no length is added.
    for (const QVariantList& row :
         CatalogueRows(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                                      "IS_NULLABLE\nFROM INFORMATION_SCHEMA.COLUMNS\n"
                                      "WHERE TABLE_NAME= ?"),
                       {name}))
        columns.append(
            {row.at(0).toString(),
             MSSQLColumnType(row.at(1).toString(), row.at(2).toInt(), row.at(3).toString())});
    return CatalogueCreateTable(table, columns);
}

QStringList TConnectionMSSQL::DatabaseNames() const {
    return CatalogueColumn(QStringLiteral("SELECT name FROM sys.databases ORDER BY name"));
}

} // namespace Report
