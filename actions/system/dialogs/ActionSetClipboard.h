/*
 * Declares a flow action with a single setting, the text, which is kept unexpanded so that each
 * run uses the values the variables have then.
 */
#pragma once

// The SetClipboard action: puts a text onto the clipboard.

#include "flow/FlowAction.h"

class TSetClipboardAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Text: String")
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    Q_INVOKABLE explicit TSetClipboardAction(QObject* owner = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 99; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // May hold variable references; Execute expands them into temporary strings and does not write
    // back here.
    QString m_text;
};
