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

// Runs fn in a forked child process whose files may not grow past limit bytes: a write
// beyond it fails with EFBIG (SIGXFSZ is ignored), as on a full disk. Answers fn's result,
// or -1 when the child did not end normally. The child ends with _exit, so fn must report
// everything through its result.
int RunWithFileSizeLimit(qint64 limit, const std::function<int()>& fn);
// The same limit for a program started by process (set before start).
void LimitFileSize(class QProcess& process, qint64 limit);

// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Starts a throw-away X server (Xvfb) on a free display in server and answers the display's
// name (":N"); empty when it did not start.
QString StartXvfb(class QProcess& server, const QString& screen = QStringLiteral("800x600x24"));

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
