#pragma once

// Throw-away network peers for the mail and FTP tests: a Python script from the fixtures
// ("net/<script>") started on a free loopback port, which it prints as "PORT <n>"; the
// process is killed when the object goes.

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class TNetPeer {
public:
    // False with the reason in Why() when the script did not start listening.
    bool Start(const QString& script, const QStringList& args);
    ~TNetPeer();
    int Port = 0;
    QString Why() const { return m_why; }
    // What the script wrote after the port line (for its own reports).
    QByteArray Output();

private:
    std::unique_ptr<QProcess> m_process;
    QString m_why;
};

// The files below a folder, relative and sorted.
QStringList FilesBelow(const QString& folder);

inline bool TNetPeer::Start(const QString& script, const QStringList& args) {
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The system's Python carries the Debian packages of the peers.
    m_process->start(QFile::exists(QStringLiteral("/usr/bin/python3"))
                         ? QStringLiteral("/usr/bin/python3")
                         : QStringLiteral("python3"),
                     QStringList{FixturesDir() + QStringLiteral("/net/") + script} + args);
    if (!m_process->waitForStarted(10000)) {
        m_why = m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith("PORT ")) {
                Port = line.mid(5).toInt();
                return Port > 0;
            }
            continue;
        }
        if (m_process->state() != QProcess::Running)
            break;
        m_process->waitForReadyRead(100);
    }
    m_why = QStringLiteral("%1 did not start: %2")
                .arg(script, QString::fromUtf8(m_process->readAllStandardError()));
    return false;
}

inline QByteArray TNetPeer::Output() {
    m_process->waitForReadyRead(200);
    return m_process->readAllStandardOutput();
}

inline TNetPeer::~TNetPeer() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

inline QStringList FilesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size());
    out.sort();
    return out;
}
