/*
 * Makes a program that carries the project by joining the template runner and the project's saved
 * form. The command asks for a target and hands over to CompileProjectToExe, which puts the
 * editor's script into the project just long enough to save it to memory and then writes the
 * target from that text. Errors travel as Exception up to the command, which turns them into a
 * message.
 */
#include "qzCompileExe.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/qzStandalone.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The project's own script comes back however the writing ends.
class TScriptSwap {
public:
    // The old script and flag are copied in the initializer list, before SetScript replaces the
    // script. The project must outlive this object.
    TScriptSwap(TFlowProject& project, const QStringList& script)
        : m_project(project), m_saved(project.Script()), m_modified(project.Modified()) {
        m_project.SetScript(script);
    }
    ~TScriptSwap() {
        m_project.SetScript(m_saved);
        // The flag goes back last, so that nothing SetScript does to it remains.
        m_project.SetModified(m_modified);
    }
    TScriptSwap(const TScriptSwap&) = delete;
    TScriptSwap& operator=(const TScriptSwap&) = delete;

private:
    TFlowProject& m_project;
    QStringList m_saved;
    bool m_modified;
};

} // namespace

QString StandaloneTemplateFile() {
    return GetExePath() + QStringLiteral("OrvaneFlowExecutor");
}

void CompileProjectToExe(TFlowProject& project, const QStringList& scriptText,
                         const QString& target, const QString& templateFile) {
    QByteArray text;
    {
        // The swap ends with this block, so the project has its own script back before the target
        // is written, and also when saving throws.
        TScriptSwap swap(project, scriptText);
        QBuffer buffer(&text);
        buffer.open(QIODevice::WriteOnly);
        project.SaveToStream(buffer);
    }
    WriteStandaloneProgram(templateFile, text, target);
}

bool CompileToStandaloneExe(TFlowProject& project, const QStringList& scriptText, QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SaveExeDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Programs here carry no extension: every file is offered and none is added.
    dialog.setNameFilter(TranslateText(QStringLiteral("Executable files (*)")));
    // Beside the project, under its name.
    if (!project.FileName().isEmpty()) {
        const QFileInfo info(project.FileName());
        dialog.setDirectory(info.absolutePath());
        // Only the last suffix is dropped: "jobs.v2.abc" suggests "jobs.v2".
        dialog.selectFile(info.completeBaseName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString target = dialog.selectedFiles().first();
    // Copying the program takes a while: the cursor says so, and a box says when it is done.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        CompileProjectToExe(project, scriptText, target);
    } catch (const Exception& e) {
        // The cursor is restored before the box opens, so the user does not answer it under a wait
        // cursor.
        QApplication::restoreOverrideCursor();
        ShowError(e.Message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    ShowInfo(Format(TranslateText(QStringLiteral("The program %s is made.")),
                    {Variant(QDir::toNativeSeparators(target))}));
    return true;
}
