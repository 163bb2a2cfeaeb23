#include "ConnectionXML.h"

#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "core/qzPaths.h"
#include "core/qzSQLite.h"
#include "qzXmlQuery.h"
#include "qzXmlTableLoader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

// ---------------------------------------------------------------- fields and tables

QString TXmlField::DisplayName() const {
    return m_fieldName.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_fieldName;
}

TXmlField* TXmlFields::FindField(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    return nullptr;
}

TXmlTable::TXmlTable(TCollection* collection)
    : TCollectionItem(collection), m_fields(new TXmlFields(this)) {
    m_fields->setParent(this);
}

void TXmlTable::SetFields(TXmlFields* fields) {
    if (fields && fields != m_fields)
        m_fields->Assign(*fields);
}

namespace {

QString SeparatorText(QChar c) {
    return c.isNull() ? QString() : QString(c);
}

// A stored "#0" or an empty text is "not set".
QChar SeparatorOf(const QString& text) {
    return text.isEmpty() ? QChar() : text.at(0);
}

} // namespace

QString TXmlTable::ThousandSeparatorText() const {
    return SeparatorText(m_thousandSeparator);
}

void TXmlTable::SetThousandSeparatorText(const QString& value) {
    m_thousandSeparator = SeparatorOf(value);
}

QString TXmlTable::DecimalSeparatorText() const {
    return SeparatorText(m_decimalSeparator);
}

void TXmlTable::SetDecimalSeparatorText(const QString& value) {
    m_decimalSeparator = SeparatorOf(value);
}

void TXmlTable::Assign(const TXmlTable& source) {
    if (&source == this)
        return;
    m_fileName = source.m_fileName;
    m_tableName = source.m_tableName;
    m_root = source.m_root;
    m_fields->Assign(*source.m_fields);
    m_recordNode = source.m_recordNode;
    m_attributesAsFields = source.m_attributesAsFields;
    m_expandNodeAsFields = source.m_expandNodeAsFields;
    m_thousandSeparator = source.m_thousandSeparator;
    m_decimalSeparator = source.m_decimalSeparator;
    m_dateFormat = source.m_dateFormat;
    m_emptyDate = source.m_emptyDate;
    m_timeFormat = source.m_timeFormat;
    m_emptyTime = source.m_emptyTime;
    m_dateTimeFormat = source.m_dateTimeFormat;
    m_emptyDateTime = source.m_emptyDateTime;
    m_boolTrue = source.m_boolTrue;
    m_boolFalse = source.m_boolFalse;
}

TXmlTable* TXmlTables::TableByName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (ExtractFileNameNoExt(GetItem(i)->TableName()).compare(name, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    throw Exception(QStringLiteral("Table %1 doesn't exists.").arg(name));
}

// ---------------------------------------------------------------- what the kinds share

TXmlConnectionBase::TXmlConnectionBase(QObject* owner)
    : TSqlConnection(QStringLiteral("QSQLITE"), owner), m_tables(new TXmlTables(this)) {
    m_tables->setParent(this);
}

TXmlConnectionBase::~TXmlConnectionBase() = default;

void TXmlConnectionBase::SetTables(TXmlTables* tables) {
    if (tables && tables != m_tables)
        m_tables->Assign(*tables);
}

void TXmlConnectionBase::Assign(const TConnection& source) {
    TConnection::Assign(source); // the stored values; raises for another kind
    m_tables->Assign(*static_cast<const TXmlConnectionBase&>(source).m_tables);
}

bool TXmlConnectionBase::GetActive() const {
    return !m_database.isEmpty() && QDir(m_database).exists();
}

void TXmlConnectionBase::GetFields(const QString& table, QStringList& list) {
    std::unique_ptr<TDataSet> query(OpenQuery(
        nullptr, QStringLiteral("SELECT * FROM ") + QuoteSqlIdentifier(table) + " WHERE 1=0", {},
        false));
    query->Open();
    for (const TFieldDef& def : query->FieldDefs())
        list << def.Name;
}

TDataSet* TXmlConnectionBase::OpenQuery(QObject* owner, const QString& sql,
                                        const TOrvaneParams& params, bool) {
    CheckSelect(sql);
    LoadForQuery();
    std::unique_ptr<TXmlQuery> query = NewQuery(owner);
    query->SetSQLText(sql);
    ApplyParameters(*query, params);
    return query.release();
}

TDataSet* TXmlConnectionBase::OpenTable(QObject* owner, const QString& table) {
    LoadForQuery();
    std::unique_ptr<TXmlQuery> query = NewQuery(owner);
    query->SetSQLText(QStringLiteral("SELECT * FROM ") + QuoteSqlIdentifier(table));
    return query.release();
}

void TXmlConnectionBase::ProcessParameters(const QString&, TOrvaneParams&) {}

void TXmlConnectionBase::GetInfo(QStringList& list) const {
    list << QStringLiteral("Database: ") + m_database;
}

int TXmlConnectionBase::Import(TDataSet& source, const QString& table, const QString& fields,
                               const QString& keyFields, const QString& mode) {
    return TConnection::Import(source, table, fields, keyFields, mode);
}

QString TXmlConnectionBase::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM [") + table + QStringLiteral("]");
}

