#pragma once

// Runs a command line the user wrote through the shell, logs what it prints and can keep the
// output in a variable.

#include "flow/FlowAction.h"

class TCmdAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Cmd, Parameters: String")
    Q_PROPERTY(QString Cmd READ Cmd WRITE SetCmd)
    Q_PROPERTY(QString Parameters READ Parameters WRITE SetParameters)
    Q_PROPERTY(QString OutputToVar READ OutputToVar WRITE SetOutputToVar)
    // Off by default, so that projects that do not ask for it read and run as before.
    Q_PROPERTY(bool CheckExitCode READ CheckExitCode WRITE SetCheckExitCode)
    Q_CLASSINFO("default:CheckExitCode", "false")
public:
    Q_INVOKABLE explicit TCmdAction(QObject* owner = nullptr);

    QString Cmd() const { return m_cmd; }
    void SetCmd(const QString& text) { m_cmd = text; }
    QString Parameters() const { return m_parameters; }
    void SetParameters(const QString& text) { m_parameters = text; }
    QString OutputToVar() const { return m_outputToVar; }
    void SetOutputToVar(const QString& text) { m_outputToVar = text; }
    bool CheckExitCode() const { return m_checkExitCode; }
    void SetCheckExitCode(bool value) { m_checkExitCode = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 105; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_cmd;
    QString m_parameters;
    QString m_outputToVar;
    bool m_checkExitCode = false;
};
