// Paging through a 1,000-page report in the preview window: each step is the next-page command
// with the page rendered and the window repainted at once; then a zoom change on a full page.
// A page holds 40 lines of text in Liberation Sans 10 with a rule under each, recorded at 300
// pixels per inch. The figures are the mean time of a step and, as counters, the slowest step
// (every step should stay below 50 ms). The window is 1280 x 1000 on the offscreen platform.

#include "report/forms/FPrintPreview.h"
#include "report/qzPrinter.h"
#include "support/BenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>

#include <benchmark/benchmark.h>
#include <time.h>

namespace {

constexpr int Pages = 1000;

// This thread's processor time in milliseconds: a step's own cost, apart from the waits a
// busy machine adds to its wall time.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

TqzPrinter& Report() {
    static TqzPrinter* printer = [] {
        auto* p = new TqzPrinter;
        p->SetReferenceResolution(300, 300);
        p->Title = QStringLiteral("Benchmark");
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(10);
        p->BeginDoc();
        for (int page = 1; page <= Pages; ++page) {
            if (page > 1)
                p->NewPage();
            QPainter* c = p->Canvas();
            c->setFont(font);
            for (int line = 0; line < 40; ++line) {
                const int y = 300 + line * 80;
                c->drawText(QPoint(250, y),
                            QStringLiteral("Page %1, line %2: invoice 2026-%3, total %4.00 EUR")
                                .arg(page)
                                .arg(line)
                                .arg(page * 100 + line)
                                .arg(page * 13 + line * 7));
                c->drawLine(250, y + 12, 2200, y + 12);
            }
        }
        p->EndDoc();
        return p;
    }();
    return *printer;
}

struct TWindow {
    TqzPrintPreview preview;
    std::unique_ptr<TPrintPreviewForm> form;
    TWindow() {
        preview.SetPrinter(&Report());
        preview.Maximized = false;
        form = std::make_unique<TPrintPreviewForm>(&preview);
        form->resize(1280, 1000);
        form->show();
        QCoreApplication::processEvents();
    }
    void Paint() {
        form->PaintBox()->repaint();
        QCoreApplication::processEvents();
    }
};

void BM_PreviewNextPage(benchmark::State& state) {
    TWindow w;
    w.form->First();
    w.Paint();
    double slowest = 0;
    double slowestCpu = 0;
    // One iteration is one step: from page 1 to the last page.
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        w.form->Next();
        w.Paint();
        const double step = double(t.nsecsElapsed()) / 1e6;
        slowest = std::max(slowest, step);
        slowestCpu = std::max(slowestCpu, CpuMs() - cpu);
        state.SetIterationTime(step / 1e3);
    }
    if (w.preview.CurrentPreviewPage() != Pages)
        state.SkipWithError("did not reach the last page");
    state.counters["slowest_ms"] = slowest;
    state.counters["slowest_cpu_ms"] = slowestCpu;
}
BENCHMARK(BM_PreviewNextPage)
    ->UseManualTime()
    ->Iterations(Pages - 1)
    ->Unit(benchmark::kMillisecond);

void BM_PreviewZoomFullPage(benchmark::State& state) {
    TWindow w;
    w.form->Last();
    double slowest = 0;
    double slowestCpu = 0;
    bool in = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        // Whole page and 125 % in turn: each change lays out and repaints the full page.
        if (in) {
            w.preview.SetZoomPercent(100);
            w.preview.Zoom = tzZoomPercent;
            w.form->ZoomIn();
        } else {
            w.form->WholePage();
        }
        in = !in;
        w.Paint();
        const double step = double(t.nsecsElapsed()) / 1e6;
        slowest = std::max(slowest, step);
        slowestCpu = std::max(slowestCpu, CpuMs() - cpu);
        state.SetIterationTime(step / 1e3);
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["slowest_cpu_ms"] = slowestCpu;
}
BENCHMARK(BM_PreviewZoomFullPage)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarks<QApplication>(argc, argv);
}
