#pragma once

// The part the ADO kinds share. An ADO connection string names an OLE DB provider; here it is
// translated to the nearest thing this system has: ODBC through unixODBC (SQL Server through
// FreeTDS, Access files through mdbtools, read only; a DSN or a driver as it is), or, for an
// Excel workbook, our own reader into an in-memory SQLite database (read only: changes would
// never reach the file).

#include "qzSqlConnection.h"

#include <QList>
#include <QPair>

using TConnectionStringItems = QList<QPair<QString, QString>>;

// Splits a connection string at ";" into name=value items; a value in double quotes may hold
// ";" (Extended Properties="Excel 8.0;HDR=Yes"), and the quotes are dropped.
TConnectionStringItems SplitConnectionString(const QString& text);
// The value of the item of that name (ignoring case), or the empty text.
QString ConnectionStringValue(const TConnectionStringItems& items, const QString& name);
// The text with the value of every password item replaced by "***", for showing.
QString MaskConnectionStringPassword(const QString& text);

// Where an ADO connection string leads here.
struct TAdoTarget {
    enum { Odbc, Workbook } Kind = Odbc;
    QString OdbcString;   // Odbc: the ODBC connection string
    QString WorkbookFile; // Workbook: the Excel file
    bool FirstRowNames = true;
};
// Fails with EDatabaseError for a provider that has no equivalent here. user and password, when
// not null, replace those of the string (an asked login).
TAdoTarget TranslateAdoConnectionString(const QString& text, const QString* user = nullptr,
                                        const QString* password = nullptr);

class TCustomConnectionADO : public TSqlConnection {
    Q_OBJECT
public:
    explicit TCustomConnectionADO(QObject* owner = nullptr);

    // The connection string in its plain form.
    QString PlainConnectionString() const { return m_connectionString; }
    void SetPlainConnectionString(const QString& text) { m_connectionString = text; }
    // Off: the string's own user and password are used as they stand, nobody is asked (not
    // stored; the database actions' ADO connections have it off).
    bool LoginPrompt() const { return m_loginPrompt; }
    void SetLoginPrompt(bool value) { m_loginPrompt = value; }

    void Assign(const TConnection& source) override;
    void Open() override;
    void Close() override;
    void GetTables(QStringList& list) override;
    void GetFields(const QString& table, QStringList& list) override;
    void GetInfo(QStringList& list) const override;
    QString GetParameters() const override;
    bool ReadOnly() const override { return m_readOnlyTarget; }

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;
    // The connection string as stored (coded while Coded is set).
    virtual QString StoredConnectionString() const;

    QString m_connectionString;

private:
    void LoadWorkbook();

    TAdoTarget m_target;
    bool m_readOnlyTarget = false;
    bool m_loginPrompt = true;
};
