/*
 * Runs throw-away database servers and a print scheduler as child processes on loopback ports, and
 * creates Firebird database files. The shared Start() drives the two database servers: it makes a
 * temporary folder, picks a port, has Launch() set up the data and start the process, polls
 * Ready(), then creates the test user and database. RunTool() runs the helper programs, leaving
 * their text in m_output and the reason for a failure in m_why. ResetDatabases() needs a running
 * server and returns it to one empty test database. The Firebird and CUPS classes stand apart and
 * keep their own folder and m_why.
 */
#include "TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// initdb, postgres and pg_isready come from this folder, while psql is looked up on the PATH. A
// machine with another major version needs another path here.
const QString PostgresBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

bool IsRoot() {
    return geteuid() == 0;
}

// The command line of a program run as the postgres system user when we are root.
void AsPostgres(QString& program, QStringList& args) {
    // The PostgreSQL server and initdb refuse to run as root. An ordinary user runs them directly,
    // so both arguments stay as they are.
    if (!IsRoot())
        return;
    // The old program name becomes an argument here, so this must come before program is
    // overwritten. As root, "psql -At" becomes "setpriv --reuid postgres --regid postgres
    // --init-groups psql -At". setpriv replaces itself with that program, so the process id and
    // signals stay those of the real server.
    args =
        QStringList{"--reuid", "postgres", "--regid", "postgres", "--init-groups", program} + args;
    program = QStringLiteral("setpriv");
}

} // namespace

int FreeLoopbackPort() {
    // Port 0 lets the system choose a free port. The probe gives it up on return, so nothing
    // reserves the number for the caller.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TTestDatabaseServer::TTestDatabaseServer() = default;
TTestDatabaseServer::~TTestDatabaseServer() = default;
// Stop() gives the server time to shut down, whereas destroying a QProcess that still runs kills
// it outright.
TMariaDbTestServer::~TMariaDbTestServer() {
    Stop();
}
TPostgresTestServer::~TPostgresTestServer() {
    Stop();
}

QString TTestDatabaseServer::Folder() const {
    return m_dir ? m_dir->path() : QString();
}

QString TTestDatabaseServer::LogTail() const {
    QFile log(Folder() + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no server log)");
    // Only the last 3000 bytes are quoted, which keeps failure messages short and still shows how
    // the server ended.
    return QStringLiteral("\n--- server log ---\n") +
           QString::fromLocal8Bit(log.readAll().right(3000));
}

// Runs a helper to its end and returns true only for a normal exit with code 0. Standard error is
// merged into m_output, which the next finished run overwrites, so a caller must use it before
// running another tool.
bool TTestDatabaseServer::RunTool(const QString& program, const QStringList& args,
                                  const QByteArray& input, int timeoutMs, bool asPostgres) {
    QString prog = program;
    QStringList a = args;
    if (asPostgres)
        AsPostgres(prog, a);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, a);
    if (!p.waitForStarted(10000)) {
        m_why = program + QStringLiteral(" did not start: ") + p.errorString();
        return false;
    }
    if (!input.isEmpty())
        p.write(input);
    // A tool that reads its standard input now sees the end of it, instead of waiting for more
    // until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waiting after the kill collects the ended process before the local QProcess is
        // destroyed.
        p.waitForFinished();
        m_why = program + QStringLiteral(" did not finish within %1 s").arg(timeoutMs / 1000);
        return false;
    }
    m_output = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(m_output);
        return false;
    }
    return true;
}

// Starts the long-running server and returns once the process exists; whether it answers is for
// Ready() to find out. The folder must have been made before, since the log goes there.
bool TTestDatabaseServer::StartServer(const QString& program, const QStringList& args,
                                      bool asPostgres) {
    QString prog = program;
    QStringList a = args;
    if (asPostgres)
        AsPostgres(prog, a);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, both output streams go to this file. LogTail() can read it while
    // the server runs, and no pipe has to be drained by the test.
    m_process->setStandardOutputFile(Folder() + QStringLiteral("/server.log"));
    m_process->start(prog, a);
    if (!m_process->waitForStarted(10000)) {
        m_why = program + QStringLiteral(" did not start: ") + m_process->errorString();
        return false;
    }
    return true;
}

