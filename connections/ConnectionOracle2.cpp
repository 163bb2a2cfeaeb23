#include "ConnectionOracle2.h"

#include <QSqlDatabase>

namespace {
const QString OracleDriver = QStringLiteral("QOCI");
}

TConnectionOracle::TConnectionOracle(QObject* owner) : TSqlConnection(OracleDriver, owner) {}

void CheckOracleClient() {
    if (!QSqlDatabase::isDriverAvailable(OracleDriver))
        throw EDatabaseError(QStringLiteral(
            "Oracle connections are not available: no Oracle client is installed on this system"));
}

TComponent::TStoredRule TConnectionOracle::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Password") == 0 && !m_login.SavePassword)
        return TStoredRule::No;
    return TSqlConnection::IsStored(propertyName);
}

void TConnectionOracle::Open() {
    if (GetActive())
        return;
    // Said before any login is asked: a password typed for nothing helps nobody.
    CheckOracleClient();
    if (!m_login.SavePassword) {
        QString user = m_login.UserName, password;
        if (!PromptLogin(user, password, true, true))
            Abort();
        m_login.UserName = user;
        m_login.Password = password;
    }
    TSqlConnection::Open();
}

void TConnectionOracle::ConfigureDatabase(QSqlDatabase& db) {
    db.setDatabaseName(m_server);
    db.setUserName(m_login.UserName);
    db.setPassword(m_login.Password);
}

void TConnectionOracle::GetTables(QStringList& list) {
    list << CatalogueColumn(QStringLiteral("SELECT table_name FROM user_tables"));
}

void TConnectionOracle::GetFields(const QString& table, QStringList& list) {
    GetFieldsOfEmptySelect(table, list);
}

int TConnectionOracle::ExecuteQuery(const QString& sql, const TOrvaneParams& params) {
    TSqlConnection::ExecuteQuery(sql, params);
    return -1;
}

int TConnectionOracle::ExecuteQuery(TDataSet& query, const TOrvaneParams& params) {
    TSqlConnection::ExecuteQuery(query, params);
    return -1;
}

int TConnectionOracle::Import(TDataSet& source, const QString& table, const QString& fields,
                              const QString& keyFields, const QString& mode) {
    return TConnection::Import(source, table, fields, keyFields, mode);
}

void TConnectionOracle::GetInfo(QStringList& list) const {
    list << QStringLiteral("Server: ") + m_server
         << QStringLiteral("UserName: ") + m_login.UserName;
}

QString TConnectionOracle::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ROWNUM <= 100");
}

QString TConnectionOracle::GetCreateTable(const QString&) {
    return QStringLiteral("Unable to retrieve struct");
}
