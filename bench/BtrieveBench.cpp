// Our Btrieve record engine against a plain SQLite table with an index, doing the same work
// in the same run: 100,000 inserts with a two-segment key (an integer and a text), a read of
// every record in key order, and 10,000 random get-equal look-ups.

#include "platform/btrieve/BTRVAPI32.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVCreate.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <random>

using namespace Btrv;

namespace {

constexpr int Records = 100000;
constexpr int Lookups = 10000;
constexpr int RecLen = 64; // id (4), name (16), payload

QTemporaryDir& Folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/orvaneflow-bench-XXXXXX");
    return dir;
}

QByteArray Name(int i) {
    return QByteArray("name") + QByteArray::number(i % 997).rightJustified(6, '0');
}

QByteArray Record(int i) {
    QByteArray r(RecLen, 'p');
    const qint32 id = i / 3;
    std::memcpy(r.data(), &id, 4);
    const QByteArray n = Name(i).leftJustified(16, ' ');
    std::memcpy(r.data() + 4, n.constData(), 16);
    std::memcpy(r.data() + 20, &i, 4);
    return r;
}

struct TBtrvFile {
    char Pos[128] = {};
    char Key[256] = {};
    QByteArray Data = QByteArray(4096, '\0');
    qint16 Call(int op, int key, int length = 4096) {
        quint16 n = quint16(length);
        return BtrvCall(quint16(op), Pos, Data.data(), n, Key, qint8(key));
    }
    bool Open(const QString& name) {
        std::memset(Key, 0, sizeof Key);
        const QByteArray n = name.toLocal8Bit();
        std::memcpy(Key, n.constData(), size_t(n.size()));
        Data.fill('\0');
        return Call(opOpen, 0, 1) == 0;
    }
};

QString BtrvName() {
    return Folder().path() + "/bench.btr";
}
QString SqliteName() {
    return Folder().path() + "/bench.db";
}

void CreateBtrv() {
    TKeySegment id{1, 4, kfExtended | kfDuplicates | kfSegmented, ktInteger};
    TKeySegment name{5, 16, kfExtended | kfDuplicates, ktString};
    CreateBtrieveFile(BtrvName(), RecLen, 0, {{id, name}});
}

sqlite3* OpenSqlite(bool fresh) {
    if (fresh) {
        QFile::remove(SqliteName());
        QFile::remove(SqliteName() + "-wal");
        QFile::remove(SqliteName() + "-shm");
    }
    sqlite3* db = nullptr;
    sqlite3_open(SqliteName().toLocal8Bit().constData(), &db);
    // The same journal and sync settings as the record engine.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                 nullptr);
    if (fresh)
        sqlite3_exec(db,
                     "CREATE TABLE t(id INTEGER, name BLOB, data BLOB);"
                     "CREATE INDEX t_key ON t(id, name)",
                     nullptr, nullptr, nullptr);
    return db;
}

void BM_Insert_Btrieve(benchmark::State& state) {
    for (auto _ : state) {
        CreateBtrv();
        TBtrvFile f;
        f.Open(BtrvName());
        for (int i = 0; i < Records; ++i) {
            const QByteArray r = Record(i);
            std::memcpy(f.Data.data(), r.constData(), RecLen);
            if (f.Call(opInsert, 0, RecLen) != 0)
                state.SkipWithError("insert failed");
        }
        f.Call(opClose, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_Insert_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = OpenSqlite(true);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t(id, name, data) VALUES(?, ?, ?)", -1, &st, nullptr);
        for (int i = 0; i < Records; ++i) {
            const QByteArray r = Record(i);
            sqlite3_bind_int(st, 1, i / 3);
            sqlite3_bind_blob(st, 2, r.constData() + 4, 16, SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 3, r.constData(), RecLen, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_KeyOrder_Btrieve(benchmark::State& state) {
    TBtrvFile f;
    f.Open(BtrvName());
    for (auto _ : state) {
        int n = 0;
        for (qint16 st = f.Call(opGetFirst, 0); st == 0; st = f.Call(opGetNext, 0))
            ++n;
        if (n != Records)
            state.SkipWithError("wrong count");
    }
    f.Call(opClose, 0, 0);
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_KeyOrder_SQLite(benchmark::State& state) {
    sqlite3* db = OpenSqlite(false);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT data FROM t ORDER BY id, name", -1, &st, nullptr);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
            ++n;
        }
        sqlite3_finalize(st);
        if (n != Records)
            state.SkipWithError("wrong count");
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_GetEqual_Btrieve(benchmark::State& state) {
    TBtrvFile f;
    f.Open(BtrvName());
    std::mt19937 rng(1);
    for (auto _ : state) {
        for (int k = 0; k < Lookups; ++k) {
            const QByteArray r = Record(int(rng() % Records));
            std::memcpy(f.Key, r.constData(), 20);
            if (f.Call(opGetEqual, 0) != 0)
                state.SkipWithError("not found");
        }
    }
    f.Call(opClose, 0, 0);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_GetEqual_SQLite(benchmark::State& state) {
    sqlite3* db = OpenSqlite(false);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM t WHERE id = ? AND name = ? LIMIT 1", -1, &st,
                       nullptr);
    std::mt19937 rng(1);
    for (auto _ : state) {
        for (int k = 0; k < Lookups; ++k) {
            const int i = int(rng() % Records);
            const QByteArray r = Record(i);
            sqlite3_bind_int(st, 1, i / 3);
            sqlite3_bind_blob(st, 2, r.constData() + 4, 16, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_ROW)
                state.SkipWithError("not found");
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

} // namespace

BENCHMARK(BM_Insert_Btrieve)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyOrder_Btrieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyOrder_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetEqual_Btrieve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetEqual_SQLite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
