#pragma once

// Sends one line of text to a TCP server and can keep the one-line answer in a variable.

#include "flow/FlowAction.h"

class TTcpIpAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Host, Send, AssignToVar: String; Port: Integer; Answer: Boolean")
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Send READ Send WRITE SetSend)
    Q_PROPERTY(bool Answer READ Answer WRITE SetAnswer)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TTcpIpAction(QObject* owner = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString& text) { m_host = text; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString Send() const { return m_send; }
    void SetSend(const QString& text) { m_send = text; }
    bool Answer() const { return m_answer; }
    void SetAnswer(bool value) { m_answer = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    // Milliseconds the action waits for the connection and for the answer line.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 67; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_host;
    int m_port = 47112; // the trigger server's TCP trigger listens there by default
    QString m_send;
    bool m_answer = false;
    QString m_assignToVar;
    int m_timeout;
};
