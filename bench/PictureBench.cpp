// The resize action against ImageMagick's convert -resize on the same 100 photos of 12
// megapixels (4000 x 3000 JPEG) in the same run: each scaled to fit 1024 x 768, keeping the
// aspect ratio, and written as JPEG. The action runs with its default number of pictures at
// once (the processor count) and with one; convert runs once per file, one after another, as
// a shell loop would. Removing the results is not timed.

#include "actions/data/DataActions.h"
#include "actions/data/pictures/ActionResizeImage.h"
#include "actions/data/pictures/PictureFileLoop.h"
#include "flow/FlowProject.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times a batch resize of generated photos, once through a flow project and once through an
// outside program. Both read the folder PhotoFolder makes and write into one that FreshOutput
// empties, with the set-up and the result check kept off the clock. RunAction carries both action
// benchmarks, which differ in the worker count alone. The rate counter is photos times iterations
// over elapsed time, so 100 photos in 8 seconds read as 12.5 photos/s.
constexpr int Photos = 100;

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovpicbench-XXXXXX"));
    return dir;
}

// A photo-like picture (smooth shading with fine detail that JPEG cannot drop), written once
// and copied.
QString PhotoFolder() {
    // The initialiser runs on the first call alone, so whichever benchmark comes first makes the
    // photos. Callers fetch the folder ahead of their timing loop, which keeps this work out of
    // the figures.
    static const QString folder = [] {
        const QString dir = Scratch().filePath(QStringLiteral("photos"));
        QDir().mkpath(dir);
        QImage photo(4000, 3000, QImage::Format_RGB32);
        quint32 noise = 12345;
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                // The top four bits leave n between 0 and 15. At x = 3999 the red shade is 249, so
                // n = 15 gives 264, which the mask wraps to 8 to stay within a byte.
                const int n = int(noise >> 28);
                line[x] = qRgb((x / 16 + n) & 255, (y / 12 + n) & 255, ((x + y) / 28 + n) & 255);
            }
        }
        const QString first = dir + QStringLiteral("/photo000.jpg");
        photo.save(first, "jpeg", 90);
        // Starts at 1 because photo000.jpg is the source of the copies; i = 7 gives photo007.jpg.
        for (int i = 1; i < Photos; ++i)
            QFile::copy(first,
                        dir + QStringLiteral("/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        return dir;
    }();
    return folder;
}

QString FreshOutput(const char* name) {
    const QString out = Scratch().filePath(QString::fromLatin1(name));
    // Leftovers go first, so that a result found later comes from the current iteration.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    return out;
}

void RunAction(benchmark::State& state, int workers) {
    const QString photos = PhotoFolder();
    SetPictureWorkers(workers);
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = FreshOutput("action");
        TFlowProject project;
        auto* resize = new TResizeImageAction();
        resize->SetDisplayName(QStringLiteral("Resize"));
        resize->SetEnabled(true);
        resize->SetSource(photos + QStringLiteral("/*.jpg"));
        resize->SetDestination(out);
        resize->SetResize(true);
        resize->SetKeepAspectRatio(true);
        resize->SetNewWidth(1024);
        resize->SetNewHeight(768);
        project.AddAction(resize);
        project.SetSynchronous(true);
        state.ResumeTiming();
        project.PrepareRun();
        project.Start();
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("the resize action failed");
        state.PauseTiming();
        // Source and box are both 4:3, so the fit is exact: 4000 and 3000 times 0.256 give 1024
        // and 768. A missing or unreadable file loads as a null image of size 0 x 0 and fails here
        // too.
        if (QImage(out + QStringLiteral("/photo000.jpg")).size() != QSize(1024, 768))
            state.SkipWithError("wrong size");
        state.ResumeTiming();
    }
    // The worker count outlives this call, so it goes back to 0, the default, before another
    // benchmark runs.
    SetPictureWorkers(0);
    state.counters["photos/s"] = benchmark::Counter(double(Photos) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_Resize_Action(benchmark::State& state) {
    RunAction(state, 0);
}

void BM_Resize_ActionOnePictureAtATime(benchmark::State& state) {
    RunAction(state, 1);
}

void BM_Resize_ImageMagickConvert(benchmark::State& state) {
    const QString photos = PhotoFolder();
    const QStringList files = QDir(photos).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = FreshOutput("convert");
        state.ResumeTiming();
        for (const QString& file : files) {
            // execute blocks until the child ends, so one convert runs at a time. It returns a
            // negative value when the program cannot start or crashes, which the test against 0
            // also catches.
            if (QProcess::execute(QStringLiteral("convert"),
                                  {photos + QLatin1Char('/') + file, QStringLiteral("-resize"),
                                   QStringLiteral("1024x768"), out + QLatin1Char('/') + file}) !=
                0) {
                state.SkipWithError("convert failed");
                break;
            }
        }
        state.PauseTiming();
        if (QImage(out + QStringLiteral("/photo000.jpg")).size() != QSize(1024, 768))
            state.SkipWithError("wrong size");
        state.ResumeTiming();
    }
    state.counters["photos/s"] = benchmark::Counter(double(Photos) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// Wall time is the measure because the calling thread's processor time would miss work done in
// other threads or child processes.
BENCHMARK(BM_Resize_Action)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Resize_ActionOnePictureAtATime)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_Resize_ImageMagickConvert)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QGuiApplication>(argc, argv, [] { RegisterDataActions(); });
}
