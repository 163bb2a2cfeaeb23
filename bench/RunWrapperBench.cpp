// Cost per action of the run wrapper, synchronous, no host attached.

#include "flow/FlowProject.h"
#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Measures what the project adds around actions that do nothing. One benchmark runs many top-level
// actions once each, the other runs a single action many times inside a loop; both hand their
// project to RunProject, which prepares and starts it on each pass.
class TTrivialAction : public TFlowAction {
public:
    void Execute() override {}
    QString GetCaption() const override { return QStringLiteral("Trivial"); }
};

// Runs its child actions Count times, stopping early once ExecuteIteration returns false.
class TCountLoop : public TFlowActionIterator {
public:
    int Count = 0;
    void Execute() override {
        for (int i = 0; i < Count; ++i)
            if (!ExecuteIteration())
                break;
    }
    QString GetCaption() const override { return QStringLiteral("Loop"); }
};

void RunProject(benchmark::State& state, TFlowProject& project, int actionsPerRun) {
    // Synchronous, so that Start returns with the run finished and LastResult belongs to this
    // pass.
    project.SetSynchronous(true);
    for (auto _ : state) {
        project.PrepareRun();
        project.Start();
        if (project.LastResult() != rrSuccess)
            state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * actionsPerRun);
    // The rate is actions per second and the inversion makes it seconds per action: 100,000
    // actions in 10 ms show as 100n.
    state.counters["ns_per_action"] =
        benchmark::Counter(double(state.iterations()) * actionsPerRun,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TopLevelActions(benchmark::State& state) {
    const int n = int(state.range(0));
    TFlowProject project;
    for (int i = 0; i < n; ++i) {
        auto* a = new TTrivialAction;
        a->SetEnabled(true);
        a->SetDisplayName(QStringLiteral("A%1").arg(i));
        project.AddAction(a);
    }
    RunProject(state, project, n);
}
BENCHMARK(BM_TopLevelActions)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OneActionInLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    TFlowProject project;
    auto* loop = new TCountLoop;
    loop->Count = n;
    loop->SetEnabled(true);
    project.AddAction(loop);
    auto* a = new TTrivialAction;
    a->SetEnabled(true);
    loop->AddAction(a);
    // n counts the child's executions; the loop action itself is left out.
    RunProject(state, project, n);
}
BENCHMARK(BM_OneActionInLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
