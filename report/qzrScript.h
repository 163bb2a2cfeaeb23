#pragma once

// The report's script: what the script compiler is told (the report's bands, printables,
// datasets and variables as variables of their own names, "PRINTER", the system functions,
// the progress window and the report classes), the bindings behind it, the main body run
// once per report and the event procedures called by name. The completion lists of a script
// editor are built from the same declarations.

#include "platform/script/ScriptEngine.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>

class TqzrReport;

// The completion entries of one script class: its ancestor's name in upper case and the
// entries "text|function", "text|procedure", "Name: Type|property", own ones first.
struct TCompletionObject {
    QString InheritsFrom;
    QStringList Items;
};
// Upper-case class name -> its entries.
using TCompletionLists = QMap<QString, TCompletionObject>;

class TqzrReportScript {
public:
    explicit TqzrReportScript(TqzrReport* report);
    ~TqzrReportScript();

    // Declares, compiles the report's Code and runs its main body. Compile errors raise
    // "Compiling failed" and the compiler's messages, run errors "Execute failed" and where.
    void Run();
    // Calls a procedure of the script without parameters; "<sender> calls method <name> which
    // is not implemented." when the script lacks it.
    void CallProcedure(const QString& name, QObject* sender);
    // Ends the running script at its next statement (any thread).
    void Stop();
    TScriptEngine& Engine() { return *m_engine; }
    bool Stopped() const { return m_stopped.load(); }

private:
    void Declare();
    void Bind();
    QString ExecuteError(const Exception& e) const;

    TqzrReport* m_report;
    std::unique_ptr<TScriptEngine> m_engine;
    std::atomic<bool> m_stopped{false};
};

// The declarations common to all reports, then one class per report class (bands and the
// printable kinds of the class registry) with their members.
void RegisterReportScriptTypes(TScriptEngine& engine);
// The completion lists of a script editor, built from the same declarations.
TCompletionLists ReportCompletionLists();
