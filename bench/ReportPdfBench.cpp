// Recording report pages and exporting them to PDF, against python3-reportlab drawing the
// same pages with its canvas API, in the same run. Each page holds 40 lines of text in
// Liberation Sans 10 (embedded by both), a rule under each line and a frame. Every run is a
// child process of its own (this program again, or python3), so that its peak memory is its
// own: the figures are wall time and the child's peak resident memory, for 250, 1,000 and
// 4,000 pages (memory should stay flat in the number of pages). Ours runs twice: with the
// pages in memory, as a report keeps them, and with the page printer swapping all but 50
// pages to its swap file. The peer needs Debian's python3-reportlab (not installed by
// tools/install-deps.sh: benchmarks are run by hand).

#include "report/qzPdfExport.h"
#include "report/qzPrinter.h"
#include "support/BenchMain.h"
#include "support/ChildRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int LinesPerPage = 40;
const char* const FontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovpdfbench-XXXXXX"));
    return dir;
}

QString LineText(int page, int line) {
    return QStringLiteral("Page %1, line %2: invoice 2026-%3, customer %4, total %5.00 EUR")
        .arg(page)
        .arg(line)
        .arg(page * 100 + line, 6, 10, QLatin1Char('0'))
        .arg(line * 37 % 101)
        .arg(page * 13 + line * 7);
}

// The child's work: record the pages at 300 pixels per inch, then export them.
int RenderOurs(int pages, int swapPages, const QString& file) {
    TqzPrinter printer;
    printer.SwapPages = swapPages;
    printer.SetReferenceResolution(300, 300);
    printer.Title = QStringLiteral("Benchmark");
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(10);
    printer.BeginDoc();
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            printer.NewPage();
        QPainter* c = printer.Canvas();
        c->setFont(font);
        c->setPen(QPen(Qt::black, 2));
        c->setBrush(Qt::NoBrush);
        c->drawRect(200, 200, 2080, 3108);
        for (int l = 0; l < LinesPerPage; ++l) {
            const int y = 300 + l * 70;
            c->drawText(QPointF(250, y), LineText(p, l));
            c->drawLine(250, y + 12, 2230, y + 12);
        }
    }
    printer.EndDoc();
    ExportPdf(printer, file, PdfOptionsFromPrinter(printer));
    return 0;
}

// The same pages in reportlab: 300 pixels per inch are 0.24 points.
const char* const ReportLabScript = R"(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
pages, out, font = int(sys.argv[1]), sys.argv[2], sys.argv[3]
pdfmetrics.registerFont(TTFont('LiberationSans', font))
k = 72.0 / 300
h = A4[1]
c = canvas.Canvas(out, pagesize=A4)
c.setTitle('Benchmark')
for p in range(1, pages + 1):
    c.setLineWidth(2 * k)
    c.rect(200 * k, h - (200 + 3108) * k, 2080 * k, 3108 * k)
    c.setFont('LiberationSans', 10)
    for l in range(40):
        y = 300 + l * 70
        text = 'Page %d, line %d: invoice 2026-%06d, customer %d, total %d.00 EUR' % (
            p, l, p * 100 + l, l * 37 % 101, p * 13 + l * 7)
        c.drawString(250 * k, h - y * k, text)
        c.line(250 * k, h - (y + 12) * k, 2230 * k, h - (y + 12) * k)
    c.showPage()
c.save()
)";

void Report(benchmark::State& state, const TChildRun& run, const QString& file) {
    if (!run.ok || !QFile::exists(file)) {
        state.SkipWithError("the run failed");
        return;
    }
    state.SetIterationTime(run.seconds);
    state.counters["peak_MiB"] = double(run.peakKb) / 1024;
    state.counters["pdf_KiB"] = double(QFile(file).size()) / 1024;
    state.counters["pages/s"] = double(state.range(0)) / run.seconds;
}

void BM_PdfExport_Ours(benchmark::State& state) {
    const QString file = Scratch().filePath(QStringLiteral("ours.pdf"));
    for (auto _ : state) {
        QFile::remove(file);
        const TChildRun run = RunChild(
            QCoreApplication::applicationFilePath(),
            {"--render", QString::number(state.range(0)), QString::number(state.range(1)), file});
        Report(state, run, file);
    }
}

void BM_PdfExport_ReportLab(benchmark::State& state) {
    if (!QFile::exists("/usr/bin/python3")) {
        state.SkipWithError("python3-reportlab is not installed");
        return;
    }
    const QString script = Scratch().filePath(QStringLiteral("pages.py"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(ReportLabScript);
    }
    const QString file = Scratch().filePath(QStringLiteral("reportlab.pdf"));
    for (auto _ : state) {
        QFile::remove(file);
        // Debian's interpreter, where python3-reportlab installs.
        const TChildRun run = RunChild("/usr/bin/python3", {script, QString::number(state.range(0)),
                                                            file, QString::fromLatin1(FontFile)});
        Report(state, run, file);
    }
}

} // namespace

BENCHMARK(BM_PdfExport_Ours)
    ->ArgsProduct({{250, 1000, 4000}, {0, 50}})
    ->ArgNames({"pages", "swap"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfExport_ReportLab)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->ArgNames({"pages"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--render") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        try {
            return RenderOurs(std::atoi(argv[2]), std::atoi(argv[3]),
                              QString::fromLocal8Bit(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return RunBenchmarks(argc, argv);
}