bool TTestDatabaseServer::Start() {
    // The port is free when probed but another test may take it before the server binds it:
    // a server that stops at start is tried again on another port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The previous attempt's process goes before its folder does: assigning m_dir below
        // deletes the old temporary folder with everything in it.
        m_process.reset();
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/of-db-XXXXXX"));
        if (!m_dir->isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return false;
        }
        // Port must be set before Launch(), which puts it on the server's command line.
        Port = FreeLoopbackPort();
        // A failed set-up or a program that does not start ends the whole attempt series; only a
        // server that starts and then stops is tried again.
        if (!Launch())
            return false;
        // Generous: a loaded two-core machine starting several servers at once is slow.
        QElapsedTimer waited;
        waited.start();
        bool stopped = false;
        while (waited.elapsed() < 300000) {
            // Asked before Ready(), so a server known to have ended leads to a new attempt instead
            // of more polling. Both Ready() methods connect through a socket in this server's own
            // folder, so another server that took the TCP port is not mistaken for this one.
            if (!Running()) {
                stopped = true;
                break;
            }
            if (Ready()) {
                if (CreateUserAndDatabase())
                    return true;
                m_why += LogTail();
                return false;
            }
            QThread::msleep(100);
        }
        if (!stopped) {
            m_why = QStringLiteral("the server did not answer within five minutes") + LogTail();
            return false;
        }
        // Kept as the reason if this was the third attempt; otherwise the loop goes on with a new
        // folder and port.
        m_why = QStringLiteral("the server stopped at start") + LogTail();
    }
    return false;
}

// Drops what a test left and creates the test database afresh, in that order because the create
// statement fails if the database still exists. Failure leaves the process running; SharedServer()
// reacts to it by calling Kill().
bool TTestDatabaseServer::ResetDatabases() {
    if (!Running()) {
        // A reason already recorded is kept, as it may tell why the server is not running.
        if (m_why.isEmpty())
            m_why = QStringLiteral("the server is not running");
        return false;
    }
    if (!DropUserDatabases()) {
        m_why += LogTail();
        return false;
    }
    if (!CreateUserAndDatabase()) {
        m_why += LogTail();
        return false;
    }
    return true;
}

bool TTestDatabaseServer::Running() const {
    return m_process && m_process->state() == QProcess::Running;
}

qint64 TTestDatabaseServer::Pid() const {
    return Running() ? m_process->processId() : 0;
}

// Ends the server without a shutdown. Unlike Stop(), it keeps the process object and the folder,
// so the log can still be read.
void TTestDatabaseServer::Kill() {
    if (Running()) {
        ::kill(pid_t(m_process->processId()), SIGKILL);
        // The wait lets QProcess notice the end, so that Running() turns false for the code that
        // follows.
        m_process->waitForFinished(10000);
    }
}

