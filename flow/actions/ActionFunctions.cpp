/*
 * Runs parts of the action tree on demand and hands a value back. A call finds the function by
 * name, raises its called flag and runs it; the function lowers the flag and runs its children,
 * and a Return among them stores its value on the function, where the caller picks it up for a
 * variable. The flag must be raised before the run, since a function met without it does nothing.
 * The script action shares none of this state and goes to the project's script instead.
 */
#include "ActionFunctions.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

// ---------------------------------------------------------------- Function

TFunctionAction::TFunctionAction(QObject* owner) : TFlowActionContainer(owner) {}

void TFunctionAction::Execute() {
    // Reached by the normal flow of the tree: passed over.
    if (!m_called)
        return;
    // Lowered before the children run, so the flag is down even if a child throws. Were it left
    // up, the normal flow could later run the function uncalled.
    m_called = false;
    ExecuteChildren();
    LogExecuted(this, ActionText("Result is %s.", {m_functionResult.ToString()}));
}

QString TFunctionAction::GetCaption() const {
    return QStringLiteral("Function");
}
QString TFunctionAction::GetHint() const {
    return QStringLiteral("Executes only when called with CallFunction action.");
}

// ---------------------------------------------------------------- Return

TReturnAction::TReturnAction(QObject* owner) : TFlowAction(owner) {}

void TReturnAction::Execute() {
    // The nearest enclosing Function wins, at any depth: a Return in a For loop in a Function
    // climbs two levels. The search follows the tree, not the calls.
    TFunctionAction* function = nullptr;
    for (TFlowAction* level = ParentAction(); level && !function; level = level->ParentAction())
        function = qobject_cast<TFunctionAction*>(level);
    if (!function)
        throw Exception(ActionText("Return can only be used in Function."));
    // Evaluated only once a Function is found, so a misplaced Return fails without running its
    // expression.
    const Variant value = GetProject()->CalcExpression(m_expression);
    function->SetFunctionResult(value);
    LogExecuted(this, ActionText("Return %s.", {value.ToString()}));
}

QString TReturnAction::GetCaption() const {
    return QStringLiteral("Return");
}
QString TReturnAction::GetHint() const {
    return QStringLiteral("Returns from function.");
}
QString TReturnAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Expression: %s", {m_expression})});
}

// ---------------------------------------------------------------- Call function

TCallFunctionAction::TCallFunctionAction(QObject* owner) : TFlowAction(owner) {}

void TCallFunctionAction::Execute() {
    TFlowProject* project = GetProject();
    TFlowAction* found = project->ActionByName(m_functionName);
    if (!found)
        throw Exception(QStringLiteral("Function %1 not found.").arg(m_functionName));
    auto* function = qobject_cast<TFunctionAction*>(found);
    if (!function)
        throw Exception(QStringLiteral("Invalid class typecast"));
    // Enabled flag and execute condition are not consulted; a call from inside the function
    // itself runs nothing (the wrapper's guard) and hands back the current result.
    function->SetCalled(true);
    function->Run();
    // The variable is looked up after the run, so what the children did stands even if this lookup
    // fails.
    project->VariableByName(m_assignToVar)->SetValue(function->FunctionResult());
    LogExecuted(this, ActionText("Function %s executed.", {m_functionName}));
}

QString TCallFunctionAction::GetCaption() const {
    return QStringLiteral("Call function");
}
QString TCallFunctionAction::GetHint() const {
    return QStringLiteral("Call function.");
}
QString TCallFunctionAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Call function: %s", {m_functionName})});
}

// ---------------------------------------------------------------- Run script function

TRunScriptFunctionAction::TRunScriptFunctionAction(QObject* owner) : TFlowAction(owner) {}

void TRunScriptFunctionAction::Execute() {
    TFlowProject* project = GetProject();
    // When the project does not use its script the call is left out, but the log entry is still
    // written.
    if (project->UseScript())
        project->CallScriptProcedure(m_functionName, this);
    LogExecuted(this, ActionText("%s executed.", {m_functionName}));
}

QString TRunScriptFunctionAction::GetCaption() const {
    return QStringLiteral("Run script function");
}
QString TRunScriptFunctionAction::GetHint() const {
    return QStringLiteral("Run script function.");
}
QString TRunScriptFunctionAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Function name %s", {m_functionName})});
}
