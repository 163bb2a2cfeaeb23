#pragma once

#include <QString>

#include <functional>

// Folder the test process uses for settings, history and scratch files; removed at exit.
QString TestScratchDir();

// A fresh empty folder of that name below the scratch folder (emptied when it exists).
QString NewTestFolder(const QString& name);

// tests/fixtures of the source tree (as the build recorded it) and the program folder
// (where the test programs themselves are built), without a trailing separator. Kept out of
// the compile flags so that checkouts in other folders share compiled objects.
QString FixturesDir();
QString BinDir();

// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