// Asks for a normal shutdown and kills the server only if it is still there after 30 seconds. With
// nothing started it merely resets empty pointers, so a second call is accepted.
void TTestDatabaseServer::Stop() {
    if (Running()) {
        m_process->terminate();
        if (!m_process->waitForFinished(30000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }
    // The process is released before the folder that holds its data and log is deleted.
    m_process.reset();
    m_dir.reset();
}

// ---- MariaDB

QString TMariaDbTestServer::Socket() const {
    return Folder() + QStringLiteral("/mysqld.sock");
}

// Creates the data folder with mariadb-install-db, then starts mariadbd on it. Data, socket and
// pid file lie in this server's folder, so several servers can run side by side.
bool TMariaDbTestServer::Launch() {
    const QString data = Folder() + QStringLiteral("/data");
    // A temporary folder of its own: with the shared one, the set-up once failed under a full
    // parallel run because a temporary table it had made there was already gone.
    const QString temp = Folder() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    // MariaDB programs accept --no-defaults only as the first option; it keeps the machine's
    // configuration files out. The normal authentication method lets the root account in without a
    // password, which the client calls below rely on.
    QStringList install{"--no-defaults", "--datadir=" + data, "--tmpdir=" + temp,
                        "--auth-root-authentication-method=normal", "--skip-test-db"};
    if (IsRoot())
        install << QStringLiteral("--user=root");
    if (!RunTool(QStringLiteral("mariadb-install-db"), install, {}, 600000))
        return false;
    QStringList args{"--no-defaults",
                     "--datadir=" + data,
                     "--tmpdir=" + temp,
                     "--socket=" + Socket(),
                     "--port=" + QString::number(Port),
                     "--bind-address=127.0.0.1",
                     "--pid-file=" + Folder() + "/mysqld.pid",
                     "--skip-log-bin",
                     "--innodb-buffer-pool-size=64M",
                     "--max-connections=50"};
    // mariadbd refuses to run as root unless it is told to explicitly.
    if (IsRoot())
        args << QStringLiteral("--user=root");
    return StartServer(QStringLiteral("mariadbd"), args, false);
}

// The query shows that the server executes statements. While it is still starting, the client
// fails and Start() asks again.
bool TMariaDbTestServer::Ready() {
    return RunTool(QStringLiteral("mariadb"),
                   {"--no-defaults", "-uroot", "--socket=" + Socket(), "-e", "SELECT 1"}, {}, 5000);
}

bool TMariaDbTestServer::DropUserDatabases() {
    // -N leaves out the column heading and -B prints plain rows, so the answer can be split into
    // one name per line.
    const QStringList client{"--no-defaults", "-uroot", "--socket=" + Socket(), "-N", "-B"};
    if (!RunTool(QStringLiteral("mariadb"),
                 client + QStringList{"-e", "SELECT schema_name FROM information_schema.schemata "
                                            "WHERE schema_name NOT IN ('mysql', "
                                            "'information_schema', 'performance_schema', 'sys')"},
                 {}, 60000))
        return false;
    QString sql;
    for (const QString& name : QString::fromUtf8(m_output).split('\n', Qt::SkipEmptyParts)) {
        QString quoted = name.trimmed();
        // A backquote inside a quoted name is written twice: a`b becomes `a``b`.
        quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
        sql += QStringLiteral("DROP DATABASE `%1`;").arg(quoted);
    }
    // With no databases to drop, success is returned without starting the client. Otherwise one
    // run executes all the statements.
    return sql.isEmpty() || RunTool(QStringLiteral("mariadb"), client + QStringList{"-e", sql});
}

// The user outlives DropUserDatabases(), hence IF NOT EXISTS; the database does not, so its
// statement is a plain CREATE. Start() and ResetDatabases() both end with this step.
bool TMariaDbTestServer::CreateUserAndDatabase() {
    QString password = Password;
    // Quotes are doubled for the SQL literal: o'k is sent as 'o''k'.
    password.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString sql = QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'%' IDENTIFIED BY '%2';"
                                       "GRANT ALL ON *.* TO '%1'@'%';"
                                       "CREATE DATABASE %3;")
                            .arg(User, password, Database);
    return RunTool(QStringLiteral("mariadb"),
                   {"--no-defaults", "-uroot", "--socket=" + Socket(), "-e", sql});
}

// ---- PostgreSQL

bool TPostgresTestServer::Launch() {
    // The temporary folder belongs to root and is closed to other users, so initdb could not
    // create its data in it as postgres.
    if (IsRoot() && !RunTool(QStringLiteral("chown"), {"postgres:", Folder()}))
        return false;
    const QString pwFile = Folder() + QStringLiteral("/pw");
    {
        // The inner block closes the file, and so writes it out, before initdb reads it.
        QFile pw(pwFile);
        pw.open(QIODevice::WriteOnly);
        pw.write("postgres-pw\n");
    }
    // This file was made by root after the folder changed hands, so it needs its own change of
    // owner.
    if (IsRoot() && !RunTool(QStringLiteral("chown"), {"postgres:", pwFile}))
        return false;
    // Connections through the local socket are trusted, which lets the psql calls below work
    // without a password, while TCP clients must give one. --no-sync skips flushing to disk, which
    // data that is thrown away does not need.
    if (!RunTool(PostgresBin + QStringLiteral("initdb"),
                 {"-D", Folder() + "/data", "-U", "postgres", "--pwfile=" + pwFile,
                  "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync"},
                 {}, 600000, true))
        return false;
    // -k puts the socket in the server's folder. Psql() and Ready() pass that folder as -h, which
    // the PostgreSQL tools take as a socket directory when it starts with a slash.
    return StartServer(PostgresBin + QStringLiteral("postgres"),
                       {"-D", Folder() + "/data", "-p", QString::number(Port), "-k", Folder(), "-c",
                        "listen_addresses=127.0.0.1"},
                       true);
}

// Pass one statement per call: psql sends a -c string as one request, and several statements in it
// would share a transaction, in which CREATE DATABASE and DROP DATABASE are not allowed.
bool TPostgresTestServer::Psql(const QString& sql, const QString& database) {
    return RunTool(QStringLiteral("psql"),
                   {"-h", Folder(), "-p", QString::number(Port), "-U", "postgres", "-d", database,
                    "-v", "ON_ERROR_STOP=1", "-c", sql},
                   {}, 60000, true);
}

bool TPostgresTestServer::Ready() {
    return RunTool(PostgresBin + QStringLiteral("pg_isready"),
                   {"-h", Folder(), "-p", QString::number(Port)}, {}, 5000, true);
}

bool TPostgresTestServer::CreateUserAndDatabase() {
    QString password = Password;
    password.replace(QLatin1Char('\''), QStringLiteral("''"));
    // PostgreSQL has no CREATE USER IF NOT EXISTS, so m_userMade remembers that the role exists.
    // It is set only after success, and the role survives a reset because only databases are
    // dropped.
    if (!m_userMade) {
        if (!Psql(QStringLiteral("CREATE USER %1 SUPERUSER PASSWORD '%2'").arg(User, password)))
            return false;
        m_userMade = true;
    }
    // Comes after the role, since the owner named here must exist.
    return Psql(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(Database, User));
}

bool TPostgresTestServer::DropUserDatabases() {
    // -A and -t reduce the answer to bare names, one per line. The template databases and
    // "postgres", which this query itself connects to, are left out.
    if (!RunTool(QStringLiteral("psql"),
                 {"-h", Folder(), "-p", QString::number(Port), "-U", "postgres", "-d", "postgres",
                  "-At", "-c",
                  "SELECT datname FROM pg_database WHERE NOT datistemplate AND datname <> "
                  "'postgres'"},
                 {}, 60000, true))
        return false;
    // The names are split into a list of their own first, because each Psql() call in the loop
    // overwrites m_output.
    for (const QString& name : QString::fromUtf8(m_output).split('\n', Qt::SkipEmptyParts)) {
        QString quoted = name.trimmed();
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // FORCE ends sessions that a test left open; without it, one open connection would make
        // the drop fail.
        if (!Psql(QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(quoted)))
            return false;
    }
    return true;
}

// ---- Firebird

TFirebirdTestDatabase::TFirebirdTestDatabase() = default;
TFirebirdTestDatabase::~TFirebirdTestDatabase() = default;

// Empty until Create() has made the folder.
QString TFirebirdTestDatabase::File() const {
    return m_dir ? m_dir->path() + QStringLiteral("/test.fdb") : QString();
}

bool TFirebirdTestDatabase::Create() {
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/of-fb-XXXXXX"));
    if (!m_dir->isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return false;
    }
    // Checked first so that a missing tool gives a plain reason, which a caller can tell from a
    // failed creation.
    if (QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty()) {
        m_why = QStringLiteral("isql-fb is not installed");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), {"-q"});
    p.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n")
                .arg(File())
                .toLocal8Bit());
    p.closeWriteChannel();
    // The file must exist as well, so a run that exits with 0 but leaves no database still counts
    // as a failure.
    if (!p.waitForFinished(60000) || p.exitCode() != 0 || !QFile::exists(File())) {
        m_why = QStringLiteral("isql-fb could not create the database: ") +
                QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

// ---- CUPS

TTestCupsScheduler::TTestCupsScheduler() = default;

TTestCupsScheduler::~TTestCupsScheduler() {
    if (m_process && m_process->state() == QProcess::Running) {
        m_process->terminate();
        if (!m_process->waitForFinished(30000))
            m_process->kill();
        m_process->waitForFinished(10000);
    }
}

QString TTestCupsScheduler::Server() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Runs a CUPS command against this scheduler, not the machine's own, by setting CUPS_SERVER for
// the child only.
bool TTestCupsScheduler::Tool(const QString& program, const QStringList& args, QString* output) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), Server());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        m_why = program + QStringLiteral(" did not finish: ") + p.errorString();
        return false;
    }
    const QString text = QString::fromLocal8Bit(p.readAll());
    // Handed over before the exit code is judged, so callers get the text of a failed command too.
    // If the command does not finish, *output is left untouched.
    if (output)
        *output = text;
    if (p.exitCode() != 0) {
        m_why = program + QStringLiteral(" failed: ") + text;
        return false;
    }
    return true;
}

