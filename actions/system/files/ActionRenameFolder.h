/*
 * Declares the folder rename action, with source and destination as Qt properties; it has no
 * overwrite setting, because a run refuses a destination that exists.
 */
#pragma once

// Renames or moves a folder within its file system.

#include "flow/FlowAction.h"

class TRenameFolderAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
public:
    Q_INVOKABLE explicit TRenameFolderAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 76; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Kept with variable references in it; Execute expands both paths into local copies and leaves
    // these fields alone.
    QString m_source;
    QString m_destination;
};
