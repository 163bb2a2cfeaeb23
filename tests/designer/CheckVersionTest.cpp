// The version check and the download of a new version, against a small HTTP server on
// loopback that the test starts; the addresses come from the designer's settings.

#include "core/qzIniUtils.h"
#include "designer/qzCheckVersion.h"
#include "flow/forms/FAbout.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

namespace {

// Answers GET requests from a table of path -> (status, body); records each request's path
// and User-Agent.
class TTestHttpServer : public QObject {
public:
    struct TAnswer {
        int Status = 200;
        QByteArray Body;
    };
    // Looked up at each request, so a test may add answers while the server is already running.
    QMap<QString, TAnswer> Answers;
    // Filled by Serve on the thread this object lives in, which is the test's own. The tests can
    // therefore read both lists without a lock, but requests are handled only while that thread
    // runs its events.
    QStringList Paths;
    QStringList Agents;

    TTestHttpServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        });
        // Without a port number the system picks a free one, which Url then reads back. Addresses
        // can be built only after this call.
        m_server.listen(QHostAddress::LocalHost);
    }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    void Serve(QTcpSocket* socket) {
        // A request may arrive in pieces, each with its own readyRead. They are collected per
        // socket until the blank line that ends the headers; a GET has no body to wait for.
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = request.split('\n');
        // The first line is like "GET /version HTTP/1.1", so the second word is the path. value()
        // gives an empty text when there is none.
        const QString path = QString::fromLatin1(lines.first().split(' ').value(1));
        // Header names may come in any case. The name with its colon is 11 characters long, and
        // trimming takes off the space and the carriage return left by splitting at the line feed.
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                Agents << QString::fromLatin1(line.mid(11).trimmed());
        // Recorded before the answer is chosen, so requests answered with 404 count as well.
        Paths << path;
        const TAnswer answer = Answers.value(path, {404, "not here"});
        socket->write("HTTP/1.1 " + QByteArray::number(answer.Status) +
                      (answer.Status == 200 ? " OK" : " Not Found") +
                      "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(answer.Body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(answer.Body);
        // The socket closes only after the written bytes have gone out, so the body is not cut
        // short.
        socket->disconnectFromHost();
        // This ends the life of the entry that request refers to, so nothing below may use it. A
        // later socket at the same address also starts with no old text.
        m_pending.remove(socket);
    }

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_pending;
};

const QByteArray VersionPage = "<html><body>Download Orvane Flow (2.1.0.5) now</body></html>";

TEST(CheckVersion, VersionChecked_AnyOtherVersionCounts) {
    struct Case {
        const char* Page;
        const char* Own;
        bool NewVersion;
    } cases[] = {
        {"Orvane Flow (2.1.0.5)", "2.1.0.5", false},
        {"Orvane Flow (2.1.0.5)", "2.1.0.6", true}, // an older one is offered too
        {"x Orvane Flow (2.1.0.5) y (3.0)", "2.1.0.5", false},
        {"Orvane Flow (2.1.0.5", "2.1.0.6", false}, // no ")" after the marker
        {") Orvane Flow (2.1.0.5", "2.1.0.6", false},
        {"Orvane Flow 2.1.0.5", "2.1.0.6", false},
        {"orvane flow (2.1.0.5)", "2.1.0.6", false}, // the marker is exact
        {"Orvane Flow ( 2.1.0.5)", "2.1.0.5", true},
        {"", "2.1.0.5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionChecked(c.Page, c.Own), c.NewVersion) << c.Page << " / " << c.Own;
}

TEST(CheckVersion, Thread_FetchesThePageAsMozilla_AndDecidesOnTheWorker) {
    TTestHttpServer server;
    server.Answers["/version"] = {200, VersionPage};
    // Checked says that a page arrived and OnCheck ran; Failed says that ErrorText was set. A 404
    // is a failure just like a refused connection.
    struct Case {
        QString Url;
        bool Checked;
        bool Failed;
    } cases[] = {
        {server.Url("/version"), true, false},
        {server.Url("/missing"), false, true},
        {"http://127.0.0.1:1/version", false, true}, // nobody listens
        {"", false, true},
    };
    for (const Case& c : cases) {
        auto* thread = new TCheckNewVersionThread();
        // The thread deletes itself after OnDone, so the raw pointer must not be used once it has
        // started. The QPointer turns null when the object is gone.
        QPointer<TCheckNewVersionThread> alive(thread);
        thread->URL = c.Url;
        bool checked = false;
        // Starts as true so that only a call on the worker can clear it.
        bool checkOnMain = true;
        bool done = false;
        bool doneOnMain = false;
        QString page, error;
        // Runs on the worker and writes to locals of this loop pass. They are read only after
        // OnDone has set done, and must live until the thread has finished with them.
        thread->OnCheck = [&](TCheckNewVersionThread* t, bool& newVersion) {
            checked = true;
            checkOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            newVersion = VersionChecked(t->Page, "2.1.0.6");
        };
        bool newVersion = false;
        // The results are copied out here because the thread object may be gone by the time the
        // wait below returns.
        thread->OnDone = [&](TCheckNewVersionThread* t) {
            done = true;
            doneOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            page = t->Page;
            error = t->ErrorText;
            newVersion = t->NewVersion;
        };
        thread->start();
        ASSERT_TRUE(WaitUntil([&] { return done; }, 20000)) << c.Url.toStdString();
        EXPECT_TRUE(doneOnMain);
        EXPECT_EQ(checked, c.Checked) << c.Url.toStdString();
        if (checked) {
            EXPECT_FALSE(checkOnMain);
        }
        EXPECT_EQ(!error.isEmpty(), c.Failed) << c.Url.toStdString();
        EXPECT_EQ(newVersion, c.Checked);
        // After a 404 the page stays empty; the body of the error answer must not end up in it.
        EXPECT_EQ(page, c.Checked ? QString::fromUtf8(VersionPage) : QString());
        // It frees itself.
        EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }, 5000));
    }
    // Only the first two rows reach the server: the third goes to another port and the fourth has
    // no address.
    EXPECT_EQ(server.Agents, QStringList({"Mozilla/4.0", "Mozilla/4.0"}));
}

