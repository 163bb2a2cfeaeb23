// The copy action against cp on the same data in the same run: 10,000 small files in 100
// folders (cp -r), and one file of 1 GiB (cp). Each iteration copies into an empty folder;
// removing the copy is not timed.

#include "actions/system/SystemActions.h"
#include "actions/system/files/ActionCopyFiles.h"
#include "flow/FlowProject.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovcopybench-XXXXXX"));
    return dir;
}

QString SmallTree() {
    static const QString root = [] {
        const QString src = Scratch().filePath(QStringLiteral("small"));
        const QByteArray content(2048, 'x');
        for (int d = 0; d < 100; ++d) {
            const QString folder = src + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f) {
                // Unique names: the action puts the files of all folders side by side.
                QFile file(folder + QStringLiteral("/f%1_%2.dat").arg(d).arg(f));
                if (file.open(QIODevice::WriteOnly))
                    file.write(content);
            }
        }
        return src;
    }();
    return root;
}

QString LargeFile() {
    static const QString path = [] {
        const QString file = Scratch().filePath(QStringLiteral("large.bin"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            QByteArray block(1 << 20, '\0');
            for (int i = 0; i < block.size(); ++i)
                block[i] = char(i * 31 + 7);
            for (int i = 0; i < 1024; ++i)
                out.write(block);
        }
        return file;
    }();
    return path;
}

void RunCopy(benchmark::State& state, const QString& source, const QString& destination,
             bool recursive) {
    TFlowProject project;
    auto* copy = new TCopyFilesAction();
    copy->SetEnabled(true);
    copy->SetDisplayName(QStringLiteral("Copy1"));
    copy->SetSource(source);
    copy->SetDestination(destination);
    copy->SetIncludeSubFolders(recursive);
    project.AddAction(copy);
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    if (project.LastResult() != rrSuccess)
        state.SkipWithError("the copy action failed");
}

void RunShell(benchmark::State& state, const QString& command) {
    if (std::system(command.toLocal8Bit().constData()) != 0)
        state.SkipWithError("cp failed");
}

void Clear(const QString& path) {
    QDir(path).removeRecursively();
    QFile::remove(path);
}

void BM_SmallFiles_CopyAction(benchmark::State& state) {
    const QString src = SmallTree();
    const QString dst = Scratch().filePath(QStringLiteral("small-action"));
    for (auto _ : state) {
        RunCopy(state, src + QStringLiteral("/*"), dst + QLatin1Char('/'), true);
        state.PauseTiming();
        Clear(dst);
        state.ResumeTiming();
    }
}

void BM_SmallFiles_CpR(benchmark::State& state) {
    const QString src = SmallTree();
    const QString dst = Scratch().filePath(QStringLiteral("small-cp"));
    for (auto _ : state) {
        RunShell(state, QStringLiteral("cp -r '%1' '%2'").arg(src, dst));
        state.PauseTiming();
        Clear(dst);
        state.ResumeTiming();
    }
}

void BM_LargeFile_CopyAction(benchmark::State& state) {
    const QString src = LargeFile();
    const QString dst = Scratch().filePath(QStringLiteral("large-action.bin"));
    for (auto _ : state) {
        RunCopy(state, src, dst, false);
        state.PauseTiming();
        Clear(dst);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (qint64(1) << 30));
}

void BM_LargeFile_Cp(benchmark::State& state) {
    const QString src = LargeFile();
    const QString dst = Scratch().filePath(QStringLiteral("large-cp.bin"));
    for (auto _ : state) {
        RunShell(state, QStringLiteral("cp '%1' '%2'").arg(src, dst));
        state.PauseTiming();
        Clear(dst);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (qint64(1) << 30));
}

// Side by side, each pair in turn, so both meet the same machine load.
BENCHMARK(BM_SmallFiles_CopyAction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmallFiles_CpR)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeFile_CopyAction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeFile_Cp)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] { RegisterSystemActions(); });
}
