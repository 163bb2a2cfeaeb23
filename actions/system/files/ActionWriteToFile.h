#pragma once

// Adds one text, followed by a line break, to the end of a text file. It holds children like
// any container, but its own run does not run them.

#include "flow/FlowAction.h"

class TWriteToFileAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Text: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    Q_INVOKABLE explicit TWriteToFileAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 13; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_text;
};
