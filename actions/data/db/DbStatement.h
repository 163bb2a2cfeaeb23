#pragma once

// The statement a database action sends for the SQL its user wrote. Variable values reach the
// database as parameter values, never as SQL text, wherever they stand for a value:
//
// - a named parameter (":Name") takes the value of the variable of its name;
// - a %Name% reference inside a quoted text ('...'; also "..." and E'...' where the kind
//   writes texts so) makes that whole text one parameter whose value is the text with its
//   escapes read and its references filled in, so a quote or backslash in a value cannot end it;
// - a %Name% reference anywhere else (a table or column name, a number, a whole clause) is
//   replaced by the value's text right where the user wrote it, once: a value is never searched
//   for references again; in a quoted name ("...", `...`, [...]) the closing quote of a value
//   is doubled, so the value stays one name.
//
// A byte array is never text of the SQL: a bare %Name% of one becomes a parameter of its own,
// and a quoted text that is exactly one such reference is that parameter, bound as binary.

#include "connections/OrvaneDatabaseConnection.h"

#include <memory>

class TFlowProject;

struct TDbStatement {
    QString Sql;
    TOrvaneParams Params; // every named parameter of Sql, in order
};

// The SQL with its %Name% references handled as above; the quoted texts that became parameters
// are appended to texts (their generated names and their values).
QString ExpandSqlReferences(const TFlowProject& project, const QString& sql, TOrvaneParams& texts,
                            const TConnection::TTextQuotes& quotes = {});

// The statement for a connection: the SQL with its references handled, and each named
// parameter of it (as the connection finds them) with the value of the variable of its name
// (run-time variables first, then project variables, ignoring case); a parameter without such
// a variable is left without a value.
TDbStatement PrepareDbStatement(const TFlowProject& project, TConnection& connection,
                                const QString& sql);

// The query of one run of a database action: made on a connection for the action's SQL,
// freed when the run is done with it.
class TDbQuery {
public:
    // Opens the connection when it is not active, then the query of the statement; a one-way
    // query keeps no record it has moved past, so an iterator's memory stays flat.
    TDataSet* Open(const TFlowProject& project, TConnection& connection, const QString& sql,
                   bool oneWay = false);
    // Runs the statement; the rows it changed, as the connection tells.
    int Execute(const TFlowProject& project, TConnection& connection, const QString& sql);
    TDataSet* DataSet() const { return m_dataSet.get(); }
    void Free() { m_dataSet.reset(); }

private:
    std::unique_ptr<TDataSet> m_dataSet;
};

// What one run of an ADO or SQLite action holds: its connection (shared with the other
// actions of the run on the same SQLite file) and its query, made by OpenDataset and freed by
// CloseDataset (both cleared, so nothing is freed twice).
struct TDbRun {
    std::shared_ptr<TConnection> Connection;
    TDbQuery Query;
    TDataSet* Open(const TFlowProject& project, std::shared_ptr<TConnection> connection,
                   const QString& sql, bool oneWay = false) {
        Free();
        Connection = std::move(connection);
        return Query.Open(project, *Connection, sql, oneWay);
    }
    int Execute(const TFlowProject& project, std::shared_ptr<TConnection> connection,
                const QString& sql) {
        Free();
        Connection = std::move(connection);
        return Query.Execute(project, *Connection, sql);
    }
    void Free() {
        Query.Free();
        Connection.reset();
    }
};
