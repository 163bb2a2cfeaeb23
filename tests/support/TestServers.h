#pragma once

// Throw-away database servers for tests and benchmarks: each starts from an empty data folder
// of its own in a temporary folder, listens on a free loopback port and is stopped (and its
// folder removed) when the object goes. As root, PostgreSQL runs as its own system user, which
// it insists on; MariaDB is told to accept root. The install script puts both servers on the
// machine, so a server that does not start is a failure of the test, reported with the
// server's own log, never a reason to skip it.

#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

class TTestDatabaseServer {
public:
    TTestDatabaseServer();
    virtual ~TTestDatabaseServer();
    // Starts the server and creates the user and the database below; false with the reason
    // and the tail of the server's log when it cannot start.
    bool Start();
    // Drops every database a test made and creates `Database` again, empty.
    bool ResetDatabases();
    QString Why() const { return m_why; }
    // Kills the server process at once, as a crash would.
    void Kill();
    // The server's process id, for a kill from another thread (0 when none runs).
    qint64 Pid() const;
    void Stop();
    bool Running() const;

    const QString Host = QStringLiteral("127.0.0.1");
    int Port = 0;
    const QString User = QStringLiteral("orvane");
    const QString Password = QStringLiteral("s3cret'pw");
    const QString Database = QStringLiteral("shop");

protected:
    virtual bool DropUserDatabases() = 0;
    virtual bool Launch() = 0; // the data folder made, the server process started
    virtual bool Ready() = 0;  // answers a client
    virtual bool CreateUserAndDatabase() = 0;
    // Runs a program to its end; false (and m_why set) when it fails.
    bool RunTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                 int timeoutMs = 60000, bool asPostgres = false);
    bool StartServer(const QString& program, const QStringList& args, bool asPostgres);
    QString Folder() const;
    QString LogTail() const;
    // What the last tool run printed.
    QByteArray m_output;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_why;
};

class TMariaDbTestServer : public TTestDatabaseServer {
public:
    ~TMariaDbTestServer() override;
    QString Socket() const;

protected:
    bool Launch() override;
    bool Ready() override;
    bool CreateUserAndDatabase() override;
    bool DropUserDatabases() override;
};

class TPostgresTestServer : public TTestDatabaseServer {
public:
    ~TPostgresTestServer() override;
    // Runs SQL as the server's superuser through psql on the server's socket.
    bool Psql(const QString& sql, const QString& database = QStringLiteral("postgres"));

protected:
    bool Launch() override;
    bool Ready() override;
    bool CreateUserAndDatabase() override;
    bool DropUserDatabases() override;

private:
    bool m_userMade = false;
};

// A Firebird database file in a temporary folder, opened through the embedded engine (no
// server process); created with the isql tool.
class TFirebirdTestDatabase {
public:
    TFirebirdTestDatabase();
    ~TFirebirdTestDatabase();
    bool Create();
    QString Why() const { return m_why; }
    QString File() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_why;
};

// A CUPS scheduler of the test's own on a loopback port, with one raw queue "TestQueue" whose
// device is a socket this object listens on. Point CUPS's client at it with Server() in
// CUPS_SERVER before the process first asks for printers (the client reads it once).
class TTestCupsScheduler {
public:
    TTestCupsScheduler();
    ~TTestCupsScheduler();
    bool Start();
    QString Why() const { return m_why; }
    QString Server() const;
    // Another queue on the same device, described by a PPD file (its settings and filters).
    bool AddQueue(const QString& name, const QString& ppdFile);
    // Stops or restarts a queue: a stopped queue accepts jobs and keeps them pending.
    bool SetQueueStopped(const QString& queue, bool stopped);
    // The attributes of the queue's jobs not yet completed ("name (type) = value" lines). A
    // pending job holds all it was given; a completed one may keep only a few.
    QString PendingJobAttributes(const QString& queue);
    // What the queue printed: waits for the job's connection and reads it to its end.
    QByteArray Received(int timeoutMs = 60000);

private:
    bool Tool(const QString& program, const QStringList& args, QString* output = nullptr);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<class QTcpServer> m_device;
    int m_port = 0;
    QString m_why;
};

// The server every test of one test program shares: started at the first call, stopped when
// the program ends (CMake runs the tests that use it in one process, so a program starts each
// server once). Each call hands out the server with only an empty `Database` in it; when the
// server could not start, Running() is false and Why() says why, with its log.
TMariaDbTestServer& SharedMariaDb();
TPostgresTestServer& SharedPostgres();

// A loopback port where nothing listens now.
int FreeLoopbackPort();
