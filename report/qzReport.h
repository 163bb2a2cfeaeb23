#pragma once

// The report object and its data side: the report variables, the memory tables, the report
// datasets with their cursor interface, the report's expression environment with its two
// functions, and the library's error routine. The page, its bands and printables, the page
// printer and the script engine hang on this object too; they live in units of their own.

#include "connections/qzTxtCodec.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "expr/qzExpr.h"
#include "stream/qzComponent.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class TField;
class TqzrReport;
class TqzrMemTable;
class TqzTxtDataset;
class TqzPrinter;
class TqzrPage;
class TqzrPageForm;
class TqzrReportScript;
class TqzrReportDebugger;
class TScriptEngine;

OF_DECLARE_EXCEPTION(EReportError, Exception)

// ---------------------------------------------------------------- the error routine

// Library mode: every report error raises instead of showing a box. Set by the library's
// first template opening, kept for the life of the process.
void SetReportLibraryMode(bool value);
bool ReportLibraryMode();
// Raises Msg in library mode; otherwise shows it in an error box and, with abortAfter, ends
// the current operation silently.
void ReportError(const QString& msg, bool abortAfter);

// ---------------------------------------------------------------- variables

class TqzrVariable : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    // The stream keeps the value as stored: no conversion, no OnGetValue.
    Q_PROPERTY(Variant Value READ StoredValue WRITE SetValue)
    Q_PROPERTY(Variant DefaultValue READ DefaultValue WRITE SetDefaultValue)
    Q_PROPERTY(QString Category READ Category WRITE SetCategory)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Prompt READ Prompt WRITE SetPrompt)
    Q_PROPERTY(QString Dataset READ Dataset WRITE SetDataset)
    Q_PROPERTY(QString Field READ Field WRITE SetField)
    Q_PROPERTY(TqzrVariableType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(QString LookupDataset READ LookupDataset WRITE SetLookupDataset)
    Q_PROPERTY(QString LookupField READ LookupField WRITE SetLookupField)
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:Prompt", "true")
    Q_CLASSINFO("default:DataType", "itString")
public:
    enum TqzrVariableType { itString, itInteger, itFloat, itCurrency, itDate, itTime };
    Q_ENUM(TqzrVariableType)

    // Asked for a value while the stored value is empty; may fill it.
    using TOnGetVariableValue = std::function<void(TqzrVariable& sender, Variant& value)>;

    using TCollectionItem::TCollectionItem;

    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    // Stored text converted by DataType with the locale's formats; other values as stored.
    Variant Value();
    // Stores the value and tells the report only when its text differs from the stored one.
    void SetValue(const Variant& value);
    const Variant& StoredValue() const { return m_value; }
    Variant DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const Variant& value) { m_defaultValue = value; }
    QString Category() const { return m_category; }
    void SetCategory(const QString& value) { m_category = value; }
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }
    bool Prompt() const { return m_prompt; }
    void SetPrompt(bool value) { m_prompt = value; }
    QString Dataset() const { return m_dataset; }
    void SetDataset(const QString& value) { m_dataset = value; }
    QString Field() const { return m_field; }
    void SetField(const QString& value) { m_field = value; }
    TqzrVariableType DataType() const { return m_dataType; }
    void SetDataType(TqzrVariableType value) { m_dataType = value; }
    QString LookupDataset() const { return m_lookupDataset; }
    void SetLookupDataset(const QString& value) { m_lookupDataset = value; }
    QString LookupField() const { return m_lookupField; }
    void SetLookupField(const QString& value) { m_lookupField = value; }
    // The library's own variables (not the template's).
    bool Internal() const { return m_internal; }
    void SetInternal(bool value) { m_internal = value; }
    TOnGetVariableValue OnGetValue;

    // The name, or the item's default text when the name is empty.
    QString DisplayName() const;
    void Reset() { m_value = m_defaultValue; }
    // Takes the value of Field of the report dataset named by Dataset (when one is named).
    void LoadFromDataset();
    TqzrReport* Report() const;

