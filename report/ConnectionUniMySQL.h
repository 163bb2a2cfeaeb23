#pragma once

// The report's MySQL kind (MySQL and MariaDB servers).

#include "ConnectionUni.h"

namespace Report {

class TConnectionMySQL : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    // The name older definitions give the server: read into Server, never written.
    Q_PROPERTY(QString Host READ Server WRITE SetServer)
    Q_CLASSINFO("default:Port", "3306")
public:
    explicit TConnectionMySQL(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    QString GetProviderName() const override { return QStringLiteral("MySQL"); }
    QString ConnectionName() const override { return QStringLiteral("MySQL"); }
    void Assign(const TConnection& source) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    QString GetSelectSQL(const QString& table) override;
    QString GetCreateTable(const QString& table) override;
    // The server's databases, for the settings frame's list (the connection open).
    QStringList DatabaseNames() const;

protected:
    void PrepareConnect(TConnectSettings& settings) override;
    QString ConnectOptions() const override;

private:
    QString m_server;
    int m_port = 3306;
    QString m_database;
};

} // namespace Report
