/*
 * Serves remote control over TCP: an accept thread queues connections and detached workers take
 * them from the queue. A connection's first line selects the XML mode or, where enabled, the JSON
 * line mode. In XML mode a header and an encrypted body follow, one command builds the reply
 * document, and the encrypted reply ends the exchange. m_connectionsLock guards the queue, the
 * open sockets and the worker counts; triggers are looked up under their list's lock, and history
 * is read through reused database connections. Deactivate waits until connections and workers are
 * gone.
 */
#include "FTCPServer.h"

#include "FlowServerClasses.h"
#include "clients/protocol/ServerProtocol.h"
#include "clients/protocol/XMLUtils.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzLog.h"
#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "flow/FlowProject.h"

#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <optional>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString LogGroup = QStringLiteral("Server");

void LogLine(const QString& text) {
    Log().Write(LogGroup, text);
}

QString PeerAddressText(const sockaddr_storage& address) {
    // An address of another family leaves the buffer zeroed and gives an empty text, which Failed
    // logs as an unknown address.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                    sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                    sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

// A connected socket read through a buffer: the mode line and the header arrive together.
// The whole request must arrive before one deadline, however steadily its bytes trickle in.
class TConnectionSocket {
public:
    // The deadline is fixed here and shared by all later reads. The steady clock keeps it
    // unaffected when the system time is changed.
    TConnectionSocket(int fd, int timeoutMs)
        : m_fd(fd),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {
        // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000. This limit
        // holds for each send call, not for the reply as a whole.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const int one = 1;
        // Sends short replies at once instead of holding them back to be joined with later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    // The bytes up to LF, without it and without a CR before it; false when the connection
    // ends first or the line grows past maxLength.
    bool ReadLine(QByteArray& line, qint64 maxLength) {
        for (;;) {
            // Bytes after the LF stay in the buffer behind m_pos, where ReadExactly and ReadInto
            // find the header and the body.
            const qsizetype lf = m_buffer.indexOf('\n', m_pos);
            if (lf >= 0) {
                line = m_buffer.mid(m_pos, lf - m_pos);
                m_pos = lf + 1;
                if (line.endsWith('\r'))
                    line.chop(1);
                return true;
            }
            // The limit applies to a line still without its LF; it keeps a peer that sends no line
            // end from growing the buffer further.
            if (m_buffer.size() - m_pos > maxLength || !Fill())
                return false;
        }
    }

    // Takes buffered bytes first and asks the socket when they run out. After a false result, data
    // may be partly filled.
    bool ReadExactly(char* data, qint64 count) {
        qint64 done = 0;
        while (done < count) {
            if (m_pos >= m_buffer.size() && !Fill())
                return false;
            const qint64 take = std::min<qint64>(count - done, m_buffer.size() - m_pos);
            std::memcpy(data + done, m_buffer.constData() + m_pos, size_t(take));
            m_pos += take;
            done += take;
        }
        return true;
    }

    // Appends count bytes to data as they arrive: an announced size reserves nothing.
    bool ReadInto(QByteArray& data, qint64 count) {
        // A count of zero succeeds without touching the socket.
        while (count > 0) {
            if (m_pos >= m_buffer.size() && !Fill())
                return false;
            const qint64 take = std::min<qint64>(count, m_buffer.size() - m_pos);
            data.append(m_buffer.constData() + m_pos, take);
            m_pos += take;
            count -= take;
        }
        return true;
    }

    bool WriteAll(const QByteArray& data) {
        qint64 done = 0;
        while (done < data.size()) {
            // send may take only part of the data, so the loop goes on from done. MSG_NOSIGNAL
            // turns a closed peer into an error return; the SIGPIPE sent otherwise would by
            // default end the process.
            const ssize_t n =
                ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            // A send that ran into the timeout set in the constructor also ends here, as EAGAIN.
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    bool Fill() {
        // Drops what was already read, so the buffer holds just the unread rest. m_pos changes
        // here, so callers must not keep an offset across a call.
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        char chunk[16384];
        for (;;) {
            // Computed anew in each round, so interrupted or false wake-ups do not extend the
            // deadline.
            const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    m_deadline - std::chrono::steady_clock::now())
                                    .count();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::min<qint64>(left, INT_MAX)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            // poll can report data that is then not there. A blocking recv would wait past the
            // deadline, so this one returns EAGAIN and the loop polls again.
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            // Zero means that the peer has closed its sending side; no more bytes will come.
            if (n <= 0)
                return false;
            m_buffer.append(chunk, n);
            return true;
        }
    }

    int m_fd;
    std::chrono::steady_clock::time_point m_deadline;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
};

// Starts from the defaults of the struct and passes most of them as fallbacks, so a missing key
// leaves its default in place.
TRemoteServerSettings TRemoteServerSettings::FromIni() {
    TRemoteServerSettings settings;
    const QString ini = GetIniFileName();
    const QString section = QStringLiteral("Remote");
    // Read as text because the value has 64 bits. Text that is no number gives 0, and negative
    // values are raised to 0; then only requests without a body pass the size test in
    // ServeXmlMode.
    settings.MaxRequestSize =
        qMax<qint64>(0, ReadIniString(ini, section, QStringLiteral("MaxRequestSize"),
                                      QString::number(settings.MaxRequestSize))
                            .toLongLong());
    settings.ListenOnAllWithoutPassword =
        ReadIniBool(ini, section, QStringLiteral("ListenOnAllWithoutPassword"), false);
    // Raises a value to the least usable one. MaxConnections of 0, for example, becomes 1; with 0
    // AcceptLoop would find itself at the limit forever.
    const auto number = [&](const char* key, int value, int least) {
        return qMax(least, ReadIniInteger(ini, section, QString::fromLatin1(key), value));
    };
    settings.ReadTimeoutMs = number("ReadTimeoutMs", settings.ReadTimeoutMs, 1);
    settings.JsonLineMode = ReadIniBool(ini, section, QStringLiteral("JsonLineMode"), true);
    settings.MaxConnections = number("MaxConnections", settings.MaxConnections, 1);
    settings.MaxLineLength = number("MaxLineLength", settings.MaxLineLength, 16);
    settings.FailureDelayMs = number("FailureDelayMs", settings.FailureDelayMs, 0);
    settings.FailureDelayMaxMs = number("FailureDelayMaxMs", settings.FailureDelayMaxMs, 0);
    return settings;
}

// The state of one XML request on its way through a command. Db is borrowed from ServeSocket, and
// Reply stays null until the command creates its document.
struct TDMServer::TRequest {
    TMessageHeader Header;
    QDomDocument Request; // the decrypted body; null without one
    TSQLiteDatabase& Db;
    QDomDocument Reply;

    QDomElement RequestElement() const {
        return FindChildNode(Request, QStringLiteral("Request"), true).toElement();
    }
};

// The triggers have to outlive the server, as workers use them until Deactivate has seen the last
// one end.
TDMServer::TDMServer(TFlowServerFile* triggers, const TRemoteServerSettings& settings)
    : m_triggers(triggers), m_settings(settings), m_historyFileName(HistoryDatabaseFileName()) {}

// Detached workers use this object, and destroying a std::thread that is still joinable would end
// the process.
TDMServer::~TDMServer() {
    Deactivate();
}

QString TDMServer::Password() const {
    // The lock is released after the returned copy has been made.
    QMutexLocker guard(&m_triggers->Lock());
    return m_triggers->Password();
}

void TDMServer::Activate() {
    {
        // Opened for this block alone and before the socket exists, so an exception here leaves
        // nothing to undo.
        TSQLiteDatabase db;
        OpenHistoryDatabase(db, m_historyFileName);
    }
    // Without a password the server is reachable from this machine alone, unless the setting
    // allows otherwise. The choice is made once, so a password set later does not change the
    // address until the next Activate.
    const bool loopbackOnly = Password().isEmpty() && !m_settings.ListenOnAllWithoutPassword;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Exception(QString::fromLocal8Bit(std::strerror(errno)));
    const int one = 1;
    // Allows a restart to bind the port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_port));
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 128) != 0) {
        // Taken before close, which may overwrite errno.
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        throw Exception(
            QStringLiteral("Could not bind socket. Port %1: %2").arg(m_port).arg(error));
    }
    socklen_t length = sizeof address;
    // For port 0 the system picks a free port. m_port then holds the real one, which the log shows
    // and a later Activate asks for again.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_address = loopbackOnly ? QStringLiteral("127.0.0.1") : QStringLiteral("0.0.0.0");
    m_listenFd = fd;
    // A descriptor held in reserve, which AcceptLoop gives up for a moment when the process has
    // run out of them.
    if (m_spareFd < 0)
        m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Cleared before the thread starts; a flag left from an earlier Deactivate would end
    // AcceptLoop at once.
    m_stopping.store(false);
    if (loopbackOnly)
        LogLine(QStringLiteral("No password is set: remote control listens on the loopback "
                               "address only (%1:%2).")
                    .arg(m_address)
                    .arg(m_port));
    else
        LogLine(QStringLiteral("Remote control listens on %1:%2.").arg(m_address).arg(m_port));
    m_acceptThread = std::thread([this]() { AcceptLoop(); });
}

void TDMServer::Deactivate() {
    // Makes a repeated call harmless, such as the destructor's after an explicit one.
    if (m_listenFd < 0)
        return;
    m_stopping.store(true);
    {
        // A thread in Failed holds this lock from its test of m_stopping until it sleeps.
        // Notifying under the lock therefore cannot fall between the two and be missed.
        std::lock_guard guard(m_failuresLock);
        m_stopped.notify_all();
    }
    // Joined before the listening socket is closed, so the loop cannot poll a descriptor number
    // that has been reused. From here on no connection or worker is added.
    m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    if (m_spareFd >= 0)
        ::close(m_spareFd);
    m_spareFd = -1;
    std::unique_lock guard(m_connectionsLock);
    // Shutdown wakes a worker blocked on the socket but keeps the descriptor valid; closing it is
    // left to ServeConnection.
    for (int fd : m_openFds)
        ::shutdown(fd, SHUT_RDWR);
    // Idle workers wake, see m_stopping and leave instead of waiting out their lifetime. Being
    // detached they cannot be joined, so the wait below on both counts takes the place of a join.
    m_work.notify_all();
    // Waiting threads serve what was accepted before the stop: their sockets are shut down,
    // so each ends at once.
    m_connectionsEnded.wait(guard, [this]() { return m_active.load() == 0 && m_workers == 0; });
}

// Waits at most ms, and less when a connection or worker ends. There is no condition to test:
// AcceptLoop checks the limit itself, so waking too early costs just one more round.
void TDMServer::PauseAccepting(int ms) {
    std::unique_lock guard(m_connectionsLock);
    m_connectionsEnded.wait_for(guard, std::chrono::milliseconds(ms));
}

void TDMServer::AcceptLoop() {
    int backOffMs = 50;
    while (!m_stopping.load()) {
        if (m_active.load() >= m_settings.MaxConnections) {
            // At the limit further connections wait in the listen queue.
            PauseAccepting(100);
            continue;
        }
        pollfd p{m_listenFd, POLLIN, 0};
        // The timeout of 100 ms lets the loop notice m_stopping while no connection arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            // Saved first, since the calls that follow may change errno.
            const int error = errno;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // The connection stays queued and poll reports it at once again: wait for a
                // connection to end, longer each time, and say so once.
                const auto now = std::chrono::steady_clock::now();
                // The time is renewed at each failure, also at those not logged. A steady run of
                // failures is thus logged once, and the next message needs more than a minute
                // without one.
                if (!m_acceptFailureSaid || now - m_acceptFailureLogged > std::chrono::minutes(1)) {
                    // Frees one descriptor for whatever writing the log may have to open; it is
                    // taken back right after.
                    if (m_spareFd >= 0)
                        ::close(m_spareFd);
                    LogLine(QStringLiteral("Remote control cannot accept connections: %1. It "
                                           "tries again as connections end.")
                                .arg(SystemErrorText(error)));
                    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                }
                m_acceptFailureSaid = true;
                m_acceptFailureLogged = now;
                PauseAccepting(backOffMs);
                // The pauses grow 50, 100, 200, 400, 800 and then stay at 1000 ms, until a
                // successful accept sets them back to 50.
                backOffMs = std::min(backOffMs * 2, 1000);
            }
            // Other errors concern the one connection, for instance a peer that gave up while
            // queued, so the loop goes on without a pause.
            continue;
        }
        backOffMs = 50;
        const QString peer = PeerAddressText(address);
        // Held to the end of the round, so workers see the queue, the socket list and the counts
        // change together.
        std::lock_guard guard(m_connectionsLock);
        m_openFds.push_back(fd);
        ++m_active;
        m_waiting.push_back({fd, peer});
        // Counts the entries not yet taken, this one included. With 2 idle workers and 1 entry
        // already waiting, the new one makes 2 and a wake-up is enough; with 2 already waiting it
        // makes 3 and a thread is started.
        if (m_idleWorkers >= int(m_waiting.size())) {
            m_work.notify_one();
            continue;
        }
        try {
            // The new thread first needs the lock held here, so it cannot run before it has been
            // counted below. It starts as idle, because WorkerLoop lowers that count when it takes
            // a connection.
            std::thread([this]() { WorkerLoop(); }).detach();
            ++m_workers;
            ++m_idleWorkers;
        } catch (const std::system_error& e) {
            // No thread for it: the connection is refused by closing it.
            LogLine(QStringLiteral("Connection refused: %1").arg(QString::fromLocal8Bit(e.what())));
            // The last entry is still this connection, as the lock has been held since push_back.
            // The worker counts were not raised yet and need no correction.
            m_waiting.pop_back();
            m_openFds.remove(fd);
            ::close(fd);
            --m_active;
        }
    }
}