private:
    QString m_name;
    Variant m_value;
    Variant m_defaultValue;
    QString m_category;
    int m_tag = 0;
    bool m_prompt = true;
    QString m_dataset;
    QString m_field;
    TqzrVariableType m_dataType = itString;
    QString m_lookupDataset;
    QString m_lookupField;
    bool m_internal = false;
};

class TqzrVariables : public TCollection {
    Q_OBJECT
public:
    explicit TqzrVariables(TqzrReport* report = nullptr);
    TqzrReport* Report() const { return m_report; }
    TqzrVariable* Add() { return static_cast<TqzrVariable*>(AddItem()); }
    TqzrVariable* Items(int index) const { return static_cast<TqzrVariable*>(Item(index)); }
    // Names compare ignoring case; the first match wins.
    TqzrVariable* FindVariable(const QString& name) const;
    // Raises "Can't find variable with name X." on a miss.
    TqzrVariable* VarByName(const QString& name) const;

protected:
    TCollectionItem* CreateItem() override { return new TqzrVariable(this); }

private:
    TqzrReport* m_report;
};

// ---------------------------------------------------------------- memory tables

class TqzrMemTable : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TTxtFields* Fields READ Fields)
public:
    explicit TqzrMemTable(TCollection* collection = nullptr);
    ~TqzrMemTable() override;

    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    // The table's own field definitions.
    TTxtFields* Fields() const;
    void SetFields(const TTxtFields& fields);
    // Fixed-width text table kept in memory.
    TqzTxtDataset* Table() const { return m_table.get(); }

private:
    QString m_name;
    std::unique_ptr<TqzTxtDataset> m_table;
};

class TqzrMemTables : public TCollection {
    Q_OBJECT
public:
    explicit TqzrMemTables(TqzrReport* report = nullptr);
    TqzrReport* Report() const { return m_report; }
    TqzrMemTable* Add() { return static_cast<TqzrMemTable*>(AddItem()); }
    TqzrMemTable* Items(int index) const { return static_cast<TqzrMemTable*>(Item(index)); }
    // Ignoring case; nullptr when missing.
    TqzrMemTable* TableByName(const QString& name) const;

protected:
    TCollectionItem* CreateItem() override { return new TqzrMemTable(this); }

private:
    TqzrReport* m_report;
};

// ---------------------------------------------------------------- datasets

// A named cursor of the report: navigate, test the ends, read values and texts, and (kinds
// that can) edit. The component name is the dataset name everywhere.
class TqzrDataset : public TComponent {
    Q_OBJECT
public:
    explicit TqzrDataset(QObject* owner = nullptr);
    ~TqzrDataset() override;

    TqzrReport* Report() const;
    void SetReport(TqzrReport* report);

    virtual void Open() {}
    virtual void Close() {}

    // Navigation tells the report, which refreshes the variables bound to this dataset.
    void First();
    void Last();
    void Next();
    void Prior();
    void Scroll();
    bool Eof() { return DoEof(); }
    bool Bof() { return DoBof(); }
    bool NullValue(const QString& name) { return DoNullValue(name); }
    Variant Value(const QString& fieldName) { return DoValue(fieldName); }
    QString DisplayText(const QString& fieldName, const QString& mask) {
        return DoDisplayText(fieldName, mask);
    }
    void Insert() { DoInsert(); }
    void Edit() { DoEdit(); }
    void Delete() { DoDelete(); }
    void Post() { DoPost(); }
    void Cancel() { DoCancel(); }
    void Sort(const QString& keyFields) { DoSort(keyFields); }
    void SetValue(const QString& fieldName, const Variant& value) { DoSetValue(fieldName, value); }
    void SetFilter(const QString& s) { DoSetFilter(s); }
    void GetPicture(QImage& picture, const QString& fieldName) { DoGetPicture(picture, fieldName); }
    void GetRTF(QString& target, const QString& fieldName) { DoGetRTF(target, fieldName); }

