/*
 * Runs queries and statements over a connection object that outlives the single run. Setting
 * ConnectionString makes an object of that kind in the holder; OpenDataset and ExecSQL then pass
 * it with the SQL to the holder's query, and CloseDataset frees the query and closes the
 * connection but keeps the object and its settings for the next run.
 */
#include "ActionOrvaneDB.h"

#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

void TOrvaneDbConnectionHolder::SetKind(const QString& className) {
    // Putting back the same kind (an editor undoing a failed save) must not lose the
    // connection's settings.
    if (m_connection && className == QLatin1String(m_connection->metaObject()->className()))
        return;
    // Dropped before the new one is made, so when CreateConnection raises, the holder is left
    // empty and not with a connection of the former kind.
    m_connection.reset();
    // No name, no kind: the state of a new action (and what an editor puts back for it).
    if (!className.isEmpty())
        m_connection.reset(CreateConnection(className));
}

// Both Open and Execute go through here, so a run without a connection ends in a readable error
// before the query is touched.
TConnection& TOrvaneDbConnectionHolder::Checked() const {
    if (!m_connection)
        throw Exception(QStringLiteral("No connection is defined."));
    return *m_connection;
}

TDataSet* TOrvaneDbConnectionHolder::Open(const TFlowProject& project, const QString& sql,
                                          bool oneWay) {
    return m_query.Open(project, Checked(), sql, oneWay);
}

int TOrvaneDbConnectionHolder::Execute(const TFlowProject& project, const QString& sql) {
    return m_query.Execute(project, Checked(), sql);
}

void TOrvaneDbConnectionHolder::Close() {
    m_query.Free();
    // There may be none: when Checked raises, WithDataset still calls CloseDataset and so gets
    // here.
    if (m_connection)
        m_connection->Close();
}

// ---------------------------------------------------------------- iterator

TOrvaneDatabaseIteratorAction::TOrvaneDatabaseIteratorAction(QObject* owner)
    : TDbIteratorAction(owner) {}
TOrvaneDatabaseIteratorAction::~TOrvaneDatabaseIteratorAction() = default;

void TOrvaneDatabaseIteratorAction::SetConnectionString(const QString& text) {
    // The text is stored before SetKind can raise, so after an unknown name ConnectionString
    // returns that name while Connection is null.
    TDbIteratorAction::SetConnectionString(text);
    m_holder.SetKind(text);
}

TDataSet* TOrvaneDatabaseIteratorAction::OpenDataset() {
    return m_holder.Open(*GetProject(), SQL(), true);
}

void TOrvaneDatabaseIteratorAction::CloseDataset() {
    m_holder.Close();
}

QString TOrvaneDatabaseIteratorAction::GetCaption() const {
    return QStringLiteral("Orvane Database iterator");
}

// ---------------------------------------------------------------- select

TOrvaneDatabaseSelectAction::TOrvaneDatabaseSelectAction(QObject* owner) : TDBAction(owner) {}
TOrvaneDatabaseSelectAction::~TOrvaneDatabaseSelectAction() = default;

void TOrvaneDatabaseSelectAction::SetConnectionString(const QString& text) {
    TDBAction::SetConnectionString(text);
    m_holder.SetKind(text);
}

TDataSet* TOrvaneDatabaseSelectAction::OpenDataset() {
    return m_holder.Open(*GetProject(), SQL());
}

int TOrvaneDatabaseSelectAction::ExecSQL() {
    return m_holder.Execute(*GetProject(), SQL());
}

void TOrvaneDatabaseSelectAction::CloseDataset() {
    m_holder.Close();
}

QString TOrvaneDatabaseSelectAction::GetCaption() const {
    return QStringLiteral("Orvane Database select");
}
