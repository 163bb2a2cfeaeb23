#pragma once

// MySQL and MariaDB servers, through the QtSql mysql driver.

#include "qzServerLogin.h"
#include "qzSqlConnection.h"

class TConnectionMySQL : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ CodedPassword WRITE SetCodedPassword)
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_CLASSINFO("default:Port", "3306")
public:
    explicit TConnectionMySQL(QObject* owner = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString& value) { m_host = value; }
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
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& value) { m_databaseName = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    void Open() override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    QString ConnectionName() const override { return QStringLiteral("MySQL"); }
    QString GetSelectSQL(const QString& table) override;
    bool SupportsGetStruct() const override { return true; }
    QString GetCreateTable(const QString& table) override;
    TTextQuotes TextQuotes() const override { return {true, true, false}; }

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;

private:
    QString m_host;
    int m_port = 3306;
    QString m_databaseName;
    TServerLogin m_login;
    QString m_connectUser, m_connectPassword; // the pair of the connect under way
};
