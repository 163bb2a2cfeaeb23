#include "ActionDbIterator.h"

#include "connections/qzDataSet.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/actions/ActionCommon.h"

TDbIteratorAction::TDbIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

void TDbIteratorAction::Execute() {
    WithDataset([this] {
        TDataSet* dataSet = OpenDataset();
        for (int counter = 1; !dataSet->Eof(); ++counter) {
            FieldsToVariables(*dataSet);
            LogExecuted(this, ActionText("Iteration %d.", {counter}));
            // A Break among the children ends the loop on this record, none read after it.
            if (!ExecuteIteration())
                break;
            dataSet->Next();
        }
    });
}

void TDbIteratorAction::WithDataset(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        // The first failure is the one reported; releasing after it must not hide it.
        try {
            CloseDataset();
        } catch (...) {
        }
        throw;
    }
    CloseDataset();
}

void TDbIteratorAction::FieldsToVariables(const TDataSet& dataSet) const {
    for (const QString& line : m_fieldsToVar) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString variable = eq < 0 ? QString() : line.mid(eq + 1);
        if (variable.isEmpty())
            continue;
        const QString field = line.left(eq);
        TFlowVariable* target = nullptr;
        try {
            target = ActionVariable(this, variable);
        } catch (const Exception& e) {
            // The field tells which line of the mapping is wrong.
            throw Exception(e.Message() + QStringLiteral("\r\nField: ") + field);
        }
        // An empty result has no record: its fields read as Null.
        target->SetValue(dataSet.FieldByName(field)->Value());
    }
}

QString TDbIteratorAction::GetCategory() const {
    return TranslateText(QStringLiteral("Database"));
}

QString TDbIteratorAction::GetHint() const {
    return QStringLiteral("Execute child actions for every record.");
}
