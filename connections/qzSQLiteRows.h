#pragma once

// SQLite rows read through the C API on the QtSql driver's own connection handle, giving what
// the QtSql driver gives: the same columns (declared type, else the first row's value type),
// the same values and the same messages.

#include "qzNativeRows.h"

struct sqlite3;

std::unique_ptr<TNativeRows> OpenSQLiteRows(const QSqlDatabase& db, sqlite3* handle,
                                            const TSqlParamScan& scan, const TParamValues& values);
