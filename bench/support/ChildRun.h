#pragma once

// A benchmark's run in a child process of its own (this program again, or a peer's
// interpreter), so that the peak memory the kernel reports is that run's alone.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

struct TChildRun {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs program with args as a child and reads its peak memory from the kernel.
inline TChildRun RunChild(const QString& program, const QStringList& args) {
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const pid_t done = pid > 0 ? wait4(pid, &status, 0, &usage) : -1;
    TChildRun run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.ok = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
