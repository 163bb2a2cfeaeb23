// List requests per second through the client library (GetList) from 1 and 16 threads of one
// process, side by side with the same requests from the project's Python test client
// (tests/support/ovclient.py) with as many threads, against the same server on loopback.

#include "support/BenchServer.h"

#include "clients/lib/OVLib.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int RequestsPerIteration = 512;
const char* const Password = "bench";

TBenchServer& Fixture() {
    static TBenchServer server(QString::fromLatin1(Password), 4);
    return server;
}

void BM_LibraryGetList(benchmark::State& state) {
    const int threads = int(state.range(0));
    const int perThread = RequestsPerIteration / threads;
    const int port = Fixture().Port();
    std::atomic<int> failures{0};
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&]() {
                std::vector<char> buffer(65536);
                for (int i = 0; i < perThread; ++i)
                    if (GetListEx("127.0.0.1", port, Password, buffer.data(), int(buffer.size())) <=
                        1)
                        ++failures;
            });
        for (std::thread& w : workers)
            w.join();
    }
    if (failures.load() > 0)
        state.SkipWithError("a call failed");
    state.SetItemsProcessed(state.iterations() * perThread * threads);
}

// The Python client's folder, from the fixtures folder the build records beside the programs.
QString PythonSupportDir() {
    QFile file(QCoreApplication::applicationDirPath() + "/orvaneflow-test-fixtures.txt");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QDir(QString::fromUtf8(file.readAll()).trimmed() + "/../support").absolutePath();
}

// The requests in a Python process of their own; the time is the one it measures around
// them, without its start-up.
const char* const PythonClient = R"(
import sys, threading, time
sys.path.insert(0, sys.argv[1])
import ovclient as oc
port, password, threads, per = int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
failures = []
def client():
    for _ in range(per):
        reply = oc.xml_exchange(port, 1, None, password)
        if reply is None or reply.size <= 0:
            failures.append(1)
        reply.parse(password)
workers = [threading.Thread(target=client) for _ in range(threads)]
start = time.perf_counter()
for w in workers: w.start()
for w in workers: w.join()
print(time.perf_counter() - start, len(failures))
)";

void BM_PythonClientList(benchmark::State& state) {
    const int threads = int(state.range(0));
    const int perThread = RequestsPerIteration / threads;
    const QString support = PythonSupportDir();
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(PythonClient), support,
                      QString::number(Fixture().Port()), QString::fromLatin1(Password),
                      QString::number(threads), QString::number(perThread)});
        if (!python.waitForFinished(600000) || python.exitCode() != 0) {
            state.SkipWithError("the Python client failed");
            return;
        }
        const QStringList result = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
        if (result.size() != 2 || result[1].trimmed() != QStringLiteral("0")) {
            state.SkipWithError("a Python request failed");
            return;
        }
        state.SetIterationTime(result[0].toDouble());
    }
    state.SetItemsProcessed(state.iterations() * perThread * threads);
}

// Side by side: the library, then the Python client, for each thread count.
BENCHMARK(BM_LibraryGetList)->Arg(1)->Iterations(4)->UseRealTime();
BENCHMARK(BM_PythonClientList)->Arg(1)->Iterations(4)->UseManualTime();
BENCHMARK(BM_LibraryGetList)->Arg(16)->Iterations(4)->UseRealTime();
BENCHMARK(BM_PythonClientList)->Arg(16)->Iterations(4)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
