#pragma once

// The live lookup of an input-form edit: the text of its lookup label for the key typed in
// it, read from one of the report's queries through a connection made on first need and
// kept for the edit's life.

#include "connections/OrvaneDatabaseConnection.h"

#include <memory>

class ToqEdit;
class TOrvaneReport;

class TEditLookup {
public:
    TEditLookup(const ToqEdit& edit, TOrvaneReport& report);
    ~TEditLookup();

    // Empty for an empty key; else the LookupResultField of the query's row whose
    // LookupKeyField equals the key (the key is a parameter, never part of the SQL), as text.
    // Unknown queries and connection errors raise.
    QString LabelText(const QString& key);

private:
    const ToqEdit& m_edit;
    TOrvaneReport& m_report;
    std::unique_ptr<TConnection> m_connection;
    QString m_sql;
};
