/*
 * Expands the source and destination texts, selects the files and copies them in turn, keeping the
 * status cell up to date. A single file whose destination has text after the last separator is
 * copied to that name; in the other cases the destination is taken as a folder, opened once and
 * shared by the copies. A failed copy is logged and the rest still run, so the exception for
 * failures comes only after the summary.
 */
#include "ActionCopyFiles.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QDir>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder when it is missing, one level only; a failure shows in the copies.
void CreateOneLevel(const QString& folder) {
    QString path = FsPath(folder);
    // The size test keeps a lone "/" whole; "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!IsExistingFolder(path))
        ::mkdir(TextToFsName(path).constData(), 0777);
}

} // namespace

TCopyFilesAction::TCopyFilesAction(QObject* owner) : TFlowAction(owner) {}

void TCopyFilesAction::Execute() {
    TFlowProject* project = GetProject();
    // The status cell goes back to idle however the copy ends.
    struct TIdle {
        TCopyFilesAction* action;
        ~TIdle() { action->m_progress.SetText(action, QString()); }
    } idle{this};
    m_progress.SetText(this, ActionText("Enumerating files"));
    const QStringList files =
        SelectFiles(project, project->ReplaceVariables(m_source), m_includeSubFolders);
    if (project->AbortRequested())
        throw EAbort();
    // With the option off, an empty selection still creates the folder and logs zero counts.
    if (m_breakOnZeroFiles && files.isEmpty())
        throw Exception(ActionText("No files to copy."));
    QString destination = project->ReplaceVariables(m_destination);

    int copied = 0, skipped = 0;
    QStringList failures;
    // A null copyAt means copying by path with CopyFileTo; both ways fill reason, which is used
    // only for a failure.
    auto copy = [&](const QString& source, const QString& target,
                    const std::function<TCopyResult(QString*)>& copyAt) {
        QString reason;
        switch (copyAt ? copyAt(&reason) : CopyFileTo(source, target, m_overwrite, &reason)) {
        case TCopyResult::Copied:
            ++copied;
            break;
        case TCopyResult::TargetExists:
            ++skipped;
            break;
        case TCopyResult::Failed:
            // Failures count as skipped too, so 3 copied, 1 existing and 1 failed are logged as 3
            // copied, 2 skipped.
            ++skipped;
            failures << source;
            project->Log(this,
                         ActionText("Can't copy %s to %s: %s",
                                    {ShownFsName(source), ShownFsName(target), reason}),
                         mtActionError);
            break;
        }
    };

    // Text after the last separator makes a file name possible: "/a/b" has last 2 and size 4, so 3
    // < 4 holds, while "/a/b/" has last 4 and size 5, so it names a folder.
    const qsizetype last = LastDelimiter(destination);
    if (last + 1 < destination.size() && files.size() == 1) {
        // One file to a file name.
        m_progress.SetText(this, files.first());
        CreateOneLevel(last < 0 ? QStringLiteral("/") : destination.left(last + 1));
        copy(files.first(), destination, nullptr);
    } else {
        // Several files need a folder, so "/a/b" becomes "/a/b/" and each name can be appended
        // directly.
        if (last + 1 < destination.size())
            destination += QLatin1Char('/');
        CreateOneLevel(destination);
        // Looked up once for the whole list; when it cannot be opened each file says why.
        const int dirFd = OpenFolder(destination);
        const qsizetype n = files.size();
        for (qsizetype i = 0; i < n; ++i) {
            // The share counts files already finished: of 8 files the second shows 12 (from 12.5)
            // and the fourth 38 (from 37.5).
            const QString& file = files.at(i);
            // Rounded to the nearest, halves to even.
            m_progress.Set(this, file, int(std::nearbyint(double(i) / double(n) * 100.0)));
            const QString name = FsPath(file).mid(LastDelimiter(file) + 1);
            if (dirFd < 0)
                copy(file, FsPath(destination) + name, nullptr);
            else
                copy(file, FsPath(destination) + name, [&](QString* reason) {
                    // Capturing by reference works because copy calls this before it returns,
                    // while file and name still exist.
                    return CopyFileAt(file, dirFd, TextToFsName(name), m_overwrite, reason);
                });
        }
        if (dirFd >= 0)
            ::close(dirFd);
    }
    LogExecuted(this, ActionText("%d file(s) copied, %d file(s) skipped.", {copied, skipped}));
    if (!failures.isEmpty())
        throw Exception(ActionText("%d file(s) could not be copied.", {int(failures.size())}));
}

void TCopyFilesAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TCopyFilesAction::GetCaption() const {
    return QStringLiteral("Copy file(s)");
}
QString TCopyFilesAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TCopyFilesAction::GetHint() const {
    return QStringLiteral("Copy a selected file to the destination folder or copy all files that "
                          "fit to selected mask from selected source folder to destination "
                          "folder.");
}
QString TCopyFilesAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Destination: %s", {m_destination})});
}
