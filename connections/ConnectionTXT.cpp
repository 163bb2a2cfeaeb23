#include "ConnectionTXT.h"

#include "TxQuery.h"
#include "core/qzFileUtils.h"
#include "core/qzPaths.h"
#include "qzTxtDataset.h"
#include "qzTxtSql.h"

#include <QDir>
#include <QFileInfo>

// ---------------------------------------------------------------- TTxtTable

TTxtTable::TTxtTable(TCollection* collection)
    : TCollectionItem(collection), m_fields(new TTxtFields(nullptr)) {
    m_fields->setParent(this);
}

QString TTxtTable::TableName() const {
    return ExtractFileNameNoExt(m_fileName);
}

void TTxtTable::Assign(const TTxtTable& source) {
    if (&source == this)
        return;
    m_fields->Assign(*source.m_fields);
    m_fileName = source.m_fileName;
    m_fileType = source.m_fileType;
    m_delimiter = source.m_delimiter;
    m_csvFormat = source.m_csvFormat;
    m_trimStrings = source.m_trimStrings;
    m_options = source.m_options;
    m_thousandSeparator = source.m_thousandSeparator;
    m_decimalSeparator = source.m_decimalSeparator;
    m_floatFormat = source.m_floatFormat;
    m_dateFormat = source.m_dateFormat;
    m_emptyDate = source.m_emptyDate;
    m_timeFormat = source.m_timeFormat;
    m_emptyTime = source.m_emptyTime;
    m_boolTrue = source.m_boolTrue;
    m_boolFalse = source.m_boolFalse;
}

TTxtTable* TTxtTables::TableByName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->TableName().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    throw Exception(QStringLiteral("Table %1 doesn't exists.").arg(name));
}

void TTxtTables::Assign(const TTxtTables& other) {
    if (&other == this)
        return;
    Clear();
    for (int i = 0; i < other.Count(); ++i)
        Add()->Assign(*other.Items(i));
}

// ---------------------------------------------------------------- TConnectionTXT

TConnectionTXT::TConnectionTXT(QObject* owner)
    : TConnection(owner), m_tables(new TTxtTables(this)) {
    // A collection takes no parent of its own: the connection frees it as its child.
    m_tables->setParent(this);
}

TConnectionTXT::~TConnectionTXT() {
    try {
        Close();
    } catch (...) {
        // A table that cannot be saved at destruction has nobody left to tell.
    }
}

void TConnectionTXT::Assign(const TConnection& source) {
    TConnection::Assign(source);
    const auto& txt = static_cast<const TConnectionTXT&>(source);
    m_tables->Assign(*txt.m_tables);
}

QString TConnectionTXT::DatabaseFolder() {
    return IncludeTrailingPathDelimiter(ModifyString(m_database));
}

void TConnectionTXT::Open() {
    const QString folder = ModifyString(m_database);
    if (!QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("%1 doesn't exists.").arg(folder));
    m_active = true;
}

void TConnectionTXT::Close() {
    std::shared_ptr<TTxtSqlEngine> engine = std::move(m_engine);
    m_engine.reset();
    m_active = false;
    if (engine)
        engine->Close(); // each table saves what was posted and not saved yet
}

void TConnectionTXT::GetTables(QStringList& list) {
    for (int i = 0; i < m_tables->Count(); ++i)
        list << m_tables->Items(i)->TableName();
}

void TConnectionTXT::GetFields(const QString& table, QStringList& list) {
    const TTxtTable* t = m_tables->TableByName(table);
    for (int i = 0; i < t->Fields()->Count(); ++i)
        list << t->Fields()->Items(i)->FieldName();
}

void TConnectionTXT::GetInfo(QStringList& list) const {
    list << QStringLiteral("Database: ") +
                const_cast<TConnectionTXT*>(this)->ModifyString(m_database);
}

TDataSet* TConnectionTXT::OpenTable(QObject* owner, const QString& table) {
    const TTxtTable* t = m_tables->TableByName(table);
    auto ds = std::make_unique<TqzTxtDataset>(owner);
    ds->SetAutoSave(true);
    ds->SetFileName(DatabaseFolder() + t->FileName());
    ds->TxtFields()->Assign(*t->Fields());
    ds->SetFileType(t->FileType());
    ds->SetDelimiter(t->Delimiter());
    ds->SetCsvFormat(t->CsvFormat());
    ds->SetThousandSeparator(t->ThousandSeparator());
    ds->SetDecimalSeparator(t->DecimalSeparator());
    ds->SetFloatFormat(t->FloatFormat());
    ds->SetDateFormat(t->DateFormat());
    ds->SetEmptyDate(t->EmptyDate());
    ds->SetTimeFormat(t->TimeFormat());
    ds->SetEmptyTime(t->EmptyTime());
    ds->SetBoolTrue(t->BoolTrue());
    ds->SetBoolFalse(t->BoolFalse());
    TTxtFileOptions options = t->Options();
    if (t->TrimStrings())
        options |= tfoTrimStrFields;
    ds->SetOptions(options);
    return ds.release();
}

std::shared_ptr<TTxtSqlEngine> TConnectionTXT::QueryEngine() {
    if (!m_engine) {
        auto engine = std::make_shared<TTxtSqlEngine>();
        QStringList names;
        GetTables(names);
        for (int i = 0; i < names.size(); ++i) {
            std::unique_ptr<TqzTxtDataset> ds(
                static_cast<TqzTxtDataset*>(OpenTable(nullptr, names[i])));
            ds->setObjectName(QStringLiteral("Dataset") + objectName() + QString::number(i));
            engine->Attach(names[i], std::move(ds));
        }
        m_engine = std::move(engine);
    }
    return m_engine;
}

TxQuery& TConnectionTXT::CheckQuery(TDataSet& dataSet) const {
    auto* query = qobject_cast<TxQuery*>(&dataSet);
    if (!query)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return *query;
}

TDataSet* TConnectionTXT::OpenQuery(QObject* owner, const QString& sql, const TOrvaneParams& params,
                                    bool uniDirectional) {
    CheckSelect(sql);
    auto query = std::make_unique<TxQuery>(QueryEngine(), owner);
    query->SetUniDirectional(uniDirectional);
    query->SetSQLText(sql);
    ApplyParameters(*query, params);
    return query.release();
}

int TConnectionTXT::ExecuteQuery(const QString& sql, const TOrvaneParams& params) {
    TxQuery query(QueryEngine());
    query.SetSQLText(sql);
    ApplyParameters(query, params);
    return query.ExecSQL();
}

int TConnectionTXT::ExecuteQuery(TDataSet& dataSet, const TOrvaneParams& params) {
    TxQuery& query = CheckQuery(dataSet);
    ApplyParameters(query, params);
    return query.ExecSQL();
}

void TConnectionTXT::ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                                 const TOrvaneFilterItems& filters) {
    TxQuery& query = CheckQuery(dataSet);
    ReopenFiltered(
        query, [&query](const QStringList& lines) { query.SetSQL(lines); }, sql, params, filters);
}

Variant TConnectionTXT::Find(const QString& sql, const QString& keyField,
                             const QString& resultField, const TOrvaneParams& params) {
    TxQuery query(QueryEngine());
    query.SetSQLText(sql);
    query.AddSQL(ConditionKeyword(sql) + keyField + QStringLiteral(" = :") + keyField);
    ApplyParameters(query, params);
    query.Open();
    TField* field = query.FieldByName(resultField);
    return query.IsEmpty() ? Variant::Null() : field->Value();
}

QString TConnectionTXT::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM [") + table + QLatin1Char(']');
}
