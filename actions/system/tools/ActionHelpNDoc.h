/*
 * Declares an action with two settings, the program to start and the project to compile. The
 * switches for compiling silently are fixed in Execute and are not properties.
 */
#pragma once

// Compiles a HelpNDoc project.

#include "flow/FlowAction.h"

class THelpNDocAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "HelpmanApp, ProjectName: String")
    Q_PROPERTY(QString HelpmanApp READ HelpmanApp WRITE SetHelpmanApp)
    Q_PROPERTY(QString ProjectName READ ProjectName WRITE SetProjectName)
public:
    Q_INVOKABLE explicit THelpNDocAction(QObject* owner = nullptr);

    QString HelpmanApp() const { return m_helpmanApp; }
    void SetHelpmanApp(const QString& value) { m_helpmanApp = value; }
    QString ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& value) { m_projectName = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 104; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Handed to the tool runner as it stands; there is no default program name here.
    QString m_helpmanApp;
    // Kept unexpanded, so the description shows the variable names and not their values.
    QString m_projectName;
};
