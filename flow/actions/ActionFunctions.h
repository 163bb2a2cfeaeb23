/*
 * Declares the actions for calling parts of a project by name. The Function type is where they
 * meet: its flag carries the call in and its result carries the value out, so the caller and the
 * Return need only a pointer to it and know nothing of each other. The script type stands apart
 * and keeps only a procedure name.
 */
#pragma once

// Functions inside a project: a Function runs its children only when a Call function calls
// it; a Return inside sets the value the call hands back. Run script function calls a
// procedure of the project script.

#include "core/Variant.h"
#include "flow/FlowAction.h"

class TFunctionAction : public TFlowActionContainer {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFunctionAction(QObject* owner = nullptr);

    bool Called() const { return m_called; }
    // Raised by the caller just before Run and lowered by Execute; setting it alone runs nothing.
    void SetCalled(bool value) { m_called = value; }
    // The value of the last Return that ran inside; never cleared, not even by a reset.
    Variant FunctionResult() const { return m_functionResult; }
    // Takes the place of the earlier value, so if Returns give 3 and then 5 in one run, the caller
    // gets 5.
    void SetFunctionResult(const Variant& value) { m_functionResult = value; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 101; }
    QString GetHint() const override;

private:
    bool m_called = false;
    // Outlives the run: if one call returned 5 and the next meets no Return, the next caller gets
    // 5 again.
    Variant m_functionResult;
};

// Keeps the expression as text; it is evaluated anew at each Execute, not when it is set.
class TReturnAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Expression: String")
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
public:
    Q_INVOKABLE explicit TReturnAction(QObject* owner = nullptr);

    QString Expression() const { return m_expression; }
    void SetExpression(const QString& text) { m_expression = text; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 100; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_expression;
};

class TCallFunctionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FunctionName: String")
    Q_PROPERTY(QString FunctionName READ FunctionName WRITE SetFunctionName)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TCallFunctionAction(QObject* owner = nullptr);

    QString FunctionName() const { return m_functionName; }
    void SetFunctionName(const QString& name) { m_functionName = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 101; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_functionName;
    // Must name a variable, because Execute looks it up at every call with no exemption for an
    // empty name.
    QString m_assignToVar;
};

class TRunScriptFunctionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FunctionName: String")
    Q_PROPERTY(QString FunctionName READ FunctionName WRITE SetFunctionName)
public:
    Q_INVOKABLE explicit TRunScriptFunctionAction(QObject* owner = nullptr);

    QString FunctionName() const { return m_functionName; }
    void SetFunctionName(const QString& name) { m_functionName = name; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 11; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_functionName;
};
