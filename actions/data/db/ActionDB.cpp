/*
 * Executes a single query or statement inside WithDataset, so CloseDataset follows on both paths,
 * also after an exception.
 */
#include "ActionDB.h"

#include "connections/qzDataSet.h"
#include "flow/actions/ActionCommon.h"

TDBAction::TDBAction(QObject* owner) : TDbIteratorAction(owner) {}

void TDBAction::Execute() {
    WithDataset([this] {
        if (m_executeSQL) {
            ExecSQL();
            return;
        }
        // A query without records sets the mapped variables to Null instead of leaving them
        // unchanged.
        FieldsToVariables(*OpenDataset());
        // Every line counts, also those that name no variable.
        LogExecuted(this, ActionText("%d field(s) assigned.", {int(FieldsToVar().size())}));
    });
}

QString TDBAction::GetHint() const {
    return QStringLiteral("Execute SQL and assign field values to the variables.");
}
