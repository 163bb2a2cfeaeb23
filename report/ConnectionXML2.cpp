#include "ConnectionXML2.h"
#include "ReportConnections.h"

#include "connections/qzXmlQuery.h"
#include "connections/qzXmlTableLoader.h"
#include "core/qzFileUtils.h"
#include "core/qzPaths.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <memory>

namespace Report {

namespace {

// SQLite's shared cache lets every connection of the process open the one named memory
// database.
const QString MemoryUri = QStringLiteral("file:OrvaneReportXmlMemory?mode=memory&cache=shared");

std::atomic<bool> g_memoryAnchored{false};

// A thread's QtSql connection to the memory database (QtSql connections belong to their
// thread). The first one made in the process stays open until the process ends: the memory
// database lives while a connection to it is open, and its tables outlive the threads that
// loaded them.
struct TThreadMemoryConnection {
    QString Name;
    bool Anchor = false;
    ~TThreadMemoryConnection() {
        if (Name.isEmpty() || Anchor)
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(Name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(Name);
    }
};

thread_local TThreadMemoryConnection t_memory;

} // namespace

QString XmlMemoryConnectionName() {
    if (!t_memory.Name.isEmpty() && QSqlDatabase::database(t_memory.Name, false).isOpen())
        return t_memory.Name;
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("OrvaneReportXmlMemory%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(MemoryUri);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open()) {
            const QString message = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw EDatabaseError(message);
        }
    }
    t_memory.Name = name;
    bool expected = false;
    t_memory.Anchor = g_memoryAnchored.compare_exchange_strong(expected, true);
    return name;
}

TConnectionXML::TConnectionXML(QObject* owner) : TXmlConnectionBase(owner) {}

// Freeing the connection leaves the memory tables where they are; the disk database's
// connection goes with the base.
TConnectionXML::~TConnectionXML() = default;

void TConnectionXML::ConfigureDatabase(QSqlDatabase& db) {
    db.setDatabaseName(m_diskFile);
    if (m_diskReadOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
}

void TConnectionXML::Open() {
    const QString folder = ReportFileName(*this, m_database);
    if (folder.isEmpty() || !QDir(folder).exists())
        throw Exception(QStringLiteral("%1 doesn't exists.").arg(folder));
}

QString TConnectionXML::EngineConnectionName() {
    if (m_useMemory)
        return XmlMemoryConnectionName();
    if (!DatabaseOpen()) {
        // Nothing loaded here: what an earlier load left in the folder, never a new file.
        m_diskFile = IncludeTrailingPathDelimiter(ReportFileName(*this, m_database)) +
                     QStringLiteral("xml.db");
        m_diskReadOnly = true;
        TSqlConnection::Open();
    }
    return SqlConnectionName();
}

void TConnectionXML::LoadXmlTables() {
    if (m_tablesLoaded)
        return;
    const QString folder = IncludeTrailingPathDelimiter(ReportFileName(*this, m_database));
    QString connectionName;
    if (m_useMemory) {
        connectionName = XmlMemoryConnectionName();
    } else {
        // The database file is made anew; one that cannot be deleted is used as it is.
        TSqlConnection::Close();
        m_diskFile = folder + QStringLiteral("xml.db");
        m_diskReadOnly = false;
        QFile::remove(m_diskFile);
        TSqlConnection::Open();
        connectionName = SqlConnectionName();
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    for (int i = 0; i < m_tables->Count(); ++i)
        LoadXmlTableOnce(db, folder, *m_tables->GetItem(i));
    m_tablesLoaded = true;
}

void TConnectionXML::Close() {
    if (m_tables->Count() == 0)
        return;
    QSqlDatabase db = QSqlDatabase::database(EngineConnectionName(), false);
    for (int i = 0; i < m_tables->Count(); ++i) {
        QSqlQuery drop(db);
        if (!drop.exec(QStringLiteral("DROP TABLE ") +
                       QuoteSqlIdentifier(m_tables->GetItem(i)->TableName())))
            throw EDatabaseError(drop.lastError().text());
    }
}

void TConnectionXML::GetTables(QStringList& list) {
    for (int i = 0; i < m_tables->Count(); ++i)
        list << ExtractFileNameNoExt(m_tables->GetItem(i)->TableName());
}

void TConnectionXML::ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                                 const TOrvaneFilterItems& filters) {
    auto* query = qobject_cast<TXmlQuery*>(&dataSet);
    if (!query)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // Texts are compared as given; a LIKE on anything but text keeps its condition and gets
    // no value, as with the report's server kinds.
    TOrvaneFilterItems items = filters;
    for (TOrvaneFilterItem& item : items)
        if (item.FilterOperator == foLike && !IsTextFieldType(item.DataType))
            item.DataType = ftUnknown;
    ReopenFiltered(
        *query, [query](const QStringList& lines) { query->SetSQL(lines); }, sql, params, items,
        false);
}

std::unique_ptr<TXmlQuery> TConnectionXML::NewQuery(QObject* owner) {
    return std::make_unique<TXmlQuery>(EngineConnectionName(), XmlColumnsOf(*m_tables), owner);
}

int TConnectionXML::ExecuteQuery(const QString&, const TOrvaneParams&) {
    return -1;
}

int TConnectionXML::ExecuteQuery(TDataSet&, const TOrvaneParams&) {
    return -1;
}

Variant TConnectionXML::Find(const QString& sql, const QString& keyField,
                             const QString& resultField, const TOrvaneParams& params) {
    const std::unique_ptr<TXmlQuery> found = NewQuery(nullptr);
    TXmlQuery& query = *found;
    query.SetSQLText(sql);
    query.AddSQL(ConditionKeyword(sql) + QuoteSqlIdentifier(keyField) + QStringLiteral(" = :") +
                 keyField);
    ApplyParameters(query, params);
    query.Open();
    TField* field = query.FieldByName(resultField);
    return query.IsEmpty() ? Variant::Null() : field->Value();
}

} // namespace Report
