// A whole report run to PDF, against python3-reportlab building the same table with its
// platypus layout, in the same run. The report: 5,000 order rows of 50 customers from SQLite,
// a group per customer with its title and the sum of its amounts, a header on every page and
// a footer "Page n of m": about 100 A4 pages. Ours runs the steps the library's ExportPdf
// runs (load the template, open the datasets, print, export). Each run is a child process of
// its own (this program again, or python3), so the figures are wall time and the child's peak
// resident memory. The report library has no text printable of its own yet, so the template
// uses a small one defined here, which draws its expression's value with the canvas.
// The peer needs Debian's python3-reportlab.

#include "core/qzSQLite.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "report/qzPrinter.h"
#include "report/qzrBands.h"
#include "support/BenchMain.h"
#include "support/ChildRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int Customers = 50;
constexpr int RowsPerCustomer = 100;

// An expression label; a sum starts again after each print where reset is asked for.
QString Text(const char* name, int left, const char* expr, bool resetAfterPrint = false) {
    return QStringLiteral("object %1: TqzrExprLabel\n MMLeft = %2\n MMTop = 0\n MMWidth = 900\n"
                          " MMHeight = 50\n AutoSize = False\n Expression = '%3'\n"
                          " ResetAfterPrint = %4\nend\n")
        .arg(QLatin1String(name))
        .arg(left)
        .arg(QString::fromLatin1(expr).replace(QLatin1Char('\''), QLatin1String("''")),
             resetAfterPrint ? QStringLiteral("True") : QStringLiteral("False"));
}

QString Band(const char* name, int height, const char* kind, const QString& inside,
             const QString& extra = QString()) {
    return QStringLiteral("object %1: TqzrBand\n MMHeight = %2\n BandType = %3\n%4%5end\n")
        .arg(QLatin1String(name))
        .arg(height)
        .arg(QLatin1String(kind), extra, inside);
}

// The page form, then the report around it with the page as its lines.
QString TemplateText() {
    const QString page =
        QStringLiteral("object Form1: TqzrPageForm\nobject Page1: TqzrPage\n"
                       " PageSettings.PageSize = psA4\n PageSettings.Margins.Left = 100\n"
                       " PageSettings.Margins.Top = 100\n PageSettings.Margins.Right = 100\n"
                       " PageSettings.Margins.Bottom = 100\n Title = 'Orders'\n") +
        Band("Head", 80, "btHeader",
             Text("HeadName", 0, "'Order'") + Text("HeadAmount", 1000, "'Amount'"),
             " PrintOnEveryPage = True\n") +
        Band("Base", 150, "btGroupBase",
             Band("Title", 50, "btOnce", Text("TitleText", 0, "'Customer ' + [Items.Cust]")) +
                 Band("Lines", 50, "btGroup",
                      Text("LineName", 0, "[Items.Name]") +
                          Text("LineAmount", 1000, "NUMTOSTR([Items.Amount])"),
                      " Dataset = 'Items'\n GroupExpr = '[Items.Cust]'\n") +
                 Band("Sum", 50, "btOnce",
                      Text("SumText", 1000, "'Sum ' + NUMTOSTR(SUM([Items.Amount]))", true)),
             " Dataset = 'Items'\n") +
        Band("Foot", 80, "btFooter",
             Text("FootText", 0, "'Page ' + NUMTOSTR(PAGENUMBER()) + ' of [PageCount]'"),
             " PrintOnEveryPage = True\n") +
        QStringLiteral("end\nend\n");
    QString text = QStringLiteral("object Report1: TOrvaneReport\n  Page.Strings = (\n");
    const QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i)
        text += QStringLiteral("    '") + QString(lines[i]).replace('\'', QLatin1String("''")) +
                QLatin1Char('\'') +
                (i + 1 == lines.size() ? QStringLiteral(")\n") : QStringLiteral("\n"));
    text += QStringLiteral("  Queries = <\n    item\n      Name = 'Items'\n"
                           "      ConnectionType = 'TConnectionSQLite'\n"
                           "      Connection.DatabaseName = '%ReportFolder%/orders.db'\n"
                           "      SQL.Strings = (\n"
                           "        'SELECT Cust, Name, Amount FROM Items ORDER BY Cust, Id')\n"
                           "    end>\nend\n");
    return text;
}

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovreportbench-XXXXXX"));
    return dir;
}

