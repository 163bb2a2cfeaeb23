#pragma once

// A path text with its extension changed, into a variable.

#include "flow/FlowAction.h"

class TChangeExtensionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar, Source, NewExtension: String")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString NewExtension READ NewExtension WRITE SetNewExtension)
public:
    Q_INVOKABLE explicit TChangeExtensionAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }
    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString NewExtension() const { return m_newExtension; }
    void SetNewExtension(const QString& text) { m_newExtension = text; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 40; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_assignToVar;
    QString m_source;
    QString m_newExtension;
};

// The text up to its extension (the last "." after the last folder separator), or all of it
// when it has none, followed by extension.
QString ChangeFileExtension(const QString& text, const QString& extension);
