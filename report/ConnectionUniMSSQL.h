#pragma once

// The report's SQL Server kind, through FreeTDS's ODBC driver as the flow programs' kind.

#include "ConnectionUni.h"

namespace Report {

class TConnectionMSSQL : public TConnectionUni {
    Q_OBJECT
public:
    enum TMSAuthentication { auServer, auWindows };
    Q_ENUM(TMSAuthentication)
private:
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(TMSAuthentication Authentication READ Authentication WRITE SetAuthentication)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
public:
    explicit TConnectionMSSQL(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    // Kept as the provider option "Authentication" ("auWindows" or "auServer"): only that
    // exact text means Windows authentication, so a new kind uses the server's.
    TMSAuthentication Authentication() const;
    void SetAuthentication(TMSAuthentication value);
    QString AuthenticationOption() const { return m_authenticationOption; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }

    QString GetProviderName() const override { return QStringLiteral("SQL Server"); }
    QString ConnectionName() const override { return QStringLiteral("MSSQL"); }
    void Assign(const TConnection& source) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    QString GetSelectSQL(const QString& table) override;
    QString GetCreateTable(const QString& table) override;
    // The server's databases, for the settings frame's list (the connection open).
    QStringList DatabaseNames() const;

protected:
    void PrepareConnect(TConnectSettings& settings) override;
    bool AsksLogin() const override;
    void ConfigureDatabase(QSqlDatabase& db) override;

private:
    QString m_server;
    QString m_authenticationOption;
    QString m_database;
};

// The column type of an INFORMATION_SCHEMA.COLUMNS row: the data type, its length when above
// 0, and " NOT NULL" unless the column is nullable.
QString MSSQLColumnType(const QString& dataType, int maxLength, const QString& isNullable);

} // namespace Report
