#pragma once

// The report's InterBase/Firebird kind: a database file through Firebird's embedded engine, or
// "host:file" on a server, as the database text says.

#include "ConnectionUni.h"

namespace Report {

class TConnectionInterbase : public TConnectionUni {
    Q_OBJECT
    // Kept and stored; the connect takes the server from the database text alone.
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
public:
    explicit TConnectionInterbase(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }

    QString GetProviderName() const override { return QStringLiteral("Interbase"); }
    QString ConnectionName() const override { return QStringLiteral("Interbase/Firebird"); }
    void Assign(const TConnection& source) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override { return m_database; }
    QString GetSelectSQL(const QString& table) override;
    QString GetCreateTable(const QString& table) override;

protected:
    void PrepareConnect(TConnectSettings& settings) override;

private:
    QString m_server;
    QString m_database;
};

} // namespace Report
