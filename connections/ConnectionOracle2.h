#pragma once

// Oracle servers, through a QtSql oci driver when one is installed (none is on this system,
// so opening fails with a message that says so). The password is stored as typed.

#include "qzServerLogin.h"
#include "qzSqlConnection.h"

class TConnectionOracle : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
public:
    explicit TConnectionOracle(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    QString UserName() const { return m_login.UserName; }
    void SetUserName(const QString& value) { m_login.UserName = value; }
    QString Password() const { return m_login.Password; }
    void SetPassword(const QString& value) { m_login.Password = value; }
    bool SavePassword() const { return m_login.SavePassword; }
    void SetSavePassword(bool value) { m_login.SavePassword = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    void Open() override;
    void GetTables(QStringList& list) override;
    void GetFields(const QString& table, QStringList& list) override;
    int ExecuteQuery(const QString& sql, const TOrvaneParams& params) override;
    int ExecuteQuery(TDataSet& query, const TOrvaneParams& params) override;
    int Import(TDataSet&, const QString&, const QString&, const QString&, const QString&) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override { return m_server; }
    QString ConnectionName() const override { return QStringLiteral("Oracle"); }
    QString GetSelectSQL(const QString& table) override;
    bool SupportsGetStruct() const override { return true; }
    QString GetCreateTable(const QString&) override;

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;

private:
    QString m_server;
    TServerLogin m_login;
};

// Fails, saying so, when no Oracle client (QtSql oci driver) is installed.
void CheckOracleClient();
