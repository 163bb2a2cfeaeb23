#pragma once

// The project script: the declarations the flow engine makes to the script engine, their
// bindings, the pre-declared variable "ActiveProject" and the project's script object
// behind TFlowProject's hooks.

#include "platform/script/ScriptEngine.h"

#include "flow/FlowProject.h"

#include <memory>

// The two enumerations and the classes TFlowVariable, TFlowAction and TFlowProject with
// their members, then every class of the action registry in its order.
void RegisterFlowScriptTypes(TScriptEngine& engine);
// One action class, derived from the script class of its nearest declared ancestor, with the
// script properties its class declares, Pascal style, in
// Q_CLASSINFO("ScriptProperties", "StartValue, EndValue: Integer; Result: Variant read").
// Each is bound to the Q_PROPERTY of the same name; an enumeration type that the engine
// does not know yet is declared from the property's Q_ENUM.
void DeclareActionScriptClass(TScriptEngine& engine, const QMetaObject* meta);
// Binds the declarations above to the flow engine's objects.
void RegisterFlowScriptRuntime(TScriptEngine& engine);

// The script object a project owns: compiles its Script, runs the main body with
// "ActiveProject" bound to the project, and calls hooks by name.
class TFlowProjectScript : public IProjectScript {
public:
    explicit TFlowProjectScript(TFlowProject* project);
    ~TFlowProjectScript() override;

    bool Compile(const QStringList& lines, QStringList& messages) override;
    // A failure raises "<message> at <procedure number>.<position>".
    void ExecuteMain() override;
    bool ProcedureExists(const QString& name) const override;
    // A failure raises "Error <message> in script function <name>."; the silent abort
    // (the debugger's stop, the script's Abort) passes on as it is.
    void CallProcedure(const QString& name, QObject* sender) override;
    // A script function's result (Empty for a procedure or a missing routine), with the
    // same failure text as CallProcedure.
    Variant CallFunction(const QString& name, const QList<Variant>& args = {});
    void Stop() override { m_engine->Stop(); }

    // The engine itself, for the designer's script debugger.
    TScriptEngine& Engine() { return *m_engine; }

private:
    TFlowProject* m_project;
    std::unique_ptr<TScriptEngine> m_engine;
};

// Makes every project use TFlowProjectScript; hosts call it once at start-up.
void InstallProjectScriptEngine();

// Calls a function of the project's compiled script and answers its result; Empty when the
// project has no compiled script or no routine of that name.
Variant CallProjectScriptFunction(TFlowProject* project, const QString& name,
                                  const QList<Variant>& args = {});
