// The zip and unzip actions against zip -r / unzip and 7z (zip format) on the same data in the
// same run, all at deflate level 6 (the level of zip and of libarchive by default): 10,000
// small files in 100 folders, and one file of 1 GiB. Removing the results is not timed.

#include "actions/data/DataActions.h"
#include "actions/data/archive/ActionUnzip.h"
#include "actions/data/archive/ActionZip.h"
#include "flow/FlowProject.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The one temporary folder that holds the source trees, the archives and the results. It is made
// on the first call and removed with its content when the static object is destroyed at exit.
QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovzipbench-XXXXXX"));
    return dir;
}

// Builds the small tree on the first call and just returns its path on later ones: 100 folders
// with 100 files of 2048 bytes, 20,480,000 bytes in all.
QString SmallTree() {
    static const QString root = [] {
        const QString src = Scratch().filePath(QStringLiteral("small"));
        QByteArray content(2048, 'x');
        // Gives a, h, o, v, c and so on, repeating every 26 bytes because 7 and 26 share no
        // factor; each file gets the same content.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char('a' + (i * 7) % 26);
        for (int d = 0; d < 100; ++d) {
            const QString folder = src + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f) {
                QFile file(folder + QStringLiteral("/f%1.txt").arg(f));
                if (file.open(QIODevice::WriteOnly))
                    file.write(content);
            }
        }
        return src;
    }();
    return root;
}

// Writes the large file once, as 1024 blocks of 1 MiB, so that it is never in memory as a whole.
QString LargeFolder() {
    static const QString folder = [] {
        const QString dir = Scratch().filePath(QStringLiteral("large"));
        QDir().mkpath(dir);
        QFile out(dir + QStringLiteral("/large.bin"));
        if (out.open(QIODevice::WriteOnly)) {
            QByteArray block(1 << 20, '\0');
            for (int i = 0; i < 1024; ++i) {
                for (int j = 0; j < block.size(); ++j)
                    block[j] = char((j * 31 + i) ^ (j >> 7));
                out.write(block);
            }
        }
        return dir;
    }();
    return folder;
}

// Removes path whether it is a folder or a file: the call that does not fit its kind does nothing.
// path must not be empty, as QDir takes an empty path for the current folder.
void Clear(const QString& path) {
    QDir(path).removeRecursively();
    QFile::remove(path);
}

// Runs one action in a project of its own; making and destroying that project counts in the
// measured time. The run is set synchronous before Start, so that LastResult can be read right
// after it. Callers hand over a newly allocated action and do not use it again.
void RunAction(benchmark::State& state, TFlowAction* action) {
    TFlowProject project;
    action->SetEnabled(true);
    action->SetDisplayName(QStringLiteral("A1"));
    project.AddAction(action);
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    if (project.LastResult() != rrSuccess)
        state.SkipWithError("the action failed");
}

// The measured time includes starting the shell that std::system runs the command in.
void RunShell(benchmark::State& state, const QString& command) {
    if (std::system(command.toLocal8Bit().constData()) != 0)
        state.SkipWithError("the outside tool failed");
}

void ZipAction(benchmark::State& state, const QString& src) {
    const QString zip = Scratch().filePath(QStringLiteral("action.zip"));
    for (auto _ : state) {
        auto* action = new TZipAction();
        action->SetZipName(zip);
        action->SetInclude({QStringLiteral("Files=") + src + QStringLiteral("/*.*|SubDirs=1")});
        RunAction(state, action);
        state.PauseTiming();
        Clear(zip);
        state.ResumeTiming();
    }
}

// Changes into src first and packs ".", so entry names are relative to the tree. The paths stand
// in single quotes and so must not contain one themselves.
void ZipShell(benchmark::State& state, const QString& src, const char* command) {
    const QString zip = Scratch().filePath(QStringLiteral("tool.zip"));
    for (auto _ : state) {
        RunShell(state, QStringLiteral("cd '%1' && %2 '%3' . >/dev/null")
                            .arg(src, QString::fromLatin1(command), zip));
        state.PauseTiming();
        // zip and "7z a" add to an archive that exists, so each round must begin without one.
        Clear(zip);
        state.ResumeTiming();
    }
}

