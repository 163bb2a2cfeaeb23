#pragma once

// The base of the database select actions: reads the first record of a query into variables,
// or, with ExecuteSQL, runs a statement that returns no rows.

#include "ActionDbIterator.h"

class TDBAction : public TDbIteratorAction {
    Q_OBJECT
    Q_PROPERTY(bool ExecuteSQL READ ExecuteSQL WRITE SetExecuteSQL)
public:
    explicit TDBAction(QObject* owner = nullptr);

    bool ExecuteSQL() const { return m_executeSQL; }
    void SetExecuteSQL(bool value) { m_executeSQL = value; }

    // Runs SQL as a statement; the rows it changed.
    virtual int ExecSQL() = 0;

    void Execute() override;
    int GetImageIndex() const override { return 10; }
    QString GetHint() const override;

private:
    bool m_executeSQL = false;
};
