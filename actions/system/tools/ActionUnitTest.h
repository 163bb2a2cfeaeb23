#pragma once

// Runs a console test program and reads its text report.

#include "flow/FlowAction.h"

class TUnitTestAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ProjectFile: String")
    Q_PROPERTY(QString ProjectFile READ ProjectFile WRITE SetProjectFile)
public:
    Q_INVOKABLE explicit TUnitTestAction(QObject* owner = nullptr);

    QString ProjectFile() const { return m_projectFile; }
    void SetProjectFile(const QString& value) { m_projectFile = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 60; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_projectFile;
};

// Reads a test program's text report: True when it reports failures; the text of each
// numbered entry goes to errors. A count of errors that is not a number raises the
// conversion error (before any entry).
bool ReadUnitTestReport(const QStringList& lines, QStringList& errors);
