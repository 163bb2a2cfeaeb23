#pragma once

// The main of the benchmark programs: the application object the cases need (a window system
// one for those that paint), what a program prepares before any case runs, then the cases the
// command line selects (--benchmark_filter and the rest of Google Benchmark's options).

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

template <class TApplication = QCoreApplication>
int RunBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {}) {
    TApplication app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
