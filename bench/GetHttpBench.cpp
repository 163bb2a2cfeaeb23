// The Get HTTP action against curl, in the same run and against the same server (a Python
// HTTP/1.1 peer on loopback that keeps its connections open and sends Content-Length on HEAD):
// one download of 2 GiB. Besides the time, each side reports its peak memory (the action's
// own process, curl's child process), which must stay flat however large the body.

#include "actions/data/DataActions.h"
#include "actions/data/net/ActionGetHTTP.h"
#include "flow/FlowProject.h"
#include "support/BenchMain.h"
#include "support/BenchPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <sys/resource.h>

namespace {

constexpr qint64 BodySize = 2LL * 1024 * 1024 * 1024;

// Peak resident memory of this process in MiB since the last ResetPeak.
double PeakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct TSetup {
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/orvaneflow-httpbench-XXXXXX")};
    std::unique_ptr<QProcess> Peer;
    int Port = 0;

    TSetup() {
        RegisterDataActions();
        Peer = std::make_unique<QProcess>();
        Port = StartBenchPeer(*Peer, QStringLiteral("http_bytes_peer.py"));
    }
    ~TSetup() {
        Peer->kill();
        Peer->waitForFinished();
    }
    QString Url() const {
        return QStringLiteral("http://127.0.0.1:%1/bytes/%2").arg(Port).arg(BodySize);
    }
};

TSetup& Setup() {
    static TSetup setup;
    return setup;
}

void BM_Download2GiB_Action(benchmark::State& state) {
    TSetup& s = Setup();
    if (s.Port == 0) {
        state.SkipWithError("the HTTP peer did not start");
        return;
    }
    const QString target = s.Dir.path() + QStringLiteral("/action.bin");
    TFlowProject project;
    auto* action = new TGetHTTPAction();
    action->SetDisplayName(QStringLiteral("Get"));
    action->SetEnabled(true);
    action->SetLocation(s.Url());
    action->SetFileName(target);
    project.AddAction(action);
    project.SetSynchronous(true);
    ResetPeak();
    const double before = PeakMiB();
    for (auto _ : state) {
        project.PrepareRun();
        project.Start();
        if (project.LastResult() != rrSuccess || QFileInfo(target).size() != BodySize)
            state.SkipWithError("the download failed");
    }
    state.counters["peak_MiB"] = PeakMiB();
    state.counters["peak_growth_MiB"] = PeakMiB() - before;
    state.SetBytesProcessed(state.iterations() * BodySize);
    QFile::remove(target);
}

void BM_Download2GiB_Curl(benchmark::State& state) {
    TSetup& s = Setup();
    if (s.Port == 0) {
        state.SkipWithError("the HTTP peer did not start");
        return;
    }
    const QString target = s.Dir.path() + QStringLiteral("/curl.bin");
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-f"), s.Url(),
                    QStringLiteral("-o"), target});
        curl.waitForFinished(-1);
        if (curl.exitCode() != 0 || QFileInfo(target).size() != BodySize)
            state.SkipWithError(curl.readAllStandardError().constData());
    }
    // The largest peak of any child waited for: curl here (the peer is still running).
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(state.iterations() * BodySize);
    QFile::remove(target);
}

} // namespace

BENCHMARK(BM_Download2GiB_Action)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download2GiB_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The action waits in the run thread's events, which need an application object.
int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
