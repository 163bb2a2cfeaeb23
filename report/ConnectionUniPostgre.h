#pragma once

// The report's PostgreSQL kind.

#include "ConnectionUni.h"

namespace Report {

class TConnectionPostgre : public TConnectionUniHost {
    Q_OBJECT
    Q_PROPERTY(QString Schema READ Schema WRITE SetSchema)
    Q_CLASSINFO("default:Port", "5432")
public:
    explicit TConnectionPostgre(QObject* owner = nullptr);

    QString Schema() const { return m_schema; }
    void SetSchema(const QString& value) { m_schema = value; }

    QString GetProviderName() const override { return QStringLiteral("PostgreSQL"); }
    QString ConnectionName() const override { return QStringLiteral("PostgreSQL"); }
    void Assign(const TConnection& source) override;
    // The host kinds' lines and the schema.
    void GetInfo(QStringList& list) const override;
    QString GetCreateTable(const QString& table) override;
    // The server's databases, for the settings frame's list (the connection open).
    QStringList DatabaseNames() const;

protected:
    QString ConnectOptions() const override;
    void AfterConnect() override;

private:
    QString m_schema;
};

} // namespace Report
