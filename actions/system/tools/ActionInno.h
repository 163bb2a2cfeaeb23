/*
 * Declares an action with two text settings, the compiler program and the script. Both are plain
 * stored values: the setters check nothing, and a wrong path shows up only when Execute runs.
 */
#pragma once

// Compiles an Inno Setup script.

#include "flow/FlowAction.h"

class TInnoSetupAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "InnoApp, ProjectName: String")
    Q_PROPERTY(QString InnoApp READ InnoApp WRITE SetInnoApp)
    Q_PROPERTY(QString ProjectName READ ProjectName WRITE SetProjectName)
public:
    Q_INVOKABLE explicit TInnoSetupAction(QObject* owner = nullptr);

    QString InnoApp() const { return m_innoApp; }
    void SetInnoApp(const QString& value) { m_innoApp = value; }
    QString ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& value) { m_projectName = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 48; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_innoApp;
    // Expanded at each run; the result is the argument, the source of the folder and the name in
    // the success message.
    QString m_projectName;
};