// One archive of the tree, made once, that every unzip reads.
QString ArchiveOf(const QString& src) {
    // The archive lies beside the tree and not in it, so that it does not pack itself.
    const QString zip = src + QStringLiteral(".zip");
    if (!QFile::exists(zip))
        std::system(QStringLiteral("cd '%1' && zip -q -r -6 '%2' .").arg(src, zip).toLocal8Bit());
    return zip;
}

void UnzipAction(benchmark::State& state, const QString& src) {
    const QString zip = ArchiveOf(src);
    const QString out = Scratch().filePath(QStringLiteral("unzip-action"));
    for (auto _ : state) {
        auto* action = new TUnzipAction();
        action->SetArchiveName(zip);
        action->SetOutputDir(out);
        // The small tree uses the names f0.txt to f99.txt again in each folder, so without the
        // folders its files would collide.
        action->SetRecreateDirs(true);
        RunAction(state, action);
        state.PauseTiming();
        Clear(out);
        state.ResumeTiming();
    }
}

// command is a template: %1 becomes the archive and %2 the output folder. Unlike ZipShell this
// adds no redirection, so a command that prints must bring its own.
void UnzipShell(benchmark::State& state, const QString& src, const char* command) {
    const QString zip = ArchiveOf(src);
    const QString out = Scratch().filePath(QStringLiteral("unzip-tool"));
    for (auto _ : state) {
        RunShell(state, QString::fromLatin1(command).arg(zip, out));
        state.PauseTiming();
        Clear(out);
        state.ResumeTiming();
    }
}

// The source tree is built, if need be, while the argument is evaluated, before ZipAction starts
// its timed loop.
void BM_SmallZip_Action(benchmark::State& s) {
    ZipAction(s, SmallTree());
}
void BM_SmallZip_ZipR(benchmark::State& s) {
    ZipShell(s, SmallTree(), "zip -q -r -6");
}
void BM_SmallZip_7z(benchmark::State& s) {
    ZipShell(s, SmallTree(), "7z a -bd -tzip -mx=6");
}
void BM_LargeZip_Action(benchmark::State& s) {
    ZipAction(s, LargeFolder());
}
void BM_LargeZip_ZipR(benchmark::State& s) {
    ZipShell(s, LargeFolder(), "zip -q -r -6");
}
void BM_LargeZip_7z(benchmark::State& s) {
    ZipShell(s, LargeFolder(), "7z a -bd -tzip -mx=6");
}
void BM_SmallUnzip_Action(benchmark::State& s) {
    UnzipAction(s, SmallTree());
}
void BM_SmallUnzip_Unzip(benchmark::State& s) {
    UnzipShell(s, SmallTree(), "unzip -q -o '%1' -d '%2'");
}
// 7z takes the folder joined to -o, without a blank; -y answers its questions with yes, as no one
// is there to reply.
void BM_SmallUnzip_7z(benchmark::State& s) {
    UnzipShell(s, SmallTree(), "7z x -bd -y '%1' -o'%2' >/dev/null");
}
void BM_LargeUnzip_Action(benchmark::State& s) {
    UnzipAction(s, LargeFolder());
}
void BM_LargeUnzip_Unzip(benchmark::State& s) {
    UnzipShell(s, LargeFolder(), "unzip -q -o '%1' -d '%2'");
}
void BM_LargeUnzip_7z(benchmark::State& s) {
    UnzipShell(s, LargeFolder(), "7z x -bd -y '%1' -o'%2' >/dev/null");
}

// Side by side, each group in turn, so all meet the same machine load.
BENCHMARK(BM_SmallZip_Action)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallZip_ZipR)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallZip_7z)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallUnzip_Action)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallUnzip_Unzip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallUnzip_7z)->Unit(benchmark::kMillisecond)->Iterations(3);
// The count is fixed, so the library does not choose its own: one round each for the large file,
// against three for the small files.
BENCHMARK(BM_LargeZip_Action)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeZip_ZipR)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeZip_7z)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeUnzip_Action)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeUnzip_Unzip)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeUnzip_7z)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Registration is handed over as a callback, which leaves the moment of the call to RunBenchmarks.
int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] { RegisterDataActions(); });
}
