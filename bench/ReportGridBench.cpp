// The report data grid over 1,000,000 SQLite rows beside a plain QTableView over
// QSqlQueryModel, in one run: time to the first paint, time per page-down (key and repaint),
// and the memory each adds. The grid reads through the dataset layer of the report's SQLite
// kind; the peer through Qt's own model, which fetches rows as the view asks for them.

#include "connections/qzDataSet.h"
#include "report/ConnectionUniSQLite.h"
#include "report/controls/qzDBGrid.h"
#include "support/BenchMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

const int RowCount = 1000000;
const char* const Sql = "SELECT Id, Name, Amount FROM People";

QString DatabaseFile() {
    static QTemporaryDir dir;
    return dir.filePath("grid-bench.db");
}

void CreateDatabase() {
    if (QFile::exists(DatabaseFile()))
        return;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "grid-bench-setup");
        db.setDatabaseName(DatabaseFile());
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE People (Id INTEGER, Name TEXT, Amount REAL)");
        q.exec(QStringLiteral("INSERT INTO People WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                              "SELECT i + 1 FROM n WHERE i < %1) SELECT i, 'Name' || i, i * 1.5 "
                              "FROM n")
                   .arg(RowCount));
    }
    QSqlDatabase::removeDatabase("grid-bench-setup");
}

double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The calling thread's processor time: what the window's own thread spent, whatever else the
// machine was busy with meanwhile.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time to the first paint, on the clock and in the window thread's processor time.
struct TFirstPaint {
    Clock::time_point Start = Clock::now();
    double StartCpu = ThreadSeconds();
    double Wall = 0, Cpu = 0;
    void Stop() {
        Wall = Seconds(Start);
        Cpu = ThreadSeconds() - StartCpu;
    }
};

// What both views share: shown in the host window, painted once, then paged down.
void PageDowns(benchmark::State& state, QTableView* view, const TFirstPaint& firstPaint,
               double before) {
    state.counters["first_paint_ms"] = firstPaint.Wall * 1000.0;
    state.counters["first_paint_cpu_ms"] = firstPaint.Cpu * 1000.0;
    state.counters["rss_growth_MB"] = ResidentMB() - before;
    for (auto _ : state) {
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        view->viewport()->repaint();
        state.SetIterationTime(Seconds(start));
    }
    state.counters["row_reached"] = view->currentIndex().row();
}

// The window both sides open in, shown before either is timed: a side's first paint is then
// its own work, not the first touch of a window's fresh pixels (which the side that runs
// second would find already touched).
QWidget*& Host() {
    static QWidget* host = nullptr; // left to the end of the process with the application
    return host;
}

void Paint(QWidget& widget, QTableView* view) {
    widget.setParent(Host());
    widget.setGeometry(0, 0, 800, 600);
    widget.show();
    view->setCurrentIndex(view->model()->index(0, 0));
    widget.repaint();
    QApplication::processEvents();
}

// The report grid over the query of the report's SQLite kind, shown and painted.
struct TGridSide {
    Report::TConnectionSQLite Conn;
    std::unique_ptr<TDataSet> Query;
    TqzDBGrid Grid;
    TGridSide() {
        Conn.SetDatabase(DatabaseFile());
        Conn.Open();
        Query.reset(Conn.OpenQuery(nullptr, Sql, {}, false));
        Query->Open();
        Grid.SetDataSet(Query.get());
        Paint(Grid, Grid.View());
    }
};

// QTableView over QSqlQueryModel on a connection of its own, shown and painted.
struct TPeerSide {
    QSqlDatabase Db;
    QSqlQueryModel Model;
    QTableView View;
    explicit TPeerSide(const QString& connection)
        : Db(QSqlDatabase::addDatabase("QSQLITE", connection)) {
        Db.setDatabaseName(DatabaseFile());
        Db.open();
        Model.setQuery(QSqlQuery(Sql, Db));
        View.setModel(&Model);
        Paint(View, &View);
    }
};

void BM_ReportGrid(benchmark::State& state) {
    const double before = ResidentMB();
    TFirstPaint firstPaint;
    TGridSide side;
    firstPaint.Stop();
    PageDowns(state, side.Grid.View(), firstPaint, before);
}

void BM_QSqlQueryModelPeer(benchmark::State& state) {
    {
        const double before = ResidentMB();
        TFirstPaint firstPaint;
        TPeerSide side("grid-bench-peer");
        firstPaint.Stop();
        PageDowns(state, &side.View, firstPaint, before);
    }
    QSqlDatabase::removeDatabase("grid-bench-peer");
}

BENCHMARK(BM_ReportGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_QSqlQueryModelPeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What a process pays once for its first view of each kind (fonts, glyphs, style caches,
    // the platform) is paid before either side is timed: each side is shown once untimed, so
    // neither profits from going second.
    return RunBenchmarks<QApplication>(argc, argv, [] {
        CreateDatabase();
        Host() = new QWidget;
        Host()->resize(800, 600);
        Host()->show();
        { TGridSide warm; }
        { TPeerSide warm("grid-bench-warm"); }
        QSqlDatabase::removeDatabase("grid-bench-warm");
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    });
}
