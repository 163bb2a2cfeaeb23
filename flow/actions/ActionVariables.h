/*
 * Each class pairs a few stored settings with an Execute override that does the work when the
 * action runs. The settings are Qt properties, so code that has just the meta-object can read and
 * write them by name, and the invokable constructors let it create the objects too. The
 * ScriptProperties class info repeats the property names with a type for each, so a renamed, added
 * or removed property has to be changed in both places. Setters store what they are given, which
 * leaves checking and evaluating to the moment of use.
 */
#pragma once

// Actions that compute values into variables and manage run-time variables.

#include "flow/FlowAction.h"

// Unlike the other classes here it declares no GetCategory of its own, so the category inherited
// from TFlowAction applies.
class TExpressionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Expression, AssignToVar: String")
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TExpressionAction(QObject* owner = nullptr);

    QString Expression() const { return m_expression; }
    // Stored unparsed: a malformed expression is accepted here and can first matter when it is
    // used.
    void SetExpression(const QString& text) { m_expression = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 4; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_expression;
    QString m_assignToVar;
};

// In the class info a semicolon parts groups of different types, here Range: Integer from
// AssignToVar: String, while a comma joins names of one type, as in TExpressionAction.
class TRandomAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Range: Integer; AssignToVar: String")
    Q_PROPERTY(int Range READ Range WRITE SetRange)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TRandomAction(QObject* owner = nullptr);

    int Range() const { return m_range; }
    // Takes zero and negative values as they come, so Execute cannot count on a positive range.
    void SetRange(int value) { m_range = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    // Shares picture 79 with TGUIDAction; the number is an index into the action image tables of
    // DMFlow.cpp.
    int GetImageIndex() const override { return 79; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // A new action has range 0 until the property is set.
    int m_range = 0;
    QString m_assignToVar;
};

class TGUIDAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar: String")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TGUIDAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 79; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_assignToVar;
};

class TDefineVariableAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "VariableName: String")
    Q_PROPERTY(QString VariableName READ VariableName WRITE SetVariableName)
public:
    Q_INVOKABLE explicit TDefineVariableAction(QObject* owner = nullptr);

    QString VariableName() const { return m_variableName; }
    void SetVariableName(const QString& name) { m_variableName = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 85; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_variableName;
};

// The one class here built on TFlowActionContainer, so code that tests for containers treats it
// differently from its neighbours.
class TIsVariableDefinedAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "VariableName: String")
    Q_PROPERTY(QString VariableName READ VariableName WRITE SetVariableName)
public:
    Q_INVOKABLE explicit TIsVariableDefinedAction(QObject* owner = nullptr);

    QString VariableName() const { return m_variableName; }
    void SetVariableName(const QString& name) { m_variableName = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 85; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_variableName;
};

class TResetVariableAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "VariableName: String")
    Q_PROPERTY(QString VariableName READ VariableName WRITE SetVariableName)
public:
    Q_INVOKABLE explicit TResetVariableAction(QObject* owner = nullptr);

    QString VariableName() const { return m_variableName; }
    void SetVariableName(const QString& name) { m_variableName = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 95; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_variableName;
};
