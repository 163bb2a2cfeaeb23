/*
 * Stores the target and its parameters as two separate texts, which the action expands and passes
 * on separately.
 */
#pragma once

// Opens a document, folder, address or program the way the desktop would.

#include "flow/FlowAction.h"

class TShellExecuteAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ExecuteString, Parameters: String")
    Q_PROPERTY(QString ExecuteString READ ExecuteString WRITE SetExecuteString)
    Q_PROPERTY(QString Parameters READ Parameters WRITE SetParameters)
public:
    // Q_INVOKABLE lets Qt's meta-object system construct the action without naming the class in
    // code.
    Q_INVOKABLE explicit TShellExecuteAction(QObject* owner = nullptr);

    QString ExecuteString() const { return m_executeString; }
    void SetExecuteString(const QString& text) { m_executeString = text; }
    QString Parameters() const { return m_parameters; }
    void SetParameters(const QString& text) { m_parameters = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 4; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Both texts may contain variable references, which are replaced in local copies on each run,
    // so the stored settings stay reusable.
    QString m_executeString;
    QString m_parameters;
};
