#pragma once

// The console runner: runs the project file named on its command line in the calling
// thread and answers whether it could be run.

#include <QStringList>

#include <cstdio>
#include <functional>

// Exit codes of the console runner.
enum TCmdExitCode : int {
    ceRan = 0,         // the project ran, whatever its run's result
    ceNotLoaded = 1,   // it could not be loaded or prepared, or the runner itself failed
    ceFileMissing = 2, // the file named does not exist
};

// The main routine: the start line, then load, prepare and run the file named by the first
// argument (further arguments are ignored) with run mode CMD, synchronously.
int RunFromCommandLine(const QStringList& arguments);

// Calls routine; an exception that escapes it is written to out as its class name, ": " and
// its message on one line, and the answer is then ceNotLoaded, never success.
int RunGuarded(const std::function<int()>& routine, std::FILE* out = stdout);
