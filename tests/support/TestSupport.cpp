#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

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
