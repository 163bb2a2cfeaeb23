#pragma once

// The Check list action: offers a list of values to tick several of and puts the ticked ones,
// each followed by ";", into a variable.

#include "flow/FlowAction.h"

class TCheckListAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Prompt, AssignToVar: String; Values: TStrings")
    Q_PROPERTY(QString Prompt READ Prompt WRITE SetPrompt)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(QStringList Values READ Values WRITE SetValues)
public:
    Q_INVOKABLE explicit TCheckListAction(QObject* owner = nullptr);

    QString Prompt() const { return m_prompt; }
    void SetPrompt(const QString& text) { m_prompt = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    const QStringList& Values() const { return m_values; }
    void SetValues(const QStringList& lines) { m_values = lines; }

    void Execute() override;
    // The window step, in the main thread.
    void ShowDialog();
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 84; }
    QString GetHint() const override;
    QString GetDescription() const override;
    TStoredRule IsStored(const char* propertyName) const override;

private:
    QString m_prompt;
    QString m_assignToVar;
    QStringList m_values;
};

// The checked values in list order, each followed by ";" (empty when none is checked).
QString CheckedValuesText(const QStringList& values, const QList<bool>& checked);
// Which values a text of values separated by ";" checks: for each part, the first value equal
// to it ignoring case; parts that match no value are ignored.
QList<bool> CheckedByText(const QStringList& values, const QString& text);
