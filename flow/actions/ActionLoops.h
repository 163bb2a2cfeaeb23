/*
 * Declares the loop, break and sleep actions as Qt classes whose settings are properties,
 * reachable by name through the meta-object. The setters only store their value, without checks,
 * so an unusual setting is met first when the action executes. For and While carry a break flag,
 * while the Variable iterator derives from the iterator base and has none. The ScriptProperties
 * strings repeat property names and types as text, so a renamed property has to be changed there
 * and in DeclareFlowActionScriptClasses too.
 */
#pragma once

// Loops, Break and Sleep. For and While are containers with a break flag of their own that
// ends them before their next pass; the Variable iterator is an iterator, which a break ends
// at once.

#include "flow/FlowAction.h"

// The two default entries repeat the initial values of m_startValue and m_step, 0 and 1, and have
// to change along with them. EndValue has no such entry, though its field starts at 0 as well.
class TForLoopAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "StartValue, EndValue, Step: Integer; AssignToVar: String; BreakLoop: Boolean")
    Q_PROPERTY(int StartValue READ StartValue WRITE SetStartValue)
    Q_PROPERTY(int EndValue READ EndValue WRITE SetEndValue)
    Q_PROPERTY(int Step READ Step WRITE SetStep)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool BreakLoop READ BreakLoop WRITE SetBreakLoop)
    Q_CLASSINFO("default:StartValue", "0")
    Q_CLASSINFO("default:Step", "1")
public:
    // Q_INVOKABLE lets the meta-object create the action through newInstance, without a
    // compile-time call to this constructor; the other action classes here do the same.
    Q_INVOKABLE explicit TForLoopAction(QObject* owner = nullptr);

    int StartValue() const { return m_startValue; }
    void SetStartValue(int value) { m_startValue = value; }
    int EndValue() const { return m_endValue; }
    void SetEndValue(int value) { m_endValue = value; }
    int Step() const { return m_step; }
    // Any int is kept as given, zero and negative values included.
    void SetStep(int value) { m_step = value; }
    QString AssignToVar() const { return m_assignToVar; }
    // Holds the name of a variable, not its value, so nothing is looked up when the property is
    // set.
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    bool BreakLoop() const { return m_breakLoop; }
    void SetBreakLoop(bool value) { m_breakLoop = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 24; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    int m_startValue = 0;
    int m_endValue = 0;
    int m_step = 1;
    QString m_assignToVar;
    // Reached from outside through the BreakLoop property, which is declared to the script as
    // writable.
    bool m_breakLoop = false;
};

// BreakLoop is marked STORED false here, unlike in the For loop, so a serializer that honours the
// mark leaves the flag out of the saved action.
class TWhileLoopAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Expression: String; BreakLoop: Boolean")
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(bool BreakLoop READ BreakLoop WRITE SetBreakLoop STORED false)
public:
    Q_INVOKABLE explicit TWhileLoopAction(QObject* owner = nullptr);

    // Kept as unparsed text: a faulty expression is accepted here and can show up only when it is
    // evaluated.
    QString Expression() const { return m_expression; }
    void SetExpression(const QString& text) { m_expression = text; }
    bool BreakLoop() const { return m_breakLoop; }
    void SetBreakLoop(bool value) { m_breakLoop = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 24; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_expression;
    bool m_breakLoop = false;
};

class TVariableIteratorAction : public TFlowActionIterator {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Delimiter, AssignToVar: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Delimiter READ Delimiter WRITE SetDelimiter)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TVariableIteratorAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& name) { m_source = name; }
    // A string, not a single character, so a separator such as ", " is possible. By the rules
    // given for SplitDelimited at the end, "a,,b," with "," gives a, an empty item and b.
    QString Delimiter() const { return m_delimiter; }
    void SetDelimiter(const QString& text) { m_delimiter = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 86; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    QString m_delimiter;
    QString m_assignToVar;
};

// Carries no setting that names the loop to end.
class TBreakAction : public TFlowAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBreakAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 15; }
    QString GetHint() const override;
    QString GetDescription() const override;
};

// Alone among the classes here it does not override GetCategory, so it falls under the category
// that TFlowAction returns.
class TSleepAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Interval: Integer")
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
public:
    Q_INVOKABLE explicit TSleepAction(QObject* owner = nullptr);

    int Interval() const { return m_interval; }
    void SetInterval(int value) { m_interval = value; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 6; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    int m_interval = 0;
};

// Splits a delimited text from the left: a delimiter at the very end adds no empty item, two
// in a row give one; an empty delimiter leaves the whole text as one item.
QStringList SplitDelimited(const QString& text, const QString& delimiter);
