/*
 * Declares the containers that decide whether their child actions run, with the values they share.
 * If publishes Condition, and Switch publishes Result and CaseExecuted; Else and Case find these
 * through their previous or parent action and cast it to the expected class. The shared values
 * belong to the last execution, so they are readable by scripts but kept out of the stored
 * project.
 */
#pragma once

// Branching and grouping: If, Else, Switch with its Cases, and Group.

#include "core/Variant.h"
#include "flow/FlowAction.h"

class TIfAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Expression: String; Condition: Boolean read")
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(bool Condition READ Condition STORED false)
public:
    // Q_INVOKABLE lets the action be created through its meta-object, without code that names the
    // class.
    Q_INVOKABLE explicit TIfAction(QObject* owner = nullptr);

    QString Expression() const { return m_expression; }
    void SetExpression(const QString& text) { m_expression = text; }
    // The truth value of the last evaluation; no reset clears it.
    bool Condition() const { return m_condition; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 7; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_expression;
    bool m_condition = false;
};

// Holds no state of its own: it reads Condition from an If right before it, or else CaseExecuted
// from the Switch around it.
class TElseAction : public TFlowActionContainer {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TElseAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 18; }
    QString GetHint() const override;
};

class TSwitchAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Expression: String; Result: Variant read; CaseExecuted: Boolean read")
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(Variant Result READ Result STORED false)
    Q_PROPERTY(bool CaseExecuted READ CaseExecuted STORED false)
public:
    Q_INVOKABLE explicit TSwitchAction(QObject* owner = nullptr);

    QString Expression() const { return m_expression; }
    void SetExpression(const QString& text) { m_expression = text; }
    // Holds the value of the last successful evaluation; it is Empty before the first one.
    Variant Result() const { return m_result; }
    bool CaseExecuted() const { return m_caseExecuted; }
    // For a matching Case to call while the Switch runs its children. The property has no WRITE
    // part, so this is not reachable as a property.
    void SetCaseExecuted(bool value) { m_caseExecuted = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 7; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_expression;
    Variant m_result;
    bool m_caseExecuted = false;
};

// The value may be of any variant type, but it is compared as text after its variables are
// replaced. Integer 5 and the text "5" therefore act alike as Case values.
class TCaseAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Value: Variant")
    Q_PROPERTY(Variant Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TCaseAction(QObject* owner = nullptr);

    Variant Value() const { return m_value; }
    void SetValue(const Variant& value) { m_value = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 57; }
    QString GetHint() const override;
    QString GetDescription() const override;
    TStoredRule IsStored(const char* propertyName) const override;

private:
    Variant m_value;
};

// Adds no Execute and no condition, so its children run as the base container runs them.
class TGroupAction : public TFlowActionContainer {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGroupAction(QObject* owner = nullptr);

    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 0; }
    QString GetHint() const override;
};

// Whether a Switch result equals a Case text by the variant rules: texts compare exactly,
// numbers numerically, Booleans and dates after reading the text as one. A text that cannot
// be read as the needed kind raises the conversion error.
bool SwitchResultMatches(const Variant& result, const QString& text);
