/*
 * Lets the user pick one row of a query and copies a field of it into an edit. LookupRecord opens
 * a connection for the edit's query, hands it to a TLookupForm, fills the grid with Refresh and,
 * after OK, reads the current row through ChosenText. The first Refresh opens the data set; later
 * ones, started by the grid's quick filter, work on that same data set.
 */
#include "qzLookupForm.h"

#include "OrvaneReportCtrls.h"
#include "connections/qzDataSet.h"
#include "core/qzExceptions.h"
#include "qzDBGrid.h"
#include "qzInputForm.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "report/qzReport.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

TLookupForm::TLookupForm(TInputForm* form, TOrvaneReport& report,
                         std::unique_ptr<TConnection> connection, const QString& sql,
                         QWidget* parent)
    : QDialog(parent), m_form(form), m_report(report), m_connection(std::move(connection)),
      m_sql(sql) {
    setWindowTitle(QStringLiteral("Find record"));
    m_grid = new TqzDBGrid(this);
    m_grid->OnQuickFilter = [this](TqzDBGrid&) {
        Refresh();
        return m_dataSet && !m_dataSet->IsEmpty();
    };
    m_grid->OnSortColumn = [this](int column) {
        if (m_dataSet && column >= 0 && column < m_dataSet->FieldCount())
            Order = m_dataSet->Field(column)->FieldName();
    };
    connect(m_grid->View(), &QTableView::doubleClicked, this, &QDialog::accept);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addWidget(buttons);
    resize(500, 350);
}

TLookupForm::~TLookupForm() {
    // This body runs before the members are destroyed, so the grid lets go of the data set while
    // m_dataSet still holds it. The grid is a child widget and is deleted later, by the base
    // class.
    m_grid->SetDataSet(nullptr);
}

void TLookupForm::Refresh() {
    TqzrVariables& variables = *m_report.Variables();
    if (m_form)
        m_form->SaveToVariables(variables);
    TOrvaneParams params;
    for (int i = 0; i < variables.Count(); ++i)
        params << TOrvaneParam{variables.Items(i)->Name(), variables.Items(i)->Value()};
    // An open data set is filtered again in place, so the pointer the grid was given stays good.
    if (m_dataSet && m_dataSet->Active()) {
        m_connection->ApplyFilter(*m_dataSet, m_sql, params,
                                  QuickFilterToFilterItems(m_grid->QuickFilter(), *m_dataSet));
        return;
    }
    // First call only: the data set is opened before the grid gets it, and row 0 is made current
    // so that OK without a click has a row to take.
    m_dataSet.reset(m_connection->OpenQuery(this, m_sql, params, false));
    m_dataSet->Open();
    m_grid->SetDataSet(m_dataSet.get());
    if (m_grid->View()->model()->rowCount() > 0)
        m_grid->View()->setCurrentIndex(m_grid->View()->model()->index(0, 0));
}

QString TLookupForm::ChosenText(const QString& fieldName) const {
    const QModelIndex current = m_grid->View()->currentIndex();
    if (!m_dataSet || !current.isValid())
        return {};
    // ValueAt takes a column number, so the field is looked up by name and its position found by
    // comparing pointers. The view's row number serves as the data set's row.
    const TField* field = m_dataSet->FieldByName(fieldName);
    for (int c = 0; c < m_dataSet->FieldCount(); ++c)
        if (m_dataSet->Field(c) == field)
            return m_dataSet->ValueAt(current.row(), c).ToString();
    return {};
}

std::unique_ptr<TConnection> OpenQueryConnection(TOrvaneReport& report, const QString& table,
                                                 QString& sql) {
    TReportQuery* query = report.Queries()->QueryByName(table);
    std::unique_ptr<TConnection> connection(CreateReportConnection(query->ConnectionType()));
    connection->Assign(*query->Connection());
    // Set before Open, so the substitution is in place while connecting. The report is captured by
    // reference and has to outlive the connection.
    connection->OnModifyString = [&report](TConnection&, QString& text) {
        report.ModifyString(text);
    };
    connection->Open();
    sql = query->SQL().join(QLatin1Char('\n'));
    return connection;
}

bool LookupRecord(TInputForm* form, ToqEdit& edit, TOrvaneReport& report, QWidget* parent) {
    QString sql;
    std::unique_ptr<TConnection> connection = OpenQueryConnection(report, edit.LookupTable(), sql);
    TLookupForm lookup(form, report, std::move(connection), sql, parent);
    lookup.Refresh();
    if (lookup.exec() != QDialog::Accepted)
        return false;
    edit.SetText(lookup.ChosenText(edit.LookupKeyField()));
    return true;
}
