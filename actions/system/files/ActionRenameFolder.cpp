/*
 * Renames a folder with one system call, after replacing variables in both paths. Unlike the file
 * rename it has no fallback by link or copy, so the folder either changes its name as a whole or
 * stays where it was and an exception is raised.
 */
#include "ActionRenameFolder.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>

TRenameFolderAction::TRenameFolderAction(QObject* owner) : TFlowAction(owner) {}

void TRenameFolderAction::Execute() {
    TFlowProject* project = GetProject();
    const QString source = project->ReplaceVariables(m_source);
    // RENAME_NOREPLACE makes the kernel check for an existing destination and rename in a single
    // step, so no other process can create the name in between. A destination on another file
    // system fails with EXDEV.
    const QString destination = project->ReplaceVariables(m_destination);
    // Never onto an existing name (an empty folder there would be replaced otherwise), and
    // never to another file system.
    if (::renameat2(AT_FDCWD, QFile::encodeName(FsPath(source)).constData(), AT_FDCWD,
                    QFile::encodeName(FsPath(destination)).constData(), RENAME_NOREPLACE) != 0)
        throw Exception(QStringLiteral("Can't rename %1 to %2").arg(source, destination));
    LogExecuted(this, ActionText("%s renamed to %s.", {source, destination}));
}

QString TRenameFolderAction::GetCaption() const {
    return QStringLiteral("Rename folder");
}
QString TRenameFolderAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TRenameFolderAction::GetHint() const {
    return QStringLiteral("Rename folder .");
}
QString TRenameFolderAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Destination: %s", {m_destination})});
}
