/*
 * Turns a stored page description into printed pages, a PDF or a modal preview, and supplies the
 * variables, datasets and memory tables that expressions read. A run loads the page form, begins
 * or continues a printer document, opens the registered datasets, loads bound variables, runs the
 * script and prints the page. Moving a dataset cursor reports back to the report, which re-reads
 * the variables bound to that dataset. Names are matched without regard to case. Script and
 * page-reading errors pass through one routine, which throws in library mode and otherwise shows
 * the message. The print factory and function hook are read in the report's constructor, so set
 * them before creating a report.
 */
#include "qzReport.h"

#include "core/qzLog.h"

#include "qzPdfExport.h"
#include "qzPrintPreview.h"
#include "qzPrinter.h"
#include "qzrBands.h"
#include "qzrScript.h"
#include "stream/qzComponentStream.h"

#include "connections/qzTxtDataset.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "expr/qzExprFunctions.h"

#include <QImage>

#include <atomic>
#include <cmath>

// ---------------------------------------------------------------- the error routine

namespace {

// A static inside the function is built on first use, so code that runs during static
// initialisation may call this too. The atomic lets threads read and switch the mode without a
// data race.
std::atomic<bool>& LibraryMode() {
    static std::atomic<bool> mode{false};
    return mode;
}

// Empty until SetRegisterReportFunctionsHook is called; the report's constructor tests it before
// use.
TRegisterReportFunctionsHook& ReportFunctionsHook() {
    static TRegisterReportFunctionsHook hook;
    return hook;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Gives null both for a missing expression and for one whose environment is not a report's, so the
// functions below must handle having no report.
TqzrReport* ReportOf(TqzRPNExpr* expr) {
    auto* env = dynamic_cast<TqzReportExprEnvironment*>(expr ? expr->Environment() : nullptr);
    return env ? env->Report() : nullptr;
}

// The report's two functions; both answer to the group "Report".
class TVarValueFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    QString FunctionName() const override { return QStringLiteral("VARVALUE"); }
    QString ParamTypes() const override { return QStringLiteral("S"); }
    QString Group() const override { return QStringLiteral("Report"); }
    QString ParamNames() const override { return QStringLiteral("variable name"); }
    QString Description() const override {
        return QStringLiteral("Returns the value of the report variable.");
    }
    Variant Calc() override {
        TqzrReport* report = ReportOf(Owner());
        const QString name = m_params[0].ToString();
        // Without a report there are no variables to search, so the caller gets the same message
        // VarByName gives for an unknown name.
        if (!report)
            throw EReportError(QStringLiteral("Can't find variable with name %1.").arg(name));
        return report->Variables()->VarByName(name)->Value();
    }
};

class TPageNumberFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    QString FunctionName() const override { return QStringLiteral("PAGENUMBER"); }
    QString ParamTypes() const override { return QString(); }
    QString Group() const override { return QStringLiteral("Report"); }
    QString Description() const override { return QStringLiteral("Returns the page number."); }
    Variant Calc() override {
        TqzrReport* report = ReportOf(Owner());
        // Outside a report this yields 0 instead of throwing, unlike VARVALUE.
        if (!report)
            return Variant(0);
        // A sheet with several side pages counts as one page.
        return Variant(report->CurrentPageNumber() / report->SidePages());
    }
};

} // namespace

// An empty factory is valid: the report's constructor then passes a null back end to its printer.
TReportPrintBackEndFactory& PrintBackEndFactory() {
    static TReportPrintBackEndFactory factory;
    return factory;
}

// Reports that already exist keep their back end, because the factory is called once, during
// construction.
void SetReportPrintBackEndFactory(const TReportPrintBackEndFactory& factory) {
    PrintBackEndFactory() = factory;
}

void SetReportLibraryMode(bool value) {
    LibraryMode() = value;
}

bool ReportLibraryMode() {
    return LibraryMode();
}

// In library mode the exception leaves before anything is shown, and abortAfter plays no part.
// Otherwise, with abortAfter false, control returns after the message, so the caller must be able
// to carry on.
void ReportError(const QString& msg, bool abortAfter) {
    if (ReportLibraryMode())
        throw EReportError(msg);
    ShowError(msg);
    if (abortAfter)
        Abort();
}

void SetRegisterReportFunctionsHook(const TRegisterReportFunctionsHook& hook) {
    ReportFunctionsHook() = hook;
}

