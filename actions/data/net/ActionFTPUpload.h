#pragma once

// Uploads the local files that fit a mask into a remote folder (made when missing), optionally
// with the local sub-folders and only files newer than the remote ones.

#include "ActionFTP.h"

class TFTPUploadAction : public TFTPTransferAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Host, Username, Password: String; Port: Integer; "
                                    "Passive: Boolean; Source, Destination: String; "
                                    "IncludeSubFolders: Boolean")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(bool IncludeSubFolders READ IncludeSubFolders WRITE SetIncludeSubFolders)
    Q_PROPERTY(bool OnlyNewer READ OnlyNewer WRITE SetOnlyNewer)
    Q_PROPERTY(bool BreakOnZeroFiles READ BreakOnZeroFiles WRITE SetBreakOnZeroFiles)
    Q_CLASSINFO("default:IncludeSubFolders", "false")
    Q_CLASSINFO("default:BreakOnZeroFiles", "false")
public:
    Q_INVOKABLE explicit TFTPUploadAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 31; }
    QString GetHint() const override;
};

class TFtpClient;
// Makes the folder in the client's current folder unless a folder of that name (ignoring
// case; a name without a size) is there, then changes into it (by the name found).
void EnterFtpFolder(TFtpClient* client, const QString& name);
