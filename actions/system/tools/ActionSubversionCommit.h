/*
 * Declares an action that keeps the client program and the folder as scriptable texts for one
 * commit run.
 */
#pragma once

// Commits a Subversion working copy and counts the files sent.

#include "flow/FlowAction.h"

class TCommitSubversionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "SvnApp, Folder: String")
    Q_PROPERTY(QString SvnApp READ SvnApp WRITE SetSvnApp)
    Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
public:
    Q_INVOKABLE explicit TCommitSubversionAction(QObject* owner = nullptr);

    QString SvnApp() const { return m_svnApp; }
    void SetSvnApp(const QString& text) { m_svnApp = text; }
    QString Folder() const { return m_folder; }
    void SetFolder(const QString& text) { m_folder = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 47; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_svnApp;
    // Kept as typed, variables included: GetDescription shows this text, while Execute replaces
    // the variables anew in each run.
    QString m_folder;
};
