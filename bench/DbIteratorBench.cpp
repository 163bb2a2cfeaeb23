// 100,000 rows of an SQLite table through the SQLite iterator action (two fields into two
// variables, an empty group as its child) side by side with the same loop over the query
// dataset alone (the same query, the same two field values read per row). The difference is
// the action's own cost per row: the variable look-ups, the "Iteration %d." message and the
// pass over the children.

#include "actions/data/db/ActionSQLite.h"
#include "actions/data/db/DbActions.h"
#include "connections/ConnectionKinds.h"
#include "connections/ConnectionSQLite.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"
#include "flow/actions/FlowActions.h"
#include "stream/qzClassRegistry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int RowCount = 100000;
const QString Select = QStringLiteral("SELECT id, name, price FROM t ORDER BY id");

QString DatabaseFile() {
    static QTemporaryDir dir;
    static QString file;
    if (!file.isEmpty())
        return file;
    file = dir.filePath(QStringLiteral("iter.sqlite"));
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT, price REAL); BEGIN;", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < RowCount; ++i) {
        const QByteArray name = "name " + QByteArray::number(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, i * 0.25);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

double g_datasetMs = 0, g_actionMs = 0, g_datasetCpuMs = 0, g_actionCpuMs = 0;

void BM_DatasetAlone(benchmark::State& state) {
    const QString file = DatabaseFile();
    qint64 rows = 0;
    for (auto _ : state) {
        TConnectionSQLite connection;
        connection.SetDatabaseName(file);
        connection.Open();
        std::unique_ptr<TDataSet> query(connection.OpenQuery(nullptr, Select, {}, false));
        query->Open();
        Variant id, name;
        for (; !query->Eof(); query->Next()) {
            id = query->FieldByName(QStringLiteral("id"))->Value();
            name = query->FieldByName(QStringLiteral("name"))->Value();
            ++rows;
        }
        benchmark::DoNotOptimize(id);
        query.reset();
        connection.Close();
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void BM_IteratorAction(benchmark::State& state) {
    const QString file = DatabaseFile();
    qint64 passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TFlowProject project;
        for (const char* name : {"Id", "Name"})
            project.Variables()->Add()->SetVariableName(QLatin1String(name));
        auto* iterator = new TSQLiteIteratorAction();
        iterator->SetDisplayName(QStringLiteral("Iter"));
        iterator->SetEnabled(true);
        iterator->SetConnectionString(file);
        iterator->SetSQL(Select);
        iterator->SetFieldsToVar({"id=Id", "name=Name"});
        project.AddAction(iterator);
        auto* child =
            static_cast<TFlowAction*>(CreateComponent(QStringLiteral("TGroupAction"), nullptr));
        child->SetDisplayName(QStringLiteral("Child"));
        child->SetEnabled(true);
        iterator->AddAction(child);
        project.SetSynchronous(true);
        project.PrepareRun();
        state.ResumeTiming();
        project.Start();
        state.PauseTiming();
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("the run failed");
        passes += project.Messages().size() - 1; // one message per record, and the last line
        state.ResumeTiming();
    }
    state.counters["rows"] = double(passes) / double(state.iterations());
}

// Keeps the mean time of each benchmark for the closing comparison.
class TReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double ms = run.GetAdjustedRealTime();
            const double cpuMs = run.GetAdjustedCPUTime();
            if (run.benchmark_name().find("DatasetAlone") != std::string::npos) {
                g_datasetMs = ms;
                g_datasetCpuMs = cpuMs;
            } else if (run.benchmark_name().find("IteratorAction") != std::string::npos) {
                g_actionMs = ms;
                g_actionCpuMs = cpuMs;
            }
        }
    }
};

} // namespace

BENCHMARK(BM_DatasetAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IteratorAction)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegisterFlowActions();
    RegisterConnections();
    RegisterDbActions();
    benchmark::Initialize(&argc, argv);
    TReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto compare = [](const char* what, double dataset, double action) {
        if (dataset > 0 && action > 0)
            std::printf("%s: dataset alone %.1f ms, iterator action %.1f ms, ratio %.2f, the "
                        "action's own cost %.2f us per row\n",
                        what, dataset, action, action / dataset,
                        (action - dataset) * 1000.0 / RowCount);
    };
    compare("real time", g_datasetMs, g_actionMs);
    compare("CPU time", g_datasetCpuMs, g_actionCpuMs);
    benchmark::Shutdown();
    return 0;
}
