/*
 * Runs the three extracting actions through one shared Execute, which expands variables in the two
 * paths, hands ExtractArchive a set of callbacks and logs the count it returns. The subclasses
 * steer that run through Accepts, KeepsFolders and ExecutedText. StoredPassword and LoadedPassword
 * convert passwords where properties are read and written, so m_password goes to the extraction as
 * it stands.
 */
#include "ActionUnzip.h"

#include "ArchiveFiles.h"
#include "core/qzExceptions.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QFileInfo>

// The coded form is given out only while the action reports that it is being written; any other
// reader gets the password unchanged.
QString StoredPassword(const TFlowAction* action, const QString& password) {
    return action->IsWriting() ? EncodePersistentPassword(Variant(password)).ToString() : password;
}

// Mirror of StoredPassword: text is decoded only while the action is loading. A value set at any
// other time is kept as given.
QString LoadedPassword(const TFlowAction* action, const QString& text) {
    return action->IsLoading() ? DecodePersistentPassword(Variant(text)).ToString() : text;
}

QString TArchiveExtractAction::Password() const {
    return StoredPassword(this, m_password);
}

void TArchiveExtractAction::SetPassword(const QString& text) {
    m_password = LoadedPassword(this, text);
}

void TArchiveExtractAction::Execute() {
    TFlowProject* project = GetProject();
    const QString archive = project->ReplaceVariables(m_archiveName);
    if (!QFileInfo(archive).isFile())
        throw Exception(archive + ActionText(" doesn't exists."));
    const TProgressIdleOnExit idle(m_progress, this, true);
    TExtractOptions options;
    options.Password = m_password;
    options.KeepFolders = KeepsFolders();
    options.Accept = [this](const QString& name) { return Accepts(name); };
    // ExtractArchive calls this after each file or link it has extracted. Throwing EAbort ends the
    // extraction there, and what was already written stays in the output folder.
    options.Progress = [&](qint64 done, qint64 total) {
        if (project->AbortRequested())
            throw EAbort();
        m_progress.SetShare(this, done, total);
    };
    const int count = ExtractArchive(archive, project->ReplaceVariables(m_outputDir), options);
    LogExecuted(this, ExecutedText(count));
}

void TArchiveExtractAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TArchiveExtractAction::GetCategory() const {
    return QStringLiteral("Archive");
}

bool TUnzipAction::Accepts(const QString& name) const {
    return ExtractFiles().isEmpty() || WildcardMatch(name, ExtractFiles());
}
QString TUnzipAction::ExecutedText(int count) const {
    return ActionText("Unziped %d file(s).", {count});
}
QString TUnzipAction::GetCaption() const {
    return QStringLiteral("Unzip");
}
QString TUnzipAction::GetHint() const {
    return QStringLiteral("Unzip selected files.");
}

bool TUnrarAction::Accepts(const QString& name) const {
    const QString mask = ExtractFiles();
    return mask.isEmpty() || mask == QLatin1String("*.*") || WildcardMatch(name, mask);
}
QString TUnrarAction::ExecutedText(int count) const {
    return ActionText("Unrar %d file(s).", {count});
}
QString TUnrarAction::GetCaption() const {
    return QStringLiteral("Unrar");
}
QString TUnrarAction::GetHint() const {
    return QStringLiteral("Unrar selected files.");
}

// An empty mask and "*.*" both take every entry without any matching, as in TUnrarAction.
bool TUnSevenZipAction::Accepts(const QString& name) const {
    const QString mask = ExtractFiles();
    return mask.isEmpty() || mask == QLatin1String("*.*") || WildcardMatch(name, mask);
}
QString TUnSevenZipAction::ExecutedText(int count) const {
    return ActionText("Unziped %d file(s).", {count});
}
QString TUnSevenZipAction::GetCaption() const {
    return QStringLiteral("UnSevenZip");
}
QString TUnSevenZipAction::GetHint() const {
    return QStringLiteral("UnSevenZip selected files.");
}
