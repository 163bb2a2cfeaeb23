// The FTP download and upload actions against curl (one file of 200 MB) and lftp (1,000 small
// files of one folder), in the same run and against the same server (pyftpdlib on loopback,
// passive mode for all). curl 7.88 is no peer for many files over one connection: when the
// server's passive reply is in by the time curl looks for it, curl sleeps out its one-second
// poll before it opens the data connection, so a 1,000-file case took up to 1,000 s an
// iteration and the program overran the time tools/bench.sh gives it.

#include "actions/data/DataActions.h"
#include "actions/data/net/ActionFTPDownload.h"
#include "actions/data/net/ActionFTPUpload.h"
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

#include <functional>
#include <memory>

namespace {

constexpr qint64 BigSize = 200LL * 1024 * 1024;
constexpr int SmallFiles = 1000;
constexpr int SmallSize = 4096;

struct TSetup {
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/orvaneflow-ftpbench-XXXXXX")};
    QString Root, Local;
    std::unique_ptr<QProcess> Peer;
    int Port = 0;

    TSetup() {
        RegisterDataActions();
        Root = Dir.path() + QStringLiteral("/root/");
        Local = Dir.path() + QStringLiteral("/local/");
        QDir().mkpath(Root + QStringLiteral("small"));
        QDir().mkpath(Local + QStringLiteral("small"));
        QByteArray chunk(1024 * 1024, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 131 + 7);
        for (const QString& path :
             {Root + QStringLiteral("big.bin"), Local + QStringLiteral("big.bin")}) {
            QFile big(path);
            big.open(QIODevice::WriteOnly);
            for (qint64 done = 0; done < BigSize; done += chunk.size())
                big.write(chunk);
        }
        for (int i = 0; i < SmallFiles; ++i)
            for (const QString& folder : {Root, Local}) {
                QFile f(folder + QStringLiteral("small/f%1.dat").arg(i, 4, 10, QLatin1Char('0')));
                f.open(QIODevice::WriteOnly);
                f.write(chunk.left(SmallSize));
            }
        Peer = std::make_unique<QProcess>();
        Port = StartBenchPeer(*Peer, QStringLiteral("ftp_peer.py"), {Root});
    }
    ~TSetup() {
        Peer->kill();
        Peer->waitForFinished();
    }
    QString Url(const QString& path) const {
        return QStringLiteral("ftp://orvane:s3cret@127.0.0.1:%1/%2").arg(Port).arg(path);
    }
};

TSetup& Setup() {
    static TSetup setup;
    return setup;
}

template <class T> void RunAction(benchmark::State& state, const std::function<void(T*)>& fill) {
    TSetup& s = Setup();
    if (s.Port == 0) {
        state.SkipWithError("the FTP peer did not start");
        return;
    }
    TFlowProject project;
    auto* action = new T();
    action->SetDisplayName(QStringLiteral("Ftp"));
    action->SetEnabled(true);
    action->SetHost(QStringLiteral("127.0.0.1"));
    action->SetPort(s.Port);
    action->SetUsername(QStringLiteral("orvane"));
    action->SetPassword(QStringLiteral("s3cret"));
    action->SetPassive(true);
    fill(action);
    project.AddAction(action);
    project.SetSynchronous(true);
    for (auto _ : state) {
        project.PrepareRun();
        project.Start();
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("the action failed");
    }
}

// Runs the peer program once an iteration; a peer missing on the machine skips the case.
void RunPeer(benchmark::State& state, const QString& program, const QStringList& args) {
    TSetup& s = Setup();
    if (s.Port == 0) {
        state.SkipWithError("the FTP peer did not start");
        return;
    }
    for (auto _ : state) {
        QProcess peer;
        peer.start(program, args);
        if (!peer.waitForStarted(-1)) {
            state.SkipWithError((program + QStringLiteral(" did not start")).toUtf8().constData());
            return;
        }
        peer.waitForFinished(-1);
        if (peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
            state.SkipWithError(peer.readAllStandardError().constData());
    }
}

void RunCurl(benchmark::State& state, const QStringList& args) {
    // IPv4 as our client connects: without it curl 7.88 stalls about a second on many
    // of its data connections to the loopback address.
    RunPeer(state, QStringLiteral("curl"),
            QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-4")} + args);
}

// One lftp session: logs in, then runs the command (mget or mput of a mask) on one connection.
void RunLftp(benchmark::State& state, const QString& command) {
    const QString script =
        QStringLiteral("set cmd:fail-exit yes; set ftp:passive-mode on; set net:max-retries 1; "
                       "set xfer:clobber on; set xfer:log no; "
                       "open -u orvane,s3cret -p %1 127.0.0.1; %2")
            .arg(Setup().Port)
            .arg(command);
    RunPeer(state, QStringLiteral("lftp"), {QStringLiteral("-c"), script});
}

void BM_Download200MB_Action(benchmark::State& state) {
    const QString into = Setup().Dir.path() + QStringLiteral("/got/");
    RunAction<TFTPDownloadAction>(state, [&](TFTPDownloadAction* a) {
        a->SetSource(QStringLiteral("big.bin"));
        a->SetDestination(into);
    });
    state.SetBytesProcessed(state.iterations() * BigSize);
}

void BM_Download200MB_Curl(benchmark::State& state) {
    QDir().mkpath(Setup().Dir.path() + QStringLiteral("/gotc"));
    RunCurl(state, {Setup().Url(QStringLiteral("big.bin")), QStringLiteral("-o"),
                    Setup().Dir.path() + QStringLiteral("/gotc/big.bin")});
    state.SetBytesProcessed(state.iterations() * BigSize);
}

void BM_Download1000Files_Action(benchmark::State& state) {
    const QString into = Setup().Dir.path() + QStringLiteral("/gots/");
    RunAction<TFTPDownloadAction>(state, [&](TFTPDownloadAction* a) {
        a->SetSource(QStringLiteral("small/*.dat"));
        a->SetDestination(into);
    });
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

void BM_Download1000Files_Lftp(benchmark::State& state) {
    const QString into = Setup().Dir.path() + QStringLiteral("/gotsl");
    QDir().mkpath(into);
    RunLftp(state, QStringLiteral("mget -O '%1' small/*.dat").arg(into));
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

void BM_Upload200MB_Action(benchmark::State& state) {
    RunAction<TFTPUploadAction>(state, [&](TFTPUploadAction* a) {
        a->SetSource(Setup().Local + QStringLiteral("big.bin"));
        a->SetDestination(QStringLiteral("up"));
    });
    state.SetBytesProcessed(state.iterations() * BigSize);
}

void BM_Upload200MB_Curl(benchmark::State& state) {
    RunCurl(state,
            {QStringLiteral("--ftp-create-dirs"), QStringLiteral("-T"),
             Setup().Local + QStringLiteral("big.bin"), Setup().Url(QStringLiteral("upc/"))});
    state.SetBytesProcessed(state.iterations() * BigSize);
}

void BM_Upload1000Files_Action(benchmark::State& state) {
    RunAction<TFTPUploadAction>(state, [&](TFTPUploadAction* a) {
        a->SetSource(Setup().Local + QStringLiteral("small/*.dat"));
        a->SetDestination(QStringLiteral("ups"));
    });
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

void BM_Upload1000Files_Lftp(benchmark::State& state) {
    RunLftp(state, QStringLiteral("mkdir -pf upsl; mput -O upsl '%1'*.dat")
                       .arg(Setup().Local + QStringLiteral("small/")));
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

} // namespace

BENCHMARK(BM_Download200MB_Action)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download200MB_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download1000Files_Action)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download1000Files_Lftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upload200MB_Action)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upload200MB_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upload1000Files_Action)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upload1000Files_Lftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
