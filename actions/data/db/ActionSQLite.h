/*
 * Declares the SQLite iterator and select, which differ from their bases in how they open, run and
 * release SQL on a database file. An action that starts while another on the same thread still
 * holds the same file gets that action's connection, not a second one.
 */
#pragma once

// The SQLite iterator and select: the connection string is the database file, opened anew for
// each run.

#include "ActionDB.h"
#include "DbStatement.h"

class TSQLiteIteratorAction : public TDbIteratorAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ConnectionString, SQL: String; FieldsToVar: TStrings")
public:
    Q_INVOKABLE explicit TSQLiteIteratorAction(QObject* owner = nullptr);
    ~TSQLiteIteratorAction() override;

    TDataSet* OpenDataset() override;
    void CloseDataset() override;
    QString GetCaption() const override;

private:
    TDbRun m_run;
};

class TSQLiteSelectAction : public TDBAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "ConnectionString, SQL: String; FieldsToVar: TStrings; ExecuteSQL: Boolean")
public:
    Q_INVOKABLE explicit TSQLiteSelectAction(QObject* owner = nullptr);
    ~TSQLiteSelectAction() override;

    TDataSet* OpenDataset() override;
    void CloseDataset() override;
    // Returns 0 whatever the statement changed.
    int ExecSQL() override;
    QString GetCaption() const override;

private:
    TDbRun m_run;
};
