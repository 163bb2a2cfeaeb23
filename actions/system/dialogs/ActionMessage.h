#pragma once

// The Message action: shows a message or asks an OK/Cancel or Yes/No question, as the run
// mode allows, and puts 1 (OK, Yes) or 0 into a variable.

#include "flow/FlowAction.h"

namespace SystemTypes {
Q_NAMESPACE
// The buttons of the message box; the action acts on the first three and treats the others
// as mbbOK.
enum TMsgBoxButtons { mbbOK, mbbOKCancel, mbbYesNo, mbbYesNoCancel, mbbYesNoCancelAll };
Q_ENUM_NS(TMsgBoxButtons)
} // namespace SystemTypes

class TMessageAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Msg: String; Buttons: TMsgBoxButtons")
    Q_PROPERTY(QString Msg READ Msg WRITE SetMsg)
    Q_PROPERTY(SystemTypes::TMsgBoxButtons Buttons READ Buttons WRITE SetButtons)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool NoDialog READ NoDialog WRITE SetNoDialog)
public:
    Q_INVOKABLE explicit TMessageAction(QObject* owner = nullptr);

    QString Msg() const { return m_msg; }
    void SetMsg(const QString& text) { m_msg = text; }
    SystemTypes::TMsgBoxButtons Buttons() const { return m_buttons; }
    void SetButtons(SystemTypes::TMsgBoxButtons value) { m_buttons = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    bool NoDialog() const { return m_noDialog; }
    void SetNoDialog(bool value) { m_noDialog = value; }

    void Execute() override;
    // The window step, in the main thread.
    void ShowDialog();
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 8; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    void ExecuteOnConsole();
    // Sets the variable (when one is named) and logs the result word.
    void Answered(const QString& word, int value);

    QString m_msg;
    SystemTypes::TMsgBoxButtons m_buttons = SystemTypes::mbbOK;
    QString m_assignToVar;
    bool m_noDialog = false;
};
