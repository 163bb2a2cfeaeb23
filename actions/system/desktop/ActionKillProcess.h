#pragma once

// Ends every running process whose executable has the given name or path, ignoring case.

#include "flow/FlowAction.h"

class TKillTaskAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "TaskName: String")
    Q_PROPERTY(QString TaskName READ TaskName WRITE SetTaskName)
public:
    Q_INVOKABLE explicit TKillTaskAction(QObject* owner = nullptr);

    QString TaskName() const { return m_taskName; }
    void SetTaskName(const QString& text) { m_taskName = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 62; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_taskName;
};
