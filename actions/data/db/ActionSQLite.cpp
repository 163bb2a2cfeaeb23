#include "ActionSQLite.h"

#include "connections/ConnectionSQLite.h"
#include "flow/FlowProject.h"

#include <QFileInfo>

#include <map>

namespace {

// The connection of the file: actions of one run (one thread) that name the same file share
// it, so a child can write to the rows its iterator is reading; a second connection would
// wait for the iterator's read lock and fail.
std::shared_ptr<TConnection> NewSQLiteConnection(const TFlowProject& project, const QString& text) {
    thread_local std::map<QString, std::weak_ptr<TConnection>> open;
    const QString file = project.ReplaceVariables(text);
    const QString key = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    if (!key.isEmpty())
        if (std::shared_ptr<TConnection> shared = open[key].lock())
            return shared;
    auto connection = std::make_shared<TConnectionSQLite>();
    connection->SetDatabaseName(file);
    if (!key.isEmpty())
        open[key] = connection;
    // Entries of files no run holds any more go.
    std::erase_if(open, [](const auto& entry) { return entry.second.expired(); });
    return connection;
}

} // namespace

TSQLiteIteratorAction::TSQLiteIteratorAction(QObject* owner) : TDbIteratorAction(owner) {}
TSQLiteIteratorAction::~TSQLiteIteratorAction() = default;

TDataSet* TSQLiteIteratorAction::OpenDataset() {
    const TFlowProject& project = *GetProject();
    return m_run.Open(project, NewSQLiteConnection(project, ConnectionString()), SQL(), true);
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
