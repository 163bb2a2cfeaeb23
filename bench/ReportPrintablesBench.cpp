// Printables at report scale, and the barcode encoder against the zint program, in one run.
//   BM_Report100Pages: a 100-page report over SQLite, one expression label a record and a
//   barcode and a chart on every page (a repeated header), rendered and exported to PDF once;
//   counters: milliseconds a page and the process's peak resident memory (MB).
//   BM_BarcodesOurs / BM_BarcodesZint: 10,000 EAN-13 codes, each encoded and written as a PNG
//   of 2 pixels a module: ours (EncodeBarcode + QPainter + QImage::save), and zint's command
//   line in batch mode (one process for all codes). The ratio is the two times side by side.
//   The peer needs Debian's zint package (tools/install-deps.sh installs it).

#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "report/qzPrinter.h"
#include "report/qzrBarcode.h"

#include "connections/ConnectionSQLite.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Setup stays outside the timed loops, and all output goes into one scratch folder. The report
// benchmark fills a SQLite table, loads a template whose text names that database, opens its
// datasets and exports a PDF. The two barcode benchmarks take the same codes from Code(), so both
// sides encode identical data: one draws in this process, the other hands a file of codes to a
// single zint process.
constexpr int Codes = 10000;

// Created on first use; the static object deletes the folder and its contents at program exit.
QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovprintbench-XXXXXX"));
    return dir;
}

// Pads i to nine digits after a fixed 590, giving the 12 data digits of an EAN-13 without its
// check digit: Code(42) is 590000000042.
QString Code(int i) {
    return QStringLiteral("590%1").arg(i, 9, 10, QLatin1Char('0'));
}

QStringList Template(const QString& db) {
    const QString page = QStringLiteral(R"(object Form1: TqzrPageForm
  object Page1: TqzrPage
    PageSettings.PageSize = psCustom
    PageSettings.PageWidth = 2100
    PageSettings.PageHeight = 2970
    object Head: TqzrBand
      Top = 0
      MMHeight = 800
      BandType = btHeader
      PrintOnEveryPage = True
      object Code: TqzrBarcode
        MMWidth = 600
        MMHeight = 200
        Code = '590123412345'
        ShowText = bcoCode
      end
      object Chart: TqzrGraph
        MMLeft = 700
        MMWidth = 1200
        MMHeight = 750
        GraphType = gtBar
        ResetAfterPrint = True
        Series = <
          item
            Values = '[Items.Amount]'
          end>
      end
    end
    object Rows: TqzrBand
      Top = 10
      MMHeight = 50
      BandType = btLoop
      Dataset = 'Items'
      object Line: TqzrExprLabel
        Expression = '[Items.Name] + '' '' + NUMTOSTR([Items.Amount] * 2)'
      end
    end
  end
end)");
    QStringList lines{"object Report1: TOrvaneReport", "  Page.Strings = ("};
    const QStringList pl = page.split('\n');
    for (int i = 0; i < pl.size(); ++i) {
        QString l = pl[i];
        // The page is embedded as string literals, so its quotes are doubled: Dataset = 'Items' is
        // stored as 'Dataset = ''Items'''. Quotes already doubled in the label's expression become
        // four. The last line also closes the list.
        lines << "    '" + l.replace("'", "''") + "'" + (i + 1 == pl.size() ? ")" : "");
    }
    lines << "  Queries = <"
          << "    item"
          << "      Name = 'Items'"
          << "      ConnectionType = 'TConnectionSQLite'"
          << "      Connection.DatabaseName = '" + db + "'"
          << "      SQL.Strings = ('SELECT Name, Amount FROM Items ORDER BY Id')"
          << "    end>"
          << "end";
    return lines;
}

