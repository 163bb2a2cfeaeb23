/*
 * Builds a zip archive in three steps: collect files from the include lines, drop those an exclude
 * line matches, then give each remaining file an entry name and pass the list to WriteZipArchive.
 * The include and exclude lines are split by ZipLinePart. An abort is looked for after the search
 * and again on each progress call, where EAbort unwinds through WriteZipArchive.
 */
#include "ActionZip.h"

#include "ActionUnzip.h"
#include "ArchiveFiles.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString FolderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString NamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// ExtractArchive refuses an entry name that starts with a slash, so full paths lose theirs before
// they are stored.
QString WithoutLeadingSlashes(QString path) {
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

} // namespace

QString ZipLinePart(const QString& line, const QString& name) {
    QStringList parts;
    SplitPipeList(line, parts);
    for (const QString& part : parts) {
        // Only the first "=" splits a part, so a value may contain more of them: Files=/a/x=1.txt
        // gives /a/x=1.txt.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0 && part.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1);
    }
    return QString();
}

TZipAction::TZipAction(QObject* owner) : TFlowAction(owner) {}

QString TZipAction::Password() const {
    return StoredPassword(this, m_password);
}

void TZipAction::SetPassword(const QString& text) {
    m_password = LoadedPassword(this, text);
}

void TZipAction::Execute() {
    TFlowProject* project = GetProject();
    const TProgressIdleOnExit idle(m_progress, this, false);
    m_progress.SetText(this, ActionText("Enumerating files"));

    QStringList files;
    QString root;
    for (qsizetype i = 0; i < m_include.size(); ++i) {
        // The first include line alone sets the root for relative names; later lines add files but
        // leave the root as it is.
        const QString path = project->ReplaceVariables(ZipLinePart(m_include.at(i), "Files"));
        const bool subFolders = ZipLinePart(m_include.at(i), "SubDirs") == QLatin1String("1");
        if (i == 0)
            root = FolderPart(path);
        FindFiles(project, NamePart(path), FolderPart(path), files, subFolders);
    }
    // Pending events run first, so that an abort request waiting among them can take effect before
    // the check.
    QCoreApplication::processEvents();
    if (project->AbortRequested())
        throw EAbort();

    // Exclude patterns are matched without regard to case: both sides in lower case.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        const QString path = files.at(i).toLower();
        for (const QString& line : m_exclude)
            if (WildcardMatch(path, ZipLinePart(line, "Files").toLower())) {
                // Walking from the end keeps the indexes still to be visited valid. The break is
                // needed because i no longer points at the removed file.
                files.removeAt(i);
                break;
            }
    }
    if (files.isEmpty())
        return;

    const QString zipName = project->ReplaceVariables(m_zipName);
    const bool freshen = m_zipMode == zmFreshen;
    if (freshen && !QFileInfo::exists(zipName))
        throw Exception(ActionText("File %s doesn't exists.", {zipName}));

    QList<TArchiveSource> sources;
    for (const QString& file : files) {
        QString entry;
        switch (m_paths) {
        // With the root /data/, the file /data/x/b.txt is stored as x/b.txt, and /other/c.txt as
        // other/c.txt.
        case zpRelative:
            // A file outside the root folder keeps its full path rather than climbing out.
            entry = !root.isEmpty() && file.startsWith(root) ? file.mid(root.size())
                                                             : WithoutLeadingSlashes(file);
            break;
        case zpFull:
            entry = WithoutLeadingSlashes(file);
            break;
        case zpNone:
            entry = NamePart(file);
            break;
        }
        sources << TArchiveSource{file, entry};
    }

    m_progress.Set(this, zipName, 0);
    const int added = WriteZipArchive(zipName, sources, m_password, freshen,
                                      [this, project](qint64 done, qint64 total) {
                                          if (project->AbortRequested())
                                              throw EAbort();
                                          m_progress.SetShare(this, done, total);
                                      });
    LogExecuted(this, freshen ? ActionText("%d file(s) refreshed in %s.", {added, zipName})
                              : ActionText("%d file(s) added to %s.", {added, zipName}));
}

void TZipAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TZipAction::GetCaption() const {
    return QStringLiteral("Zip");
}
QString TZipAction::GetCategory() const {
    return QStringLiteral("Archive");
}
QString TZipAction::GetHint() const {
    return QStringLiteral("Zip selected files.");
}