bool TTestCupsScheduler::Start() {
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/of-cups-XXXXXX"));
    if (!m_dir->isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString folder = m_dir->path();
    for (const char* sub : {"state", "cache", "spool", "tmp"})
        QDir(folder).mkpath(QLatin1String(sub));
    // The scheduler's back ends run as its unprivileged user and read the spool below.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    // Qt's permission flags use one hexadecimal digit each for owner, current user, group and
    // others. 0x7777 therefore lets everyone write here, while 0x7755 above gives group and others
    // only reading and entering.
    QFile::setPermissions(folder + QStringLiteral("/tmp"), QFileDevice::Permissions(0x7777));
    // This socket plays the printer: queues send their jobs to it and Received() reads them. It
    // stays open from here on, so the port picked next for the scheduler cannot be the same one.
    m_device = std::make_unique<QTcpServer>();
    if (!m_device->listen(QHostAddress::LocalHost, 0)) {
        m_why = QStringLiteral("no loopback port for the queue's device");
        return false;
    }
    m_port = FreeLoopbackPort();
    {
        QFile conf(folder + QStringLiteral("/cupsd.conf"));
        conf.open(QIODevice::WriteOnly);
        // Nobody but the test reaches it (loopback, a port of its own): no logins.
        conf.write(QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\n"
                                  "DefaultAuthType None\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                  "</Location>\n<Policy default>\n  <Limit All>\n"
                                  "    Order deny,allow\n  </Limit>\n</Policy>\n")
                       .arg(m_port)
                       .toUtf8());
        QFile files(folder + QStringLiteral("/cups-files.conf"));
        files.open(QIODevice::WriteOnly);
        const QStringList keys{"ServerRoot", "StateDir", "CacheDir",  "RequestRoot",
                               "TempDir",    "ErrorLog", "AccessLog", "PageLog"};
        const QStringList values{"",    "state",     "cache",      "spool",
                                 "tmp", "error_log", "access_log", "page_log"};
        // The lists are paired by index, so both must keep the same order and length. "TempDir"
        // with "tmp" gives the line "TempDir <folder>/tmp", and the empty first value gives the
        // folder itself.
        for (int i = 0; i < keys.size(); ++i)
            files.write((keys[i] + QLatin1Char(' ') + folder + QLatin1Char('/') + values[i] +
                         QLatin1Char('\n'))
                            .toUtf8());
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground; otherwise it would detach and m_process could neither
    // watch nor stop it.
    m_process->start(QStringLiteral("/usr/sbin/cupsd"),
                     {"-f", "-c", folder + "/cupsd.conf", "-s", folder + "/cups-files.conf"});
    if (!m_process->waitForStarted(10000)) {
        m_why = QStringLiteral("cupsd did not start: ") + m_process->errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString state;
        Tool(QStringLiteral("lpstat"), {"-r"}, &state);
        // The text decides, not Tool()'s result. It can be matched in English because the test
        // programs' main sets LC_ALL to C.UTF-8.
        if (state.startsWith(QLatin1String("scheduler is running")))
            break;
        // Looked at only after the success test, so an answer that arrives on the last try still
        // counts.
        if (m_process->state() != QProcess::Running || waited.elapsed() > 120000) {
            QFile log(folder + QStringLiteral("/error_log"));
            log.open(QIODevice::ReadOnly);
            m_why = QStringLiteral("the scheduler did not come up: ") +
                    QString::fromLocal8Bit(m_process->readAll() + log.readAll().right(3000));
            return false;
        }
        QThread::msleep(100);
    }
    const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(m_device->serverPort());
    // -E after -p enables the queue and lets it accept jobs. The raw model passes a job on
    // unfiltered, so Received() sees the bytes as they were printed.
    return Tool(QStringLiteral("lpadmin"), {"-p", "TestQueue", "-E", "-v", device, "-m", "raw"});
}

// The new queue shares the one device with TestQueue, so Received() does not tell which queue a
// job came from.
bool TTestCupsScheduler::AddQueue(const QString& name, const QString& ppdFile) {
    const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(m_device->serverPort());
    return Tool(QStringLiteral("lpadmin"), {"-p", name, "-E", "-v", device, "-P", ppdFile});
}

// A stopped queue still accepts jobs but holds them, which keeps them listed for
// PendingJobAttributes().
bool TTestCupsScheduler::SetQueueStopped(const QString& queue, bool stopped) {
    return Tool(stopped ? QStringLiteral("cupsdisable") : QStringLiteral("cupsenable"), {queue});
}

// Returns ipptool's report as text, empty if the request file cannot be written. $uri in the
// request stands for the printer address given on the command line.
QString TTestCupsScheduler::PendingJobAttributes(const QString& queue) {
    const QString request = m_dir->path() + QStringLiteral("/get-jobs.test");
    QFile file(request);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("{\n  OPERATION Get-Jobs\n  GROUP operation-attributes-tag\n"
               "  ATTR charset attributes-charset utf-8\n"
               "  ATTR naturalLanguage attributes-natural-language en\n"
               "  ATTR uri printer-uri $uri\n  ATTR keyword which-jobs not-completed\n"
               "  ATTR keyword requested-attributes all\n}\n");
    // Closing writes the request out before ipptool opens it.
    file.close();
    QString output;
    Tool(QStringLiteral("ipptool"),
         {"-tv", QStringLiteral("ipp://%1/printers/%2").arg(Server(), queue), request}, &output);
    return output;
}

// Takes one connection per call and treats its closing as the end of the job. The limit applies to
// each wait, not to the whole transfer; when no connection comes the result is empty, and when
// data stalls it is what arrived so far.
QByteArray TTestCupsScheduler::Received(int timeoutMs) {
    QByteArray data;
    if (!m_device->waitForNewConnection(timeoutMs))
        return data;
    // The socket belongs to m_device, which deletes it, so it is not deleted here.
    QTcpSocket* job = m_device->nextPendingConnection();
    // Bytes may still be buffered after the sender has closed, so the loop also runs while some
    // are left.
    while (job->state() == QAbstractSocket::ConnectedState || job->bytesAvailable() > 0) {
        if (job->bytesAvailable() == 0 && !job->waitForReadyRead(timeoutMs))
            break;
        data += job->readAll();
    }
    data += job->readAll();
    return data;
}
