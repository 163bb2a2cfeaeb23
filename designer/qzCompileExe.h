#pragma once

// The designer's command "Compile project into standalone exe": a copy of the windowed runner
// with the project appended (see flow/qzStandalone.h), which runs that project when it starts.

#include <QString>
#include <QStringList>

class QWidget;
class TFlowProject;

// The windowed runner beside the designer; read, never changed.
QString StandaloneTemplateFile();

// Writes the program to target (replacing a file there). The project goes in as it stands in
// memory, but with scriptText as its script: the text in the script editor, which reaches the
// project itself only when it is saved or run. The project, its script, modified flag and file
// name are left as they were. Raises Exception when the template cannot be read or the target
// cannot be written; the target is then as it was.
void CompileProjectToExe(TFlowProject& project, const QStringList& scriptText,
                         const QString& target,
                         const QString& templateFile = StandaloneTemplateFile());

// The command: a save dialog ("SaveExeDialog") for the target, which asks before replacing a
// file; nothing when it is cancelled. A failure is shown as an error. True when written.
bool CompileToStandaloneExe(TFlowProject& project, const QStringList& scriptText,
                            QWidget* parent = nullptr);