void BM_Report100Pages(benchmark::State& state) {
    const QString db = Scratch().filePath("items.db");
    {
        // The handle and the query live in this inner block because removeDatabase needs them gone
        // first; otherwise Qt warns that the connection is still in use.
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "bench");
        c.setDatabaseName(db);
        c.open();
        QSqlQuery q(c);
        q.exec("DROP TABLE IF EXISTS Items");
        q.exec("CREATE TABLE Items (Id INTEGER, Name TEXT, Amount INTEGER)");
        // One transaction for all 3,900 inserts; without it SQLite would commit each row
        // separately, which is far slower.
        c.transaction();
        // 2770 usable, 800 of header: 39 rows of 5 mm a page.
        for (int i = 0; i < 39 * 100; ++i)
            q.exec(
                QStringLiteral("INSERT INTO Items VALUES (%1, 'Item%1', %2)").arg(i).arg(i % 97));
        c.commit();
    }
    QSqlDatabase::removeDatabase("bench");
    // The name must match ConnectionType in the template.
    RegisterReportConnectionClass("TConnectionSQLite",
                                  [](QObject* owner) { return new TConnectionSQLite(owner); });
    SetReportLibraryMode(true);
    int pages = 0;
    for (auto _ : state) {
        TOrvaneReport report;
        report.SetFileName(Scratch().filePath("bench.ovrep"));
        LoadTemplate(&report, Template(db));
        report.Printer().SetReferenceResolution(300, 300);
        report.OpenDatasets();
        report.ExportPdf(Scratch().filePath("bench.pdf"));
        pages = report.Printer().NumberOfPages();
    }
    // ru_maxrss is in kilobytes on Linux and is the peak since the process started, so filling the
    // database counts too, as does any benchmark run earlier.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = pages;
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * pages);
}
BENCHMARK(BM_Report100Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BarcodesOurs(benchmark::State& state) {
    const QString dir = Scratch().filePath("ours");
    QDir().mkpath(dir);
    for (auto _ : state) {
        for (int i = 0; i < Codes; ++i) {
            TqzBarcode barcode;
            barcode.Text = Code(i).toLatin1();
            // Text and module width are set first because the image is sized from Width().
            barcode.Modul = 2;
            barcode.Height = 100;
            QImage image(barcode.Width(), 100, QImage::Format_Mono);
            // A new QImage has undefined pixels; index 1 is white in Format_Mono's default colour
            // table.
            image.fill(1);
            QPainter painter(&image);
            barcode.DrawBarcode(painter);
            painter.end();
            image.save(QStringLiteral("%1/%2.png").arg(dir).arg(i));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Codes);
}
BENCHMARK(BM_BarcodesOurs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BarcodesZint(benchmark::State& state) {
    if (QStandardPaths::findExecutable("zint").isEmpty()) {
        state.SkipWithError("zint is not installed");
        return;
    }
    const QString dir = Scratch().filePath("zint");
    QDir().mkpath(dir);
    QFile input(Scratch().filePath("codes.txt"));
    input.open(QIODevice::WriteOnly);
    for (int i = 0; i < Codes; ++i)
        input.write(Code(i).toLatin1() + '\n');
    // Flushes the buffered codes to the file before zint reads it.
    input.close();
    for (auto _ : state) {
        QProcess zint;
        zint.setWorkingDirectory(dir);
        // zint replaces the tildes with the running number padded to five digits, so the first
        // file is 00001.png and the last 10000.png. The relative name lands in dir through the
        // working directory.
        zint.start("zint", {"-b", "13", "--batch", "-i", input.fileName(), "--notext", "--scale=1",
                            "--height=50", "--output=~~~~~.png"});
        zint.waitForFinished(-1);
        // Looking for the first picture catches a run that reports exit code 0 but writes nothing.
        if (zint.exitCode() != 0 || !QFile::exists(dir + "/00001.png"))
            state.SkipWithError("zint wrote no pictures");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Codes);
}
BENCHMARK(BM_BarcodesZint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication exists, since it picks its platform plugin at
    // construction; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarks<QGuiApplication>(argc, argv);
}
