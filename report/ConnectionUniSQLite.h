#pragma once

// The report's SQLite kind: a database file, no login.

#include "ConnectionUni.h"

namespace Report {

class TConnectionSQLite : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    // The name older definitions give the file: read into Database, never written.
    Q_PROPERTY(QString DatabaseName READ Database WRITE SetDatabase)
public:
    explicit TConnectionSQLite(QObject* owner = nullptr);

    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    QString GetProviderName() const override { return QStringLiteral("SQLite"); }
    QString ConnectionName() const override { return QStringLiteral("SQLite"); }
    void Assign(const TConnection& source) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override { return m_database; }
    QString GetSelectSQL(const QString& table) override;
    QString GetCreateTable(const QString& table) override;

protected:
    void PrepareConnect(TConnectSettings& settings) override;
    bool AsksLogin() const override { return false; }

private:
    QString m_database;
};

} // namespace Report