TEST(CheckVersion, Band_ShowsOnlyForADifferentVersion_FromTheConfiguredPage) {
    TTestHttpServer server;
    server.Answers["/version"] = {200, VersionPage};
    const QString ini = GetUserIniFileName("OrvaneFlow");
    // The setting's default until one is written.
    EXPECT_EQ(VersionPageAddress(), ProductWebPage());
    ASSERT_TRUE(WriteIniString(ini, "Settings", "VersionPage", server.Url("/version")));
    EXPECT_EQ(VersionPageAddress(), server.Url("/version"));

    TNewVersionBand band;
    EXPECT_EQ(band.objectName(), "pNewVersion");
    band.show();
    // The band is hidden before the check starts, so being visible later can only come from the
    // check's result.
    band.hide();
    band.StartCheck(VersionPageAddress(), "2.1.0.6");
    EXPECT_TRUE(WaitUntil([&] { return band.isVisible(); }, 20000));
    EXPECT_EQ(band.lblNewVersion->text(), "New version available. Click here to download.");
    EXPECT_FALSE(band.pbDownload->isVisible());
    band.btnClose->click();
    EXPECT_FALSE(band.isVisible());

    // The same version, or a page without the marker: the request is made, no band comes.
    server.Answers["/plain"] = {200, "nothing to see"};
    const struct {
        QString Url;
        QString Own;
    } quiet[] = {{server.Url("/version"), "2.1.0.5"}, {server.Url("/plain"), "2.1.0.6"}};
    for (const auto& q : quiet) {
        // The request count is taken first, and its growth shows that the check really went out.
        // Without that, a band that stays hidden would prove nothing.
        const qsizetype before = server.Paths.size();
        band.StartCheck(q.Url, q.Own);
        ASSERT_TRUE(WaitUntil([&] { return server.Paths.size() > before; }, 20000));
        // The condition is never true, so this just runs events for 300 ms and gives a wrongly
        // shown band time to appear.
        WaitUntil([] { return false; }, 300);
        EXPECT_FALSE(band.isVisible()) << q.Url.toStdString();
    }
    // An empty address switches the check off.
    const qsizetype before = server.Paths.size();
    band.StartCheck(QString(), "2.1.0.6");
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(server.Paths.size(), before);
    // The port is gone after this test, so its address must not stay in the ini file.
    WriteIniString(ini, "Settings", "VersionPage", QString());
}

