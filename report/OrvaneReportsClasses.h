#pragma once

// The library's report: a report that fetches its own data through named queries over
// database connections, keeps an input form's text and a description, and is read from and
// written to template files (the text component stream of one TOrvaneReport). Also the
// LOOKUP expression function, which reads one value through a query's connection.

#include "qzrDB.h"

#include "connections/OrvaneDatabaseConnection.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class TOrvaneReport;

// One named query: a connection of a registered report connection kind and its SQL. Every
// report variable is a parameter of the query; the SQL uses those it names.
class TReportQuery : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    // Must come before Connection: setting it creates the connection the settings go into.
    Q_PROPERTY(QString ConnectionType READ ConnectionType WRITE SetConnectionType)
    Q_PROPERTY(TConnection* Connection READ Connection)
    Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)
public:
    using TCollectionItem::TCollectionItem;
    ~TReportQuery() override;

    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    QString ConnectionType() const { return m_connectionType; }
    // Replaces the connection by a new one of the named kind (an unknown name raises the
    // class-not-found error and leaves none); its setting texts pass through the report's
    // ModifyString.
    void SetConnectionType(const QString& value);
    TConnection* Connection() const { return m_connection.get(); }
    QStringList SQL() const { return m_sql; }
    void SetSQL(const QStringList& value) { m_sql = value; }
    QString SQLText() const { return m_sql.join(QLatin1Char('\n')); }
    // The open result, owned; nullptr before the first Open.
    TDataSet* Dataset() const { return m_dataset.get(); }

    // Opens the query anew with every report variable as a parameter.
    void Open();
    // The SQL names the variable as a parameter (":" + name, exact case).
    bool UsesVariable(const QString& variableName) const;
    // Opens again when open and the SQL uses the variable.
    void RequeryIfUses(const QString& variableName);
    TOrvaneReport* Report() const;

private:
    QString m_name;
    QString m_connectionType;
    std::unique_ptr<TConnection> m_connection;
    QStringList m_sql;
    std::unique_ptr<TDataSet> m_dataset;
};

class TReportQueries : public TCollection {
    Q_OBJECT
public:
    explicit TReportQueries(TOrvaneReport* report = nullptr);
    TOrvaneReport* Report() const { return m_report; }
    TReportQuery* Add() { return static_cast<TReportQuery*>(AddItem()); }
    TReportQuery* Items(int index) const { return static_cast<TReportQuery*>(Item(index)); }
    // Ignoring case; nullptr when missing.
    TReportQuery* FindQuery(const QString& name) const;
    // Raises "Can't find query with name X." on a miss.
    TReportQuery* QueryByName(const QString& name) const;
    // Copies of the other's queries: names, kinds, connection settings and SQL.
    void AssignQueries(const TReportQueries& other);

protected:
    TCollectionItem* CreateItem() override { return new TReportQuery(this); }

private:
    TOrvaneReport* m_report;
};

class TOrvaneReport : public TqzrReport {
    Q_OBJECT
    Q_PROPERTY(TReportQueries* Queries READ Queries)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QStringList InputForm READ InputForm WRITE SetInputForm)
    Q_PROPERTY(TqzrMemTables* MemTables READ MemTables)
public:
    // Becomes the current library report.
    Q_INVOKABLE explicit TOrvaneReport(QObject* owner = nullptr);
    ~TOrvaneReport() override;

    TReportQueries* Queries() const { return m_queries.get(); }
    void SetQueries(const TReportQueries& value) { m_queries->AssignQueries(value); }
    QString Description() const { return m_description; }
    void SetDescription(const QString& value) { m_description = value; }
    // The input form's component text, kept with the template.
    QStringList InputForm() const { return m_inputForm; }
    void SetInputForm(const QStringList& value) { m_inputForm = value; }

    TStoredRule IsStored(const char* propertyName) const override;
    // After reading: one memory dataset per memory table.
    void Loaded() override;
    // Queries whose SQL uses the variable are opened again.
    void VariableChanged(TqzrVariable* variable) override;
    // "%ReportFolder%" becomes the template's folder (the folder of FileName; the current
    // folder while the report has no file), without a trailing separator.
    void ModifyString(QString& s) const;
    // Replaces every query dataset by a new one and opens its query; a failure goes to
    // ReportError as "Can't open dataset <name>" and the error's message.
    void OpenDatasets();
    // Reports a variable bound to a dataset whose own SQL uses that variable.
    void CheckVariables();

private:
    std::unique_ptr<TReportQueries> m_queries;
    QString m_description;
    QStringList m_inputForm;
};

// A report dataset over a query's open result.
class TqzrOrvaneReportDataset : public TqzrDBdataset {
    Q_OBJECT
public:
    using TqzrDBdataset::TqzrDBdataset;
    TReportQuery* Query() const { return m_query.data(); }
    void SetQuery(TReportQuery* query) { m_query = query; }
    TDataSet* GetDataset() const override { return m_query ? m_query->Dataset() : nullptr; }

private:
    QPointer<TReportQuery> m_query;
};

// The most recently created library report still alive, or nullptr.
TOrvaneReport* CurrentLibraryReport();

// Reads template lines into the report; the first problem raises and ends the reading.
void LoadTemplate(TOrvaneReport* report, const QStringList& lines);
// The report as template lines.
QStringList WriteTemplate(TOrvaneReport* report);

// What loading the library does once: the report classes for the class registry and LOOKUP
// for every report's expressions. Safe to call more than once.
void RegisterOrvaneReportClasses();
