/*
 * Declares the iterator over the lines of a text file; it builds on TFlowActionIterator, whose
 * ExecuteIteration it calls for each line.
 */
#pragma once

// Runs its children once for each line of a text file.

#include "flow/FlowAction.h"

class TTxtFileIteratorAction : public TFlowActionIterator {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, AssignToVar: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TTxtFileIteratorAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 34; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // The file path as entered; its variables are replaced once, before the first line, so
    // children that change them don't redirect a running loop.
    QString m_source;
    // May be empty, in which case the lines are not stored.
    QString m_assignToVar;
};