// ---------------------------------------------------------------- the flow programs' kind

TConnectionXML::TConnectionXML(QObject* owner) : TXmlConnectionBase(owner) {}

TConnectionXML::~TConnectionXML() {
    Close();
}

void TConnectionXML::ConfigureDatabase(QSqlDatabase& db) {
    // One private in-memory database per connection: its tables are no one else's.
    db.setDatabaseName(QStringLiteral(":memory:"));
}

void TConnectionXML::Open() {
    const QString folder = ModifyString(m_database);
    if (!QDir(folder).exists())
        throw Exception(QStringLiteral("%1 doesn't exists.").arg(folder));
}

void TConnectionXML::Close() {
    // The in-memory database goes with its driver connection, and with it only this
    // connection's tables.
    TSqlConnection::Close();
    m_loaded = false;
}

void TConnectionXML::LoadTables() {
    if (m_loaded && DatabaseOpen())
        return;
    TSqlConnection::Open();
    QSqlDatabase db = TSqlConnection::Database();
    auto columns = std::make_shared<TXmlColumns>();
    const QString folder = IncludeTrailingPathDelimiter(ModifyString(m_database));
    for (int i = 0; i < m_tables->Count(); ++i) {
        const TXmlTable& table = *m_tables->GetItem(i);
        LoadXmlTableOnce(db, folder, table);
        AddXmlColumns(*columns, table);
        // Tables read so far serve queries even when a later one fails.
        m_columns = columns;
    }
    m_columns = columns;
    m_loaded = true;
}

void TConnectionXML::GetTables(QStringList& list) {
    for (int i = 0; i < m_tables->Count(); ++i) {
        const QString name = m_tables->GetItem(i)->TableName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        list << (dot < 0 ? name : name.left(dot));
    }
}

void TConnectionXML::ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                                 const TOrvaneFilterItems& filters) {
    LoadTables();
    TSqlConnection::ApplyFilter(dataSet, sql, params, filters);
}

std::unique_ptr<TXmlQuery> TConnectionXML::NewQuery(QObject* owner) {
    return std::make_unique<TXmlQuery>(SqlConnectionName(), m_columns, owner);
}

void TConnectionXML::ReadOnlyError() const {
    throw EDatabaseError(
        QStringLiteral("XML connections are read-only: statements are not run on them."));
}

int TConnectionXML::ExecuteQuery(const QString&, const TOrvaneParams&) {
    ReadOnlyError();
}

int TConnectionXML::ExecuteQuery(TDataSet&, const TOrvaneParams&) {
    ReadOnlyError();
}

Variant TConnectionXML::Find(const QString& sql, const QString& keyField,
                             const QString& resultField, const TOrvaneParams& params) {
    LoadTables();
    const std::unique_ptr<TXmlQuery> found = NewQuery(nullptr);
    TXmlQuery& query = *found;
    query.SetSQLText(sql);
    query.AddSQL(ConditionKeyword(sql) + QuoteSqlIdentifier(keyField) + QStringLiteral(" = :") +
                 keyField);
    ApplyParameters(query, params);
    query.Open();
    if (query.IsEmpty())
        return Variant::Null();
    return query.FieldByName(resultField)->Value();
}
