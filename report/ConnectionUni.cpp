/*
 * Opens a report's database connection and reads the server's catalogue for the kinds built on it.
 * Open has the kind's PrepareConnect fill m_connect, may replace the login there with a prompted
 * one, and then runs the base's Open. ConfigureDatabase hands m_connect to the driver, so the
 * settings must be filled before it runs. The stored login stays apart from m_connect, which holds
 * the values of one connect after substitution. The host kinds add server, port and database to
 * the same path.
 */
#include "ConnectionUni.h"

#include "ReportConnections.h"
#include "ReportPasswordCoder.h"
#include "connections/qzSqlQuery.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Report {

TConnectionUni::TConnectionUni(const QString& driverName, QObject* owner)
    : TSqlConnection(driverName, owner) {}

QSqlDatabase TConnectionUni::Db() const {
    return TSqlConnection::Database();
}

QString TConnectionUni::CodedPassword() const {
    return EncodeConnectionPassword(m_password);
}

void TConnectionUni::SetCodedPassword(const QString& coded) {
    m_password = DecodeConnectionPassword(coded);
}

// Without SavePassword the password stays in memory and is left out of the stored properties;
// every other name follows the base's rule.
TComponent::TStoredRule TConnectionUni::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Password") == 0 && !m_savePassword)
        return TStoredRule::No;
    return TSqlConnection::IsStored(propertyName);
}

void TConnectionUni::Open() {
    if (GetActive())
        return;
    // A fresh struct keeps values of an earlier connect out: a kind that sets no server or port
    // leaves an empty host and port -1.
    m_connect = TConnectSettings();
    PrepareConnect(m_connect);
    // The entered pair is for this connect only; the stored settings keep their values.
    if (AsksLogin()) {
        // The prompt starts from the stored user name, before substitution, and an empty password.
        // What it returns goes to the driver as typed, without ModifyString.
        QString user = m_userName, password;
        if (!PromptLogin(user, password, true, true))
            Abort();
        m_connect.UserName = user;
        m_connect.Password = password;
    }
    // Clears the connect's password when Open is left from here on, by return or by exception. It
    // must not happen sooner, because ConfigureDatabase reads the password from m_connect.
    struct TForget {
        TConnectSettings& s;
        ~TForget() { s.Password.clear(); }
    } forget{m_connect};
    TSqlConnection::Open();
    // The driver is connected by now, so a failure in AfterConnect closes the connection before
    // the caller gets the original exception.
    try {
        AfterConnect();
    } catch (const Exception&) {
        Close();
        throw;
    }
}

void TConnectionUni::ConfigureDatabase(QSqlDatabase& db) {
    db.setHostName(m_connect.Server);
    db.setPort(m_connect.Port);
    db.setUserName(m_connect.UserName);
    db.setPassword(m_connect.Password);
    db.setDatabaseName(m_connect.Database);
    db.setConnectOptions(ConnectOptions());
}

void TConnectionUni::GetTables(QStringList& list) {
    // Views too: a report reads them as it reads tables.
    list << Db().tables(QSql::Tables) << Db().tables(QSql::Views);
}

void TConnectionUni::GetFields(const QString& table, QStringList& list) {
    GetFieldsOfEmptySelect(table, list);
}

void TConnectionUni::ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                                 const TOrvaneFilterItems& filters) {
    // A LIKE on anything but text keeps its condition and gets no value: such an item is
    // handed on with no type, which the shared filter step leaves without a parameter.
    TOrvaneFilterItems items = filters;
    // The loop changes the copy, so the caller's filters keep their types.
    for (TOrvaneFilterItem& item : items)
        if (item.FilterOperator == foLike && !IsTextFieldType(item.DataType))
            item.DataType = ftUnknown;
    TSqlConnection::ApplyFilter(dataSet, sql, params, items);
}

void TConnectionUni::AssignLogin(const TConnectionUni& other) {
    m_userName = other.m_userName;
    m_password = other.m_password;
    m_savePassword = other.m_savePassword;
}

void TConnectionUni::AssignMismatch(const TConnection& source) const {
    throw EConvertError(
        QStringLiteral("Cannot assign a %1 to a %2.")
            .arg(ReportConnectionClassName(source), ReportConnectionClassName(*this)));
}

// Values bind by position, so they must follow the order of the question marks in the SQL. A
// failing prepare or exec raises EDatabaseError with the driver's text; a query that finds nothing
// gives an empty vector.
std::vector<QVariantList> TConnectionUni::CatalogueRows(const QString& sql,
                                                        const QVariantList& values) const {
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        rows.push_back(row);
    }
    return rows;
}

void TConnectionUni::AddLoginInfo(QStringList& list) const {
    // The mask has a fixed eight characters, so it doesn't show the password's length.
    list << QStringLiteral("UserName: ") + m_userName
         << QStringLiteral("Password: ") +
                (m_password.isEmpty() ? QString() : QStringLiteral("********"));
}

// ---- kinds reached by host and port

TConnectionUniHost::TConnectionUniHost(const QString& driverName, int defaultPort, QObject* owner)
    : TConnectionUni(driverName, owner), m_port(defaultPort) {}

// The port is a number and goes in as stored; the texts pass through ModifyString.
void TConnectionUniHost::PrepareConnect(TConnectSettings& settings) {
    settings.Server = ModifyString(m_server);
    settings.Port = m_port;
    settings.UserName = ModifyString(UserName());
    settings.Password = ModifyString(Password());
    settings.Database = ModifyString(m_database);
}

void TConnectionUniHost::AssignHost(const TConnectionUniHost& other) {
    m_server = other.m_server;
    m_port = other.m_port;
    m_database = other.m_database;
    AssignLogin(other);
}

void TConnectionUniHost::GetInfo(QStringList& list) const {
    list << QStringLiteral("Server: ") + m_server
         << QStringLiteral("Port: ") + QString::number(m_port);
    AddLoginInfo(list);
    list << QStringLiteral("Database: ") + m_database;
}

QString TConnectionUniHost::GetParameters() const {
    return m_database + QStringLiteral(" on ") + m_server;
}

QString TConnectionUniHost::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 100");
}

} // namespace Report
