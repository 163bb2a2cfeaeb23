/*
 * Writes files to a disc through a TDiscBurner that lives for one Execute. The order is fixed:
 * select the device, check the drive and medium, erase if asked, collect the files, build the
 * layout, compare sizes, then write. Erasing and writing run in the background of the burner and
 * are followed by polling Busy, with a pause set by one interval shared by all burn actions.
 */
#include "ActionCDBurn.h"

#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"
#include "platform/disc/DiscBurner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cmath>

namespace {
// In milliseconds. Atomic, because it may be changed while a run reads it; the next pause takes
// the new value.
std::atomic<int> g_pollInterval{1000};
} // namespace

TCdBurnAction::TCdBurnAction(QObject* owner) : TFlowAction(owner) {}

void TCdBurnAction::SetPollInterval(int ms) {
    g_pollInterval.store(ms);
}

void TCdBurnAction::Execute() {
    TFlowProject* project = GetProject();
    // Also ends on the early return after an erase and on each exception.
    const TProgressIdleOnExit idle(m_progress, this, true);
    const auto wait = [] { QThread::msleep(ulong(g_pollInterval.load())); };

    TDiscBurner burner;
    burner.SelectDevice(m_device);
    if (!burner.UnitReady(5000))
        throw Exception(ActionText("Drive is not ready."));
    const TDiscBurner::TDiscState state = burner.DiscState();
    if (state != TDiscBurner::dsEmpty && state != TDiscBurner::dsAppendable)
        throw Exception(ActionText("Unable to write to this media."));

    if (m_erase) {
        burner.StartErase();
        // The pause comes before the first look at Busy, so even a short erase reports its
        // progress once.
        do {
            wait();
            m_progress.SetPercent(this, burner.EraseProgress());
        } while (burner.Busy());
        if (burner.EraseFailed())
            throw Exception(ActionText("Unable to erase."));
    }
    // Without files the erase, if asked for, was the whole job.
    if (m_files.isEmpty())
        return;

    QStringList collected;
    for (const QString& line : m_files) {
        const QString path = project->ReplaceVariables(line);
        const QFileInfo info(path);
        if (info.isFile())
            collected << path;
        else if (QFileInfo(info.path()).isDir())
            FindFiles(project, info.fileName(), info.path(), collected, true);
        QCoreApplication::processEvents();
        if (project->AbortRequested())
            throw EAbort();
    }
    for (const QString& file : collected)
        burner.AddFile(file);
    // Needs all files added first; the size compared below is that of this layout.
    burner.BuildLayout(m_finalize);

    // Blocks of 2048 bytes are turned into whole MB, 512 blocks each, with the rest dropped:
    // 360000 blocks give 703.
    const qint64 capacityMB = burner.CapacityBlocks() * 2048 / 1048576;
    const qint64 usedMB = burner.UsedBlocks() * 2048 / 1048576;
    const qint64 imageMB = burner.LayoutBlocks() * 2048 / 1048576;
    if (imageMB > capacityMB - usedMB)
        throw Exception(
            QStringLiteral("Unable to write %1 MB to disc. Disc size %2, free space %3.")
                .arg(imageMB)
                .arg(capacityMB)
                .arg(capacityMB - usedMB));

    burner.StartWrite();
    do {
        wait();
        const qint64 blocks = burner.LayoutBlocks();
        // Bytes are turned into blocks first: 1024000 bytes are 500 blocks, which is 50 percent of
        // a layout of 1000. An empty layout shows 0 instead of dividing by zero.
        m_progress.SetPercent(this, blocks > 0 ? int(std::lround(double(burner.BytesWritten()) /
                                                                 2048.0 * 100.0 / double(blocks)))
                                               : 0);
    } while (burner.Busy());
    // Comes before the error test, so the disc is ejected after a failed write too.
    if (m_eject)
        burner.Eject();
    // A write that ended early fails with the drive's words, never as a success.
    if (const QString error = burner.WriteError(); !error.isEmpty())
        throw Exception(error);
}

void TCdBurnAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TCdBurnAction::GetCaption() const {
    return QStringLiteral("CD Burn");
}
QString TCdBurnAction::GetCategory() const {
    return QStringLiteral("Archive");
}
QString TCdBurnAction::GetDescription() const {
    return TFlowAction::GetDescription() + QStringLiteral("\r\n\r\n");
}