    virtual void DoFirst();
    virtual void DoLast();
    virtual void DoNext();
    virtual void DoPrior();
    virtual void DoInsert();
    virtual void DoEdit();
    virtual void DoDelete();
    virtual void DoPost();
    virtual void DoCancel();
    virtual void DoSort(const QString& keyFields);
    virtual void DoSetValue(const QString& fieldName, const Variant& value);
    virtual void DoSetFilter(const QString& s);
    virtual bool DoLocate(const QString& keyFields, const QList<Variant>& keyValues);
    virtual bool DoEof();
    virtual bool DoBof();
    virtual bool DoNullValue(const QString& name);
    virtual Variant DoValue(const QString& fieldName);
    virtual QString DoDisplayText(const QString& fieldName, const QString& mask);
    virtual void DoGetPicture(QImage& picture, const QString& fieldName);
    virtual void DoGetRTF(QString& target, const QString& fieldName);
    virtual int FieldCount() { return 0; }
    virtual QString FieldName(int index) {
        Q_UNUSED(index);
        return QString();
    }
    virtual bool Locate(const QString& keyFields, const QList<Variant>& keyValues) {
        return DoLocate(keyFields, keyValues);
    }

private:
    QPointer<TqzrReport> m_report;
};

// One memory table of the report; its contents last for one report run.
class TqzrMemDataset : public TqzrDataset {
    Q_OBJECT
public:
    using TqzrDataset::TqzrDataset;

    TqzrMemTable* MemTable() const { return m_memTable; }
    void SetMemTable(TqzrMemTable* table) { m_memTable = table; }

    void Open() override;
    // Closes and empties the table.
    void Close() override;
    void DoFirst() override;
    void DoLast() override;
    void DoNext() override;
    void DoPrior() override;
    void DoInsert() override;
    void DoEdit() override;
    void DoDelete() override;
    void DoPost() override;
    void DoCancel() override;
    void DoSort(const QString& keyFields) override;
    void DoSetValue(const QString& fieldName, const Variant& value) override;
    void DoSetFilter(const QString& s) override;
    bool DoLocate(const QString& keyFields, const QList<Variant>& keyValues) override;
    bool DoEof() override;
    bool DoBof() override;
    bool DoNullValue(const QString& name) override;
    Variant DoValue(const QString& fieldName) override;
    QString DoDisplayText(const QString& fieldName, const QString& mask) override;
    int FieldCount() override;
    QString FieldName(int index) override;

private:
    TqzTxtDataset& Table() const;
    TqzrMemTable* m_memTable = nullptr;
};

// ---------------------------------------------------------------- expressions

class TqzReportExprEnvironment : public TqzExprEnvironment {
public:
    explicit TqzReportExprEnvironment(TqzrReport* report = nullptr) : m_report(report) {}
    TqzrReport* Report() const { return m_report; }
    void SetReport(TqzrReport* report) { m_report = report; }
    // "Dataset.Field" reads Field of the report dataset Dataset; a name without a point
    // names both.
    void CalcDataField(TqzRPNExpr* expr, const QString& fieldName, Variant& result) override;

private:
    TqzrReport* m_report;
};

// Called with every new report's environment after the standard functions: the report
// library registers its own functions there (LOOKUP). Kept apart from the expression
// library's own hook so that these functions never reach other environments of the process.
using TRegisterReportFunctionsHook = std::function<void(TqzExprEnvironment*)>;
void SetRegisterReportFunctionsHook(const TRegisterReportFunctionsHook& hook);

// ---------------------------------------------------------------- the report

class IqzPrintBackEnd;
// Makes the print back-end of every new report's printer; unset, reports get the printer's
// default (no printer installed). A host that prints sets it once.
using TReportPrintBackEndFactory = std::function<std::unique_ptr<IqzPrintBackEnd>()>;
void SetReportPrintBackEndFactory(const TReportPrintBackEndFactory& factory);

class TqzrReport : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TqzrVariables* Variables READ Variables)
    Q_PROPERTY(QStringList Page READ Page WRITE SetPage)
    Q_PROPERTY(QStringList Code READ Code WRITE SetCode)
    Q_PROPERTY(QStringList Info READ Info WRITE SetInfo)
    Q_PROPERTY(QString ReportName READ ReportName WRITE SetReportName)
    Q_PROPERTY(bool DebugMode READ DebugMode WRITE SetDebugMode)
