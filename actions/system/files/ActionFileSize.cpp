/*
 * Measures a file directly or a folder through GetFolderSize, converts the bytes if asked, and
 * stores and logs the number. The size starts at -1, which marks a path that is neither.
 */
#include "ActionFileSize.h"

#include "FileActionCommon.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QFileInfo>

TFileSizeAction::TFileSizeAction(QObject* owner) : TFlowAction(owner) {}

void TFileSizeAction::Execute() {
    TFlowProject* project = GetProject();
    const QString path = project->ReplaceVariables(m_fileName);
    // Counted in 64 bits: files of 4 GiB and more keep their real size.
    double size = -1;
    if (IsExistingFile(path))
        size = double(QFileInfo(FsPath(path)).size());
    else if (IsExistingFolder(path))
        size = double(GetFolderSize(FsPath(path)));
    // Divides as floating point, so fractions survive: 1572864 bytes become 1.5.
    if (m_resultInMB)
        size = size / 1024 / 1024;
    // Stored as a floating-point number, whether it counts bytes or megabytes.
    project->VariableByName(m_assignToVar)->SetValue(Variant(size));
    LogExecuted(this, ActionText("%s size is %f.", {path, size}));
}

QString TFileSizeAction::GetCaption() const {
    return QStringLiteral("File/folder size");
}
QString TFileSizeAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TFileSizeAction::GetHint() const {
    return QStringLiteral("Get file/folder size.");
}
QString TFileSizeAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("File/folder: %s", {m_fileName}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
