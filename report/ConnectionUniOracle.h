#pragma once

// The report's Oracle kind. Opening needs a QtSql oci driver, which this system does not
// have: Open fails saying so before any login is asked.

#include "ConnectionUni.h"

namespace Report {

class TConnectionOracle : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
public:
    explicit TConnectionOracle(QObject* owner = nullptr);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }

    QString GetProviderName() const override { return QStringLiteral("Oracle"); }
    QString ConnectionName() const override { return QStringLiteral("Oracle"); }
    void Open() override;
    void Assign(const TConnection& source) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override { return m_server; }
    QString GetSelectSQL(const QString& table) override;
    QString GetCreateTable(const QString& table) override;

protected:
    void PrepareConnect(TConnectSettings& settings) override;

private:
    QString m_server;
};

} // namespace Report
