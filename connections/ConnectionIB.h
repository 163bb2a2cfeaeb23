#pragma once

// InterBase and Firebird databases, through the QtSql ibase driver: a database file, or
// "host:file" on a server.

#include "qzServerLogin.h"
#include "qzSqlConnection.h"

class TConnectionIB : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ CodedPassword WRITE SetCodedPassword)
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
public:
    explicit TConnectionIB(QObject* owner = nullptr);

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& value) { m_databaseName = value; }
    QString UserName() const { return m_login.UserName; }
    // The login belongs to the connect: while connected it is not changed.
    void SetUserName(const QString& value);
    QString Password() const { return m_login.Password; }
    void SetPassword(const QString& value);
    QString CodedPassword() const { return m_login.CodedPassword(); }
    void SetCodedPassword(const QString& value);
    bool SavePassword() const { return m_login.SavePassword; }
    void SetSavePassword(bool value) { m_login.SavePassword = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    void Open() override;
    void GetTables(QStringList& list) override;
    void GetFields(const QString& table, QStringList& list) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override { return m_databaseName; }
    QString ConnectionName() const override { return QStringLiteral("Interbase/Firebird"); }
    QString GetSelectSQL(const QString& table) override;
    bool SupportsGetStruct() const override { return true; }
    QString GetCreateTable(const QString& table) override;
    int Import(TDataSet&, const QString&, const QString&, const QString&, const QString&) override;

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;

private:
    QString m_databaseName;
    TServerLogin m_login;
};

// The column type text of a catalogue field type (rdb$field_type) and length.
QString FirebirdTypeName(int fieldType, int length);
// The CREATE TABLE text of a table from the catalogue of an open Firebird connection.
QString FirebirdCreateTable(const QSqlDatabase& db, const QString& table);
