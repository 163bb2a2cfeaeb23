#include "ConnectionPostgre.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

TConnectionPostgre::TConnectionPostgre(QObject* owner)
    : TSqlConnection(QStringLiteral("QPSQL"), owner) {}

TComponent::TStoredRule TConnectionPostgre::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Password") == 0 && !m_login.SavePassword)
        return TStoredRule::No;
    return TSqlConnection::IsStored(propertyName);
}

void TConnectionPostgre::Open() {
    if (GetActive())
        return;
    m_login.AskUnlessSaved(m_connectUser, m_connectPassword);
    struct TForget {
        TConnectionPostgre* c;
        ~TForget() { c->m_connectPassword.clear(); }
    } forget{this};
    TSqlConnection::Open();
    try {
        SetPostgresSchema(TSqlConnection::Database(), ModifyString(m_schema));
    } catch (const EDatabaseError&) {
        Close();
        throw;
    }
}

void SetPostgresSchema(const QSqlDatabase& db, const QString& schema) {
    if (schema.isEmpty())
        return;
    // The schema is a name, never SQL: it reaches the server as a quoted identifier.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SET search_path TO ") +
                    db.driver()->escapeIdentifier(schema, QSqlDriver::TableName)))
        throw EDatabaseError(query.lastError().text());
}

void TConnectionPostgre::ConfigureDatabase(QSqlDatabase& db) {
    db.setHostName(ModifyString(m_server));
    db.setPort(m_port);
    db.setDatabaseName(ModifyString(m_database));
    db.setUserName(m_login.SavePassword ? ModifyString(m_connectUser) : m_connectUser);
    db.setPassword(m_login.SavePassword ? ModifyString(m_connectPassword) : m_connectPassword);
    // The driver itself talks UTF-8 with the server.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds));
}

void TConnectionPostgre::GetFields(const QString& table, QStringList& list) {
    GetFieldsOfEmptySelect(table, list);
}

void TConnectionPostgre::GetInfo(QStringList& list) const {
    list << QStringLiteral("Server: ") + m_server
         << QStringLiteral("Port: ") + QString::number(m_port)
         << QStringLiteral("UserName: ") + m_login.UserName
         << QStringLiteral("Database: ") + m_database;
}

QString TConnectionPostgre::GetParameters() const {
    return m_database + QStringLiteral(" on ") + m_server;
}

QString TConnectionPostgre::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 100");
}

QString TConnectionPostgre::GetCreateTable(const QString&) {
    return QStringLiteral("Unable to retrieve struct");
}

QStringList TConnectionPostgre::DatabaseNames() const {
    return CatalogueColumn(
        QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname"));
}
