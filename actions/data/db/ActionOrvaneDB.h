#pragma once

// The iterator and select over the system's own connection kinds: the connection is an object
// of the kind named by ConnectionString, owned by the action and kept in the project file as
// "Connection.*" lines after it. Each run opens it and closes it again at the end.

#include "ActionDB.h"
#include "DbStatement.h"

// The connection part both actions share.
class TOrvaneDbConnectionHolder {
public:
    TConnection* Connection() const { return m_connection.get(); }
    // Takes the connection (nullptr: none); the previous one is freed.
    void SetConnection(TConnection* connection) { m_connection.reset(connection); }
    // A connection of the named kind; a name that names no kind fails with the class-lookup
    // error and leaves none, an empty name leaves none. The same kind as now keeps the
    // connection and its settings.
    void SetKind(const QString& className);

    TDataSet* Open(const TFlowProject& project, const QString& sql, bool oneWay = false);
    int Execute(const TFlowProject& project, const QString& sql);
    // Frees the dataset, then closes the connection.
    void Close();

private:
    TConnection& Checked() const;

    std::unique_ptr<TConnection> m_connection;
    TDbQuery m_query;
};

class TOrvaneDatabaseIteratorAction : public TDbIteratorAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ConnectionString, SQL: String; FieldsToVar: TStrings")
    Q_PROPERTY(TConnection* Connection READ Connection)
public:
    Q_INVOKABLE explicit TOrvaneDatabaseIteratorAction(QObject* owner = nullptr);
    ~TOrvaneDatabaseIteratorAction() override;

    void SetConnectionString(const QString& text) override;
    TConnection* Connection() const { return m_holder.Connection(); }
    // Takes the connection; the previous one is freed.
    void SetConnection(TConnection* connection) { m_holder.SetConnection(connection); }

    TDataSet* OpenDataset() override;
    void CloseDataset() override;
    QString GetCaption() const override;

private:
    TOrvaneDbConnectionHolder m_holder;
};

class TOrvaneDatabaseSelectAction : public TDBAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "ConnectionString, SQL: String; FieldsToVar: TStrings; ExecuteSQL: Boolean")
    Q_PROPERTY(TConnection* Connection READ Connection)
public:
    Q_INVOKABLE explicit TOrvaneDatabaseSelectAction(QObject* owner = nullptr);
    ~TOrvaneDatabaseSelectAction() override;

    void SetConnectionString(const QString& text) override;
    TConnection* Connection() const { return m_holder.Connection(); }
    void SetConnection(TConnection* connection) { m_holder.SetConnection(connection); }

    TDataSet* OpenDataset() override;
    void CloseDataset() override;
    int ExecSQL() override;
    QString GetCaption() const override;

private:
    TOrvaneDbConnectionHolder m_holder;
};
