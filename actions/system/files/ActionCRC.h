/*
 * Declares a flow action with two settings, the file to read and the variable that receives its
 * checksum. Both are plain strings that are resolved only in Execute, so neither has to exist
 * while the action is being edited.
 */
#pragma once

// The CRC-32 of a file's bytes into a variable.

#include "flow/FlowAction.h"

class TCRCAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar, Source: String")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
public:
    Q_INVOKABLE explicit TCRCAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }
    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 93; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Used as a variable name exactly as stored, without expansion.
    QString m_assignToVar;
    // May contain variable references; Execute expands it to the file name.
    QString m_source;
};
