#pragma once

// Synchronizes a JediVCS project with its command-line client.

#include "flow/FlowAction.h"

class TSynchronizeJediVcsAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "JvcsApp, Server, Port, UserName, Password, ProjectName: String")
    Q_PROPERTY(QString JvcsApp READ JvcsApp WRITE SetJvcsApp)
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(QString Port READ Port WRITE SetPort)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString ProjectName READ ProjectName WRITE SetProjectName)
public:
    Q_INVOKABLE explicit TSynchronizeJediVcsAction(QObject* owner = nullptr);

    QString JvcsApp() const { return m_jvcsApp; }
    void SetJvcsApp(const QString& text) { m_jvcsApp = text; }
    QString Server() const { return m_server; }
    void SetServer(const QString& text) { m_server = text; }
    QString Port() const { return m_port; }
    void SetPort(const QString& text) { m_port = text; }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& text) { m_userName = text; }
    // Coded while the project file is written; a coded value is decoded while it is read, a
    // plain one (older files) is taken as it stands.
    QString Password() const;
    void SetPassword(const QString& text);
    QString ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& text) { m_projectName = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 46; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_jvcsApp;
    QString m_server;
    QString m_port;
    QString m_userName;
    QString m_password;
    QString m_projectName;
};

// The arguments of the client after its path: the server with its port, the user, the
// password and then the command's own arguments.
QStringList JediVcsArguments(const QString& server, const QString& port, const QString& user,
                             const QString& password, const QStringList& command);
// The project names of the client's "/listprojects" output.
QStringList JediVcsProjectNames(const QStringList& lines);
