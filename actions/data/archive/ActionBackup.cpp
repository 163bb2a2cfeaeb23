/*
 * Walks the files found under the source folder and brings the backup folder up to date with them.
 * Execute first collects the whole list, then for each file that is not excluded compares CRC-32
 * values with the copy of the same relative path and calls CopyOver when they differ or no copy
 * exists. Nothing is deleted from the backup. A file that fails is counted and the run goes on;
 * copy failures are raised as one exception at the end.
 */
#include "ActionBackup.h"

#include "core/qzCRC32.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr qint64 BlockSize = 1 << 16;

// The CRC-32 of a file's contents; none when it cannot be read.
std::optional<quint32> FileCRC(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::unique_ptr<char[]> block(new char[BlockSize]);
    quint32 crc = 0;
    for (;;) {
        const qint64 n = file.read(block.get(), BlockSize);
        if (n < 0)
            return std::nullopt;
        // The end of the file. An empty file gives 0, so two empty files compare as equal.
        if (n == 0)
            return crc;
        // The value so far is passed back in, so the blocks together give the checksum of the
        // whole file.
        crc = CRC32(block.get(), n, crc);
    }
}

// Copies through the safe writer, so the backup never holds half a file.
bool CopyOver(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TSafeFileWriter out(target);
    if (!out.Open())
        return false;
    out.SetPermissions(in.permissions());
    std::unique_ptr<char[]> block(new char[BlockSize]);
    for (;;) {
        const qint64 n = in.read(block.get(), BlockSize);
        // A read error or a short write gives up the new file; a read of 0 bytes is no error and
        // goes on to the commit.
        if (n < 0 || (n > 0 && !out.Write(block.get(), n))) {
            out.Cancel();
            return false;
        }
        // Even with everything written the copy counts only if Commit succeeds.
        if (n == 0)
            return out.Commit();
    }
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

TBackupAction::TBackupAction(QObject* owner) : TFlowAction(owner) {}

void TBackupAction::Execute() {
    TFlowProject* project = GetProject();
    // A scope object, so it also ends when an abort or an error leaves Execute early.
    const TProgressIdleOnExit idle(m_progress, this, false);
    m_progress.SetText(this, ActionText("Enumerating files"));
    // The closing slash matters below, where the length of source is cut off each path.
    const QString source = WithSlash(project->ReplaceVariables(m_source));
    const QString backup = WithSlash(project->ReplaceVariables(m_destination));
    // There are no drive letters: the backup folder, or the nearest folder above it, must be
    // there to be written to.
    if (!IsDriveReady(backup))
        throw Exception(ActionText("Drive %s not accessible.", {backup}));

    QStringList files;
    for (const QString& line : m_include) {
        const QString mask = project->ReplaceVariables(line);
        FindFiles(project, mask.mid(mask.lastIndexOf(QLatin1Char('/')) + 1), source, files, true);
        QCoreApplication::processEvents();
        if (project->AbortRequested())
            throw EAbort();
    }
    QCoreApplication::processEvents();
    if (project->AbortRequested())
        throw EAbort();

    int copied = 0, notAccessible = 0, failed = 0;
    files.sort();
    const qsizetype n = files.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& file = files.at(i);
        // Percent of the files before this one: the fourth of 8 files has i = 3, and 37.5 is
        // rounded to 38. With no files the loop is not entered, so n is not 0 here.
        m_progress.Set(this, file, int(std::lround(double(i) * 100.0 / double(n))));
        // Patterns are matched as typed against the path in lower case.
        const QString lower = file.toLower();
        bool excluded = false;
        for (const QString& pattern : m_exclude)
            excluded = excluded || WildcardMatch(lower, pattern);
        if (!excluded) {
            // Keeps the relative path: with source "/data/" and backup "/bak/", the file
            // "/data/a/b.txt" goes to "/bak/a/b.txt".
            const QString target = backup + file.mid(source.size());
            bool copy = true;
            if (QFileInfo::exists(target)) {
                const std::optional<quint32> a = FileCRC(file), b = FileCRC(target);
                // Without both checksums there is no telling whether they differ, so the existing
                // copy is left alone and the file is counted apart from the failed copies.
                if (!a || !b) {
                    ++notAccessible;
                    copy = false;
                } else {
                    copy = *a != *b;
                }
            } else {
                // Makes the missing folders of the relative path. The result is not looked at,
                // because a folder that could not be made shows as a failed copy.
                QDir().mkpath(QFileInfo(target).path());
            }
            if (copy) {
                if (CopyOver(file, target))
                    ++copied;
                else
                    ++failed;
            }
        }
        QCoreApplication::processEvents();
        if (project->AbortRequested())
            throw EAbort();
    }
    const QString middle = notAccessible >= 1
                               ? ActionText(" %d file(s) not accessible, ", {notAccessible})
                               : QString();
    // Logged before the failure is raised, so the counts are recorded in both cases. Excluded
    // files are among those checked, since n is the length of the whole list.
    LogExecuted(this, ActionText("%d file(s) checked, %s%d file(s) copied to backup folder.",
                                 {int(n), middle, copied}));
    if (failed > 0)
        throw Exception(
            ActionText("%d file(s) could not be copied to the backup folder.", {failed}));
}

void TBackupAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TBackupAction::GetCaption() const {
    return QStringLiteral("Backup");
}
QString TBackupAction::GetCategory() const {
    return QStringLiteral("Archive");
}
QString TBackupAction::GetHint() const {
    return QStringLiteral("Backup selected files.");
}
