/*
 * Holds just the name of the target variable. Execute resolves that name on each run, so the
 * variable need not exist yet when the property is set.
 */
#pragma once

// The GetClipboard action: copies the text on the clipboard into a variable.

#include "flow/FlowAction.h"

class TGetClipboardAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar: String")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TGetClipboardAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    // The index is fixed for the class and does not depend on the action's settings.
    int GetImageIndex() const override { return 99; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_assignToVar;
};
