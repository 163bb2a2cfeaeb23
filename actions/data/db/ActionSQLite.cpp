#include "ActionSQLite.h"

#include "connections/ConnectionSQLite.h"
#include "flow/FlowProject.h"

namespace {

std::unique_ptr<TConnection> NewSQLiteConnection(const TFlowProject& project, const QString& text) {
    auto connection = std::make_unique<TConnectionSQLite>();
    connection->SetDatabaseName(project.ReplaceVariables(text));
    return connection;
}

} // namespace

TSQLiteIteratorAction::TSQLiteIteratorAction(QObject* owner) : TDbIteratorAction(owner) {}
TSQLiteIteratorAction::~TSQLiteIteratorAction() = default;

TDataSet* TSQLiteIteratorAction::OpenDataset() {
    const TFlowProject& project = *GetProject();
    return m_run.Open(project, NewSQLiteConnection(project, ConnectionString()), SQL());
}

void TSQLiteIteratorAction::CloseDataset() {
    m_run.Free();
}

QString TSQLiteIteratorAction::GetCaption() const {
    return QStringLiteral("SQLite iterator");
}

TSQLiteSelectAction::TSQLiteSelectAction(QObject* owner) : TDBAction(owner) {}
TSQLiteSelectAction::~TSQLiteSelectAction() = default;

TDataSet* TSQLiteSelectAction::OpenDataset() {
    const TFlowProject& project = *GetProject();
    return m_run.Open(project, NewSQLiteConnection(project, ConnectionString()), SQL());
}

int TSQLiteSelectAction::ExecSQL() {
    const TFlowProject& project = *GetProject();
    m_run.Execute(project, NewSQLiteConnection(project, ConnectionString()), SQL());
    return 0; // the SQLite statement tells no count here
}

void TSQLiteSelectAction::CloseDataset() {
    m_run.Free();
}

QString TSQLiteSelectAction::GetCaption() const {
    return QStringLiteral("SQLite select");
}
