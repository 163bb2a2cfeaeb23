#pragma once

// The base of the database iterators: runs the children once per record of a query result,
// copying chosen fields into variables before each pass. A kind says only how its connection
// is opened and its query made (OpenDataset) and released (CloseDataset).

#include "flow/FlowAction.h"

#include <QStringList>

#include <functional>

class TDataSet;

class TDbIteratorAction : public TFlowActionIterator {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)
    Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(QStringList FieldsToVar READ FieldsToVar WRITE SetFieldsToVar)
public:
    explicit TDbIteratorAction(QObject* owner = nullptr);

    QString ConnectionString() const { return m_connectionString; }
    virtual void SetConnectionString(const QString& text) { m_connectionString = text; }
    QString SQL() const { return m_sql; }
    void SetSQL(const QString& text) { m_sql = text; }
    // Lines "field=variable".
    const QStringList& FieldsToVar() const { return m_fieldsToVar; }
    void SetFieldsToVar(const QStringList& lines) { m_fieldsToVar = lines; }

    // The open result of SQL; CloseDataset releases whatever it made, also after a failure
    // halfway through.
    virtual TDataSet* OpenDataset() = 0;
    virtual void CloseDataset() = 0;

    void Execute() override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 23; }
    QString GetHint() const override;

    // Copies the fields of the dataset's current record into the variables FieldsToVar
    // names; lines without a variable are skipped.
    void FieldsToVariables(const TDataSet& dataSet) const;

protected:
    // Runs work, then CloseDataset, whether work ends normally or by an exception.
    void WithDataset(const std::function<void()>& work);

private:
    QString m_connectionString;
    QString m_sql;
    QStringList m_fieldsToVar;
};
