#pragma once

// Maps a drive letter to a network share (see platform/drives/DriveMap.h for what a letter is
// here). The password stands coded in project files; plain values of older files still read.

#include "flow/FlowAction.h"

class TMapNetworkDriveAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Drive, Folder: String; Reconnect: Boolean; UserName, Password: String")
    Q_PROPERTY(QString Drive READ Drive WRITE SetDrive)
    Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
    Q_PROPERTY(bool Reconnect READ Reconnect WRITE SetReconnect)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
public:
    Q_INVOKABLE explicit TMapNetworkDriveAction(QObject* owner = nullptr);

    QString Drive() const { return m_drive; }
    void SetDrive(const QString& text) { m_drive = text; }
    QString Folder() const { return m_folder; }
    void SetFolder(const QString& text) { m_folder = text; }
    bool Reconnect() const { return m_reconnect; }
    void SetReconnect(bool value) { m_reconnect = value; }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& text) { m_userName = text; }
    // Coded while the project is written, decoded while it is read; plain otherwise.
    QString Password() const;
    void SetPassword(const QString& text);
    QString PlainPassword() const { return m_password; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 36; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_drive;
    QString m_folder;
    bool m_reconnect = false;
    QString m_userName;
    QString m_password; // always plain
};
