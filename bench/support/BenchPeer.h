#pragma once

// Throw-away peers of the network benchmarks: a Python script of the test fixtures, started on
// a free loopback port, which it prints as "PORT <n>".

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// The fixture script "net/<script>"; the build writes the fixtures' folder beside us.
inline QString BenchPeerScript(const QString& script) {
    const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QFile where(bin + QStringLiteral("/orvaneflow-test-fixtures.txt"));
    if (!where.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(where.readAll()).trimmed() + QStringLiteral("/net/") + script;
}

// Starts the peer; its port, 0 when it did not start listening.
inline int StartBenchPeer(QProcess& peer, const QString& script, const QStringList& args = {}) {
    peer.start(QStringLiteral("/usr/bin/python3"), QStringList{BenchPeerScript(script)} + args);
    peer.waitForStarted();
    while (peer.waitForReadyRead(20000)) {
        const QByteArray line = peer.readLine().trimmed();
        if (line.startsWith("PORT "))
            return line.mid(5).toInt();
    }
    return 0;
}
