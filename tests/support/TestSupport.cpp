#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void ApplyFileSizeLimit(qint64 limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    rl.rlim_cur = rlim_t(limit);
    rl.rlim_max = rlim_t(limit);
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
        ::_exit(125);
}

} // namespace

int RunWithFileSizeLimit(qint64 limit, const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ApplyFileSizeLimit(limit);
        int result = 126;
        try {
            result = fn();
        } catch (...) {
            result = 127;
        }
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void LimitFileSize(QProcess& process, qint64 limit) {
    process.setChildProcessModifier([limit]() { ApplyFileSizeLimit(limit); });
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString FixturesDir() {
    QFile file(BinDir() + QStringLiteral("/orvaneflow-test-fixtures.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QDir::cleanPath(QString::fromUtf8(file.readAll()).trimmed());
}

QString BinDir() {
    return QCoreApplication::applicationDirPath();
}

QString NewTestFolder(const QString& name) {
    const QString path = TestScratchDir() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString StartXvfb(QProcess& server, const QString& screen) {
    // Xvfb picks a free display and writes its number to standard output.
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(10000))
        return QString();
    if (!WaitUntil([&server] { return server.canReadLine() || server.waitForReadyRead(50); },
                   20000))
        return QString();
    const QString number = QString::fromUtf8(server.readLine()).trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + number;
}
