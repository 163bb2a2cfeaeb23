#pragma once

// Downloads the files of a remote folder that fit a mask, optionally from its sub-folders and
// only those newer than the local copies.

#include "ActionFTP.h"

class TFTPDownloadAction : public TFTPTransferAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Host, Username, Password: String; Port: Integer; "
                                    "Passive: Boolean; Source, Destination: String; "
                                    "IncludeSubFolders: Boolean")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(bool IncludeSubFolders READ IncludeSubFolders WRITE SetIncludeSubFolders)
    Q_PROPERTY(bool OnlyNewer READ OnlyNewer WRITE SetOnlyNewer)
    Q_PROPERTY(bool BreakOnZeroFiles READ BreakOnZeroFiles WRITE SetBreakOnZeroFiles)
    Q_CLASSINFO("default:BreakOnZeroFiles", "false")
public:
    Q_INVOKABLE explicit TFTPDownloadAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 30; }
    QString GetHint() const override;
};
