#pragma once

// The ADO iterator and select: the connection is an ADO connection string (translated to what
// reaches the database here, see connections/CustomConnectionADO.h), made anew for each run
// without a login prompt.

#include "ActionDB.h"
#include "DbStatement.h"

class TADOIteratorAction : public TDbIteratorAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ConnectionString, SQL: String; FieldsToVar: TStrings")
public:
    Q_INVOKABLE explicit TADOIteratorAction(QObject* owner = nullptr);
    ~TADOIteratorAction() override;

    TDataSet* OpenDataset() override;
    void CloseDataset() override;
    QString GetCaption() const override;

private:
    TDbRun m_run;
};

class TADOSelectAction : public TDBAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "ConnectionString, SQL: String; FieldsToVar: TStrings; ExecuteSQL: Boolean")
    Q_PROPERTY(int Timeout READ Timeout WRITE SetTimeout)
public:
    Q_INVOKABLE explicit TADOSelectAction(QObject* owner = nullptr);
    ~TADOSelectAction() override;

    // The command time-out in seconds, 0 for none.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int seconds) { m_timeout = seconds; }

    TDataSet* OpenDataset() override;
    void CloseDataset() override;
    int ExecSQL() override;
    QString GetCaption() const override;

private:
    TDbRun m_run;
    int m_timeout = 30;
};
