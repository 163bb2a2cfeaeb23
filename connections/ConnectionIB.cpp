#include "ConnectionIB.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

TConnectionIB::TConnectionIB(QObject* owner) : TSqlConnection(QStringLiteral("QIBASE"), owner) {}

void TConnectionIB::SetUserName(const QString& value) {
    if (!GetActive())
        m_login.UserName = value;
}

void TConnectionIB::SetPassword(const QString& value) {
    if (!GetActive())
        m_login.Password = value;
}

void TConnectionIB::SetCodedPassword(const QString& value) {
    if (!GetActive())
        m_login.SetCodedPassword(value);
}

TComponent::TStoredRule TConnectionIB::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "Password") == 0 && !m_login.SavePassword)
        return TStoredRule::No;
    return TSqlConnection::IsStored(propertyName);
}

void TConnectionIB::Open() {
    if (GetActive())
        return;
    // The entered pair stays the connection's login until it is set again (never stored:
    // the password is not saved).
    if (!m_login.SavePassword) {
        QString user = m_login.UserName, password;
        if (!PromptLogin(user, password, true, true))
            Abort();
        m_login.UserName = user;
        m_login.Password = password;
    }
    TSqlConnection::Open();
}

void TConnectionIB::ConfigureDatabase(QSqlDatabase& db) {
    db.setDatabaseName(m_databaseName);
    db.setUserName(m_login.UserName);
    db.setPassword(m_login.Password);
}

void TConnectionIB::GetTables(QStringList& list) {
    // The driver's list without the system tables.
    list << Database().tables(QSql::Tables);
}

void TConnectionIB::GetFields(const QString& table, QStringList& list) {
    // The name travels as a parameter; the catalogue pads names with blanks.
    const QStringList names = CatalogueColumn(
        QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                       "ORDER BY RDB$FIELD_POSITION"),
        table);
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("Table '%1' not found").arg(table));
    for (const QString& name : names)
        list << name.trimmed();
}

void TConnectionIB::GetInfo(QStringList& list) const {
    list << QStringLiteral("Database name: ") + m_databaseName
         << QStringLiteral("User name: ") + m_login.UserName;
}

QString TConnectionIB::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT FIRST 100 * FROM ") + table;
}

QString FirebirdTypeName(int fieldType, int length) {
    const QString sized = QStringLiteral("(%1)").arg(length);
    switch (fieldType) {
    case 7:
        return QStringLiteral("smallint");
    case 8:
        return QStringLiteral("integer");
    case 9:
        return QStringLiteral("quad");
    case 10:
        return QStringLiteral("float");
    case 11:
        return QStringLiteral("d_float");
    case 12:
        return QStringLiteral("date");
    case 13:
        return QStringLiteral("time");
    case 14:
        return QStringLiteral("char") + sized;
    case 16:
        return QStringLiteral("int64");
    case 17:
        return QStringLiteral("boolean");
    case 27:
        return QStringLiteral("double");
    case 35:
        return QStringLiteral("timestamp");
    case 37:
        return QStringLiteral("varchar") + sized;
    case 40:
        return QStringLiteral("cstring") + sized;
    case 45:
        return QStringLiteral("blob_id");
    case 261:
        return QStringLiteral("blob");
    default:
        return QStringLiteral("unknown");
    }
}

QString TConnectionIB::GetCreateTable(const QString& table) {
    return FirebirdCreateTable(Database(), table);
}

QString FirebirdCreateTable(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The table name is a parameter, never part of the text.
    if (!query.prepare(
            QStringLiteral("select f.rdb$field_name as fname, r.rdb$field_type as ftype, "
                           "r.rdb$field_length as flength\n"
                           "from rdb$relation_fields f\n"
                           "join rdb$fields r on f.rdb$field_source = r.rdb$field_name\n"
                           "where f.rdb$relation_name = ?\n"
                           "order by 1, f.rdb$field_position")))
        throw EDatabaseError(query.lastError().text());
    query.addBindValue(table);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    TCatalogueColumns columns;
    while (query.next())
        columns.append({query.value(0).toString().trimmed(),
                        FirebirdTypeName(query.value(1).toInt(), query.value(2).toInt())});
    return CatalogueCreateTable(table, columns);
}

int TConnectionIB::Import(TDataSet& source, const QString& table, const QString& fields,
                          const QString& keyFields, const QString& mode) {
    return TConnection::Import(source, table, fields, keyFields, mode);
}