// The database and the template, once.
QString Prepare() {
    const QString folder = Scratch().path();
    if (QFile::exists(folder + QStringLiteral("/orders.ovrep")))
        return folder;
    TSQLiteDatabase db;
    db.Open(folder + QStringLiteral("/orders.db"));
    db.Execute(QStringLiteral("CREATE TABLE Items (Id INTEGER, Cust TEXT, Name TEXT, Amount "
                              "INTEGER)"));
    // Customers C10..C59 (two digits, so they sort as numbers), 100 orders each.
    db.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1) INSERT INTO Items SELECT i, 'C' || (10 + i / %2), "
                              "'Order ' || (10000 + i), (i * 37) % 1000 FROM n")
                   .arg(Customers * RowsPerCustomer - 1)
                   .arg(RowsPerCustomer));
    db.Close();
    QFile file(folder + QStringLiteral("/orders.ovrep"));
    if (file.open(QIODevice::WriteOnly))
        file.write(TemplateText().toUtf8());
    return folder;
}

// The child's work: what the library's ExportPdf does with a template.
int RunOurs(const QString& templateFile, const QString& pdf) {
    RegisterReportConnections();
    RegisterOrvaneReportClasses();
    RegisterReportPageClasses();
    SetReportLibraryMode(true);
    QFile file(templateFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    TOrvaneReport report;
    report.SetFileName(templateFile);
    LoadTemplate(&report, QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts));
    report.OpenDatasets();
    report.PrintReport();
    report.ExportPdf(pdf);
    return 0;
}

// The same table in platypus: a title row and a sum row around each customer's rows, the
// header repeated on every page, "Page n of m" drawn once the page count is known.
const char* const ReportLabScript = R"(
import sqlite3, sys
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas
from reportlab.platypus import SimpleDocTemplate, Table, TableStyle
db, out, font = sys.argv[1], sys.argv[2], sys.argv[3]
pdfmetrics.registerFont(TTFont('LiberationSans', font))
class NumberedCanvas(canvas.Canvas):
    def __init__(self, *args, **kwargs):
        canvas.Canvas.__init__(self, *args, **kwargs)
        self.pages = []
    def showPage(self):
        self.pages.append(dict(self.__dict__))
        self._startPage()
    def save(self):
        for state in self.pages:
            self.__dict__.update(state)
            self.setFont('LiberationSans', 10)
            self.drawString(10 * mm, 12 * mm, 'Page %d of %d' % (self._pageNumber, len(self.pages)))
            canvas.Canvas.showPage(self)
        canvas.Canvas.save(self)
rows = [['Order', 'Amount']]
cust, total = None, 0
for c, name, amount in sqlite3.connect(db).execute(
        'SELECT Cust, Name, Amount FROM Items ORDER BY Cust, Id'):
    if c != cust:
        if cust is not None:
            rows.append(['', 'Sum %d' % total])
        rows.append(['Customer ' + c, ''])
        cust, total = c, 0
    rows.append([name, str(amount)])
    total += amount
rows.append(['', 'Sum %d' % total])
table = Table(rows, colWidths=[100 * mm, 90 * mm], rowHeights=5 * mm, repeatRows=1)
table.setStyle(TableStyle([('FONT', (0, 0), (-1, -1), 'LiberationSans', 10),
                           ('TOPPADDING', (0, 0), (-1, -1), 0),
                           ('BOTTOMPADDING', (0, 0), (-1, -1), 0)]))
doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=10 * mm, rightMargin=10 * mm,
                        topMargin=10 * mm, bottomMargin=18 * mm, title='Orders')
doc.build([table], canvasmaker=NumberedCanvas)
)";

const char* const FontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

void Report(benchmark::State& state, const TChildRun& run, const QString& file) {
    if (!run.ok || !QFile::exists(file)) {
        state.SkipWithError("the run failed");
        return;
    }
    state.SetIterationTime(run.seconds);
    state.counters["peak_MiB"] = double(run.peakKb) / 1024;
    state.counters["pdf_KiB"] = double(QFile(file).size()) / 1024;
    // Both sides must have laid out the same table: the page counts show it.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished();
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            state.counters["pages"] = line.mid(6).trimmed().toDouble();
}

void BM_ReportRun_Ours(benchmark::State& state) {
    const QString folder = Prepare();
    const QString file = folder + QStringLiteral("/ours.pdf");
    for (auto _ : state) {
        QFile::remove(file);
        Report(state,
               RunChild(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--run"), folder + QStringLiteral("/orders.ovrep"), file}),
               file);
    }
}

void BM_ReportRun_ReportLab(benchmark::State& state) {
    const QString folder = Prepare();
    const QString script = folder + QStringLiteral("/orders.py");
    {
        QFile f(script);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(ReportLabScript);
    }
    const QString file = folder + QStringLiteral("/reportlab.pdf");
    for (auto _ : state) {
        QFile::remove(file);
        // Debian's interpreter, where python3-reportlab installs.
        Report(state,
               RunChild(QStringLiteral("/usr/bin/python3"),
                        {script, folder + QStringLiteral("/orders.db"), file,
                         QString::fromLatin1(FontFile)}),
               file);
    }
}

} // namespace

BENCHMARK(BM_ReportRun_Ours)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRun_ReportLab)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        try {
            return RunOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return RunBenchmarks(argc, argv);
}
