#pragma once

// The TCP/IP trigger: a TCP server of its own; every line of text that arrives fires a run
// with the line in a project variable. It listens on the loopback address unless the program
// INI says otherwise, and holds further lines back while too many of its runs are going.

#include "WatchingTrigger.h"

#include <QList>
#include <QPointer>

#include <memory>

class QTcpServer;
class QTcpSocket;

// Settings of the TCP/IP triggers from the section "TcpIpTrigger" of the program INI.
struct TTcpIpTriggerSettings {
    // Listen on every address of the computer rather than on the loopback address only.
    bool ListenOnAllAddresses = false;
    // Runs of one trigger going at once; lines beyond wait (unread) until one ends.
    int MaxRunsInFlight = 8;
    // A longer line closes its connection.
    qint64 MaxLineLength = 1024 * 1024;

    static TTcpIpTriggerSettings FromIni();
};

class TTcpIpTrigger : public TWatchingTrigger {
    Q_OBJECT
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool Answer READ Answer WRITE SetAnswer)
    Q_PROPERTY(QString AnswerVar READ AnswerVar WRITE SetAnswerVar)
public:
    Q_INVOKABLE explicit TTcpIpTrigger(QObject* owner = nullptr);
    ~TTcpIpTrigger() override;

    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 6; }

    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& value) { m_assignToVar = value; }
    bool Answer() const { return m_answer; }
    void SetAnswer(bool value) { m_answer = value; }
    QString AnswerVar() const { return m_answerVar; }
    void SetAnswerVar(const QString& value) { m_answerVar = value; }

    // Read when the trigger starts listening; tests set their own.
    void SetSettings(const TTcpIpTriggerSettings& settings) { m_settings = settings; }
    const TTcpIpTriggerSettings& Settings() const { return m_settings; }
    bool Listening() const;
    // The port listened on (Port, or the one chosen for Port 0); 0 when not listening.
    int ServerPort() const;
    int RunsInFlight() const { return m_runsInFlight; }

protected:
    void UpdateWatch() override;

private:
    void Accept();
    // Fires for waiting lines while runs may start.
    void HandleLines();
    void FireLine(const QString& line);
    void Drop(QTcpSocket* socket);

    int m_port = 0;
    QString m_assignToVar;
    bool m_answer = false;
    QString m_answerVar;

    TTcpIpTriggerSettings m_settings;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_connections;
    int m_runsInFlight = 0;
};
