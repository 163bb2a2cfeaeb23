#pragma once

// TConnectionXML: the connection kind "XML", a folder of XML files each read as one table.
// The first query reads every table's file into an in-memory SQLite database of this
// connection alone; queries then run as SQLite SQL over those tables. Nothing is written back.

#include "qzSqlConnection.h"
#include "stream/qzComponent.h"

#include <QHash>

#include <memory>

namespace XmlTypes {
Q_NAMESPACE
enum TXmlDataType {
    xdtString,
    xdtInteger,
    xdtFloat,
    xdtCurrency,
    xdtBool,
    xdtDate,
    xdtTime,
    xdtDateTime,
    xdtMemo
};
Q_ENUM_NS(TXmlDataType)
} // namespace XmlTypes
using XmlTypes::TXmlDataType;
using enum XmlTypes::TXmlDataType;

class TXmlField : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(XmlTypes::TXmlDataType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
public:
    explicit TXmlField(TCollection* collection = nullptr) : TCollectionItem(collection) {}

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& value) { m_fieldName = value; }
    TXmlDataType DataType() const { return m_dataType; }
    void SetDataType(TXmlDataType value) { m_dataType = value; }
    // The length of a string column, a 16-bit unsigned number as stored.
    int Size() const { return m_size; }
    void SetSize(int value) { m_size = quint16(value); }
    QString DisplayName() const;

private:
    QString m_fieldName;
    TXmlDataType m_dataType = xdtString;
    quint16 m_size = 0;
};

class TXmlFields : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;
    TXmlField* Add() { return static_cast<TXmlField*>(AddItem()); }
    TXmlField* GetItem(int index) const { return static_cast<TXmlField*>(Item(index)); }
    // By name ignoring case; nullptr when absent.
    TXmlField* FindField(const QString& name) const;

protected:
    TCollectionItem* CreateItem() override { return new TXmlField(this); }
};

class TXmlTable : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QString Root READ Root WRITE SetRoot)
    Q_PROPERTY(TXmlFields* Fields READ Fields WRITE SetFields)
    Q_PROPERTY(QString RecordNode READ RecordNode WRITE SetRecordNode)
    Q_PROPERTY(bool AttributesAsFields READ AttributesAsFields WRITE SetAttributesAsFields)
    Q_PROPERTY(bool ExpandNodeAsFields READ ExpandNodeAsFields WRITE SetExpandNodeAsFields)
    // Separators are one character each, the empty text when not set.
    Q_PROPERTY(QString ThousandSeparator READ ThousandSeparatorText WRITE SetThousandSeparatorText)
    Q_PROPERTY(QString DecimalSeparator READ DecimalSeparatorText WRITE SetDecimalSeparatorText)
    Q_PROPERTY(QString DateFormat MEMBER m_dateFormat)
    Q_PROPERTY(QString EmptyDate MEMBER m_emptyDate)
    Q_PROPERTY(QString TimeFormat MEMBER m_timeFormat)
    Q_PROPERTY(QString EmptyTime MEMBER m_emptyTime)
    Q_PROPERTY(QString DateTimeFormat MEMBER m_dateTimeFormat)
    Q_PROPERTY(QString EmptyDateTime MEMBER m_emptyDateTime)
    Q_PROPERTY(QString BoolTrue MEMBER m_boolTrue)
    Q_PROPERTY(QString BoolFalse MEMBER m_boolFalse)
public:
    explicit TXmlTable(TCollection* collection = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& value) { m_fileName = value; }
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& value) { m_tableName = value; }
    QString Root() const { return m_root; }
    void SetRoot(const QString& value) { m_root = value; }
    TXmlFields* Fields() const { return m_fields; }
    void SetFields(TXmlFields* fields);
    QString RecordNode() const { return m_recordNode; }
    void SetRecordNode(const QString& value) { m_recordNode = value; }
    bool AttributesAsFields() const { return m_attributesAsFields; }
    void SetAttributesAsFields(bool value) { m_attributesAsFields = value; }
    bool ExpandNodeAsFields() const { return m_expandNodeAsFields; }
    void SetExpandNodeAsFields(bool value) { m_expandNodeAsFields = value; }
    // Code 0 when not set.
    QChar ThousandSeparator() const { return m_thousandSeparator; }
    void SetThousandSeparator(QChar value) { m_thousandSeparator = value; }
    QChar DecimalSeparator() const { return m_decimalSeparator; }
    void SetDecimalSeparator(QChar value) { m_decimalSeparator = value; }
    QString ThousandSeparatorText() const;
    void SetThousandSeparatorText(const QString& value);
    QString DecimalSeparatorText() const;
    void SetDecimalSeparatorText(const QString& value);
    QString DateFormat() const { return m_dateFormat; }
    void SetDateFormat(const QString& value) { m_dateFormat = value; }
    QString EmptyDate() const { return m_emptyDate; }
    void SetEmptyDate(const QString& value) { m_emptyDate = value; }
    QString TimeFormat() const { return m_timeFormat; }
    void SetTimeFormat(const QString& value) { m_timeFormat = value; }
    QString EmptyTime() const { return m_emptyTime; }
    void SetEmptyTime(const QString& value) { m_emptyTime = value; }
    QString DateTimeFormat() const { return m_dateTimeFormat; }
    void SetDateTimeFormat(const QString& value) { m_dateTimeFormat = value; }
    QString EmptyDateTime() const { return m_emptyDateTime; }
    void SetEmptyDateTime(const QString& value) { m_emptyDateTime = value; }
    QString BoolTrue() const { return m_boolTrue; }
    void SetBoolTrue(const QString& value) { m_boolTrue = value; }
    QString BoolFalse() const { return m_boolFalse; }
    void SetBoolFalse(const QString& value) { m_boolFalse = value; }

    // Every property, the fields item by item.
    void Assign(const TXmlTable& source);

