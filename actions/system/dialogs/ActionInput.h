#pragma once

// The Input action: asks for a text and puts it into a variable.

#include "flow/FlowAction.h"

class TInputAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Prompt, AssignToVar: String")
    Q_PROPERTY(QString Prompt READ Prompt WRITE SetPrompt)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TInputAction(QObject* owner = nullptr);

    QString Prompt() const { return m_prompt; }
    void SetPrompt(const QString& text) { m_prompt = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    // The window step, in the main thread.
    void ShowDialog();
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 5; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_prompt;
    QString m_assignToVar;
};
