/*
 * Looks up the time of a file or folder, rounds it down to an even second and stores it in a
 * variable. The variable is set and the result logged even when nothing was found, with the value
 * zero.
 */
#include "ActionFileDate.h"

#include "FileActionCommon.h"
#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "flow/actions/ActionCommon.h"

#include <cmath>

TFileDateAction::TFileDateAction(QObject* owner) : TFlowAction(owner) {}

void TFileDateAction::Execute() {
    TFlowProject* project = GetProject();
    const QString path = project->ReplaceVariables(m_fileName);
    TDateTime value = 0; // the date-time zero when there is nothing there
    TFileInfoRec info;
    if ((IsExistingFile(path) || IsExistingFolder(path)) && GetFileInfo(FsPath(path), info)) {
        // Whole even seconds, as file dates were always given.
        qint64 ms = std::llround(info.Time * 86400000.0);
        // A day has 86400000 ms, a multiple of 2000, so whole days don't disturb the cut: 5700 ms
        // past midnight leaves a remainder of 1700 and becomes 4000.
        ms -= ms % 2000;
        value = double(ms) / 86400000.0;
    }
    project->VariableByName(m_assignToVar)->SetValue(Variant::FromDateTime(value));
    LogExecuted(this,
                ActionText("%s date is %s.", {path, FormatDateTime(QStringLiteral("c"), value)}));
}

QString TFileDateAction::GetCaption() const {
    return QStringLiteral("File/folder date");
}
QString TFileDateAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TFileDateAction::GetHint() const {
    return QStringLiteral("Get file/folder date.");
}
QString TFileDateAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("File/folder: %s", {m_fileName}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
