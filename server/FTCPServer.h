#pragma once

// The TCP remote-control server: one thread per connection; the first line of a connection
// chooses XmlMode (one encrypted request and reply) or the JSON line mode (one substituted
// line each way). Answers come from the trigger list and from the history database; runs are
// started for clients through trigger threads.
//
// The protocol has no nonce: a captured request can be sent again. Use it over a trusted
// network or a tunnel.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QDomDocument;
class QDomElement;
class QJsonObject;
class TFlowServerFile;
class TFlowTrigger;
class TSQLiteDatabase;
class TConnectionSocket;
struct TMessageHeader;

// Settings of the remote control from the section "Remote" of the program INI.
struct TRemoteServerSettings {
    // The largest body a request may announce; a larger one closes the connection unread.
    qint64 MaxRequestSize = 16 * 1024 * 1024;
    // Without a password the server listens on the loopback address only, unless this is set.
    bool ListenOnAllWithoutPassword = false;
    // How long a connection may take to send its whole request.
    int ReadTimeoutMs = 60000;
    // The JSON line mode answers beside XmlMode; its substitution shows the password to
    // anyone who watches its traffic.
    bool JsonLineMode = true;
    // Connections served at once; more wait to be accepted.
    int MaxConnections = 64;
    // The longest first line (the mode line, or a whole JSON line request).
    int MaxLineLength = 64 * 1024;
    // A failed request from an address is answered after FailureDelayMs, doubled with each
    // further failure from there up to FailureDelayMaxMs; a success starts again.
    int FailureDelayMs = 250;
    int FailureDelayMaxMs = 10000;

    static TRemoteServerSettings FromIni();
};

class TFlowProject;

// The remotely executable trigger of that name (ignoring case); raises when there is none.
// The caller holds the list's lock.
TFlowTrigger* FindRemoteTrigger(TFlowServerFile* triggers, const QString& name);
// Sets a run's variable from a request: unknown names and variables that the project does
// not prompt for are refused.
void ApplyRemoteVariable(TFlowProject* project, const QString& name, const QString& value);

class TDMServer {
public:
    TDMServer(TFlowServerFile* triggers, const TRemoteServerSettings& settings);
    ~TDMServer();
    TDMServer(const TDMServer&) = delete;
    TDMServer& operator=(const TDMServer&) = delete;

    // Port 0 takes any free port (Port() tells which).
    void SetDefaultPort(int port) { m_port = port; }
    // Opens the history database once, so that a database that cannot be opened shows here,
    // then listens; a port in use raises. Logs the address it listens on.
    void Activate();
    // Stops listening, ends open connections and waits for every connection thread.
    void Deactivate();
    int Port() const { return m_port; }
    QString ListenAddress() const { return m_address; }
    // The history database the statistics are read from (the engine's, by default).
    void SetHistoryFileName(const QString& fileName) { m_historyFileName = fileName; }
    // Connection threads still running.
    int ActiveConnections() const { return m_active.load(); }
    // Serves one connection on a connected socket in the calling thread; the socket stays
    // open. peer is the address failures are counted and logged for. Never raises.
    void ServeSocket(int fd, const QString& peer = QString());

    // What a trigger and its loaded project tell about it.
    struct TTriggerFacts {
        QString Name;
        QString ProjectName;
        QString DisplayName;
        QString Description;
        QString Comment; // each line followed by CR LF
    };
    // Read under the list's lock (the project may be loaded now).
    static TTriggerFacts FactsOf(TFlowTrigger* trigger);
    struct TTriggerStatistics {
        qint64 Executed = 0;
        qint64 Successful = 0;
        bool HasLatest = false; // the latest run's fields below
        QString TriggeredBy;
        QString StartTime;
        QString EndTime;
        int Status = 0;
    };

private:
    struct TRequest;

    struct TWaiting {
        int Fd;
        QString Peer;
    };

    void AcceptLoop();
    // Waits up to ms for a connection to end or the server to stop.
    void PauseAccepting(int ms);
    void WorkerLoop();
    void ServeConnection(const TWaiting& connection);
    void ServeXmlMode(TConnectionSocket& socket, TSQLiteDatabase& db, const QString& peer);
    void ServeJsonLine(TConnectionSocket& socket, const QByteArray& line, TSQLiteDatabase& db,
                       const QString& peer);
    // A failed request (wrong password, unreadable or unknown) from peer: logged, then held
    // back for the peer's current delay, which the next failure doubles. Requests from one
    // address wait in turn, so parallel guesses gain nothing.
    void Failed(const QString& peer, const QString& reason);
    // A request that read: the peer's count starts again.
    void Succeeded(const QString& peer);
    TSQLiteDatabase& OpenDatabase(TSQLiteDatabase& db);
    std::unique_ptr<TSQLiteDatabase> TakeDatabase();
    void ReturnDatabase(std::unique_ptr<TSQLiteDatabase> db);
    static void WriteLine(TConnectionSocket& socket, const QByteArray& bytes);

    // XmlMode commands: each fills the reply document.
    void XmlListTriggers(TRequest& r);
    void XmlRunTrigger(TRequest& r, bool wait);
    void XmlRunHistory(TRequest& r);
    void XmlRunLog(TRequest& r);
    void XmlTriggerInfo(TRequest& r);
    void XmlProjectVariables(TRequest& r);
    void XmlVersion(TRequest& r);
    void AddTriggerElement(TRequest& r, QDomElement& parent, const TTriggerFacts& facts);
    TTriggerStatistics ReadTriggerStatistics(TSQLiteDatabase& db, const QString& projectName);
    void AddTriggerStatistics(TSQLiteDatabase& db, QDomElement& element,
                              const QString& projectName);

    // JSON line commands: each answers the reply text before substitution.
    QString JsonListTriggers();
    QString JsonProjectVariables(const QJsonObject& q);
    QString JsonRunTrigger(const QJsonObject& q);
    QString JsonTriggerStatistics(const QJsonObject& q, TSQLiteDatabase& db);
    TFlowTrigger* JsonFindTrigger(const QJsonObject& q) const;

    QString Password() const;

    TFlowServerFile* m_triggers;
    TRemoteServerSettings m_settings;
    int m_port = 4700;
    QString m_address;
    QString m_historyFileName;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    std::mutex m_connectionsLock;
    std::condition_variable m_connectionsEnded;
    std::list<int> m_openFds;
    std::atomic<int> m_active{0};

    // Each connection is served by a thread of its own; a thread that has served one waits a
    // moment for the next before it ends, since starting a thread costs more than a short
    // request. Guarded by m_connectionsLock.
    std::condition_variable m_work;
    std::deque<TWaiting> m_waiting;
    int m_idleWorkers = 0;
    int m_workers = 0;

    // Failures in a row per peer address, and when its next failure may be answered.
    struct TFailures {
        int Count = 0;
        std::chrono::steady_clock::time_point NextReply;
    };
    std::mutex m_failuresLock;
    std::condition_variable m_stopped;
    std::map<QString, TFailures> m_failures;
    // The last time the accept loop said that it could not accept.
    std::chrono::steady_clock::time_point m_acceptFailureLogged;
    bool m_acceptFailureSaid = false;
    // A descriptor kept in reserve, let go for a moment when none are left, so that the log
    // can still be written.
    int m_spareFd = -1;

    // Open history connections between requests; each is used by one connection at a time.
    std::mutex m_databasesLock;
    std::vector<std::unique_ptr<TSQLiteDatabase>> m_databases;
};
