/*
 * Runs the actions that create, test, reset and fill project variables. The actions store only
 * names, and each finds its variable through GetProject at execution, so the values live in the
 * project. VariableByName is used where the variable has to exist, FindVariable where its absence
 * is a normal answer. Define adds to the project's runtime variables, so for a name not yet known
 * it must run before the actions that assign to it.
 */
#include "ActionVariables.h"

#include "ActionCommon.h"
#include "flow/FlowProject.h"

#include <QUuid>

#include <chrono>
#include <random>

// ---------------------------------------------------------------- Expression

TExpressionAction::TExpressionAction(QObject* owner) : TFlowAction(owner) {}

// The expression is evaluated before the target variable is looked up, so an expression that
// throws leaves the variable alone, while an unknown variable is noticed only after the
// evaluation.
void TExpressionAction::Execute() {
    TFlowProject* project = GetProject();
    const Variant value = project->CalcExpression(m_expression);
    project->VariableByName(m_assignToVar)->SetValue(value);
    // Logged after the assignment, so the line appears only if both steps succeeded. The
    // expression is shown as entered, and the value goes through the project's LogText together
    // with the variable's name.
    LogExecuted(this, ActionText("Expression %s returns %s.",
                                 {m_expression, project->LogText(m_assignToVar, value)}));
}

QString TExpressionAction::GetCaption() const {
    return QStringLiteral("Expression");
}
QString TExpressionAction::GetHint() const {
    return QStringLiteral("Execute expression and assign result to variable.");
}
QString TExpressionAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Expression: %s", {m_expression}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}

// ---------------------------------------------------------------- Random

TRandomAction::TRandomAction(QObject* owner) : TFlowAction(owner) {}

// The generator is local to the call, so no sequence continues from one execution to the next.
void TRandomAction::Execute() {
    // Seeded from the clock on every run; a range below 1 gives 0.
    std::mt19937 generator(
        quint32(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    int value = 0;
    // uniform_int_distribution includes both ends, hence the minus one: a range of 10 gives 0 to
    // 9. The test also keeps out ranges of 0 and below, where the upper end would lie under the
    // lower one, which the distribution does not allow. A range of 1 has 0 as its only value and
    // needs no draw.
    if (m_range > 1)
        value = std::uniform_int_distribution<int>(0, m_range - 1)(generator);
    GetProject()->VariableByName(m_assignToVar)->SetValue(Variant(value));
}

QString TRandomAction::GetCaption() const {
    return QStringLiteral("Random");
}
QString TRandomAction::GetCategory() const {
    return QStringLiteral("Generators");
}
QString TRandomAction::GetHint() const {
    return QStringLiteral("Generate random number");
}
QString TRandomAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Generate random number between 0 and %d and assign to %s",
                                       {m_range, m_assignToVar})});
}

// ---------------------------------------------------------------- GUID

TGUIDAction::TGUIDAction(QObject* owner) : TFlowAction(owner) {}

void TGUIDAction::Execute() {
    // The result has braces and hyphens, 38 characters in all; toUpper is needed because QUuid
    // writes its hex digits in lower case.
    const QString text = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    GetProject()->VariableByName(m_assignToVar)->SetValue(Variant(text));
}

QString TGUIDAction::GetCaption() const {
    return QStringLiteral("GUID");
}
QString TGUIDAction::GetCategory() const {
    return QStringLiteral("Generators");
}
QString TGUIDAction::GetHint() const {
    return QStringLiteral("Generate GUID");
}
QString TGUIDAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Generate GUID and assign to %s", {m_assignToVar})});
}

// ---------------------------------------------------------------- Define variable

TDefineVariableAction::TDefineVariableAction(QObject* owner) : TFlowAction(owner) {}

void TDefineVariableAction::Execute() {
    // No check for an existing name: lookups find the first of two.
    TFlowVariable* variable = GetProject()->RuntimeVariables()->Add();
    // The entry is added first and named afterwards, with the name used as entered and no
    // variables replaced in it. Each execution adds another entry, so an action run in a loop of
    // three passes adds three of the same name.
    variable->SetVariableName(m_variableName);
    LogExecuted(this, ActionText("%s defined.", {m_variableName}));
}

QString TDefineVariableAction::GetCaption() const {
    return QStringLiteral("Define variable");
}
QString TDefineVariableAction::GetCategory() const {
    return QStringLiteral("Variables");
}
QString TDefineVariableAction::GetHint() const {
    return QStringLiteral("Define new runtime variable.");
}
QString TDefineVariableAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Variable %s", {m_variableName})});
}

// ---------------------------------------------------------------- Is variable defined

TIsVariableDefinedAction::TIsVariableDefinedAction(QObject* owner) : TFlowActionContainer(owner) {}

void TIsVariableDefinedAction::Execute() {
    // A missing variable is a normal outcome here: the children are skipped and nothing is raised.
    if (!GetProject()->FindVariable(m_variableName)) {
        LogExecuted(this, ActionText("%s is not defined.", {m_variableName}));
        return;
    }
    ExecuteChildren();
    // Written after the children have run, so their own log lines come first, and if a child
    // throws this line is not logged.
    LogExecuted(this, ActionText("%s is defined.", {m_variableName}));
}

QString TIsVariableDefinedAction::GetCaption() const {
    return QStringLiteral("Is variable defined");
}
QString TIsVariableDefinedAction::GetCategory() const {
    return QStringLiteral("Variables");
}
QString TIsVariableDefinedAction::GetHint() const {
    return QStringLiteral("Is variable defined.");
}
QString TIsVariableDefinedAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Variable %s", {m_variableName})});
}

// ---------------------------------------------------------------- Reset variable

TResetVariableAction::TResetVariableAction(QObject* owner) : TFlowAction(owner) {}

void TResetVariableAction::Execute() {
    TFlowVariable* variable = GetProject()->VariableByName(m_variableName);
    variable->ResetValue();
    // The value is read back after the reset, so the log shows what the variable now holds, not
    // what it held before.
    LogExecuted(this, ActionText("%s reset to %s.",
                                 {m_variableName, variable->LogText(variable->GetValue())}));
}

QString TResetVariableAction::GetCaption() const {
    return QStringLiteral("Reset variable");
}
QString TResetVariableAction::GetCategory() const {
    return QStringLiteral("Variables");
}
QString TResetVariableAction::GetHint() const {
    return QStringLiteral("Reset variable to default value.");
}
// The same text as the Define and Is defined actions give; the caption is what tells the three
// apart.
QString TResetVariableAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Variable %s", {m_variableName})});
}
