/*
 * Gives the iterator and select a new ADO connection each time they open a query or execute a
 * statement. The action's TDbRun receives it with the SQL, and CloseDataset frees that run; the
 * base class calls it through WithDataset even when opening fails.
 */
#include "ActionADO.h"

#include "connections/ConnectionADO.h"
#include "flow/FlowProject.h"

namespace {

std::unique_ptr<TConnection> NewAdoConnection(const TFlowProject& project, const QString& text) {
    auto connection = std::make_unique<TConnectionADO>();
    // Variables are replaced here, not when the property is set, so each run uses their current
    // values.
    connection->SetPlainConnectionString(project.ReplaceVariables(text));
    connection->SetLoginPrompt(false);
    return connection;
}

} // namespace

TADOIteratorAction::TADOIteratorAction(QObject* owner) : TDbIteratorAction(owner) {}
TADOIteratorAction::~TADOIteratorAction() = default;

TDataSet* TADOIteratorAction::OpenDataset() {
    const TFlowProject& project = *GetProject();
    return m_run.Open(project, NewAdoConnection(project, ConnectionString()), SQL(), true);
}

void TADOIteratorAction::CloseDataset() {
    m_run.Free();
}

QString TADOIteratorAction::GetCaption() const {
    return QStringLiteral("ADO iterator");
}

TADOSelectAction::TADOSelectAction(QObject* owner) : TDBAction(owner) {}
TADOSelectAction::~TADOSelectAction() = default;

TDataSet* TADOSelectAction::OpenDataset() {
    const TFlowProject& project = *GetProject();
    return m_run.Open(project, NewAdoConnection(project, ConnectionString()), SQL());
}

int TADOSelectAction::ExecSQL() {
    const TFlowProject& project = *GetProject();
    // This path also fills m_run, so CloseDataset must follow a statement just as it follows a
    // query.
    return m_run.Execute(project, NewAdoConnection(project, ConnectionString()), SQL());
}

void TADOSelectAction::CloseDataset() {
    m_run.Free();
}

QString TADOSelectAction::GetCaption() const {
    return QStringLiteral("ADO select");
}
