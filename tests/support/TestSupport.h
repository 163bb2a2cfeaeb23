#pragma once

#include <QString>

#include <functional>

// Folder the test process uses for settings, history and scratch files; removed at exit.
QString TestScratchDir();

// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