public:
    using TOnUserInputEvent = std::function<void(QObject* sender, int action)>;
    // A report's printer keeps this many of its newest pages in memory and the older ones in
    // its swap file, so a long report's memory stays bounded.
    static constexpr int PagesInMemory = 32;

    explicit TqzrReport(QObject* owner = nullptr);
    ~TqzrReport() override;

    TqzrVariables* Variables() const { return m_variables.get(); }
    void SetVariables(const TqzrVariables& value) { m_variables->Assign(value); }
    QStringList Page() const { return m_page; }
    void SetPage(const QStringList& value) { m_page = value; }
    QStringList Code() const { return m_code; }
    void SetCode(const QStringList& value) { m_code = value; }
    QStringList Info() const { return m_info; }
    void SetInfo(const QStringList& value) { m_info = value; }
    QString ReportName() const { return m_reportName; }
    void SetReportName(const QString& value) { m_reportName = value; }
    bool DebugMode() const { return m_debugMode; }
    // With debug mode the script runs under the engine's debugger (Debugger); a change takes
    // effect from the next run.
    void SetDebugMode(bool value);
    // Raises "Report is not in debug mode" unless DebugMode.
    TqzrReportDebugger& Debugger() const;
    // The debugger's events, on the thread that runs the script: it waits at a breakpoint
    // (OnBreakpoint once, then OnIdle repeatedly until a command), a line while stepping.
    std::function<void(TqzrReport* sender)> OnIdle;
    std::function<void(TqzrReport* sender, int line)> OnBreakpoint;
    std::function<void(TqzrReport* sender, int line)> OnLineInfo;
    // The host's own script declarations (after the report's) and their bindings (after the
    // report's variables are bound, before the main body runs).
    std::function<void(TqzrReport* sender, TScriptEngine& compiler)> OnCompImport;
    std::function<void(TqzrReport* sender, TScriptEngine& exec)> OnExecImport;
    TqzrMemTables* MemTables() const { return m_memTables.get(); }
    void SetMemTables(const TqzrMemTables& value);
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& value) { m_fileName = value; }
    bool PrintAllRecords() const { return m_printAllRecords; }
    void SetPrintAllRecords(bool value) { m_printAllRecords = value; }
    QString aiReportVrsta() const { return m_aiReportVrsta; }
    void SetaiReportVrsta(const QString& value) { m_aiReportVrsta = value; }
    TqzReportExprEnvironment* ExprEnvironment() const { return m_exprEnvironment.get(); }
    TOnUserInputEvent OnUserInput;

    // The page printer the report renders into (owned; its text hook is GetSystemText).
    TqzPrinter& Printer() const { return *m_printer; }
    // The page built from the Page text for the current run; nullptr before the first.
    TqzrPage* PageRuntime() const { return m_pageRuntime; }
    // Reads the Page text into a new page form; raises "Can't find TqzrPage".
    void LoadPage();
    // Renders every page into the printer, continuing an open document.
    void PrintReport();
    // Renders when not printing (else ends the document) and writes one PDF of all pages.
    void ExportPdf(const QString& fileName);
    // Renders when not printing (else ends the document) and shows the preview modally; its
    // print and export commands are reported through OnPrint (a TPrintType and the page set
    // or the files written).
    void Preview();
    std::function<void(QObject* sender, int printType, const QString& text)> OnPrint;

    // While the printer prints, its state: the current page number, the final page count.
    int CurrentPageNumber() const;
    void SetCurrentPageNumber(int value) { m_currentPageNumber = value; }
    int SidePages() const { return m_sidePages; }
    void SetSidePages(int value) { m_sidePages = qMax(1, value); }
    int PageCount() const;
    void SetPageCount(int value) { m_pageCount = value; }

    // ---- datasets (the list holds references; the datasets are components of the report)
    int DatasetCount() const { return int(m_datasets.size()); }
    TqzrDataset* Datasets(int index) const { return m_datasets.at(index); }
    void AddDataset(TqzrDataset* dataset);
    // Frees the dataset when it is listed; its removal takes it off the list.
    void RemoveDataset(TqzrDataset* dataset);
    // Every report dataset component of the report's owner.
    void AddAllDatasets();
    // Empties the list; frees nothing.
    void RemoveAllDatasets() { m_datasets.clear(); }
    // Raises "Can't find dataset with name X." on a miss.
    TqzrDataset* DatasetByName(const QString& name) const;
    TqzrDataset* FindDataset(const QString& name) const;
    // One memory dataset per memory table, replacing the previous ones.
    void UpdateMemTables();

    // The variable source of every report expression: leaves value alone when no variable
    // of that name exists.
    void FindReportVariable(QObject* sender, const QString& variableName, Variant& value);
    // Raises "A component named X already exists" when the name is taken by a variable,
    // a dataset, a memory table, or is the word PRINTER.
    void CheckName(const QString& name) const;
    void UserInput(QObject* sender, int action);

    // ---- the steps of a run (their page and script parts come with the page engine)
    virtual void PageStarted() {}
    // Opens every dataset in list order, then loads every variable bound to a dataset.
    virtual void Prepare();
    // Closes every dataset in list order.
    virtual void Unprepare();
    virtual void VariableChanged(TqzrVariable* variable);
    // Every variable bound to that dataset reloads its value from it.
    virtual void DatasetScrolled(const QString& datasetName);
    // The printer's text hook: "[PageCount]" alone becomes the page count.
    virtual void GetSystemText(QObject* sender, QString& text);

    // Runs the page's checks.
    virtual void CheckPage();

    bool ScriptOK() const { return m_scriptOK; }
    // Runs a procedure of the report's script for an event of sender (a band, a printable,
    // the page); nothing happens once the script has failed. Scripts read sender through the
    // page's Sender.
    void RunScriptProcedure(const QString& procName, QObject* sender);
    QObject* ScriptSender() const { return m_scriptSender; }
    // The running script, or nullptr when the report has none or has not run it yet.
    TqzrReportScript* Script() const { return m_script.get(); }
    // Ends the run: the script stops at its next statement, the printer at its next page.
    // Safe from any thread.
    void Cancel();
    // What a run had to say without stopping (a printable that could not print as asked);
    // a text already said since the document began is not added again.
    const QStringList& Messages() const { return m_messages; }
    void AddMessage(const QString& text);
    bool SomethingPrinted() const { return m_somethingPrinted; }
    void SetSomethingPrinted(bool value) { m_somethingPrinted = value; }

