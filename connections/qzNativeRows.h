#pragma once

// One-way reading of a query's rows straight through a server's client library, under the
// QtSql driver that holds the connection: MySQL/MariaDB without storing the result
// (mysql_use_result), PostgreSQL in single-row mode. QtSql's MySQL driver receives a whole
// result before its first row, and both drivers copy every value twice on the way.
//
// While such a reader is open its connection belongs to it: another statement on the same
// connection waits for the reader to be destroyed (MySQL refuses it).

#include "qzDataSet.h"

#include <memory>
#include <vector>

class QSqlDatabase;
struct TSqlParamScan;

class TNativeRows {
public:
    virtual ~TNativeRows() = default;
    // The columns, as the QtSql path would describe them.
    virtual void Describe(std::vector<TFieldDef>& defs) const = 0;
    // The next row (false at the end); a failure raises EDatabaseError with the server's text.
    virtual bool Next(std::vector<Variant>& row) = 0;
};

// Runs the query on db's own connection when its driver has a native reader; nullptr when
// it has none (the caller reads through QtSql). values are the parameters in the order of
// scan.Names. Raises EDatabaseError with the server's text when the statement fails, and
// "The statement returns no rows" when it gives no result set.
std::unique_ptr<TNativeRows> OpenNativeRows(const QSqlDatabase& db, const TSqlParamScan& scan,
                                            const std::vector<Variant>& values);
