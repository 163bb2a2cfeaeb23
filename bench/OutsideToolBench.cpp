// The cost of starting an outside tool and reading its output: 1,000 runs of a trivial tool
// through the command-line action (a for loop around it, each run's output caught in
// temporary files, read back and logged), side by side with the same 1,000 runs of the tool
// from a shell loop that catches the output in a file and reads it back.

#include "actions/system/SystemActions.h"
#include "actions/system/tools/ActionCmd.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/FlowActions.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int Runs = 1000;

QTemporaryDir& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovtoolbench-XXXXXX"));
    return dir;
}

// A tool that prints one line.
QString Tool() {
    static const QString path = [] {
        const QString file = Scratch().filePath(QStringLiteral("tool"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("#!/bin/sh\necho \"tool output line\"\n");
        out.close();
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
        return file;
    }();
    return path;
}

void BM_CmdAction(benchmark::State& state) {
    RegisterFlowActions();
    RegisterSystemActions();
    for (auto _ : state) {
        TFlowProject project;
        auto* loop = new TForLoopAction();
        loop->SetEnabled(true);
        loop->SetDisplayName(QStringLiteral("Loop1"));
        loop->SetStartValue(1);
        loop->SetEndValue(Runs);
        loop->SetStep(1);
        auto* cmd = new TCmdAction();
        cmd->SetEnabled(true);
        cmd->SetDisplayName(QStringLiteral("Cmd1"));
        cmd->SetCmd(Tool());
        loop->AddAction(cmd);
        project.AddAction(loop);
        project.SetSynchronous(true);
        project.PrepareRun();
        project.Start();
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("the command-line action failed");
    }
    state.counters["runs"] = Runs;
}

// run: how the loop starts the tool each time (%1 the tool).
void ShellLoop(benchmark::State& state, const QString& run) {
    const QString out = Scratch().filePath(QStringLiteral("out.txt"));
    const QString command = QStringLiteral("i=0; while [ $i -lt %1 ]; do %2 > '%3' 2>/dev/null; "
                                           "read line < '%3'; i=$((i+1)); done")
                                .arg(Runs)
                                .arg(run.arg(Tool()), out);
    const QByteArray line = command.toLocal8Bit(); // system() runs it with /bin/sh -c
    for (auto _ : state)
        if (std::system(line.constData()) != 0)
            state.SkipWithError("the shell loop failed");
    state.counters["runs"] = Runs;
}

// The tool started by the loop itself.
void BM_ShellLoop(benchmark::State& state) {
    ShellLoop(state, QStringLiteral("'%1'"));
}

// The tool started the way the action starts it: through "sh -c" with the command line.
void BM_ShellLoopThroughShC(benchmark::State& state) {
    ShellLoop(state, QStringLiteral("/bin/sh -c \"'%1' \""));
}

BENCHMARK(BM_CmdAction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellLoopThroughShC)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
