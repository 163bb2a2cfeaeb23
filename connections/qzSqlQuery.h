#pragma once

// The query dataset over QtSql: an SQL text with ":Name" parameters, run on one QtSql
// database connection. Rows are read one at a time as the cursor moves (straight through the
// client library where qzNativeRows.h has a reader); the dataset keeps them, so it moves both
// ways (a one-way dataset keeps none). With an update table set, posted and deleted records
// are written back to that table.

#include "qzDataSet.h"

#include <QStringList>

#include <memory>

class QSqlDatabase;
class QSqlQuery;
class TNativeRows;
class QSqlField;
class QSqlRecord;

// One statement of a text of several: its positional text and its share of the names.
struct TSqlStatementPart {
    QString PositionalText;
    int FirstName = 0;
    int NameCount = 0;
};

struct TSqlParamScan {
    QStringList Names;        // in order of appearance, each occurrence
    QString PositionalText;   // the text with each parameter as "?" and comments as blanks
    QList<qsizetype> Markers; // where each parameter's "?" stands in PositionalText
    // The statements of a text that holds more than one (split at ";" outside quotes,
    // comments, dollar quotes and the BEGIN ... END body of a CREATE); empty for one.
    QList<TSqlStatementPart> Statements;
};

// Finds the ":Name" parameters of an SQL text, skipping quoted texts and identifiers,
// comments, "::" casts and dollar-quoted texts.
TSqlParamScan ScanSqlParameters(const QString& sql);

class TqzSqlQuery : public TDataSet {
    Q_OBJECT
public:
    // connectionName names a QSqlDatabase connection that the caller keeps open.
    explicit TqzSqlQuery(const QString& connectionName, QObject* owner = nullptr);
    ~TqzSqlQuery() override;

    QString ConnectionName() const { return m_connectionName; }
    const QStringList& SQL() const { return m_sql; }
    // Setting the text closes the dataset and finds its parameters (values of names that
    // stay are kept).
    void SetSQL(const QStringList& lines);
    void SetSQLText(const QString& text) { SetSQL(QStringList{text}); }
    void AddSQL(const QString& line);
    QString SQLText() const { return m_sql.join(QLatin1Char('\n')); }

    // Runs a statement that returns no rows; the rows affected, -1 where the driver cannot tell.
    // A statement with parameters stays prepared for the next call while the text and the
    // driver connection stay the same, so a loop only binds new values.
    int ExecSQL();

    QString UpdateTable() const { return m_updateTable; }
    void SetUpdateTable(const QString& table) { m_updateTable = table; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(std::vector<Variant>& row) override;
    bool CanWrite() const override { return !m_updateTable.isEmpty(); }
    void InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow) override;
    void InternalDelete(const std::vector<Variant>& row) override;
    int SourceRecordCount() override;
    std::function<int()> DetachedSourceCounter() override;
    // The field type a driver's column maps to; kinds with their own type rules override.
    virtual TFieldType FieldTypeOf(const QSqlField& field) const;

private:
    void Prepare(QSqlQuery& query, const QString& text, const QStringList& names,
                 const std::vector<Variant>& extra = {});
    void BindParams(QSqlQuery& query, const QStringList& names);
    // The statement ExecSQL keeps prepared, made anew when the connection was closed since.
    QSqlQuery& PreparedExecQuery(const QSqlDatabase& db);
    void Run(QSqlQuery& query);
    // The field definitions of a driver's columns.
    void DescribeFields(const QSqlRecord& record);
    int ExecSeveral();
    // The statement that counts the query's rows, with the query's parameters.
    QString CountStatement() const;
    QString WhereOf(const std::vector<Variant>& row, std::vector<Variant>& values) const;

    QString m_connectionName;
    QStringList m_sql;
    TSqlParamScan m_scan;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<TNativeRows> m_native; // rows read by the client library
    std::unique_ptr<QSqlQuery> m_execQuery;
    QString m_updateTable;
};
