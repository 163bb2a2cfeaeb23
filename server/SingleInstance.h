#pragma once

// One running program per name and user: the first takes a lock file and listens on a local
// socket beside it; a later one finds the lock taken, asks the first through the socket to
// show its window, and ends.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the first instance (it then listens); False when another holds the
    // name (it has been asked to show itself).
    bool Acquire();

    // Called in the first instance when a later one asks it to show itself.
    std::function<void()> OnActivate;

    // The lock file and the socket of a name: the user's runtime folder ($XDG_RUNTIME_DIR, else
    // the temporary folder with the user's id in the name).
    static QString LockFileName(const QString& name);
    static QString SocketName(const QString& name);

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