// ---------------------------------------------------------------- variables

TqzrReport* TqzrVariable::Report() const {
    // Null when the variable sits in no TqzrVariables collection; SetValue and LoadFromDataset
    // then skip the report.
    auto* variables = qobject_cast<TqzrVariables*>(Collection());
    return variables ? variables->Report() : nullptr;
}

QString TqzrVariable::DisplayName() const {
    return m_name.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_name;
}

// An empty value is first offered to OnGetValue, which is handed m_value itself, so what it fills
// in is kept and the event is not asked again until the value is empty. Values that are not
// strings are returned as they are, whatever the declared type.
Variant TqzrVariable::Value() {
    if (m_value.IsEmpty() && OnGetValue)
        OnGetValue(*this, m_value);
    if (!m_value.IsString())
        return m_value;
    const QString text = m_value.ToString();
    // Only the result is converted; m_value keeps its text. With itInteger, a stored "12" returns
    // the integer 12 and is converted again on the next call.
    switch (m_dataType) {
    case itInteger:
        return Variant(StrToInt(text));
    case itFloat:
        return Variant(StrToFloat(text));
    case itCurrency:
        return Variant::FromCurrency(StrToFloat(text));
    case itDate:
        return Variant::FromDateTime(StrToDate(text));
    case itTime:
        return Variant::FromDateTime(StrToTime(text));
    case itString:
        break;
    }
    return m_value;
}

// The comparison is made on text, so replacing the string "5" by the integer 5 counts as no
// change: the old value keeps its type and the report is not told.
void TqzrVariable::SetValue(const Variant& value) {
    if (VarToStrSafe(m_value) == VarToStrSafe(value))
        return;
    m_value = value;
    if (TqzrReport* report = Report())
        report->VariableChanged(this);
}

// An unbound variable, or one without a report, keeps its present value. A dataset name the report
// does not know raises an error in DatasetByName.
void TqzrVariable::LoadFromDataset() {
    if (m_dataset.isEmpty())
        return;
    TqzrReport* report = Report();
    if (!report)
        return;
    SetValue(report->DatasetByName(m_dataset)->Value(m_field));
}

TqzrVariables::TqzrVariables(TqzrReport* report) : TCollection(report), m_report(report) {}

// If two variables share a name, the first in the collection wins. Null means not found; VarByName
// is the variant that throws.
TqzrVariable* TqzrVariables::FindVariable(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameName(Items(i)->Name(), name))
            return Items(i);
    return nullptr;
}

TqzrVariable* TqzrVariables::VarByName(const QString& name) const {
    TqzrVariable* variable = FindVariable(name);
    if (!variable)
        throw EReportError(QStringLiteral("Can't find variable with name %1.").arg(name));
    return variable;
}

// ---------------------------------------------------------------- memory tables

TqzrMemTable::TqzrMemTable(TCollection* collection)
    : TCollectionItem(collection), m_table(std::make_unique<TqzTxtDataset>()) {
    // This item owns the text dataset that holds the rows. TqzrMemDataset reaches it through the
    // item and does not own it.
    m_table->SetIsMemory(true);
    m_table->SetFileType(tftFixed);
}

TqzrMemTable::~TqzrMemTable() = default;

TTxtFields* TqzrMemTable::Fields() const {
    return m_table->TxtFields();
}

void TqzrMemTable::SetFields(const TTxtFields& fields) {
    m_table->TxtFields()->Assign(fields);
}

TqzrMemTables::TqzrMemTables(TqzrReport* report) : TCollection(report), m_report(report) {}

TqzrMemTable* TqzrMemTables::TableByName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameName(Items(i)->Name(), name))
            return Items(i);
    return nullptr;
}

// ---------------------------------------------------------------- datasets

namespace {

// Being marked noreturn lets value-returning defaults such as DoEof and DoValue end here without a
// return statement.
[[noreturn]] void NotImplemented(const char* text) {
    throw EReportError(QLatin1String(text));
}

const char* const MethodNotImplemented = "This method in is not implemented.";

} // namespace

TqzrDataset::TqzrDataset(QObject* owner) : TComponent(owner) {}

// Leaving the report's list here keeps it from holding a pointer to a deleted dataset, whoever
// does the deleting.
TqzrDataset::~TqzrDataset() {
    if (TqzrReport* report = m_report.data())
        report->DatasetFreed(this);
}

TqzrReport* TqzrDataset::Report() const {
    return m_report.data();
}

