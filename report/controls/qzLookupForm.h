#pragma once

// "Find record": the rows of one of the report's queries in a data grid, for picking the key
// an input-form edit takes. Every refresh first stores the form's values into the report's
// variables, so the query sees what was just typed, and passes every variable as a parameter;
// the grid's quick filter becomes filter items of the lookup's connection.

#include "connections/OrvaneDatabaseConnection.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class TDataSet;
class TInputForm;
class TOrvaneReport;
class TqzDBGrid;
class ToqEdit;

class TLookupForm : public QDialog {
    Q_OBJECT
public:
    // connection: a connection of its own (the form owns it), opened.
    TLookupForm(TInputForm* form, TOrvaneReport& report, std::unique_ptr<TConnection> connection,
                const QString& sql, QWidget* parent = nullptr);
    ~TLookupForm() override;

    TqzDBGrid* Grid() const { return m_grid; }
    TDataSet* DataSet() const { return m_dataSet.get(); }
    // The field name of the title clicked last; kept, the rows are not ordered by it.
    QString Order;
    void Refresh();
    // The chosen row's value of a field as text.
    QString ChosenText(const QString& fieldName) const;

private:
    TInputForm* m_form;
    TOrvaneReport& m_report;
    std::unique_ptr<TConnection> m_connection;
    QString m_sql;
    std::unique_ptr<TDataSet> m_dataSet;
    TqzDBGrid* m_grid = nullptr;
};

// A new connection of the report's query named table (its kind, settings and the report's
// string substitution), opened; its SQL text in sql. Raises "Can't find query with name X."
// for an unknown query.
std::unique_ptr<TConnection> OpenQueryConnection(TOrvaneReport& report, const QString& table,
                                                 QString& sql);

// Opens "Find record" over the report's query named by the edit's LookupTable; on OK the
// edit's text becomes the chosen row's LookupKeyField. Raises "Can't find query with name X."
// for an unknown query. True when a row was chosen.
bool LookupRecord(TInputForm* form, ToqEdit& edit, TOrvaneReport& report,
                  QWidget* parent = nullptr);
