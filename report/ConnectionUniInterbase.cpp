/*
 * Connects a report to InterBase or Firebird through QtSql's QIBASE driver. The database text
 * alone says where to connect: it goes through substitution into the settings, and the base's Open
 * hands it on with the login. The CREATE TABLE text comes from FirebirdCreateTable, which works on
 * the driver connection.
 */
#include "ConnectionUniInterbase.h"

#include "connections/ConnectionIB.h"

#include <QSqlDatabase>

namespace Report {

TConnectionInterbase::TConnectionInterbase(QObject* owner)
    : TConnectionUni(QStringLiteral("QIBASE"), owner) {}

void TConnectionInterbase::Assign(const TConnection& source) {
    const auto& other = SameKind<TConnectionInterbase>(source);
    m_server = other.m_server;
    m_database = other.m_database;
    AssignLogin(other);
}

void TConnectionInterbase::PrepareConnect(TConnectSettings& settings) {
    settings.Database = ModifyString(m_database);
    settings.UserName = ModifyString(UserName());
    settings.Password = ModifyString(Password());
}

void TConnectionInterbase::GetInfo(QStringList& list) const {
    list << QStringLiteral("Database: ") + m_database;
    AddLoginInfo(list);
}

QString TConnectionInterbase::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT FIRST 100 * FROM ") + table;
}

QString TConnectionInterbase::GetCreateTable(const QString& table) {
    return FirebirdCreateTable(Db(), table);
}

} // namespace Report
