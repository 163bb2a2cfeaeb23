/*
 * Holds the remote folder and the name of the variable that receives the listing; host and login
 * settings are inherited.
 */
#pragma once

// Lists the files of a remote folder into a variable, one name a line.

#include "ActionFTP.h"

class TFTPListAction : public TFTPAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Host, Username, Password: String; Port: Integer; "
                                    "Passive: Boolean; Source, AssignToVar: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TFTPListAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 30; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // A folder only, relative to the login folder; its variables are replaced at each run.
    QString m_source;
    // Looked up only after the listing is done, so the connection is made before the variable is
    // needed.
    QString m_assignToVar;
};
