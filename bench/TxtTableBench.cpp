// A 100 MB CSV file: read into the text dataset, then SELECT COUNT(*) and a filtered SELECT
// through the "Txt Files" connection (each on a new connection, so the file is read again),
// side by side with the sqlite3 command-line shell doing .import of the same file and the
// same two queries. Times are wall-clock seconds of one pass each.

#include "connections/ConnectionTXT.h"
#include "connections/qzTxtDataset.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times full passes over one generated CSV file: a walk through the text dataset, two queries
// through the connection, and the same two queries in a sqlite3 child process. CsvFile writes the
// file once into a temporary folder that the cases share, and Define describes its columns to a
// connection. The cases report row counts as counters, so the results can be compared as well as
// the times.
const char* const Filter =
    "SELECT id, name FROM [orders] WHERE amount > 990 AND name LIKE 'name1%'";

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

QString CsvFile() {
    static QString file;
    // Only the first call writes the file; cases call this before their timed loop to keep that
    // work out of the result.
    if (!file.isEmpty())
        return file;
    file = Folder().filePath(QStringLiteral("orders.csv"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    QByteArray block;
    qint64 row = 0;
    // The size is checked after each block of 10,000 rows, so the file ends at or just above
    // 104,857,600 bytes, always with a whole row.
    while (out.size() < qint64(100) * 1024 * 1024) {
        block.clear();
        // Row 123456 becomes 123456,name23465,234.56,5.01.2024 and the quoted note. Amounts repeat
        // every 100,000 rows, from 0.00 to 999.99, so 999 of each such run exceed 990. The comma
        // inside the note makes the reader honour quotes.
        for (int i = 0; i < 10000; ++i, ++row)
            block += QByteArray::number(row) + ",name" + QByteArray::number(row % 99991) + "," +
                     QByteArray::number(double(row % 100000) / 100.0, 'f', 2) + "," +
                     QByteArray::number(row % 28 + 1) + ".01.2024,\"note, with a comma\"\n";
        out.write(block);
    }
    return file;
}

void Define(TConnectionTXT& conn) {
    conn.SetDatabase(Folder().path());
    TTxtTable* t = conn.Tables()->Add();
    t->SetFileName(QStringLiteral("orders.csv"));
    t->SetDelimiter(QLatin1Char(','));
    t->SetCsvFormat(true);
    t->SetDecimalSeparator(QLatin1Char('.'));
    t->SetDateFormat(QStringLiteral("dd.mm.yyyy"));
    t->SetFloatFormat(QStringLiteral("#0.00"));
    // In the order of the columns CsvFile writes; the file has no header line to take names from,
    // so change both together.
    const struct {
        const char* Name;
        TTxtDataType Type;
        int Size;
    } fields[] = {{"id", tdtInteger, 10},
                  {"name", tdtString, 20},
                  {"amount", tdtFloat, 12},
                  {"day", tdtDate, 10},
                  {"note", tdtString, 30}};
    for (const auto& f : fields) {
        TTxtField* field = t->Fields()->Add();
        field->SetFieldName(QString::fromLatin1(f.Name));
        field->SetDataType(f.Type);
        field->SetSize(f.Size);
    }
}

void BM_TxtDataset_ReadAll(benchmark::State& state) {
    const QString file = CsvFile();
    TConnectionTXT conn;
    Define(conn);
    for (auto _ : state) {
        std::unique_ptr<TDataSet> ds(conn.OpenTable(nullptr, QStringLiteral("orders")));
        ds->Open();
        qint64 rows = 0;
        for (; !ds->Eof(); ds->Next())
            ++rows;
        state.counters["rows"] = double(rows);
    }
}

qint64 RunSelect(TConnectionTXT& conn, const QString& sql) {
    std::unique_ptr<TDataSet> q(conn.OpenQuery(nullptr, sql, {}, true));
    q->Open();
    qint64 rows = 0;
    qint64 value = 0;
    for (; !q->Eof(); q->Next()) {
        ++rows;
        value = q->Field(0)->AsLargeInt();
    }
    // One function serves both queries: COUNT(*) gives a single row, whose value is returned,
    // while a filter that matches 500 rows returns 500 and one without matches 0.
    return rows == 1 ? value : rows;
}

void BM_TxtConnection_CountAndFilter(benchmark::State& state) {
    CsvFile();
    for (auto _ : state) {
        TConnectionTXT conn;
        Define(conn);
        state.counters["count"] =
            double(RunSelect(conn, QStringLiteral("SELECT COUNT(*) FROM [orders]")));
        state.counters["filtered"] = double(RunSelect(conn, QString::fromLatin1(Filter)));
    }
}

void BM_Sqlite3Cli_ImportCountAndFilter(benchmark::State& state) {
    const QString file = CsvFile();
    // The table is created before the import, so that sqlite3 takes the first line as data and not
    // as column names. Both values go in with one arg call, which leaves the percent sign of the
    // LIKE pattern alone.
    const QString script =
        QStringLiteral("CREATE TABLE orders(id INTEGER, name TEXT, amount REAL, day TEXT, "
                       "note TEXT);\n.mode csv\n.import '%1' orders\n"
                       "SELECT COUNT(*) FROM orders;\n%2;\n")
            .arg(file, QString::fromLatin1(Filter));
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {QStringLiteral(":memory:")});
        if (!cli.waitForStarted()) {
            state.SkipWithError("sqlite3 not installed (tools/install-deps.sh installs it)");
            return;
        }
        cli.write(script.toUtf8());
        // The end of input is what makes the shell exit; without it the unlimited wait below would
        // not return.
        cli.closeWriteChannel();
        cli.waitForFinished(-1);
        const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
        state.counters["count"] = lines.isEmpty() ? 0 : lines[0].toDouble();
        // Takes off the count line and the empty piece after the last newline: a count and 3
        // matches split into 5 pieces, giving 3.
        state.counters["filtered"] = double(lines.size() - 2);
    }
}

} // namespace

BENCHMARK(BM_TxtDataset_ReadAll)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TxtConnection_CountAndFilter)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// Wall-clock time is needed here, as the work is done in a child process and hardly shows in this
// process's CPU time.
BENCHMARK(BM_Sqlite3Cli_ImportCountAndFilter)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
