/*
 * Declares a flow action with one setting, the script path, which is kept as it was typed: RCFile
 * returns the unexpanded text, and variables in it are replaced only when Execute runs, by the
 * project's values at that moment.
 */
#pragma once

// Compiles a resource script with the resource compiler.

#include "flow/FlowAction.h"

class TCompileResAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "RCFile: String")
    Q_PROPERTY(QString RCFile READ RCFile WRITE SetRCFile)
public:
    Q_INVOKABLE explicit TCompileResAction(QObject* owner = nullptr);

    QString RCFile() const { return m_rcFile; }
    void SetRCFile(const QString& value) { m_rcFile = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 44; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_rcFile;
};
