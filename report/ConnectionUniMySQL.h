#pragma once

// The report's MySQL kind (MySQL and MariaDB servers).

#include "ConnectionUni.h"

namespace Report {

class TConnectionMySQL : public TConnectionUniHost {
    Q_OBJECT
    // The name older definitions give the server: read into Server, never written.
    Q_PROPERTY(QString Host READ Server WRITE SetServer)
    Q_CLASSINFO("default:Port", "3306")
public:
    explicit TConnectionMySQL(QObject* owner = nullptr);

    TStoredRule IsStored(const char* propertyName) const override;
    QString GetProviderName() const override { return QStringLiteral("MySQL"); }
    QString ConnectionName() const override { return QStringLiteral("MySQL"); }
    void Assign(const TConnection& source) override;
    QString GetCreateTable(const QString& table) override;
    // The server's databases, for the settings frame's list (the connection open).
    QStringList DatabaseNames() const;

protected:
    QString ConnectOptions() const override;
};

} // namespace Report
