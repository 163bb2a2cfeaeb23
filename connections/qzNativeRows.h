#pragma once

// Reading a query's rows straight through a database's own client library, under the QtSql
// driver that holds the connection:
// - MySQL/MariaDB without storing the result (mysql_use_result) and PostgreSQL in single-row
//   mode, for one-way queries: QtSql's MySQL driver receives a whole result before its first
//   row, and both drivers copy every value twice on the way. While such a reader is open its
//   connection belongs to it: another statement on the same connection waits for the reader
//   to be destroyed (MySQL refuses it).
// - SQLite through its C API, one way and both ways: the QtSql driver makes a QVariant, a
//   UTF-16 copy and a cached copy of every value. Other statements may run on the same
//   connection meanwhile, as they may beside a QtSql query.

#include "qzDataSet.h"

#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlRecord;
struct TSqlParamScan;

class TNativeRows {
public:
    virtual ~TNativeRows() = default;
    // The columns as the QtSql driver's record gives them, for a reader that knows them so:
    // the dataset then types them as it types the driver's fields. Empty for the others.
    virtual QSqlRecord Record() const;
    // The columns, as the QtSql path would describe them, for a reader whose Record is empty.
    virtual void Describe(std::vector<TFieldDef>& defs) const { defs.clear(); }
    // The next row (false at the end); a failure raises EDatabaseError with the database's text.
    virtual bool Next(std::vector<Variant>& row) = 0;
};

// The parameters' values in the order of TSqlParamScan::Names; raises EDatabaseError when one
// has no value. Asked where the QtSql path binds them (after the statement was prepared).
using TParamValues = std::function<std::vector<Variant>()>;

// Runs the query on db's own connection when its driver has a native reader for it (the
// server kinds only for a one-way query); nullptr when it has none (the caller reads through
// QtSql). Raises EDatabaseError with the database's text when the statement fails, and
// "The statement returns no rows" when it gives no result set.
std::unique_ptr<TNativeRows> OpenNativeRows(const QSqlDatabase& db, const TSqlParamScan& scan,
                                            const TParamValues& values, bool oneWay);
