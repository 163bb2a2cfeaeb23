// The database iterator over 1,000,000 rows (two fields into two variables, no children) side
// by side with Python doing the same loop through its own driver over the same table: SQLite
// (sqlite3), MariaDB (pymysql, unbuffered cursor) and PostgreSQL (psycopg2, server-side
// cursor). Each side's peak memory growth is printed too: the iterator reads one way, so its
// memory should not grow with the rows.

#include "actions/data/db/ActionOrvaneDB.h"
#include "actions/data/db/ActionSQLite.h"
#include "actions/data/db/DbActions.h"
#include "connections/ConnectionKinds.h"
#include "connections/ConnectionMySQL.h"
#include "connections/ConnectionPostgre.h"
#include "connections/ConnectionSQLite.h"
#include "flow/FlowProject.h"
#include "flow/actions/FlowActions.h"
#include "support/TestServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int RowCount = 1000000;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TMariaDbTestServer> g_maria;
std::unique_ptr<TPostgresTestServer> g_postgres;

enum TKind { kSQLite, kMariaDb, kPostgres };

QString SQLiteFile() {
    return g_dir->filePath(QStringLiteral("iter.sqlite"));
}

void MakeSQLiteTable() {
    sqlite3* db = nullptr;
    sqlite3_open(SQLiteFile().toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < RowCount; ++i) {
        const QByteArray name = "name " + QByteArray::number(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void Configure(TConnection* connection, TKind kind) {
    if (kind == kMariaDb) {
        auto* c = qobject_cast<TConnectionMySQL*>(connection);
        c->SetHost(g_maria->Host);
        c->SetPort(g_maria->Port);
        c->SetUserName(g_maria->User);
        c->SetPassword(g_maria->Password);
        c->SetSavePassword(true);
        c->SetDatabaseName(g_maria->Database);
    } else if (kind == kPostgres) {
        auto* c = qobject_cast<TConnectionPostgre*>(connection);
        c->SetServer(g_postgres->Host);
        c->SetPort(g_postgres->Port);
        c->SetUserName(g_postgres->User);
        c->SetPassword(g_postgres->Password);
        c->SetSavePassword(true);
        c->SetDatabase(g_postgres->Database);
    }
}

bool MakeServerTable(TKind kind) {
    try {
        std::unique_ptr<TConnection> c(kind == kMariaDb
                                           ? static_cast<TConnection*>(new TConnectionMySQL)
                                           : new TConnectionPostgre);
        Configure(c.get(), kind);
        c->Open();
        c->ExecuteQuery(QStringLiteral("CREATE TABLE t (id INTEGER, name VARCHAR(40))"), {});
        if (kind == kPostgres) {
            c->ExecuteQuery(QStringLiteral("INSERT INTO t SELECT i, 'name ' || i FROM "
                                           "generate_series(0, %1) AS i")
                                .arg(RowCount - 1),
                            {});
        } else {
            c->ExecuteQuery(
                QStringLiteral("SET SESSION max_recursive_iterations = %1").arg(RowCount + 1), {});
            c->ExecuteQuery(QStringLiteral("INSERT INTO t WITH RECURSIVE s(i) AS (SELECT 0 UNION "
                                           "ALL SELECT i + 1 FROM s WHERE i < %1) SELECT i, "
                                           "CONCAT('name ', i) FROM s")
                                .arg(RowCount - 1),
                            {});
        }
        c->Close();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not fill the table: %s\n", e.what());
        return false;
    }
}

// Peak resident memory since the last reset, in kB (VmHWM); the reset makes the peak the
// current size again.
qint64 ReadStatus(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

std::map<std::string, double> g_ms, g_peakMb;

void Record(benchmark::State& state, const std::string& name, double ms, double peakMb) {
    g_ms[name] = ms;
    g_peakMb[name] = peakMb;
    state.counters["peak_growth_MB"] = peakMb;
}

void BM_Iterator(benchmark::State& state, TKind kind, const std::string& name) {
    if ((kind == kMariaDb && !g_maria) || (kind == kPostgres && !g_postgres)) {
        state.SkipWithError("server not started");
        return;
    }
    for (auto _ : state) {
        TFlowProject project;
        for (const char* var : {"Id", "Name"})
            project.Variables()->Add()->SetVariableName(QLatin1String(var));
        TDbIteratorAction* iterator = nullptr;
        if (kind == kSQLite) {
            auto* a = new TSQLiteIteratorAction();
            a->SetConnectionString(SQLiteFile());
            iterator = a;
        } else {
            auto* a = new TOrvaneDatabaseIteratorAction();
            a->SetConnectionString(kind == kMariaDb ? QStringLiteral("TConnectionMySQL")
                                                    : QStringLiteral("TConnectionPostgre"));
            Configure(a->Connection(), kind);
            iterator = a;
        }
        iterator->SetDisplayName(QStringLiteral("Iter"));
        iterator->SetEnabled(true);
        iterator->SetSQL(QStringLiteral("SELECT id, name FROM t"));
        iterator->SetFieldsToVar({"id=Id", "name=Name"});
        project.AddAction(iterator);
        project.SetSynchronous(true);
        // As OrvaneFlowCmd runs it: nothing reads the run's messages, so none is kept.
        project.SetKeepMessages(false);
        project.PrepareRun();
        ResetPeak();
        const qint64 before = ReadStatus("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        project.Start();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double peakMb = double(ReadStatus("VmHWM:") - before) / 1024.0;
        state.SetIterationTime(ms / 1000.0);
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("the run failed");
        // The ids run from 0: the last one read tells that every row was.
        state.counters["last_id"] =
            project.VariableByName(QStringLiteral("Id"))->GetValue().ToDouble();
        Record(state, name, ms, peakMb);
    }
}

// The same loop in Python; the script prints its loop time (s) and its peak memory growth (kB).
void BM_Python(benchmark::State& state, TKind kind, const std::string& name) {
    if ((kind == kMariaDb && !g_maria) || (kind == kPostgres && !g_postgres)) {
        state.SkipWithError("server not started");
        return;
    }
    QString connect;
    if (kind == kSQLite)
        connect = QStringLiteral("import sqlite3\nc = sqlite3.connect(%1)\ncur = c.cursor()\n")
                      .arg(QLatin1Char('"') + SQLiteFile() + QLatin1Char('"'));
    else if (kind == kMariaDb)
        connect = QStringLiteral("import pymysql, pymysql.cursors\nc = pymysql.connect(host='%1', "
                                 "port=%2, user='%3', password=%4, database='%5', "
                                 "cursorclass=pymysql.cursors.SSCursor)\ncur = c.cursor()\n")
                      .arg(g_maria->Host)
                      .arg(g_maria->Port)
                      .arg(g_maria->User, QStringLiteral("\"s3cret'pw\""), g_maria->Database);
    else
        connect = QStringLiteral("import psycopg2\nc = psycopg2.connect(host='%1', port=%2, "
                                 "user='%3', password=%4, dbname='%5')\ncur = "
                                 "c.cursor(name='it')\ncur.itersize = 2000\n")
                      .arg(g_postgres->Host)
                      .arg(g_postgres->Port)
                      .arg(g_postgres->User, QStringLiteral("\"s3cret'pw\""), g_postgres->Database);
    const QString script =
        QStringLiteral("import resource, time\n") + connect +
        QStringLiteral("m0 = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
                       "t0 = time.perf_counter()\n"
                       "cur.execute('SELECT id, name FROM t')\n"
                       "n = 0\n"
                       "for row in cur:\n"
                       "    Id = row[0]\n"
                       "    Name = row[1]\n"
                       "    n += 1\n"
                       "t = time.perf_counter() - t0\n"
                       "print(t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - m0, n)\n");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        python.waitForFinished(600000);
        const QList<QByteArray> out = python.readAllStandardOutput().trimmed().split(' ');
        if (python.exitCode() != 0 || out.size() != 3) {
            state.SkipWithError(python.readAllStandardError().constData());
            return;
        }
        const double seconds = out[0].toDouble();
        state.SetIterationTime(seconds);
        state.counters["last_id"] = out[2].toDouble() - 1;
        Record(state, name, seconds * 1000.0, out[1].toDouble() / 1024.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegisterFlowActions();
    RegisterConnections();
    RegisterDbActions();
    g_dir = std::make_unique<QTemporaryDir>();
    MakeSQLiteTable();
    g_maria = std::make_unique<TMariaDbTestServer>();
    if (!g_maria->Start() || !MakeServerTable(kMariaDb))
        g_maria.reset();
    g_postgres = std::make_unique<TPostgresTestServer>();
    if (!g_postgres->Start() || !MakeServerTable(kPostgres))
        g_postgres.reset();
    const struct {
        const char* Name;
        TKind Kind;
    } kinds[] = {{"SQLite", kSQLite}, {"MariaDB", kMariaDb}, {"PostgreSQL", kPostgres}};
    for (const auto& k : kinds) {
        const std::string ours = std::string("Iterator/") + k.Name;
        const std::string peer = std::string("Python/") + k.Name;
        benchmark::RegisterBenchmark(ours.c_str(), BM_Iterator, k.Kind, ours)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(peer.c_str(), BM_Python, k.Kind, peer)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& k : kinds) {
        const std::string ours = std::string("Iterator/") + k.Name;
        const std::string peer = std::string("Python/") + k.Name;
        if (g_ms.count(ours) && g_ms.count(peer) && g_ms[peer] > 0)
            std::printf("%s, %d rows: iterator %.0f ms (peak growth %.1f MB), Python %.0f ms "
                        "(peak growth %.1f MB), ratio %.2f\n",
                        k.Name, RowCount, g_ms[ours], g_peakMb[ours], g_ms[peer], g_peakMb[peer],
                        g_ms[ours] / g_ms[peer]);
    }
    g_maria.reset();
    g_postgres.reset();
    return 0;
}
