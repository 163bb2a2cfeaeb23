#pragma once

// The report's XML kind: a folder of XML files, each read as one table on first use and then
// queried with SQL. It carries the flow programs' class name and their table definitions and
// adds UseMemory: the tables go to the process-wide memory database (shared by every XML
// connection of the process and kept until the process ends), or to a database file
// "xml.db" in the folder, made anew at each first load. Nothing is ever written to the XML
// files.

#include "connections/ConnectionXML.h"

namespace Report {

class TConnectionXML : public TXmlConnectionBase {
    Q_OBJECT
    Q_PROPERTY(bool UseMemory READ UseMemory WRITE SetUseMemory)
    Q_CLASSINFO("default:UseMemory", "true")
public:
    explicit TConnectionXML(QObject* owner = nullptr);
    ~TConnectionXML() override;

    bool UseMemory() const { return m_useMemory; }
    void SetUseMemory(bool value) { m_useMemory = value; }
    // Set by the first OpenQuery or OpenTable that loaded every table; never cleared.
    bool TablesLoaded() const { return m_tablesLoaded; }

    // Checks that the folder exists; the tables are loaded by the first query.
    void Open() override;
    // Drops every table of the connection (an error for one never made); the tables are not
    // loaded again afterwards.
    void Close() override;
    void GetTables(QStringList& list) override;
    void ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                     const TOrvaneFilterItems& filters) override;
    // Nothing runs on XML tables: -1, nothing changed.
    int ExecuteQuery(const QString& sql, const TOrvaneParams& params) override;
    int ExecuteQuery(TDataSet& query, const TOrvaneParams& params) override;
    // Does not load the tables: it reads what the process's memory database (or the folder's
    // database file) already holds.
    Variant Find(const QString& sql, const QString& keyField, const QString& resultField,
                 const TOrvaneParams& params) override;

    // Loads every table that the target database does not hold yet, once.
    void LoadXmlTables();

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;
    void LoadForQuery() override { LoadXmlTables(); }
    std::unique_ptr<TXmlQuery> NewQuery(QObject* owner) override;

private:
    // The QtSql connection the tables are in: this thread's connection to the memory
    // database, or the disk database (its existing file opened read-only when no load made it).
    QString EngineConnectionName();

    bool m_useMemory = true;
    bool m_tablesLoaded = false;
    QString m_diskFile;
    bool m_diskReadOnly = false;
};

// The name of this thread's QtSql connection to the process-wide memory database of the XML
// kind, opened on first use.
QString XmlMemoryConnectionName();

} // namespace Report
