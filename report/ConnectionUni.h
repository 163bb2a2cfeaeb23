#pragma once

// TConnectionUni: the base of the report library's own server kinds (SQL Server, PostgreSQL,
// MySQL, SQLite, Oracle, InterBase/Firebird). They carry the flow programs' class names but
// store other settings, so they live in the namespace Report and in the report's own kinds
// registry (ReportConnections.h), which names them without the namespace.
//
// The queries, parameters, filters, Find, tables, transactions and the import are the QtSql
// base's; this class adds the stored login (its password coded by the report coder), the
// connect with its login prompt, and the catalogue helpers of the kinds' CREATE TABLE texts.

#include "connections/qzSqlConnection.h"

#include <QVariantList>

#include <vector>

namespace Report {

class TConnectionUni : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ CodedPassword WRITE SetCodedPassword)
public:
    TConnectionUni(const QString& driverName, QObject* owner);

    bool SavePassword() const { return m_savePassword; }
    void SetSavePassword(bool value) { m_savePassword = value; }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& value) { m_userName = value; }
    // The password in plain text; never listed, logged or shown.
    QString Password() const { return m_password; }
    void SetPassword(const QString& value) { m_password = value; }
    // The stored form: coded by the report coder (which refuses a password it cannot hold).
    QString CodedPassword() const;
    void SetCodedPassword(const QString& coded);

    // The data-access provider the kind stands for ("MySQL", "SQL Server", ...).
    virtual QString GetProviderName() const = 0;

    TStoredRule IsStored(const char* propertyName) const override;
    // Passes the settings through ModifyString, asks for the login when the kind does and no
    // password is stored (a cancelled prompt is the silent abort), then connects.
    void Open() override;
    void GetTables(QStringList& list) override;
    void GetFields(const QString& table, QStringList& list) override;
    void ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                     const TOrvaneFilterItems& filters) override;
    bool SupportsGetStruct() const override { return true; }

protected:
    // What one connect hands to the driver, each text already through ModifyString.
    struct TConnectSettings {
        QString Server; // the host
        int Port = -1;  // the driver's default
        QString Database;
        QString UserName;
        QString Password;
    };
    // Fills the settings in the kind's order.
    virtual void PrepareConnect(TConnectSettings& settings) = 0;
    // Hands the prepared settings and ConnectOptions to the driver.
    void ConfigureDatabase(QSqlDatabase& db) override;
    virtual QString ConnectOptions() const { return QString(); }
    virtual bool AsksLogin() const { return !m_savePassword; }
    // After the driver has connected (the connection open); a failure closes it again.
    virtual void AfterConnect() {}
    const TConnectSettings& Connect() const { return m_connect; }
    // The driver connection (kinds with a Database setting hide the base's name for it).
    QSqlDatabase Db() const;

    // OpenQuery applies the one-way flag as given.
    bool AppliesUniDirectional() const override { return true; }

    // The source as this kind, or the class library's cannot-assign error.
    template <class T> const T& SameKind(const TConnection& source) const {
        if (source.metaObject() != metaObject())
            AssignMismatch(source);
        return static_cast<const T&>(source);
    }
    // Copies user name, password and SavePassword.
    void AssignLogin(const TConnectionUni& other);
    // The info lines of the login: the user name, and the password as "********" (empty when
    // there is none). The coded form is never shown: the coder is weak and anyone who reads it
    // can decode it.
    void AddLoginInfo(QStringList& list) const;

    // The rows of a catalogue query with its values bound in order.
    std::vector<QVariantList> CatalogueRows(const QString& sql, const QVariantList& values) const;

private:
    [[noreturn]] void AssignMismatch(const TConnection& source) const;

    QString m_userName;
    QString m_password;
    bool m_savePassword = false;
    TConnectSettings m_connect;
};

// The kinds that reach a server by host and port (MySQL, PostgreSQL): their common settings,
// written after the login ones, and what follows from them alone.
class TConnectionUniHost : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
public:
    TConnectionUniHost(const QString& driverName, int defaultPort, QObject* owner);

    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }

    // Server, port, login and database lines.
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    QString GetSelectSQL(const QString& table) override;

protected:
    // Server, port, user name, password, database.
    void PrepareConnect(TConnectSettings& settings) override;
    // Copies the host settings and the login.
    void AssignHost(const TConnectionUniHost& other);

private:
    QString m_server;
    int m_port;
    QString m_database;
};

} // namespace Report
