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

#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>

class TqzrReport;

// The script debugger of a report in debug mode: the engine's debugger (the one the designer
// uses for project scripts) for the report's script. Breakpoints set before a run hold for
// every run; the engine's idle, breakpoint and line events go to the report's OnIdle,
// OnBreakpoint and OnLineInfo. The commands act on the running script from any thread.
class TqzrReportDebugger : public IScriptDebugHooks {
public:
    explicit TqzrReportDebugger(TqzrReport* report) : m_report(report) {}
    ~TqzrReportDebugger() override;

    void SetBreakpoint(int line, bool set = true);
    bool HasBreakpoint(int line) const;
    void ClearBreakpoints();
    QList<int> Breakpoints() const;

    bool IsRunning() const;
    bool IsPaused() const;
    int PausedLine() const;
    void Resume();
    void StepOver();
    void StepInto();
    void Stop();
    // The value of an expression in the paused script as text, "Unknown Identifier" when it
    // can't be evaluated (or no script runs). Called from the report's debugger events or
    // while the script is paused.
    QString Evaluate(const QString& expression);

    // The script of a run starts and ends its debugging here.
    void Attach(TScriptEngine* engine);
    void Detach(TScriptEngine* engine);

    void OnBreakpoint(int line) override;
    void OnLineInfo(int line) override;
    void OnIdle() override;

private:
    TqzrReport* m_report;
    mutable std::mutex m_lock; // guards m_engine against a run that ends meanwhile
    TScriptEngine* m_engine = nullptr;
    QSet<int> m_breakpoints;
};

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
