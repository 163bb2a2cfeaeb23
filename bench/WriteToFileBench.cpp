// Write to file against a shell loop of printf >> file in the same run: 10,000 lines appended
// to a file of 20 MB. Each iteration starts from a fresh copy of the file (not timed).

#include "actions/system/SystemActions.h"
#include "actions/system/files/ActionWriteToFile.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionLoops.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Compares appending 10,000 lines by a flow project, whose loop action holds a write action, with
// a shell loop that does the same. FreshLog rewrites the target before each iteration, so every
// pass starts from the same size. That rewrite and the building of the project or command happen
// while timing is paused.
constexpr int Appends = 10000;
const char* const Line = "a line of the run's own log";

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovwritebench-XXXXXX"));
    return dir;
}

// A fresh 20 MB file of text lines under name.
QString FreshLog(const QString& name) {
    // Built once and reused. The line has 48 bytes, so the loop stops after 416,667 of them, at
    // 20,000,016 bytes.
    static const QByteArray content = [] {
        QByteArray text;
        const QByteArray line("2026-12-18 01:00:00 an earlier line of the log\r\n");
        while (text.size() < 20 * 1000 * 1000)
            text += line;
        return text;
    }();
    const QString path = Scratch().filePath(name);
    QFile file(path);
    // Truncating drops the lines the previous iteration appended.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

void BM_Append10000_WriteToFile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = FreshLog(QStringLiteral("action.log"));
        TFlowProject project;
        auto* loop = new TForLoopAction();
        loop->SetEnabled(true);
        loop->SetDisplayName(QStringLiteral("Loop"));
        loop->SetStartValue(1);
        loop->SetEndValue(Appends);
        loop->SetStep(1);
        project.AddAction(loop);
        auto* write = new TWriteToFileAction();
        write->SetEnabled(true);
        write->SetDisplayName(QStringLiteral("Write"));
        write->SetFileName(path);
        write->SetText(QString::fromLatin1(Line));
        loop->AddAction(write);
        // LastResult is read right after Start, so the run must be over when Start returns.
        project.SetSynchronous(true);
        project.PrepareRun();
        state.ResumeTiming();
        project.Start();
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("the write action failed");
    }
}

void BM_Append10000_ShellPrintf(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = FreshLog(QStringLiteral("shell.log"));
        // The line holds an apostrophe, so it stands in double quotes for the shell. The
        // redirection is inside the loop and opens the file anew for each line. Only %1 to %3 are
        // filled in; %s is left for printf, which ends each line with CR LF.
        const QString command =
            QStringLiteral("i=0; while [ $i -lt %1 ]; do printf '%s\\r\\n' \"%2\" >> '%3'; "
                           "i=$((i+1)); done")
                .arg(Appends)
                .arg(QString::fromLatin1(Line), path);
        state.ResumeTiming();
        if (std::system(command.toLocal8Bit().constData()) != 0)
            state.SkipWithError("the shell loop failed");
    }
}

// Side by side, in turn, so both meet the same machine load.
BENCHMARK(BM_Append10000_WriteToFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Append10000_ShellPrintf)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The callback registers the system actions once, before the first case builds a project.
    return RunBenchmarks(argc, argv, [] { RegisterSystemActions(); });
}
