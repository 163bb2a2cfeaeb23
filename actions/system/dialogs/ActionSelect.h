#pragma once

// The Select action: offers a list of values to pick one from and puts it into a variable.

#include "flow/FlowAction.h"

class TSelectAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Prompt, AssignToVar: String; Values: TStrings")
    Q_PROPERTY(QString Prompt READ Prompt WRITE SetPrompt)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(QStringList Values READ Values WRITE SetValues)
public:
    Q_INVOKABLE explicit TSelectAction(QObject* owner = nullptr);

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
    int GetImageIndex() const override { return 5; }
    QString GetHint() const override;
    QString GetDescription() const override;
    TStoredRule IsStored(const char* propertyName) const override;

private:
    QString m_prompt;
    QString m_assignToVar;
    QStringList m_values;
};
