// The XML connection kind against Python's xml.etree on the same file in the same run: a
// 50 MB file of 200,000 records is loaded and filtered (our kind: the table is read into its
// in-memory database and a filtered SELECT counts the matches; Python: ElementTree.parse and
// a loop over the records with the same condition). Each side runs in a child process of its
// own, so that its peak memory (the child's maximum resident set) is its own.

#include "connections/ConnectionXML.h"
#include "support/BenchMain.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int RecordCount = 200000;

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovxmlbench-XXXXXX"));
    return dir;
}

// Records of about 250 bytes: attributes, texts, numbers, dates, and a nested element.
QString XmlFile() {
    static const QString path = [] {
        const QString file = Scratch().filePath(QStringLiteral("records.xml"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return file;
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n<records>\n");
        QByteArray chunk;
        for (int i = 0; i < RecordCount; ++i) {
            chunk += "<record id=\"" + QByteArray::number(i) + "\"><name>Customer number " +
                     QByteArray::number(i) + "</name><city>City " + QByteArray::number(i % 50) +
                     "</city><amount>" + QByteArray::number((i * 37) % 100000 / 100.0, 'f', 2) +
                     "</amount><date>2024-" +
                     QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-" +
                     QByteArray::number(1 + i % 28).rightJustified(2, '0') + "</date><code>" +
                     QByteArray::number(i % 1000).rightJustified(6, '0') +
                     "</code><address><street>Long Street " + QByteArray::number(i % 977) +
                     "</street><zip>" + QByteArray::number(10000 + i % 89999) +
                     "</zip></address><note>Some words of filler text for the note</note>"
                     "</record>\n";
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk + "</records>\n</export>\n");
        return file;
    }();
    return path;
}

// Runs work in a child process; answers the child's result and sets its peak memory in MiB.
int RunInChild(const std::function<int()>& work, double& peakMiB) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The matches of the filter, the same on both sides (kept below 256 for an exit status).
constexpr const char* Condition = "city = 'City 7' AND amount > 990";

void BM_XmlConnection_LoadAndFilteredSelect(benchmark::State& state) {
    const QString file = XmlFile();
    double peak = 0;
    int matches = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        matches = RunInChild(
            [&file] {
                TConnectionXML connection;
                connection.SetDatabase(QFileInfo(file).absolutePath());
                TXmlTable& table = *connection.Tables()->Add();
                table.SetFileName(QFileInfo(file).fileName());
                table.SetTableName(QStringLiteral("records"));
                table.SetRoot(QStringLiteral("/export/records"));
                table.SetRecordNode(QStringLiteral("/export/records/record"));
                table.SetAttributesAsFields(true);
                table.SetExpandNodeAsFields(true);
                const struct {
                    const char* Name;
                    TXmlDataType Type;
                } fields[] = {{"id", xdtInteger},    {"name", xdtString}, {"city", xdtString},
                              {"amount", xdtFloat},  {"date", xdtDate},   {"code", xdtString},
                              {"street", xdtString}, {"zip", xdtString},  {"note", xdtString}};
                for (const auto& f : fields) {
                    TXmlField& field = *table.Fields()->Add();
                    field.SetFieldName(QString::fromLatin1(f.Name));
                    field.SetDataType(f.Type);
                    field.SetSize(60);
                }
                std::unique_ptr<TDataSet> query(
                    connection.OpenQuery(nullptr,
                                         QStringLiteral("SELECT COUNT(*) FROM records WHERE ") +
                                             QString::fromLatin1(Condition),
                                         {}, false));
                query->Open();
                return int(query->Field(0)->AsInteger());
            },
            peak);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["matches"] = matches;
    state.counters["peak_MiB"] = peak;
}

void BM_PythonEtree_ParseAndFilter(benchmark::State& state) {
    const QByteArray file = XmlFile().toLocal8Bit();
    const char* script = "import sys, xml.etree.ElementTree as ET\n"
                         "root = ET.parse(sys.argv[1]).getroot()\n"
                         "n = 0\n"
                         "for r in root.find('records').iter('record'):\n"
                         "    if r.findtext('city') == 'City 7' and "
                         "float(r.findtext('amount')) > 990: n += 1\n"
                         "sys.exit(n)\n";
    double peak = 0;
    int matches = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        matches = RunInChild(
            [&] {
                execlp("python3", "python3", "-c", script, file.constData(), nullptr);
                return 255;
            },
            peak);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["matches"] = matches;
    state.counters["peak_MiB"] = peak;
}

BENCHMARK(BM_XmlConnection_LoadAndFilteredSelect)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PythonEtree_ParseAndFilter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] {
        const QFileInfo file(XmlFile());
        std::printf("file: %s, %.1f MB, %d records\n", qPrintable(file.fileName()),
                    double(file.size()) / 1e6, RecordCount);
    });
}
