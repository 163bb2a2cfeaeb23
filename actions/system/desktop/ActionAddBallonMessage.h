#pragma once

// Adds a line to the project's balloon text, which the trigger server shows after a run.

#include "flow/FlowAction.h"

class TAddBallonMessageAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Msg: String")
    Q_PROPERTY(QString Msg READ Msg WRITE SetMsg)
public:
    Q_INVOKABLE explicit TAddBallonMessageAction(QObject* owner = nullptr);

    QString Msg() const { return m_msg; }
    void SetMsg(const QString& text) { m_msg = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 102; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_msg;
};
