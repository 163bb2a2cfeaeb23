#include "ActionDbIterator.h"

#include "connections/qzDataSet.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

#include <vector>

namespace {

// One line of FieldsToVar, split once per run; its field is found on the first record (an
// empty result asks for no field) and kept while the dataset stays open.
struct TFieldMapping {
    QString Field;
    QString Variable;
    const TField* Source = nullptr;
};

std::vector<TFieldMapping> MappingsOf(const QStringList& lines) {
    std::vector<TFieldMapping> mappings;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString variable = eq < 0 ? QString() : line.mid(eq + 1);
        if (!variable.isEmpty())
            mappings.push_back({line.left(eq), variable});
    }
    return mappings;
}

void CopyFields(const TFlowAction* action, std::vector<TFieldMapping>& mappings,
                const TDataSet& dataSet) {
    for (TFieldMapping& m : mappings) {
        TFlowVariable* target = nullptr;
        try {
            // Looked up on every record: a child may add a run-time variable of the name.
            target = ActionVariable(action, m.Variable);
        } catch (const Exception& e) {
            // The field tells which line of the mapping is wrong.
            throw Exception(e.Message() + QStringLiteral("\r\nField: ") + m.Field);
        }
        if (!m.Source)
            m.Source = dataSet.FieldByName(m.Field);
        // An empty result has no record: its fields read as Null.
        target->SetValue(m.Source->Value());
    }
}

} // namespace

TDbIteratorAction::TDbIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

void TDbIteratorAction::Execute() {
    WithDataset([this] {
        TDataSet* dataSet = OpenDataset();
        std::vector<TFieldMapping> mappings = MappingsOf(m_fieldsToVar);
        for (int counter = 1; !dataSet->Eof(); ++counter) {
            CopyFields(this, mappings, *dataSet);
            if (GetProject()->MessagesWanted())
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
    std::vector<TFieldMapping> mappings = MappingsOf(m_fieldsToVar);
    CopyFields(this, mappings, dataSet);
}

QString TDbIteratorAction::GetCategory() const {
    return TranslateText(QStringLiteral("Database"));
}

QString TDbIteratorAction::GetHint() const {
    return QStringLiteral("Execute child actions for every record.");
}
