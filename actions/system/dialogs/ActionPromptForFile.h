/*
 * Declares a flow action whose settings are Qt properties, so code that works through the
 * meta-object can read and write them by name. The setters store what they are given and check
 * nothing, so the properties may be set in any order before a run. Execute is the entry point of a
 * run, and ShowDialog is kept apart from it because windows may be touched only in the main
 * thread.
 */
#pragma once

// The Prompt for file or folder action: asks for a file (to open or to save) or a folder and
// puts the answer into a variable.

#include "flow/FlowAction.h"

class TPromptForFileOrFolderAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "PromptForFile: Boolean; Filter, InitialDir, AssignToVar: String; "
                "Multiselect, SaveDialog: Boolean")
    Q_PROPERTY(bool PromptForFile READ PromptForFile WRITE SetPromptForFile)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool Multiselect READ Multiselect WRITE SetMultiselect)
    Q_PROPERTY(bool SaveDialog READ SaveDialog WRITE SetSaveDialog)
public:
    // Q_INVOKABLE lets the meta-object create the action without the caller naming the class; the
    // default owner makes a call without arguments possible.
    Q_INVOKABLE explicit TPromptForFileOrFolderAction(QObject* owner = nullptr);

    bool PromptForFile() const { return m_promptForFile; }
    void SetPromptForFile(bool value) { m_promptForFile = value; }
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& text) { m_filter = text; }
    QString InitialDir() const { return m_initialDir; }
    void SetInitialDir(const QString& text) { m_initialDir = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    bool Multiselect() const { return m_multiselect; }
    void SetMultiselect(bool value) { m_multiselect = value; }
    bool SaveDialog() const { return m_saveDialog; }
    void SetSaveDialog(bool value) { m_saveDialog = value; }

    void Execute() override;
    // The window step, in the main thread.
    void ShowDialog();
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 33; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // A new action asks for one existing file: file rather than folder, single choice, and no save
    // dialog.
    bool m_promptForFile = true;
    QString m_filter;
    QString m_initialDir;
    QString m_assignToVar;
    bool m_multiselect = false;
    bool m_saveDialog = false;
};