private:
    friend class TqzrDataset;
    void DatasetFreed(TqzrDataset* dataset);
    // Compiles the Code and runs its main body (after the datasets are open).
    void RunScript();

    std::unique_ptr<TqzrVariables> m_variables;
    std::unique_ptr<TqzrMemTables> m_memTables;
    std::unique_ptr<TqzPrinter> m_printer;
    std::unique_ptr<TqzrPageForm> m_pageForm;
    TqzrPage* m_pageRuntime = nullptr;
    QStringList m_page;
    QStringList m_code;
    QStringList m_info;
    QString m_reportName;
    bool m_debugMode = false;
    QString m_fileName;
    bool m_printAllRecords = true;
    QString m_aiReportVrsta;
    QList<TqzrDataset*> m_datasets;
    std::unique_ptr<TqzReportExprEnvironment> m_exprEnvironment;
    int m_currentPageNumber = 0;
    int m_sidePages = 1;
    int m_pageCount = 0;
    bool m_scriptOK = true;
    std::unique_ptr<TqzrReportScript> m_script;
    std::unique_ptr<TqzrReportDebugger> m_debugger;
    QPointer<QObject> m_scriptSender;
    bool m_somethingPrinted = false;
    QStringList m_messages;
    bool m_destroying = false;
};

// A field's text with a mask, shared by the dataset kinds. memoryKinds: auto-increment and
// large integers format as numbers too, time stamps as dates.
QString MaskedDisplayText(const TField& field, const QString& mask, bool memoryKinds);
