#pragma once

// PostgreSQL servers, through the QtSql psql driver.

#include "qzServerLogin.h"
#include "qzSqlConnection.h"

class TConnectionPostgre : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ CodedPassword WRITE SetCodedPassword)
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString Schema READ Schema WRITE SetSchema)
    Q_CLASSINFO("default:Port", "5432")
public:
    explicit TConnectionPostgre(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString UserName() const { return m_login.UserName; }
    void SetUserName(const QString& value) { m_login.UserName = value; }
    QString Password() const { return m_login.Password; }
    void SetPassword(const QString& value) { m_login.Password = value; }
    QString CodedPassword() const { return m_login.CodedPassword(); }
    void SetCodedPassword(const QString& value) { m_login.SetCodedPassword(value); }
    bool SavePassword() const { return m_login.SavePassword; }
    void SetSavePassword(bool value) { m_login.SavePassword = value; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }
    QString Schema() const { return m_schema; }
    void SetSchema(const QString& value) { m_schema = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    void Open() override;
    void GetFields(const QString& table, QStringList& list) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    QString ConnectionName() const override { return QStringLiteral("PostgreSQL"); }
    QString GetSelectSQL(const QString& table) override;
    bool SupportsGetStruct() const override { return true; }
    QString GetCreateTable(const QString&) override;
    TTextQuotes TextQuotes() const override { return {false, false, true}; }
    // The server's databases, for the settings frame's list (the connection open).
    QStringList DatabaseNames() const;

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;

private:
    QString m_server;
    int m_port = 5432;
    QString m_database;
    QString m_schema;
    TServerLogin m_login;
    QString m_connectUser, m_connectPassword;
};

// Makes schema the search path of an open connection (nothing for an empty name); a failure
// raises the server's message.
void SetPostgresSchema(const QSqlDatabase& db, const QString& schema);
