// Load and save of a generated project with 10,000 actions (nested groups, comments and
// variables). Reports the time of each and the process's peak memory.

#include "core/qzExceptions.h"
#include "flow/FlowProject.h"
#include "flow/FlowRegistry.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>

namespace {

// Builds a large project in memory from two minimal action classes, then times writing it to a
// file and reading it back. Generate supplies the tree for both benchmarks, and each registers the
// classes first. The memory peak is reset after the preparation and read after the loop, so the
// order of those calls decides what the figure covers. The classes carry Q_OBJECT in a source
// file, which is why the moc output is included at the end.
class TBenchAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(int Retries READ Retries WRITE SetRetries)
public:
    using TFlowAction::TFlowAction;
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& v) { m_fileName = v; }
    int Retries() const { return m_retries; }
    void SetRetries(int v) { m_retries = v; }
    void Execute() override {}
    QString GetCaption() const override { return QStringLiteral("Bench action"); }

private:
    QString m_fileName;
    int m_retries = 0;
};

class TBenchGroup : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    QString GetCaption() const override { return QStringLiteral("Bench group"); }
};

constexpr int ActionCount = 10000;

// 1,000 groups two levels deep, each holding nine actions: 10,000 actions in all.
std::unique_ptr<TFlowProject> Generate(const QString& fileName) {
    auto project = std::make_unique<TFlowProject>();
    project->SetFileName(fileName);
    for (int i = 0; i < 20; ++i) {
        TFlowVariable* v = project->Variables()->Add();
        v->SetVariableName(QStringLiteral("Var%1").arg(i));
        v->SetDefaultValue(Variant(QStringLiteral("value %1").arg(i)));
        v->SetDataType(vdtString);
    }
    // Set at g = 0, since 0 % 10 is 0, so it is valid before a nested group needs it. Groups 1 to
    // 9 go into group 0, groups 11 to 19 into group 10, and so on.
    TFlowObject* outer = nullptr;
    int made = 0;
    for (int g = 0; made < ActionCount; ++g) {
        auto* group = new TBenchGroup;
        group->SetEnabled(true);
        group->SetDisplayName(QStringLiteral("Group %1").arg(g));
        if (g % 10 == 0) {
            project->AddAction(group);
            outer = group;
        } else {
            outer->AddAction(group);
        }
        ++made;
        // Groups count towards ActionCount too: a round adds one group and nine actions, so made
        // grows by 10 and the outer loop ends after g = 999.
        for (int a = 0; a < 9 && made < ActionCount; ++a, ++made) {
            auto* action = new TBenchAction;
            action->SetEnabled(true);
            action->SetDisplayName(QStringLiteral("Copy %1.%2").arg(g).arg(a));
            action->SetComment({QStringLiteral("Copies the nightly output of step %1").arg(a),
                                QStringLiteral("to the archive folder.")});
            // arg fills the numbered markers and leaves %TempDir% as text: g = 12 and a = 3 give
            // %TempDir%/out/run-12/file-3.txt.
            action->SetFileName(QStringLiteral("%TempDir%/out/run-%1/file-%2.txt").arg(g).arg(a));
            action->SetRetries(a);
            group->AddAction(action);
        }
    }
    return project;
}

// The process's peak resident memory (VmHWM), and its reset, so that each benchmark reports
// the peak of its own work: the load's figure does not include generating the file.
long PeakRssKb() {
    // Stays 0 if the status file cannot be opened or has no matching line.
    long peak = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
                break;
        std::fclose(f);
    }
    return peak;
}

void ResetPeakRss() {
    malloc_trim(0); // hand freed memory back, so the new peak starts from what is in use
    // Must follow the trim, as the peak restarts from the memory resident at this moment. If the
    // file cannot be opened, the old peak stands and covers earlier work too.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

void RegisterBenchClasses() {
    RegisterAction<TBenchAction>();
    RegisterAction<TBenchGroup>();
}

void BM_SaveProject(benchmark::State& state) {
    RegisterBenchClasses();
    const QString path = Dir().filePath(QStringLiteral("bench.ovproj"));
    // The project stays alive through the loop, so the peak includes it as well as the saving.
    auto project = Generate(path);
    ResetPeakRss();
    for (auto _ : state)
        project->SaveToFile();
    state.counters["actions"] = ActionCount;
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
    RegisterBenchClasses();
    const QString path = Dir().filePath(QStringLiteral("bench-load.ovproj"));
    // The temporary project is destroyed at the end of this statement, before the reset, so the
    // load does not run beside it.
    Generate(path)->SaveToFile();
    ResetPeakRss();
    int loaded = 0;
    for (auto _ : state) {
        TFlowProject project;
        project.SetFileName(path);
        project.LoadFromFile();
        loaded = project.ActionsCount();
    }
    // The expected count is that of the top-level groups: every tenth of 1,000 groups gives 100.
    if (loaded != 100)
        state.SkipWithError("the project did not load completely");
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}

#include "ProjectFileBench.moc"