void TqzrDataset::SetReport(TqzrReport* report) {
    m_report = report;
}

// The four moves share one pattern: the overridable Do method shifts the cursor, then Scroll
// refreshes bound variables. If the move throws, Scroll is not reached and the variables keep
// their earlier values.
void TqzrDataset::First() {
    DoFirst();
    Scroll();
}

void TqzrDataset::Last() {
    DoLast();
    Scroll();
}

void TqzrDataset::Next() {
    DoNext();
    Scroll();
}

void TqzrDataset::Prior() {
    DoPrior();
    Scroll();
}

// Passes the name, not the pointer, because variables are bound to datasets by name. A dataset
// without a report moves without telling anyone.
void TqzrDataset::Scroll() {
    if (TqzrReport* report = Report())
        report->DatasetScrolled(Name());
}

// These defaults throw, so a descendant overrides just the operations it supports, and a call to
// another one ends in an EReportError instead of passing unnoticed.
void TqzrDataset::DoFirst() {
    NotImplemented("First not implemented.");
}
void TqzrDataset::DoLast() {
    NotImplemented("Last not implemented.");
}
void TqzrDataset::DoNext() {
    NotImplemented("Next not implemented.");
}
void TqzrDataset::DoPrior() {
    NotImplemented("Prior not implemented.");
}
void TqzrDataset::DoInsert() {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoEdit() {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoDelete() {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoPost() {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoCancel() {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoSort(const QString&) {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoSetValue(const QString&, const Variant&) {
    NotImplemented(MethodNotImplemented);
}
void TqzrDataset::DoSetFilter(const QString&) {
    NotImplemented(MethodNotImplemented);
}
bool TqzrDataset::DoLocate(const QString&, const QList<Variant>&) {
    NotImplemented(MethodNotImplemented);
}
bool TqzrDataset::DoEof() {
    NotImplemented("Eof not implemented.");
}
bool TqzrDataset::DoBof() {
    NotImplemented("Bof not implemented.");
}
bool TqzrDataset::DoNullValue(const QString&) {
    NotImplemented("NulValue not implemented.");
}
Variant TqzrDataset::DoValue(const QString&) {
    NotImplemented("Value not implemented.");
}
QString TqzrDataset::DoDisplayText(const QString&, const QString&) {
    NotImplemented("DisplayText not implemented.");
}
void TqzrDataset::DoGetPicture(QImage&, const QString&) {
    NotImplemented("GetPicture not implemented.");
}
void TqzrDataset::DoGetRTF(QString&, const QString&) {
    NotImplemented("GetRTF not implemented.");
}

// Applies the mask to numeric and date fields; an empty mask or another field type falls through
// to plain AsString. With memoryKinds set, auto-increment, large integer and timestamp fields take
// masks too. For example, a large integer 42 with mask "00000" gives "00042" when memoryKinds is
// true and "42" when it is false.
QString MaskedDisplayText(const TField& field, const QString& mask, bool memoryKinds) {
    switch (field.DataType()) {
    case ftAutoInc:
    case ftLargeint:
        if (!memoryKinds)
            break;
        [[fallthrough]];
    case ftSmallint:
    case ftInteger:
    case ftWord:
        if (!mask.isEmpty())
            return FormatFloat(mask, double(field.AsLargeInt()));
        break;
    case ftFloat:
    case ftCurrency:
        if (!mask.isEmpty())
            return FormatFloat(mask, field.AsFloat());
        break;
    case ftTimeStamp:
        if (!memoryKinds)
            break;
        [[fallthrough]];
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (!mask.isEmpty())
            return FormatDateTime(mask, field.AsDateTime());
        break;
    default:
        break;
    }
    return field.AsString();
}

// ---- the memory dataset

TqzTxtDataset& TqzrMemDataset::Table() const {
    // Row operations go through this check, so an unbound dataset fails with its own name in the
    // message instead of dereferencing null.
    if (!m_memTable)
        throw EReportError(Name() + QStringLiteral(": Dataset not assigned."));
    return *m_memTable->Table();
}

void TqzrMemDataset::Open() {
    Table().Open();
}

// Closing also discards the rows. As Unprepare closes the registered datasets, a memory table's
// contents do not outlast the run that filled them.
void TqzrMemDataset::Close() {
    TqzTxtDataset& table = Table();
    table.Close();
    table.EmptyTable();
}

void TqzrMemDataset::DoFirst() {
    Table().First();
}
void TqzrMemDataset::DoLast() {
    Table().Last();
}
void TqzrMemDataset::DoNext() {
    Table().Next();
}
void TqzrMemDataset::DoPrior() {
    Table().Prior();
}
void TqzrMemDataset::DoInsert() {
    Table().Insert();
}
void TqzrMemDataset::DoEdit() {
    Table().Edit();
}
void TqzrMemDataset::DoDelete() {
    Table().Delete();
}
void TqzrMemDataset::DoPost() {
    Table().Post();
}
void TqzrMemDataset::DoCancel() {
    Table().Cancel();
}
void TqzrMemDataset::DoSort(const QString& keyFields) {
    Table().Sort(keyFields, false);
}
void TqzrMemDataset::DoSetValue(const QString& fieldName, const Variant& value) {
    Table().FieldByName(fieldName)->SetValue(value);
}

// Empty text only switches filtering off and leaves the stored filter as it was. Otherwise the new
// text is set before filtering is switched on, so the old filter is not briefly applied.
void TqzrMemDataset::DoSetFilter(const QString& s) {
    TqzTxtDataset& table = Table();
    if (s.isEmpty()) {
        table.SetFiltered(false);
        return;
    }
    table.SetFilter(s);
    table.SetFiltered(true);
}

bool TqzrMemDataset::DoLocate(const QString& keyFields, const QList<Variant>& keyValues) {
    // A single key is passed as a plain value and several as one list value: {7} becomes 7, while
    // {7, "A"} stays a list. An empty list is also passed as a list. Letter case is ignored in the
    // search.
    const Variant keys = keyValues.size() == 1 ? keyValues.first() : Variant(keyValues);
    return Table().Locate(keyFields, keys, loCaseInsensitive);
}

bool TqzrMemDataset::DoEof() {
    return Table().Eof();
}
bool TqzrMemDataset::DoBof() {
    return Table().Bof();
}
bool TqzrMemDataset::DoNullValue(const QString& name) {
    return Table().FieldByName(name)->IsNull();
}
Variant TqzrMemDataset::DoValue(const QString& fieldName) {
    return Table().FieldByName(fieldName)->Value();
}
QString TqzrMemDataset::DoDisplayText(const QString& fieldName, const QString& mask) {
    return MaskedDisplayText(*Table().FieldByName(fieldName), mask, true);
}

// Counts the field definitions, and reports none for an unbound dataset instead of throwing as the
// row operations do.
int TqzrMemDataset::FieldCount() {
    return m_memTable ? m_memTable->Fields()->Count() : 0;
}

QString TqzrMemDataset::FieldName(int index) {
    return m_memTable ? m_memTable->Fields()->Items(index)->FieldName() : QString();
}

// ---------------------------------------------------------------- expressions

void TqzReportExprEnvironment::CalcDataField(TqzRPNExpr*, const QString& fieldName,
                                             Variant& result) {
    // With no report the result is left as the caller set it.
    if (!m_report)
        return;
    // Splits at the first point: "Orders.Total" reads field Total of dataset Orders, and "A.B.C"
    // reads field "B.C" of A. Without a point the whole text serves as both dataset and field
    // name.
    const qsizetype point = fieldName.indexOf(QLatin1Char('.'));
    const QString datasetName = point < 0 ? fieldName : fieldName.left(point);
    const QString field = point < 0 ? fieldName : fieldName.mid(point + 1, 1000);
    result = m_report->DatasetByName(datasetName)->Value(field);
}

// ---------------------------------------------------------------- the report

TqzrReport::TqzrReport(QObject* owner)
    : TComponent(owner), m_variables(std::make_unique<TqzrVariables>(this)),
      m_memTables(std::make_unique<TqzrMemTables>(this)),
      m_printer(std::make_unique<TqzPrinter>(
          nullptr, PrintBackEndFactory() ? PrintBackEndFactory()() : nullptr)),
      m_exprEnvironment(std::make_unique<TqzReportExprEnvironment>(this)) {
    // Functions registered in this environment find their way back to the report through it;
    // ReportOf depends on that.
    RegisterExprFunctions(m_exprEnvironment.get());
    if (const TRegisterReportFunctionsHook& hook = ReportFunctionsHook())
        hook(m_exprEnvironment.get());
    m_exprEnvironment->RegisterFunction<TVarValueFunction>();
    m_exprEnvironment->RegisterFunction<TPageNumberFunction>();
    // Capturing this is sound because the report owns the printer, so the callback goes when the
    // report does.
    m_printer->OnParseText = [this](TqzPrinter*, QString& text) { GetSystemText(this, text); };
    m_printer->SwapPages = PagesInMemory;
}

TqzrReport::~TqzrReport() {
    // Set before anything is torn down, because datasets deleted below call DatasetFreed, which
    // must then leave the list alone.
    m_destroying = true;
    // A script in debug mode leaves its debugger before the debugger goes.
    m_script.reset();
    // This pointer refers to an object inside the form, so it is cleared before the form is freed.
    m_pageRuntime = nullptr;
    m_pageForm.reset();
    // Only the list is emptied: datasets that belong to another owner live on.
    m_datasets.clear();
    // The datasets this report owns go before the tables they read.
    qDeleteAll(findChildren<TqzrDataset*>(QString(), Qt::FindDirectChildrenOnly));
}

// Copies names and field definitions but no rows. Datasets are not rebuilt here; UpdateMemTables
// does that, replacing those made for the earlier tables.
void TqzrReport::SetMemTables(const TqzrMemTables& value) {
    m_memTables->Clear();
    for (int i = 0; i < value.Count(); ++i) {
        TqzrMemTable* table = m_memTables->Add();
        table->SetName(value.Items(i)->Name());
        table->SetFields(*value.Items(i)->Fields());
    }
}

// Registers without changing the QObject parent. There is no check for duplicates, so adding a
// dataset twice lists it twice.
void TqzrReport::AddDataset(TqzrDataset* dataset) {
    dataset->SetReport(this);
    m_datasets.append(dataset);
}

// Deletes the dataset instead of merely unlisting it; its destructor takes it off the list through
// DatasetFreed. A pointer that is not registered is left untouched.
void TqzrReport::RemoveDataset(TqzrDataset* dataset) {
    if (m_datasets.contains(dataset))
        delete dataset;
}

// Takes direct children of the report's owner. The memory datasets from UpdateMemTables are
// children of the report itself, so they are not picked up here.
void TqzrReport::AddAllDatasets() {
    QObject* owner = parent();
    if (!owner)
        return;
    for (TqzrDataset* dataset :
         owner->findChildren<TqzrDataset*>(QString(), Qt::FindDirectChildrenOnly))
        AddDataset(dataset);
}

void TqzrReport::DatasetFreed(TqzrDataset* dataset) {
    if (!m_destroying)
        m_datasets.removeAll(dataset);
}

TqzrDataset* TqzrReport::FindDataset(const QString& name) const {
    for (TqzrDataset* dataset : m_datasets)
        if (SameName(dataset->Name(), name))
            return dataset;
    return nullptr;
}

TqzrDataset* TqzrReport::DatasetByName(const QString& name) const {
    TqzrDataset* dataset = FindDataset(name);
    if (!dataset)
        throw EReportError(QStringLiteral("Can't find dataset with name %1.").arg(name));
    return dataset;
}

void TqzrReport::UpdateMemTables() {
    // Runs backwards because a delete also removes the entry from m_datasets through DatasetFreed.
    // Removing index 2 leaves 0 and 1 in place, whereas a forward loop would skip the entry that
    // moved down.
    for (qsizetype i = m_datasets.size() - 1; i >= 0; --i)
        if (auto* memory = qobject_cast<TqzrMemDataset*>(m_datasets.at(i)))
            delete memory;
    for (int i = 0; i < m_memTables->Count(); ++i) {
        TqzrMemTable* table = m_memTables->Items(i);
        // Parented to the report, which therefore deletes it in its destructor if it is still
        // there.
        auto* dataset = new TqzrMemDataset(this);
        dataset->SetName(table->Name());
        dataset->SetMemTable(table);
        AddDataset(dataset);
    }
}

// An unknown name leaves value untouched, so whatever the caller put there stands.
void TqzrReport::FindReportVariable(QObject*, const QString& variableName, Variant& value) {
    if (TqzrVariable* variable = m_variables->FindVariable(variableName))
        value = variable->Value();
}

// Variables, datasets and memory tables share one set of names, since expressions and scripts
// address them by name alone. PRINTER is reserved in any letter case.
void TqzrReport::CheckName(const QString& name) const {
    if (m_variables->FindVariable(name) || FindDataset(name) || m_memTables->TableByName(name) ||
        SameName(name, QStringLiteral("PRINTER")))
        throw EReportError(QStringLiteral("A component named %1 already exists").arg(name));
}

void TqzrReport::UserInput(QObject* sender, int action) {
    if (OnUserInput)
        OnUserInput(sender, action);
}

void TqzrReport::Prepare() {
    m_somethingPrinted = false;
    // Clears a failure from an earlier run, which would otherwise keep RunScriptProcedure silent
    // in this one.
    m_scriptOK = true;
    // Variables may be bound to any dataset, so every dataset is open before any loads.
    for (TqzrDataset* dataset : QList<TqzrDataset*>(m_datasets))
        dataset->Open();
    for (int i = 0; i < m_variables->Count(); ++i)
        m_variables->Items(i)->LoadFromDataset();
    // Runs last, so the script starts with open datasets and loaded variables.
    RunScript();
}

void TqzrReport::RunScript() {
    // Drops the previous run's script first. A null m_script afterwards means there is no code,
    // and RunScriptProcedure treats a call in that state as an error.
    m_script.reset();
    // A template without code prints without compiling anything.
    if (m_code.join(QString()).trimmed().isEmpty())
        return;
    m_script = std::make_unique<TqzrReportScript>(this);
    try {
        m_script->Run();
    } catch (const EAbort&) {
        // An abort is passed on without a message, but it still marks the script as failed so that
        // later event calls do nothing.
        m_scriptOK = false;
        throw;
    } catch (const Exception& e) {
        // Set before the error is reported, because ReportError does not come back here: it throws
        // in library mode and aborts otherwise.
        m_scriptOK = false;
        ReportError(e.Message(), true);
    }
}

void TqzrReport::RunScriptProcedure(const QString& procName, QObject* sender) {
    // Recorded even when the call is then skipped because the script failed.
    m_scriptSender = sender;
    if (!m_scriptOK)
        return;
    try {
        // A component names a procedure although the template has no code. The two-argument arg
        // fills both places in one pass, so a component name containing "%2" is not replaced by
        // the procedure name.
        if (!m_script) {
            const auto* component = qobject_cast<TComponent*>(sender);
            throw EReportError(QStringLiteral("%1 calls method %2 which is not implemented.")
                                   .arg(component ? component->Name() : QString(), procName));
        }
        m_script->CallProcedure(procName, sender);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ReportError(e.Message(), true);
    }
}

// Keeps the debugger in existence exactly while debug mode is on; Debugger() relies on this when
// it dereferences the pointer.
void TqzrReport::SetDebugMode(bool value) {
    if (value == m_debugMode)
        return;
    m_debugMode = value;
    if (value)
        m_debugger = std::make_unique<TqzrReportDebugger>(this);
    else
        m_debugger.reset();
}

TqzrReportDebugger& TqzrReport::Debugger() const {
    if (!m_debugMode)
        throw EReportError(QStringLiteral("Report is not in debug mode"));
    return *m_debugger;
}

// Stops both sides of a run: the printer, and the script if the template has one.
void TqzrReport::Cancel() {
    m_printer->Abort();
    if (m_script)
        m_script->Stop();
}

void TqzrReport::Unprepare() {
    for (TqzrDataset* dataset : QList<TqzrDataset*>(m_datasets))
        dataset->Close();
}

void TqzrReport::VariableChanged(TqzrVariable*) {}

void TqzrReport::DatasetScrolled(const QString& datasetName) {
    TqzrDataset* dataset = nullptr;
    for (int i = 0; i < m_variables->Count(); ++i) {
        TqzrVariable* variable = m_variables->Items(i);
        if (!SameName(variable->Dataset(), datasetName))
            continue;
        // Looked up at the first bound variable and reused for the rest. When no variable is bound
        // to the dataset there is no lookup, and so no error for a name that is not registered.
        if (!dataset)
            dataset = DatasetByName(datasetName);
        variable->SetValue(dataset->Value(variable->Field()));
    }
}

// The whole text must equal the marker: "[PageCount]" becomes the number, while "of [PageCount]"
// is left as it is.
void TqzrReport::GetSystemText(QObject*, QString& text) {
    if (text == QLatin1String("[PageCount]"))
        text = QString::number(PageCount());
}

// Uses the printer's live page while a document is open and the stored number otherwise.
int TqzrReport::CurrentPageNumber() const {
    return m_printer->Printing() ? m_printer->CurrentPage() : m_currentPageNumber;
}

// The printer's own count wins as soon as it holds pages; before that the stored count is used.
int TqzrReport::PageCount() const {
    return m_printer->NumberOfPages() > 0 ? m_printer->NumberOfPages() : m_pageCount;
}

// A repeated text is kept and logged once per document, since PrintReport empties the list when it
// begins a new one.
void TqzrReport::AddMessage(const QString& text) {
    if (m_messages.contains(text))
        return;
    m_messages.append(text);
    Log().Write(QStringLiteral("qzReport"), text);
}

void TqzrReport::CheckPage() {
    if (m_pageRuntime)
        m_pageRuntime->Check();
}

void TqzrReport::LoadPage() {
    // The page classes must be registered before the text is read, so that the reader can create
    // them by name.
    RegisterReportPageClasses();
    m_pageRuntime = nullptr;
    m_pageForm.reset();
    // Held locally until the page has been found. If reading fails or there is no page, the form
    // is freed here and both members stay null.
    auto form = std::make_unique<TqzrPageForm>();
    ReadComponentFromStrings(form.get(), m_page, [](const QString& message) {
        // With abortAfter set this does not return, so the first read error ends the load.
        ReportError(message, true);
        return true;
    });
    TqzrPage* page = form->findChild<TqzrPage*>();
    if (!page)
        throw EReportError(QStringLiteral("Can't find TqzrPage"));
    m_pageForm = std::move(form);
    m_pageRuntime = page;
    page->SetReport(this);
    m_sidePages = page->SidePages();
    m_printer->Title = page->Title();
    m_printer->Subject = page->Subject();
    m_printer->Keywords = page->Keywords();
}

// Leaves the document open at the end; ExportPdf and Preview call EndDoc themselves.
void TqzrReport::PrintReport() {
    LoadPage();
    // With a document already open, this report continues it on a new page, so several reports can
    // share one document. Page settings and collected messages then stay as they are.
    if (m_printer->Printing()) {
        m_printer->NewPage();
    } else {
        // Must follow LoadPage, which has just set the title from the page; a report name takes
        // precedence over it.
        if (!m_reportName.isEmpty())
            m_printer->Title = m_reportName;
        // Assigned before BeginDoc so that the first page already has this size and layout.
        m_printer->PageSettings()->Assign(*m_pageRuntime->PageSettings());
        m_messages.clear();
        m_printer->BeginDoc();
        PageStarted();
    }
    Prepare();
    m_pageRuntime->Prepare();
    // From here on the datasets are closed whether printing returns or throws. The catch is needed
    // because an exception leaving a destructor would terminate the program.
    struct TUnprepare {
        TqzrReport* report;
        ~TUnprepare() {
            try {
                report->Unprepare();
            } catch (...) {
                // Closing never hides the error that ended the run.
            }
        }
    } unprepare{this};
    CheckPage();
    m_pageRuntime->Print();
}

// Prints the report only when no document is open; otherwise the open document is finished and
// exported.
void TqzrReport::ExportPdf(const QString& fileName) {
    if (!m_printer->Printing())
        PrintReport();
    if (m_printer->Printing())
        m_printer->EndDoc();
    TqzPdfExportOptions options;
    if (m_pageRuntime) {
        options.Title = m_pageRuntime->Title();
        options.Subject = m_pageRuntime->Subject();
        options.Keywords = m_pageRuntime->Keywords();
    }
    ::ExportPdf(*m_printer, fileName, options);
}

void TqzrReport::Preview() {
    if (!m_printer->Printing()) {
        try {
            PrintReport();
        } catch (...) {
            // Ends the document before passing the error on. Otherwise Printing() would stay true,
            // and the next run would add to the failed document instead of starting a new one.
            if (m_printer->Printing())
                m_printer->EndDoc();
            throw;
        }
    }
    if (m_printer->Printing())
        m_printer->EndDoc();
    TqzPrintPreview preview;
    // The preview borrows the report's printer, so the dialog must close before the report goes;
    // running it modally ensures that order here.
    preview.SetPrinter(m_printer.get());
    // OnPrint is looked up when the user prints, so a handler replaced while the preview is open
    // takes effect.
    preview.OnPrint = [this](QObject* sender, TPrintType type, const QString& text) {
        if (OnPrint)
            OnPrint(sender, int(type), text);
    };
    preview.PreviewModal();
}