TEST(CheckVersion, Download_WritesTheFileWithProgress_ThenOpensIt) {
    TTestHttpServer server;
    // With the two letters in front the body is 307202 bytes, and the file is later compared with
    // all of them.
    QByteArray archive(300 * 1024, 'z');
    archive.prepend("PK");
    server.Answers["/new.zip"] = {200, archive};
    const QString dir = NewTestFolder("download");
    const QString opened = dir + "/opened.txt";
    const QString opener = dir + "/opener.sh";
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script stands in for the program that opens files. It writes its first argument
        // without a line end, so the record can be compared directly with the target path.
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n").toUtf8());
    }
    // The file has been closed by the end of the block above, so the script is complete before it
    // is made executable.
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The variable belongs to the whole process, so its old value is kept and put back at the end.
    const QByteArray oldOpener = qgetenv("ORVANEFLOW_OPENER");
    qputenv("ORVANEFLOW_OPENER", opener.toUtf8());

    TNewVersionBand band;
    // The band must be visible first, because its hiding is the sign that the download has
    // succeeded.
    band.show();
    const QString target = dir + "/OrvaneFlow.zip";
    band.StartDownload(target, server.Url("/new.zip"));
    EXPECT_EQ(band.lblNewVersion->text(), "Downloading...");
    ASSERT_TRUE(WaitUntil([&] { return !band.isVisible(); }, 20000));
    EXPECT_FALSE(band.pbDownload->isVisible());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), archive);
    // The opener is a process of its own and may still be running when the band has already gone.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(opened); }, 10000));
    QFile record(opened);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()), target);

    if (oldOpener.isEmpty())
        qunsetenv("ORVANEFLOW_OPENER");
    else
        qputenv("ORVANEFLOW_OPENER", oldOpener);
}

TEST(CheckVersion, DownloadThread_ReportsProgressOnTheMainThread) {
    TTestHttpServer server;
    const QByteArray body(200 * 1024, 'x');
    server.Answers["/big.zip"] = {200, body};
    const QString target = NewTestFolder("progress") + "/big.zip";
    auto* thread = new TDownloadThread();
    thread->URL = server.Url("/big.zip");
    thread->FileName = target;
    // Values that no report can leave behind: if OnProgress never ran, the comparisons with the
    // body size would fail.
    qint64 lastProgress = -1, lastMax = -1;
    bool progressOnMain = true, done = false;
    QString error = "not set";
    thread->OnProgress = [&](TDownloadThread* t) {
        // Once false it stays false, so a single report from the worker is enough to fail the
        // test.
        progressOnMain =
            progressOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        lastProgress = t->Progress;
        lastMax = t->ProgressMax;
    };
    thread->OnDone = [&](TDownloadThread* t) {
        done = true;
        error = t->ErrorText;
    };
    thread->start();
    ASSERT_TRUE(WaitUntil([&] { return done; }, 20000));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(progressOnMain);
    // The last report must cover the whole body, 204800 of 204800 bytes, and not stop at an
    // earlier block.
    EXPECT_EQ(lastProgress, body.size());
    EXPECT_EQ(lastMax, body.size());
    EXPECT_EQ(QFileInfo(target).size(), body.size());
}

TEST(CheckVersion, FailedDownload_KeepsTheOldFileAndTheBand) {
    TTestHttpServer server;
    const QString dir = NewTestFolder("failed-download");
    // The rows are an error answer, a server that cannot be reached and a target folder that does
    // not exist.
    const struct {
        QString Url;
        QString Target;
    } cases[] = {
        {server.Url("/missing.zip"), dir + "/old.zip"},
        {"http://127.0.0.1:1/new.zip", dir + "/old.zip"},
        {server.Url("/missing.zip"), dir + "/no/such/folder/new.zip"},
    };
    {
        QFile old(dir + "/old.zip");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old archive");
    }
    for (const auto& c : cases) {
        TNewVersionBand band;
        band.show();
        // Each case runs twice: first as a bare thread, whose ErrorText can be read, then through
        // the band, to see what the user is left with.
        auto* thread = new TDownloadThread();
        thread->URL = c.Url;
        thread->FileName = c.Target;
        bool done = false;
        QString error;
        thread->OnDone = [&](TDownloadThread* t) {
            done = true;
            error = t->ErrorText;
        };
        thread->start();
        ASSERT_TRUE(WaitUntil([&] { return done; }, 20000));
        EXPECT_FALSE(error.isEmpty()) << c.Url.toStdString();

        band.StartDownload(c.Target, c.Url);
        // A failed download changes nothing on the band, so there is no event to wait for and a
        // fixed time is given instead.
        WaitUntil([] { return false; }, 500);
        EXPECT_TRUE(band.isVisible());
        EXPECT_EQ(band.lblNewVersion->text(), "Downloading...");
        QFile old(dir + "/old.zip");
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old archive");
    }
    // Neither a partly written file nor the body of the 404 answer may remain beside the old
    // archive.
    QStringList left = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{"old.zip"});
}

} // namespace
