#pragma once

// PervasiveSQL: SQL through the QtSql odbc driver (a DSN, or a whole ODBC connection
// string), and, when the folder of the database's data dictionary is given, its tables record
// by record through our Btrieve tables (for opening tables and importing).

#include "qzSqlConnection.h"

#include <memory>

class TBTRVDatabase;

class TConnectionPSQL : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(bool UseConnectionString READ UseConnectionString WRITE SetUseConnectionString)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString DDFPath READ DDFPath WRITE SetDDFPath)
public:
    explicit TConnectionPSQL(QObject* owner = nullptr);
    ~TConnectionPSQL() override;

    bool UseConnectionString() const { return m_useConnectionString; }
    void SetUseConnectionString(bool value) { m_useConnectionString = value; }
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& value) { m_databaseName = value; }
    QString DDFPath() const { return m_ddfPath; }
    void SetDDFPath(const QString& value) { m_ddfPath = value; }
    TBTRVDatabase& BtrieveDatabase() const { return *m_btrieve; }
    // The data source names the ODBC environment knows: the user's odbc.ini ($ODBCINI, else
    // ~/.odbc.ini), then the system's ($ODBCSYSINI/odbc.ini, else /etc/odbc.ini).
    static QStringList DatabaseNames();

    void Open() override;
    void GetFields(const QString& table, QStringList& list) override;
    QString GetCreateTable(const QString& table) override;
    QString GetSelectSQL(const QString& table) override;
    TDataSet* OpenTable(QObject* owner, const QString& table) override;
    int Import(TDataSet& source, const QString& table, const QString& fields,
               const QString& keyFields, const QString& mode) override;
    bool SupportsTable() const override;
    bool SupportsFilter() const override { return false; }
    bool SupportsGetStruct() const override { return true; }
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    QString ConnectionName() const override { return QStringLiteral("PervasiveSQL"); }

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;

private:
    bool m_useConnectionString = false;
    QString m_databaseName;
    QString m_ddfPath;
    std::unique_ptr<TBTRVDatabase> m_btrieve;
};

// The SQL type of a dictionary column by its data type code and size; empty for a code
// without one.
QString PSQLTypeName(int dataType, int size);
// "CREATE TABLE T(" with a line per (name, type, size) column; "Unable to retrieve struct"
// without columns.
QString PSQLCreateTableText(const QString& table,
                            const QList<std::tuple<QString, int, int>>& columns);