private:
    QString m_fileName;
    QString m_tableName;
    QString m_root;
    TXmlFields* m_fields; // owned (child object)
    QString m_recordNode;
    bool m_attributesAsFields = false;
    bool m_expandNodeAsFields = false;
    QChar m_thousandSeparator;
    QChar m_decimalSeparator;
    QString m_dateFormat;
    QString m_emptyDate;
    QString m_timeFormat;
    QString m_emptyTime;
    QString m_dateTimeFormat;
    QString m_emptyDateTime;
    QString m_boolTrue;
    QString m_boolFalse;
};

class TXmlTables : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;
    TXmlTable* Add() { return static_cast<TXmlTable*>(AddItem()); }
    TXmlTable* GetItem(int index) const { return static_cast<TXmlTable*>(Item(index)); }
    // The table whose TableName without folder and extension is name, ignoring case; raises
    // "Table %s doesn't exists." when there is none.
    TXmlTable* TableByName(const QString& name) const;

protected:
    TCollectionItem* CreateItem() override { return new TXmlTable(this); }
};

// The declared type and size of a column, by lower-cased column name, for the query datasets.
struct TXmlColumn {
    TXmlDataType DataType = xdtString;
    int Size = 0;
};
using TXmlColumns = QHash<QString, TXmlColumn>;

class TXmlQuery;

// What every XML connection kind shares: a folder of XML files and the tables read from them,
// answered by SQLite as read-only data. The kinds differ in where the tables are kept, when
// they are loaded and what a statement does.
class TXmlConnectionBase : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(TXmlTables* Tables READ Tables WRITE SetTables)
public:
    explicit TXmlConnectionBase(QObject* owner = nullptr);
    ~TXmlConnectionBase() override;

    // The folder of the XML files.
    QString Database() const { return m_database; }
    void SetDatabase(const QString& value) { m_database = value; }
    TXmlTables* Tables() const { return m_tables; }
    void SetTables(TXmlTables* tables);

    void Assign(const TConnection& source) override;
    bool GetActive() const override;
    void GetFields(const QString& table, QStringList& list) override;
    void ProcessParameters(const QString& sql, TOrvaneParams& list) override;
    void GetInfo(QStringList& list) const override;
    void StartTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    bool SupportsTransaction() const override { return false; }
    bool InTransaction() const override { return false; }
    int Import(TDataSet& source, const QString& table, const QString& fields,
               const QString& keyFields, const QString& mode) override;
    bool ReadOnly() const override { return true; }
    QString GetSelectSQL(const QString& table) override;
    QString GetParameters() const override { return m_database; }
    QString ConnectionName() const override { return QStringLiteral("XML"); }
    bool ThreadReady() const override { return false; }
    // Checks the statement, loads what the kind loads first, and gives an unopened query on
    // the kind's database.
    TDataSet* OpenQuery(QObject* owner, const QString& sql, const TOrvaneParams& params,
                        bool uniDirectional) override;
    TDataSet* OpenTable(QObject* owner, const QString& table) override;

protected:
    // Loads the tables a query may read, as the kind decides.
    virtual void LoadForQuery() = 0;
    // An unopened query dataset on the database the kind keeps its tables in.
    virtual std::unique_ptr<TXmlQuery> NewQuery(QObject* owner) = 0;

    QString m_database;
    TXmlTables* m_tables; // owned (child object)
};

class TConnectionXML : public TXmlConnectionBase {
    Q_OBJECT
public:
    explicit TConnectionXML(QObject* owner = nullptr);
    ~TConnectionXML() override;

    // Whether the tables are in memory (until Close).
    bool Loaded() const { return m_loaded; }

    void Open() override;
    void Close() override;
    void GetTables(QStringList& list) override;
    void ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                     const TOrvaneFilterItems& filters) override;
    int ExecuteQuery(const QString& sql, const TOrvaneParams& params) override;
    int ExecuteQuery(TDataSet& query, const TOrvaneParams& params) override;
    Variant Find(const QString& sql, const QString& keyField, const QString& resultField,
                 const TOrvaneParams& params) override;

    // Reads every table not yet in memory; once until Close.
    void LoadTables();

protected:
    void ConfigureDatabase(QSqlDatabase& db) override;
    void LoadForQuery() override { LoadTables(); }
    std::unique_ptr<TXmlQuery> NewQuery(QObject* owner) override;

private:
    [[noreturn]] void ReadOnlyError() const;

    bool m_loaded = false;
    std::shared_ptr<TXmlColumns> m_columns;
};

Q_DECLARE_METATYPE(TXmlFields*)
Q_DECLARE_METATYPE(TXmlTables*)
