#include "ActionWriteToFile.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cerrno>

TWriteToFileAction::TWriteToFileAction(QObject* owner) : TFlowActionContainer(owner) {}

void TWriteToFileAction::Execute() {
    TFlowProject* project = GetProject();
    const QString fileName = project->ReplaceVariables(m_fileName);
    const QString text = project->ReplaceVariables(m_text);
    // The old content and the new line are written as a whole, so that a failed write
    // leaves the file as it was.
    QByteArray content;
    if (IsExistingFile(fileName)) {
        QFile file(FsPath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                                .arg(fileName, SystemErrorText(errno)));
        content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Exception(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    }
    content += text.toLocal8Bit() + "\r\n";
    RewriteTextFile(fileName, content);
    LogExecuted(
        this, ActionText("%s written to %s.", {project->ReplaceVariablesForLog(m_text), fileName}));
}

QString TWriteToFileAction::GetCaption() const {
    return QStringLiteral("Write to file");
}
QString TWriteToFileAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TWriteToFileAction::GetHint() const {
    return QStringLiteral("Use action to write to text file.");
}
QString TWriteToFileAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("File name: %s", {m_fileName}), ActionText("Text: %s", {m_text})});
}
