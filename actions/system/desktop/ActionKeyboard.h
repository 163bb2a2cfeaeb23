#pragma once

// Types a key text (see platform/x11/KeyText.h) into the window that has the keyboard focus.

#include "flow/FlowAction.h"

class TKeyboardAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Text: String")
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    Q_INVOKABLE explicit TKeyboardAction(QObject* owner = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 71; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_text;
};
