/*
 * Two file actions that keep their file name as raw text and let the running project replace the
 * variables in it when Execute runs, so one action can address different files over time. Both
 * report failure by exception.
 */
#pragma once

// Actions that reach beyond the running project: run another project file to its end, or
// save the running project to a file.

#include "flow/FlowAction.h"

class TExecuteProjectAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source: String")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
public:
    Q_INVOKABLE explicit TExecuteProjectAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& fileName) { m_source = fileName; }

    // Throws if the nested run ended in error. Up to 32 such runs may be nested on one thread; a
    // further one throws before anything is loaded.
    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 11; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
};

class TSaveProjectAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Destination: String")
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
public:
    Q_INVOKABLE explicit TSaveProjectAction(QObject* owner = nullptr);

    QString Destination() const { return m_destination; }
    void SetDestination(const QString& fileName) { m_destination = fileName; }

    // The new file name stays with the project after a successful save; a failed save restores the
    // old name and rethrows.
    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 96; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_destination;
};
