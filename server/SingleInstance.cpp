#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace {

QString RuntimeBase(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + name;
    return QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-%1").arg(getuid());
}

} // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name) {}

TSingleInstance::~TSingleInstance() {
    if (m_server)
        m_server->close();
}

QString TSingleInstance::LockFileName(const QString& name) {
    return RuntimeBase(name) + QStringLiteral(".lock");
}

QString TSingleInstance::SocketName(const QString& name) {
    return RuntimeBase(name) + QStringLiteral(".socket");
}

bool TSingleInstance::Acquire() {
    m_lock = std::make_unique<QLockFile>(LockFileName(m_name));
    // A lock left by a program that ended is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(100)) {
        QLocalSocket socket;
        socket.connectToServer(SocketName(m_name));
        if (socket.waitForConnected(1000)) {
            socket.write("show\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        m_lock.reset();
        return false;
    }
    const QString socketName = SocketName(m_name);
    QLocalServer::removeServer(socketName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(socketName)) {
        connect(m_server, &QLocalServer::newConnection, this, [this]() {
            while (QLocalSocket* client = m_server->nextPendingConnection()) {
                connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                connect(client, &QLocalSocket::readyRead, this, [this, client]() {
                    if (client->readAll().startsWith("show") && OnActivate)
                        OnActivate();
                });
            }
        });
    }
    return true;
}
