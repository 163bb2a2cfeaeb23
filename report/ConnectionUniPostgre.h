#pragma once

// The report's PostgreSQL kind.

#include "ConnectionUni.h"

namespace Report {

class TConnectionPostgre : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString Schema READ Schema WRITE SetSchema)
    Q_CLASSINFO("default:Port", "5432")
public:
    explicit TConnectionPostgre(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }
    QString Schema() const { return m_schema; }
    void SetSchema(const QString& value) { m_schema = value; }

    QString GetProviderName() const override { return QStringLiteral("PostgreSQL"); }
    QString ConnectionName() const override { return QStringLiteral("PostgreSQL"); }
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
    void AfterConnect() override;

private:
    QString m_server;
    int m_port = 5432;
    QString m_database;
    QString m_schema;
};

} // namespace Report
