// Reading every field of every row of a 1,000,000-row, 5-column SQLite table: the query
// dataset (one way and both ways) side by side with the same loop over sqlite3_step and over
// QSqlQuery. Each reports the growth of the resident set during its pass and the process's
// peak; the one-way pass runs before the two-way one, which keeps every row. row_bytes_MB is
// what the rows themselves hold (8 bytes a number, a text's bytes), the measure of the two-way
// pass's growth.

#include "connections/qzSqlQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int RowCount = 1000000;
const char* const Select = "SELECT ID, NAME, PRICE, QTY, NOTE FROM T";

QString DatabaseFile() {
    static QTemporaryDir dir;
    static QString file;
    if (!file.isEmpty())
        return file;
    file = dir.filePath(QStringLiteral("bench.sqlite"));
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE T (ID INTEGER, NAME TEXT, PRICE REAL, QTY INTEGER, NOTE TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < RowCount; ++i) {
        const QByteArray name = "name " + QByteArray::number(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, i * 0.25);
        sqlite3_bind_int(insert, 4, i % 100);
        sqlite3_bind_text(insert, 5, "a note of some length", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

double RowBytesMB() {
    static double mb = -1;
    if (mb >= 0)
        return mb;
    sqlite3* db = nullptr;
    sqlite3_open(DatabaseFile().toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT SUM(24 + LENGTH(CAST(NAME AS BLOB)) + LENGTH(CAST(NOTE AS BLOB))) FROM T", -1,
        &stmt, nullptr);
    mb = sqlite3_step(stmt) == SQLITE_ROW
             ? double(sqlite3_column_int64(stmt, 0)) / (1024.0 * 1024.0)
             : 0.0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mb;
}

const QString QtConnection = QStringLiteral("bench");

void OpenQtConnection() {
    if (QSqlDatabase::contains(QtConnection))
        return;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QtConnection);
    db.setDatabaseName(DatabaseFile());
    db.open();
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

double PeakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, double before, long long sum) {
    state.counters["rss_growth_MB"] = ResidentMB() - before;
    state.counters["peak_rss_MB"] = PeakMB();
    state.counters["rows"] = RowCount;
    state.counters["row_bytes_MB"] = RowBytesMB();
    benchmark::DoNotOptimize(sum);
}

void BM_SQLiteStep(benchmark::State& state) {
    const QByteArray file = DatabaseFile().toUtf8();
    const double before = ResidentMB();
    long long sum = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(file.constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, Select, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, 0);
            sum += sqlite3_column_bytes(stmt, 1) + (sqlite3_column_text(stmt, 1) ? 1 : 0);
            sum += static_cast<long long>(sqlite3_column_double(stmt, 2));
            sum += sqlite3_column_int64(stmt, 3);
            sum += sqlite3_column_bytes(stmt, 4) + (sqlite3_column_text(stmt, 4) ? 1 : 0);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    Report(state, before, sum);
}

void BM_QSqlQuery(benchmark::State& state) {
    OpenQtConnection();
    const double before = ResidentMB();
    long long sum = 0;
    for (auto _ : state) {
        QSqlQuery query(QSqlDatabase::database(QtConnection));
        query.setForwardOnly(true);
        query.exec(QString::fromLatin1(Select));
        while (query.next()) {
            sum += query.value(0).toLongLong();
            sum += query.value(1).toString().size();
            sum += static_cast<long long>(query.value(2).toDouble());
            sum += query.value(3).toLongLong();
            sum += query.value(4).toString().size();
        }
    }
    Report(state, before, sum);
}

void DataSetPass(benchmark::State& state, bool oneWay) {
    OpenQtConnection();
    const double before = ResidentMB();
    long long sum = 0;
    for (auto _ : state) {
        TqzSqlQuery query(QtConnection);
        query.SetUniDirectional(oneWay);
        query.SetSQLText(QString::fromLatin1(Select));
        query.Open();
        TField* id = query.Field(0);
        TField* name = query.Field(1);
        TField* price = query.Field(2);
        TField* qty = query.Field(3);
        TField* note = query.Field(4);
        for (; !query.Eof(); query.Next()) {
            sum += id->Value().ToInt64();
            sum += name->Value().ToString().size();
            sum += static_cast<long long>(price->Value().ToDouble());
            sum += qty->Value().ToInt64();
            sum += note->Value().ToString().size();
        }
    }
    Report(state, before, sum);
}

void BM_QueryDataSetOneWay(benchmark::State& state) {
    DataSetPass(state, true);
}

void BM_QueryDataSetBothWays(benchmark::State& state) {
    DataSetPass(state, false);
}

} // namespace

BENCHMARK(BM_SQLiteStep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QSqlQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryDataSetOneWay)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryDataSetBothWays)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RowBytesMB(); // the file made before any pass is timed or measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSqlDatabase::removeDatabase(QtConnection);
    return 0;
}
