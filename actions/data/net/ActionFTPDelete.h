/*
 * Holds the source text and the zero-files rule of the FTP delete action, on top of the connection
 * settings it inherits.
 */
#pragma once

// Deletes the files of a remote folder that fit a mask.

#include "ActionFTP.h"

class TFTPDeleteAction : public TFTPAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Host, Username, Password: String; Port: Integer; "
                                    "Passive: Boolean; Source: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(bool BreakOnZeroFiles READ BreakOnZeroFiles WRITE SetBreakOnZeroFiles)
    Q_CLASSINFO("default:BreakOnZeroFiles", "false")
public:
    Q_INVOKABLE explicit TFTPDeleteAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    bool BreakOnZeroFiles() const { return m_breakOnZeroFiles; }
    void SetBreakOnZeroFiles(bool value) { m_breakOnZeroFiles = value; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 103; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Kept with its variables unexpanded; they are replaced at each run, so the description shows
    // the text as it was entered.
    QString m_source;
    // When true, a run that deletes nothing throws instead of logging a count of 0.
    bool m_breakOnZeroFiles = false;
};
