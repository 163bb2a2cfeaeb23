#include "DirMon.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Join(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// What keeps the tree's watches up to date, whatever the caller asked to hear about.
constexpr quint32 TreeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

TDirMon::TDirMon(QObject* parent) : QObject(parent) {
    m_filters = nfFILE_NAME | nfDIR_NAME | nfLAST_WRITE | nfCREATION;
}

TDirMon::~TDirMon() {
    Stop();
}

void TDirMon::SetActive(bool value) {
    if (value)
        Start();
    else
        Stop();
}

void TDirMon::SetPath(const QString& value) {
    if (!QFileInfo(value).isDir())
        return;
    m_path = value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
    if (Active()) {
        Stop();
        Start();
    }
}

quint32 TDirMon::EventMask() const {
    quint32 mask = 0;
    if (m_filters & (nfFILE_NAME | nfDIR_NAME))
        mask |= TreeEvents;
    if (m_filters & (nfLAST_WRITE | nfSIZE))
        mask |= IN_MODIFY;
    if (m_filters & (nfATTRIBUTES | nfSECURITY | nfCREATION))
        mask |= IN_ATTRIB;
    if (m_filters & nfLAST_ACCESS)
        mask |= IN_ACCESS;
    return mask;
}

void TDirMon::Start() {
    if (Active() || !m_filters)
        return;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        throw EDirMonError(SystemError(errno));
    const quint32 mask = EventMask() | (m_watchSubtree ? TreeEvents : 0);
    const int root = inotify_add_watch(fd, QFile::encodeName(m_path).constData(),
                                       mask | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (root < 0) {
        const int error = errno;
        ::close(fd);
        throw EDirMonError(SystemError(error));
    }
    m_fd = fd;
    m_watches.insert(root, QString());
    if (m_watchSubtree) {
        QDirIterator it(m_path,
                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        while (it.hasNext()) {
            it.next();
            AddWatches(it.fileName(), false);
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TDirMon::ReadEvents);
}

void TDirMon::Stop() {
    if (!Active())
        return;
    m_notifier.reset();
    ::close(m_fd); // drops every watch with it
    m_fd = -1;
    m_watches.clear();
    m_scanned.clear();
}

void TDirMon::AddWatches(const QString& relative, bool report) {
    const QString full = m_path + relative;
    const quint32 mask = EventMask() | TreeEvents | IN_ONLYDIR | IN_EXCL_UNLINK | IN_DONT_FOLLOW;
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(full).constData(), mask);
    // A folder that is gone again or cannot be read is passed over, as its parent's listing
    // would pass it.
    if (wd < 0)
        return;
    m_watches.insert(wd, relative);
    QDirIterator it(full, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = Join(relative, it.fileName());
        const bool folder = info.isDir() && !info.isSymLink();
        if (report && (m_filters & (folder ? nfDIR_NAME : nfFILE_NAME))) {
            m_scanned.insert(name);
            Q_EMIT OnCreated(this, name);
        }
        if (folder)
            AddWatches(name, report);
    }
}

void TDirMon::RemoveWatchesBelow(const QString& relative) {
    const QString prefix = relative + QLatin1Char('/');
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it.value() == relative || it.value().startsWith(prefix)) {
            inotify_rm_watch(m_fd, it.key());
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

void TDirMon::RenameWatchesBelow(const QString& from, const QString& to) {
    const QString prefix = from + QLatin1Char('/');
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        if (it.value() == from)
            it.value() = to;
        else if (it.value().startsWith(prefix))
            it.value() = to + it.value().mid(from.size());
    }
}

void TDirMon::ReadEvents() {
    struct TPendingMove {
        quint32 Cookie = 0;
        QString Name;
        bool Folder = false;
        bool Set = false;
    } pending;
    const auto reportsName = [this](bool folder) {
        return bool(m_filters & (folder ? nfDIR_NAME : nfFILE_NAME));
    };
    // A name moved out of the tree (no matching arrival) is gone from it.
    const auto flushPending = [&]() {
        if (!pending.Set)
            return;
        pending.Set = false;
        if (pending.Folder)
            RemoveWatchesBelow(pending.Name);
        if (reportsName(pending.Folder))
            Q_EMIT OnDeleted(this, pending.Name);
    };

    alignas(inotify_event) char buffer[64 * 1024];
    while (m_fd >= 0) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (m_fd < 0)
                return; // a handler stopped the monitor
            if (event->mask & IN_Q_OVERFLOW)
                continue; // the lost changes cannot be told
            if (event->mask & IN_IGNORED) {
                m_watches.remove(event->wd);
                continue;
            }
            const auto folderIt = m_watches.constFind(event->wd);
            if (folderIt == m_watches.constEnd() || event->len == 0)
                continue;
            const QString name = Join(*folderIt, QFile::decodeName(event->name));
            const bool folder = event->mask & IN_ISDIR;
            if (pending.Set && !((event->mask & IN_MOVED_TO) && event->cookie == pending.Cookie))
                flushPending();

            if (event->mask & IN_MOVED_FROM) {
                pending = {event->cookie, name, folder, true};
            } else if (event->mask & IN_MOVED_TO) {
                if (pending.Set) {
                    pending.Set = false;
                    if (folder)
                        RenameWatchesBelow(pending.Name, name);
                    if (reportsName(folder))
                        Q_EMIT OnRenamed(this, pending.Name, name);
                } else {
                    if (folder && m_watchSubtree)
                        AddWatches(name, false);
                    if (reportsName(folder))
                        Q_EMIT OnCreated(this, name);
                }
            } else if (event->mask & IN_CREATE) {
                if (m_scanned.remove(name))
                    continue; // reported by the scan of its new folder
                if (reportsName(folder))
                    Q_EMIT OnCreated(this, name);
                if (folder && m_watchSubtree && m_fd >= 0)
                    AddWatches(name, true);
            } else if (event->mask & IN_DELETE) {
                m_scanned.remove(name);
                if (reportsName(folder))
                    Q_EMIT OnDeleted(this, name);
            } else if (event->mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
                if (event->mask & EventMask())
                    Q_EMIT OnModified(this, name);
            }
        }
        flushPending();
    }
}
