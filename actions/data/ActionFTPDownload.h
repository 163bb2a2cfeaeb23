/*
 * Holds the settings of one download as Qt properties and leaves the work to Execute. The setters
 * only store what they are given, so they may be called in any order, but before Execute, which
 * takes no arguments. Host, Username and the other connection settings named in the script text
 * are not declared here; they come from TFTPAction.
 */
#pragma once

// Downloads the files of a remote folder that fit a mask, optionally from its sub-folders and
// only those newer than the local copies.

#include "ActionFTP.h"

class TFTPDownloadAction : public TFTPAction {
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
    // Invokable, so the action can be created through its meta-object, with or without an owner.
    Q_INVOKABLE explicit TFTPDownloadAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    bool IncludeSubFolders() const { return m_includeSubFolders; }
    void SetIncludeSubFolders(bool value) { m_includeSubFolders = value; }
    bool OnlyNewer() const { return m_onlyNewer; }
    void SetOnlyNewer(bool value) { m_onlyNewer = value; }
    bool BreakOnZeroFiles() const { return m_breakOnZeroFiles; }
    void SetBreakOnZeroFiles(bool value) { m_breakOnZeroFiles = value; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 30; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    QString m_destination;
    bool m_includeSubFolders = false;
    bool m_onlyNewer = false;
    // Has to agree with the default:BreakOnZeroFiles class info above, which gives the same false
    // as text.
    bool m_breakOnZeroFiles = false;
};
