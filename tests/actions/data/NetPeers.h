#pragma once

// Throw-away network peers for the mail and FTP tests: a Python script from the fixtures
// ("net/<script>") started on a free loopback port, which it prints as "PORT <n>"; the
// process is killed when the object goes.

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
