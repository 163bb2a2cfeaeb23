#pragma once

// The part every connection kind over a QtSql driver shares: opening and closing the driver
// connection, the query datasets, parameters, filters, Find, tables and fields, transactions
// and the import. A kind names its driver and sets the connection up in ConfigureDatabase.
//
// A QtSql connection belongs to the thread that opened it: Open adds it, Close removes it,
// so an open connection and its datasets stay in one thread.

#include "OrvaneDatabaseConnection.h"

#include <QList>
#include <QPair>
#include <QVariant>

class QSqlDatabase;
class TqzSqlQuery;

class TSqlConnection : public TConnection {
    Q_OBJECT
public:
    TSqlConnection(const QString& driverName, QObject* owner = nullptr);
    ~TSqlConnection() override;

    // How long a connect to a server waits before it gives up.
    static constexpr int ConnectTimeoutSeconds = 15;

    // The QtSql connection name of this object (unique in the process).
    QString SqlConnectionName() const { return m_connectionName; }

    void Open() override;
    void Close() override;
    bool GetActive() const override;
    void GetTables(QStringList& list) override;
    void GetFields(const QString& table, QStringList& list) override;
    void ProcessParameters(const QString& sql, TOrvaneParams& list) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return m_inTransaction; }
    void ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                     const TOrvaneFilterItems& filters) override;
    TDataSet* OpenQuery(QObject* owner, const QString& sql, const TOrvaneParams& params,
                        bool uniDirectional) override;
    int ExecuteQuery(const QString& sql, const TOrvaneParams& params) override;
    int ExecuteQuery(TDataSet& query, const TOrvaneParams& params) override;
    TDataSet* OpenTable(QObject* owner, const QString& table) override;
    Variant Find(const QString& sql, const QString& keyField, const QString& resultField,
                 const TOrvaneParams& params) override;
    int Import(TDataSet& source, const QString& table, const QString& fields,
               const QString& keyFields, const QString& mode) override;
    bool SupportsSQL() const override { return true; }
    bool SupportsTable() const override { return true; }
    bool SupportsFilter() const override { return true; }
    bool SupportsTransaction() const override { return true; }

protected:
    // Host, database, user and options; texts already passed through ModifyString.
    virtual void ConfigureDatabase(QSqlDatabase& db) = 0;
    // Whether OpenQuery's one-way flag is applied; most kinds ignore it.
    virtual bool AppliesUniDirectional() const { return false; }
    // A kind that reaches its data through more than one driver chooses it before Open.
    void SetDriverName(const QString& driverName) { m_driverName = driverName; }
    TqzSqlQuery& CheckQuery(TDataSet& dataSet) const;
    QSqlDatabase Database() const;
    // A table name as the driver quotes identifiers (each part of a dotted name apart), so
    // that any character in it stays part of the name.
    QString QuotedTable(const QString& table) const;
    // The column names of "SELECT * FROM T WHERE 1 = -1"; a failure keeps the names found
    // so far and goes on to the caller.
    void GetFieldsOfEmptySelect(const QString& table, QStringList& list);
    // The rows' first column of a catalogue query whose only parameter is bound to value.
    QStringList CatalogueColumn(const QString& sql, const QVariant& value = QVariant()) const;

    bool DatabaseOpen() const;

private:
    QString m_driverName;
    QString m_connectionName;
    bool m_inTransaction = false;
};

// The columns of a table as a catalogue lists them: name and type text.
using TCatalogueColumns = QList<QPair<QString, QString>>;
// "CREATE TABLE T(" with a line " name type," for each column, the last comma dropped and a
// closing line ")"; "Unable to retrieve struct" when the catalogue listed no column.
QString CatalogueCreateTable(const QString& table, const TCatalogueColumns& columns);