void TDMServer::WorkerLoop() {
    constexpr auto IdleLifetime = std::chrono::seconds(2);
    std::unique_lock guard(m_connectionsLock);
    for (;;) {
        // The condition is tested before sleeping, so a waiting connection is taken at once. The
        // worker leaves after 2 seconds without work, or on a stop with an empty queue;
        // connections still queued at a stop are served first.
        if (!m_work.wait_for(guard, IdleLifetime,
                             [this]() { return !m_waiting.empty() || m_stopping.load(); }) ||
            m_waiting.empty())
            break;
        const TWaiting connection = m_waiting.front();
        m_waiting.pop_front();
        --m_idleWorkers;
        // Serving can take as long as the peer's timeouts and delays, and other threads need the
        // lock meanwhile.
        guard.unlock();
        ServeConnection(connection);
        guard.lock();
        ++m_idleWorkers;
    }
    // Lowered under the lock with which Deactivate checks the counts. Nothing may use the server
    // after the lock is released, as it can be destroyed from then on.
    --m_idleWorkers;
    --m_workers;
    m_connectionsEnded.notify_all();
}

void TDMServer::ServeConnection(const TWaiting& connection) {
    const int fd = connection.Fd;
    ServeSocket(fd, connection.Peer);
    // The descriptor leaves the list and is closed under one lock. Otherwise Deactivate could shut
    // down a number that already belongs to another socket.
    std::lock_guard guard(m_connectionsLock);
    m_openFds.remove(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Lowered after the close, so MaxConnections also bounds the descriptors in use; the
    // notification lets a paused AcceptLoop go on.
    --m_active;
    m_connectionsEnded.notify_all();
}

void TDMServer::ServeSocket(int fd, const QString& peer) {
    try {
        TConnectionSocket socket(fd, m_settings.ReadTimeoutMs);
        // This connection's own database connection, opened when a command needs it.
        std::unique_ptr<TSQLiteDatabase> db = TakeDatabase();
        QByteArray line;
        // Without the JSON line mode no line but "XmlMode" is wanted.
        const qint64 maxLine =
            m_settings.JsonLineMode ? m_settings.MaxLineLength : qint64(sizeof XmlModeLine);
        if (socket.ReadLine(line, maxLine)) {
            // ReadLine has removed the line end, so the comparison is with the bare mode name. Any
            // other line is a JSON request or, with that mode off, ends the connection without a
            // reply.
            if (line == XmlModeLine)
                ServeXmlMode(socket, *db, peer);
            else if (m_settings.JsonLineMode)
                ServeJsonLine(socket, line, *db, peer);
        }
        // Skipped when an exception is thrown: the connection is then destroyed with db and not
        // reused in an unknown state.
        ReturnDatabase(std::move(db));
    } catch (...) {
        // Every failure of a request has its reply; what is left is a broken connection.
    }
}

void TDMServer::WriteLine(TConnectionSocket& socket, const QByteArray& bytes) {
    socket.WriteAll(bytes);
}

// Hands out the connection returned last, or a new unopened one, but never null. OpenDatabase
// opens it when a command first needs it.
std::unique_ptr<TSQLiteDatabase> TDMServer::TakeDatabase() {
    std::lock_guard guard(m_databasesLock);
    if (m_databases.empty())
        return std::make_unique<TSQLiteDatabase>();
    std::unique_ptr<TSQLiteDatabase> db = std::move(m_databases.back());
    m_databases.pop_back();
    return db;
}

void TDMServer::ReturnDatabase(std::unique_ptr<TSQLiteDatabase> db) {
    // Opening the file is the largest part of a short request: an open connection is kept
    // for the next request, which again has it to itself.
    constexpr size_t KeptConnections = 16;
    std::lock_guard guard(m_databasesLock);
    // A connection that was not opened, or for which 16 are already kept, is destroyed with the
    // parameter.
    if (db->IsOpen() && m_databases.size() < KeptConnections)
        m_databases.push_back(std::move(db));
}

TSQLiteDatabase& TDMServer::OpenDatabase(TSQLiteDatabase& db) {
    if (!db.IsOpen()) {
        db.Open(m_historyFileName, false);
        // Lets a query wait up to 10 seconds for another connection's lock before SQLite reports
        // the database as busy.
        db.SetBusyTimeout(10000);
    }
    return db;
}

void TDMServer::Failed(const QString& peer, const QString& reason) {
    using namespace std::chrono;
    std::unique_lock guard(m_failuresLock);
    // A bounded table: when it is full, the peer whose last delay ended first makes room.
    constexpr size_t MaxPeers = 4096;
    if (m_failures.size() >= MaxPeers && m_failures.find(peer) == m_failures.end())
        m_failures.erase(std::min_element(
            m_failures.begin(), m_failures.end(),
            [](const auto& a, const auto& b) { return a.second.NextReply < b.second.NextReply; }));
    TFailures& failures = m_failures[peer];
    ++failures.Count;
    // The delay doubles with each failure in a row up to the maximum. With 500 and a maximum of
    // 3000, the waits are 500, 1000, 2000 and 3000 ms. The loop stops once the maximum is reached,
    // so a high count cannot overflow.
    qint64 delay = m_settings.FailureDelayMs;
    for (int i = 1; i < failures.Count && delay < m_settings.FailureDelayMaxMs; ++i)
        delay *= 2;
    delay = std::min<qint64>(delay, m_settings.FailureDelayMaxMs);
    // Counts from the peer's previous due time if that is still ahead, so parallel connections
    // gain nothing: two failures at the same moment with delays of 500 and 1000 ms are due after
    // 500 and 1500 ms.
    const auto due = std::max(steady_clock::now(), failures.NextReply) + milliseconds(delay);
    failures.NextReply = due;
    // Copied because the entry can be erased by another thread once the lock is released.
    const int count = failures.Count;
    guard.unlock();
    LogLine(QStringLiteral("Failed request from %1 (%2 in a row): %3")
                .arg(peer.isEmpty() ? QStringLiteral("an unknown address") : peer)
                .arg(count)
                .arg(reason));
    guard.lock();
    // Releases the lock while waiting and returns early on a stop. Only this worker is held up,
    // but its connection still counts towards MaxConnections.
    m_stopped.wait_until(guard, due, [this]() { return m_stopping.load(); });
}

void TDMServer::Succeeded(const QString& peer) {
    std::lock_guard guard(m_failuresLock);
    // Removes both the count and the due time, so the next failure of this peer starts again with
    // the shortest delay.
    m_failures.erase(peer);
}

void TDMServer::ServeXmlMode(TConnectionSocket& socket, TSQLiteDatabase& db, const QString& peer) {
    char headerBytes[TMessageHeader::Length];
    // Without a whole header there is no request to answer, and the connection ends without a
    // reply.
    if (!socket.ReadExactly(headerBytes, TMessageHeader::Length))
        return;
    const TMessageHeader header = TMessageHeader::FromBytes(headerBytes);
    if (header.Size > m_settings.MaxRequestSize) {
        // Closed before anything of the announced size is allocated.
        LogLine(QStringLiteral("Request of %1 bytes refused (at most %2).")
                    .arg(header.Size)
                    .arg(m_settings.MaxRequestSize));
        return;
    }
    TRequest r{header, QDomDocument(), db, QDomDocument()};
    QByteArray body;
    // Read for every command, unknown ones too, so that the reply is not lost to a
    // connection reset over unread bytes.
    if (header.Size > 0 && !socket.ReadInto(body, header.Size))
        return;
    // Read once, so that the request is decrypted and the reply encrypted with the same password
    // even if it is changed in between.
    const QString password = Password();
    QByteArray stream;
    bool failed = false;
    // An exception from a command becomes an Error document with its message, so the commands
    // report failures simply by throwing.
    try {
        // A body that does not decrypt to a document is a wrong password (or no request).
        if (!body.isEmpty() && header.Command > scListTriggers && header.Command <= scVersion) {
            // Marks only a failed decoding. An unknown trigger name, for example, also gives an
            // Error reply but brings no delay.
            try {
                r.Request = DecodeMessageBody(body, password);
            } catch (...) {
                failed = true;
                throw;
            }
            Succeeded(peer);
        }
        bool known = true;
        switch (header.Command) {
        case scListTriggers:
            XmlListTriggers(r);
            break;
        case scRunTrigger:
            XmlRunTrigger(r, false);
            break;
        case scRunHistory:
            XmlRunHistory(r);
            break;
        case scRunLog:
            XmlRunLog(r);
            break;
        case scRunTriggerAndWait:
            XmlRunTrigger(r, true);
            break;
        case scTriggerInfo:
            XmlTriggerInfo(r);
            break;
        case scProjectVariables:
            XmlProjectVariables(r);
            break;
        case scVersion:
            XmlVersion(r);
            break;
        default:
            // An unknown command is answered too, but without a document in the reply.
            known = false;
            break;
        }
        if (known)
            SaveDocumentToStream(r.Reply, stream);
    } catch (...) {
        QDomDocument error = NewMessageDocument(QStringLiteral("Error"));
        error.documentElement().appendChild(error.createTextNode(CurrentExceptionMessage()));
        SaveDocumentToStream(error, stream);
    }
    // The delay comes before the reply is sent, so the peer learns of the failure only when it is
    // over.
    if (failed)
        Failed(peer, QStringLiteral("wrong password or unreadable request"));
    EncryptStreamInPlace(stream, password);
    TMessageHeader reply;
    reply.Command = 0;
    // Measured after the encryption, because the header announces the bytes that really follow it.
    reply.Size = int32_t(stream.size());
    // Returned as it came in the request.
    reply.Reserved = header.Reserved;
    socket.WriteAll(reply.ToBytes() + stream);
}

// ---------------------------------------------------------------- XmlMode commands

namespace {

// Ends each line with CR LF, the last one too: "a" and "b" give "a\r\nb\r\n", and no lines give an
// empty text.
QString CommentText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

// Turns a failed lookup into an exception, whose message reaches the client as an Error reply. The
// commands here call it with the list's lock held.
TFlowTrigger* FindRemoteTrigger(TFlowServerFile* triggers, const QString& name) {
    TFlowTrigger* trigger = triggers->FindRemoteTrigger(name);
    if (!trigger)
        throw Exception(QStringLiteral("Unknown trigger: %1").arg(name));
    return trigger;
}

namespace {

// The history's dates as the protocol writes them; text that is no stored date is sent as is.
QString HistoryDateText(const Variant& value) {
    TDateTime time = 0;
    const QString text = value.ToString();
    return SQLiteTextToDateTime(text, time) ? ServerDateTimeText(time) : text;
}

} // namespace

// Has to be called under the list's lock. The texts are gathered here so that the slower history
// queries can run after the lock is released, without the trigger.
TDMServer::TTriggerFacts TDMServer::FactsOf(TFlowTrigger* trigger) {
    return {trigger->DisplayName(), trigger->ProjectName(), trigger->GetProject()->GetDisplayName(),
            trigger->Description(), CommentText(trigger->Comment())};
}

void ApplyRemoteVariable(TFlowProject* project, const QString& name, const QString& value) {
    TFlowVariable* variable = project->VariableByName(name);
    // The same test decides which variables XmlProjectVariables lists, so a client can set just
    // those it is shown.
    if (!variable->Prompt())
        throw Exception(QStringLiteral("Variable %1 can't be set by a remote request.").arg(name));
    variable->SetValue(Variant(value));
}

TDMServer::TTriggerStatistics TDMServer::ReadTriggerStatistics(TSQLiteDatabase& db,
                                                               const QString& projectName) {
    OpenDatabase(db);
    // Every figure from one moment, under one read lock instead of one per query.
    std::optional<TSQLiteTransaction> snapshot;
    // XmlListTriggers calls this inside its own transaction, and SQLite does not allow a second
    // BEGIN within one.
    if (!db.InTransaction())
        snapshot.emplace(db);
    TTriggerStatistics result;
    qint64 projectId = 0;
    {
        TSQLiteStatement query(db, QStringLiteral("SELECT Id FROM Projects WHERE ProjectName = "
                                                  ":ProjectName"));
        query.Bind(QStringLiteral(":ProjectName"), Variant(projectName));
        if (query.Step())
            projectId = query.Column(0).ToInt64();
    }
    {
        // Executed and successful runs in one pass over the history.
        TSQLiteStatement query(db, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Status = "
                                                  ":Status), 0) FROM History WHERE Project = "
                                                  ":Project"));
        query.Bind(QStringLiteral(":Project"), Variant(projectId));
        // Status 0 counts as success. The comparison yields 1 or 0 for each run, so statuses 0, 2
        // and 0 give 3 executed and 2 successful. Without runs SUM is NULL, which COALESCE turns
        // into 0.
        query.Bind(QStringLiteral(":Status"), Variant(0));
        if (query.Step()) {
            result.Executed = query.Column(0).ToInt64();
            result.Successful = query.Column(1).ToInt64();
        }
    }
    // Without runs there is no latest one to look for, and HasLatest is not set.
    if (result.Executed == 0)
        return result;
    TSQLiteStatement query(db, QStringLiteral("SELECT TriggeredBy, StartTime, EndTime, Status FROM "
                                              "History WHERE Project = :Project ORDER BY "
                                              "StartTime DESC LIMIT 1"));
    query.Bind(QStringLiteral(":Project"), Variant(projectId));
    if (query.Step()) {
        result.HasLatest = true;
        result.TriggeredBy = query.Column(0).ToString();
        result.StartTime = HistoryDateText(query.Column(1));
        result.EndTime = HistoryDateText(query.Column(2));
        result.Status = int(query.Column(3).ToInt64());
    }
    return result;
}

void TDMServer::AddTriggerStatistics(TSQLiteDatabase& db, QDomElement& element,
                                     const QString& projectName) {
    const TTriggerStatistics statistics = ReadTriggerStatistics(db, projectName);
    element.setAttribute(QStringLiteral("Executed"), QString::number(statistics.Executed));
    element.setAttribute(QStringLiteral("Successful"), QString::number(statistics.Successful));
    // A project that has never run gets the two counts of 0 and none of the attributes below.
    if (!statistics.HasLatest)
        return;
    element.setAttribute(QStringLiteral("TriggeredBy"), statistics.TriggeredBy);
    element.setAttribute(QStringLiteral("StartTime"), statistics.StartTime);
    element.setAttribute(QStringLiteral("EndTime"), statistics.EndTime);
    element.setAttribute(QStringLiteral("Status"), QString::number(statistics.Status));
}

void TDMServer::AddTriggerElement(TRequest& r, QDomElement& parent, const TTriggerFacts& facts) {
    QDomElement element = r.Reply.createElement(QStringLiteral("Trigger"));
    element.setAttribute(QStringLiteral("Name"), facts.Name);
    element.setAttribute(QStringLiteral("ProjectName"), facts.ProjectName);
    element.setAttribute(QStringLiteral("DisplayName"), facts.DisplayName);
    element.setAttribute(QStringLiteral("Description"), facts.Description);
    element.setAttribute(QStringLiteral("Comment"), facts.Comment);
    AddTriggerStatistics(r.Db, element, facts.ProjectName);
    parent.appendChild(element);
}

void TDMServer::XmlListTriggers(TRequest& r) {
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    QDomElement root = r.Reply.documentElement();
    QList<TTriggerFacts> list;
    {
        // Held just while the texts are copied, so that the queries for a long list do not block
        // other users of the triggers.
        QMutexLocker guard(&m_triggers->Lock());
        for (int i = 0; i < m_triggers->Count(); ++i) {
            TFlowTrigger* trigger = m_triggers->GetTrigger(i);
            if (trigger->EnableRemoteExecution())
                list << FactsOf(trigger);
        }
    }
    // One read lock for the whole list: the figures of every trigger are from one moment.
    OpenDatabase(r.Db);
    // ReadTriggerStatistics finds this transaction open and starts none of its own. The database
    // has to be open before it.
    TSQLiteTransaction snapshot(r.Db);
    for (const TTriggerFacts& facts : list)
        AddTriggerElement(r, root, facts);
    // Ends the read transaction, so that the connection can be kept for another request without a
    // lock.
    snapshot.Commit();
}

void TDMServer::XmlTriggerInfo(TRequest& r) {
    const QDomElement request = r.RequestElement();
    TTriggerFacts facts;
    {
        QMutexLocker guard(&m_triggers->Lock());
        // An unknown name throws here, before any query is made.
        facts = FactsOf(
            FindRemoteTrigger(m_triggers, GetAttributeText(request, QStringLiteral("Name"))));
    }
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    QDomElement root = r.Reply.documentElement();
    AddTriggerElement(r, root, facts);
}

void TDMServer::XmlRunTrigger(TRequest& r, bool wait) {
    const QDomElement request = r.RequestElement();
    TFlowTrigger* trigger;
    {
        QMutexLocker guard(&m_triggers->Lock());
        trigger = FindRemoteTrigger(m_triggers, GetAttributeText(request, QStringLiteral("Name")));
    }
    // From here the thread has to be either passed to Fire or ended with Cancel; each way out
    // below does one of the two.
    TTriggerThread* thread = trigger->CreateThread();
    try {
        thread->SetSuffix(QStringLiteral(" (Client)"));
        thread->Project()->SetRunMode(rmRemote);
        const QDomNode variables = FindChildNode(request, QStringLiteral("Variables"), false);
        // A null Variables node has no first child, so the loop is then skipped. Each element's
        // name is the variable and its text the value; comments and blank text between the
        // elements are passed over.
        for (QDomNode node = variables.firstChild(); !node.isNull(); node = node.nextSibling())
            if (node.isElement())
                ApplyRemoteVariable(thread->Project(), node.nodeName(), node.toElement().text());
    } catch (...) {
        // One refused variable stops the whole run: the thread is cancelled before it was fired,
        // and the client gets the message.
        thread->Cancel();
        throw;
    }
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    if (!wait) {
        // The thread is not touched after Fire, and the reply carries no Status, as the outcome is
        // not known yet.
        trigger->Fire(thread);
        return;
    }
    TRunResult result;
    try {
        result = trigger->FireAndWait(thread);
    } catch (...) {
        thread->Cancel();
        throw;
    }
    // After FireAndWait the thread is still to be ended here, on success just as on failure.
    thread->Cancel();
    r.Reply.documentElement().setAttribute(QStringLiteral("Status"), QString::number(int(result)));
}

void TDMServer::XmlRunHistory(TRequest& r) {
    const QDomElement request = r.RequestElement();
    QString projectName;
    {
        // Only the project's name is needed after the lock. Runs are stored by project, so
        // triggers that share one show the same history.
        QMutexLocker guard(&m_triggers->Lock());
        projectName =
            FindRemoteTrigger(m_triggers, GetAttributeText(request, QStringLiteral("Name")))
                ->ProjectName();
    }
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    QDomElement root = r.Reply.documentElement();
    OpenDatabase(r.Db);
    TSQLiteStatement query(r.Db,
                           QStringLiteral("SELECT h.Id, h.TriggeredBy, h.StartTime FROM History h "
                                          "JOIN Projects p ON p.Id = h.Project WHERE "
                                          "p.ProjectName = :ProjectName ORDER BY h.Id"));
    query.Bind(QStringLiteral(":ProjectName"), Variant(projectName));
    // Entries come in the order of their ids. A project without runs gives a Response without Log
    // elements.
    while (query.Step()) {
        QDomElement log = r.Reply.createElement(QStringLiteral("Log"));
        log.setAttribute(QStringLiteral("Id"), QString::number(query.Column(0).ToInt64()));
        log.setAttribute(QStringLiteral("TriggeredBy"), query.Column(1).ToString());
        log.appendChild(r.Reply.createTextNode(HistoryDateText(query.Column(2))));
        root.appendChild(log);
    }
}

void TDMServer::XmlRunLog(TRequest& r) {
    const QDomElement request = r.RequestElement();
    const int id = StrToInt(GetAttributeText(request, QStringLiteral("Id")));
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    OpenDatabase(r.Db);
    TSQLiteStatement query(r.Db, QStringLiteral("SELECT h.Log, p.ProjectName FROM History h LEFT "
                                                "JOIN Projects p ON p.Id = h.Project WHERE h.Id = "
                                                ":Id ORDER BY h.Id"));
    query.Bind(QStringLiteral(":Id"), Variant(id));
    // An unknown id gives the same empty Response as a run that is not allowed, so a client cannot
    // tell the two apart.
    if (!query.Step())
        return;
    const QString projectName = query.Column(1).ToString();
    // Only runs of projects that a remotely executable trigger runs are shown to clients.
    bool allowed = false;
    {
        QMutexLocker guard(&m_triggers->Lock());
        // Stops at the first trigger that qualifies. The LEFT JOIN also finds runs whose project
        // row is gone; their project name is empty, which the test for an empty name refuses.
        for (int i = 0; i < m_triggers->Count() && !allowed; ++i) {
            const TFlowTrigger* trigger = m_triggers->GetTrigger(i);
            allowed = trigger->EnableRemoteExecution() && !projectName.isEmpty() &&
                      trigger->ProjectName() == projectName;
        }
    }
    if (allowed)
        r.Reply.documentElement().appendChild(r.Reply.createTextNode(query.Column(0).ToString()));
}

void TDMServer::XmlProjectVariables(TRequest& r) {
    const QDomElement request = r.RequestElement();
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    QDomElement variables = r.Reply.createElement(QStringLiteral("Variables"));
    // Can be attached before it is filled: copies of a QDomElement share one node, so what is
    // added later also appears in the reply.
    r.Reply.documentElement().appendChild(variables);
    // Held to the end, because the variables are read directly from the trigger's project and not
    // from a copy.
    QMutexLocker guard(&m_triggers->Lock());
    TFlowTrigger* trigger =
        FindRemoteTrigger(m_triggers, GetAttributeText(request, QStringLiteral("Name")));
    const TFlowVariables* list = trigger->GetProject()->Variables();
    for (int i = 0; i < list->Count(); ++i) {
        const TFlowVariable* variable = list->GetItem(i);
        if (!variable->Prompt())
            continue;
        // The variable's name becomes the element's name, the form in which XmlRunTrigger expects
        // it back. A password variable is still listed, as an empty element.
        QDomElement element = r.Reply.createElement(variable->VariableName());
        // A password's value never leaves the server.
        if (!variable->Password())
            element.appendChild(r.Reply.createTextNode(variable->GetValue().ToString()));
        variables.appendChild(element);
    }
}

void TDMServer::XmlVersion(TRequest& r) {
    r.RequestElement();
    r.Reply = NewMessageDocument(QStringLiteral("Response"));
    r.Reply.documentElement().setAttribute(QStringLiteral("RequiredVersion"),
                                           QString::fromLatin1(RequiredServerVersion));
}
