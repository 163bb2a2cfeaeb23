/*
 * Declares the action that gives a file a new path; source, destination and the overwrite choice
 * are Qt properties that a run hands on to the move.
 */
#pragma once

// Renames or moves a file.

#include "flow/FlowAction.h"

class TRenameFileAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination: String; Overwrite: Boolean")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(bool Overwrite READ Overwrite WRITE SetOverwrite)
public:
    Q_INVOKABLE explicit TRenameFileAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    bool Overwrite() const { return m_overwrite; }
    void SetOverwrite(bool value) { m_overwrite = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 77; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Both paths are kept as entered and expanded in Execute, so the getters return the unexpanded
    // text.
    QString m_source;
    QString m_destination;
    // Off by default: a destination that already exists then makes the action fail and is left as
    // it was.
    bool m_overwrite = false;
};
