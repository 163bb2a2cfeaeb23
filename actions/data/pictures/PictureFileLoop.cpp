#include "PictureFileLoop.h"

#include "PictureFiles.h"
#include "core/qzExceptions.h"
#include "core/qzPaths.h"
#include "flow/ActionProgress.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <atomic>
#include <deque>
#include <future>

namespace {

std::atomic<int> g_workers{0};

int Workers(qsizetype files) {
    const int wanted = g_workers.load() > 0 ? g_workers.load() : QThread::idealThreadCount();
    return int(std::clamp<qsizetype>(files, 1, std::max(1, wanted)));
}

// The file a path leads to, so that two spellings of one file (or a link) compare equal.
QString FileKey(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

int PercentDone(qsizetype done, qsizetype total) {
    return total > 0 ? int(std::nearbyint(100.0 * double(done) / double(total))) : 0;
}

} // namespace

void SetPictureWorkers(int count) {
    g_workers.store(std::max(0, count));
}

QString PictureInFolder(const QString& folder, const QString& sourceFile) {
    return IncludeTrailingPathDelimiter(folder) + QFileInfo(sourceFile).fileName().toLower();
}

void RunPictureFileLoop(TFlowAction* action, TActionProgress& progress,
                        const TPictureFileLoop& loop) {
    TFlowProject* project = action->GetProject();
    progress.SetText(action, ActionText("Enumerating files"));

    QString source = loop.Source;
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QDir::currentPath() : source.left(slash + 1);
    QStringList files;
    FindFiles(project, source.mid(slash + 1), folder, files, false);
    QCoreApplication::processEvents();
    if (project->AbortRequested())
        throw EAbort();

    QStringList targets;
    QHash<QString, qsizetype> sourceIndex;
    for (qsizetype i = 0; i < files.size(); ++i) {
        targets << loop.TargetOf(files.at(i));
        sourceIndex.insert(FileKey(files.at(i)), i);
    }
    // A picture written over another that is still to be read, or over the watermark, would
    // feed the work its own output; such a run is refused before anything is written.
    for (const QString& kept : loop.ReadEveryTime) {
        const QString key = FileKey(kept);
        for (const QString& target : targets)
            if (FileKey(target) == key)
                throw Exception(ActionText(
                    "Destination %s would overwrite the picture %s that is read.", {target, kept}));
    }
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const auto hit = sourceIndex.constFind(FileKey(targets.at(i)));
        if (hit != sourceIndex.constEnd() && *hit != i)
            throw Exception(
                ActionText("Destination %s would overwrite the picture %s that is read.",
                           {targets.at(i), files.at(*hit)}));
    }

    // Reading and working on pictures goes on side by side; writing keeps the list's order,
    // so a failure leaves exactly the pictures before it written.
    const int workers = Workers(files.size());
    std::deque<std::future<QByteArray>> pending;
    qsizetype next = 0;
    const auto launch = [&]() {
        const QString file = files.at(next), target = targets.at(next);
        pending.push_back(std::async(std::launch::async,
                                     [&loop, file, target] { return loop.Work(file, target); }));
        ++next;
    };
    for (qsizetype k = 0; k < files.size(); ++k) {
        while (next < files.size() && qsizetype(pending.size()) < workers)
            launch();
        const QByteArray data = pending.front().get();
        pending.pop_front();
        WritePictureFile(targets.at(k), data);
        progress.SetPercent(action, PercentDone(k, files.size()));
    }
    LogExecuted(action, ActionText("%d image(s) resized.", {int(files.size())}));
}
