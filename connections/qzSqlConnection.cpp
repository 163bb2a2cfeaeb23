#include "qzSqlConnection.h"

#include "qzSqlQuery.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace {

QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("OrvaneFlowConnection%1").arg(++counter);
}

} // namespace

TSqlConnection::TSqlConnection(const QString& driverName, QObject* owner)
    : TConnection(owner), m_driverName(driverName), m_connectionName(NewConnectionName()) {}

TSqlConnection::~TSqlConnection() {
    Close();
}

QSqlDatabase TSqlConnection::Database() const {
    return QSqlDatabase::database(m_connectionName, false);
}

void TSqlConnection::Open() {
    // The driver connection itself: a kind may answer GetActive by other means.
    if (DatabaseOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(m_driverName))
        throw EDatabaseError(
            QStringLiteral("The database driver %1 is not installed").arg(m_driverName));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_driverName, m_connectionName);
        ConfigureDatabase(db);
        if (!db.open()) {
            const QString message = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw EDatabaseError(message);
        }
    }
}

void TSqlConnection::Close() {
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = Database();
        db.close();
    }
    m_inTransaction = false;
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TSqlConnection::GetActive() const {
    return DatabaseOpen();
}

bool TSqlConnection::DatabaseOpen() const {
    return QSqlDatabase::contains(m_connectionName) && Database().isOpen();
}

void TSqlConnection::GetTables(QStringList& list) {
    list << Database().tables(QSql::Tables);
}

void TSqlConnection::GetFields(const QString& table, QStringList& list) {
    const QSqlDatabase db = Database();
    const QSqlRecord record = db.record(table);
    if (record.isEmpty())
        throw EDatabaseError(QStringLiteral("Table '%1' not found").arg(table));
    for (int i = 0; i < record.count(); ++i)
        list << record.fieldName(i);
}

void TSqlConnection::ProcessParameters(const QString& sql, TOrvaneParams& list) {
    TParams params;
    params.Rebuild(ScanSqlParameters(sql).Names);
    for (int i = 0; i < params.Count(); ++i)
        list << TOrvaneParam{params.Item(i).Name, Variant()};
}

void TSqlConnection::StartTransaction() {
    QSqlDatabase db = Database();
    if (!db.transaction())
        throw EDatabaseError(db.lastError().text());
    m_inTransaction = true;
}

void TSqlConnection::Commit() {
    QSqlDatabase db = Database();
    if (!db.commit())
        throw EDatabaseError(db.lastError().text());
    m_inTransaction = false;
}

void TSqlConnection::Rollback() {
    QSqlDatabase db = Database();
    if (!db.rollback())
        throw EDatabaseError(db.lastError().text());
    m_inTransaction = false;
}

QString TSqlConnection::QuotedTable(const QString& table) const {
    const QSqlDatabase db = Database();
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("Database connection is not open"));
    return db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
}

void TSqlConnection::GetFieldsOfEmptySelect(const QString& table, QStringList& list) {
    QSqlQuery query(Database());
    if (!query.exec(QStringLiteral("SELECT * FROM ") + QuotedTable(table) +
                    QStringLiteral(" WHERE 1 = -1")))
        throw EDatabaseError(query.lastError().text());
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        list << record.fieldName(i);
}

QStringList TSqlConnection::CatalogueColumn(const QString& sql, const QVariant& value) const {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text());
    if (value.isValid())
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

TqzSqlQuery& TSqlConnection::CheckQuery(TDataSet& dataSet) const {
    auto* query = qobject_cast<TqzSqlQuery*>(&dataSet);
    if (!query || query->ConnectionName() != m_connectionName)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return *query;
}

TDataSet* TSqlConnection::OpenQuery(QObject* owner, const QString& sql, const TOrvaneParams& params,
                                    bool uniDirectional) {
    CheckSelect(sql);
    auto query = std::make_unique<TqzSqlQuery>(m_connectionName, owner);
    if (AppliesUniDirectional())
        query->SetUniDirectional(uniDirectional);
    query->SetSQLText(sql);
    ApplyParameters(*query, params);
    return query.release();
}

int TSqlConnection::ExecuteQuery(const QString& sql, const TOrvaneParams& params) {
    TqzSqlQuery query(m_connectionName);
    query.SetSQLText(sql);
    ApplyParameters(query, params);
    return query.ExecSQL();
}

int TSqlConnection::ExecuteQuery(TDataSet& dataSet, const TOrvaneParams& params) {
    TqzSqlQuery& query = CheckQuery(dataSet);
    ApplyParameters(query, params);
    return query.ExecSQL();
}

TDataSet* TSqlConnection::OpenTable(QObject* owner, const QString& table) {
    auto query = std::make_unique<TqzSqlQuery>(m_connectionName, owner);
    const QString name = Database().driver()->escapeIdentifier(table, QSqlDriver::TableName);
    query->SetSQLText(QStringLiteral("SELECT * FROM ") + name);
    query->SetUpdateTable(table);
    return query.release();
}

void TSqlConnection::ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                                 const TOrvaneFilterItems& filters) {
    TqzSqlQuery& query = CheckQuery(dataSet);
    ReopenFiltered(
        query, [&query](const QStringList& lines) { query.SetSQL(lines); }, sql, params, filters);
}

Variant TSqlConnection::Find(const QString& sql, const QString& keyField,
                             const QString& resultField, const TOrvaneParams& params) {
    TqzSqlQuery query(m_connectionName);
    query.SetSQLText(sql);
    query.AddSQL(ConditionKeyword(sql) + keyField + QStringLiteral(" = :") + keyField);
    ApplyParameters(query, params);
    query.Open();
    TField* field = query.FieldByName(resultField);
    return query.IsEmpty() ? Variant::Null() : field->Value();
}

int TSqlConnection::Import(TDataSet& source, const QString& table, const QString& fields,
                           const QString& keyFields, const QString& mode) {
    std::unique_ptr<TDataSet> dest(OpenTable(nullptr, table));
    dest->Open();
    return ImportDataset(source, *dest, fields, keyFields, mode);
}

QString CatalogueCreateTable(const QString& table, const TCatalogueColumns& columns) {
    if (columns.isEmpty())
        return QStringLiteral("Unable to retrieve struct");
    QString text = QStringLiteral("CREATE TABLE ") + table + QLatin1Char('(');
    for (const auto& [name, type] : columns)
        text += QStringLiteral("\r\n ") + name + QLatin1Char(' ') + type + QLatin1Char(',');
    text.chop(1);
    return text + QStringLiteral("\r\n)");
}
