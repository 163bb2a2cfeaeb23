// The Get HTTP action against the canned HTTP server on loopback: what lands in the file,
// what fails and with which message, and that a failed download leaves the old file alone.

#include "HttpTcpTestSupport.h"
#include "actions/data/net/ActionGetHTTP.h"

#include <QTimer>

namespace {

// A file that cannot be opened gives "<missing>", so a comparison tells an absent file from an
// empty one, which reads as an empty array.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs that. A failed open marks the test as failed but returns
// from this helper alone; the caller carries on.
void PutFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Files in a folder: a download leaves no temporary file behind.
QStringList Entries(const QString& dir) {
    // Hidden files are listed, subfolders are not, and the order is by name, so the result can be
    // compared with a fixed list.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// KeepAlive picks the instantiation of the base suite, and with it the static server, so each mode
// has a server of its own. The base depends on the template parameter, hence the this-> and
// Suite:: in front of inherited names.
template <bool KeepAlive> class GetHttpOn : public TCannedHttpSuiteOf<KeepAlive> {
protected:
    using Suite = TCannedHttpSuiteOf<KeepAlive>;
    void SetUp() override {
        Suite::SetUp();
        if (this->IsSkipped())
            return;
        m_dir = NewTestFolder(QStringLiteral("gethttp"));
        m_server.Put(QStringLiteral("page.html"), "<html>new body</html>");
        m_server.Put(QStringLiteral("empty"), "", 204);
        // The target is a page the server does serve, so a client that followed the redirect would
        // end with the page's body and the 302 case would notice.
        m_server.Put(QStringLiteral("moved"), "", 302,
                     "Location: " + m_server.Url(QStringLiteral("page.html")).toUtf8());
        m_server.Put(QStringLiteral("broken"), "oops", 500);
    }
    // Adds to the fixture's m_project and returns the action, so that a test can still adjust it
    // before the run, as the time-limit test does. The table-driven checks build a project per
    // case instead.
    TGetHTTPAction* AddDownload(const QString& url, const QString& file) {
        return Add<TGetHTTPAction>(&m_project, QStringLiteral("Get"), [&](TGetHTTPAction* a) {
            a->SetLocation(url);
            a->SetFileName(file);
        });
    }

    // Each status: 200 saves the body, any other fails and leaves the old file alone.
    void CheckStatuses();
    void CheckCutBodies();

    // Bound when the fixture object is built, which works because SetUpTestSuite has created
    // s_server by then.
    TCannedHttpServer& m_server = *Suite::s_server;
    TFlowProject m_project;
    QString m_dir;
};

// TEST_F takes a plain class name, so each instantiation gets a named subclass.
class GetHttp : public GetHttpOn<false> {};
// HTTP/1.1 with the connection kept open and Content-Length sent on HEAD, as most servers do.
class GetHttpKeepAlive : public GetHttpOn<true> {};

template <bool KeepAlive> void GetHttpOn<KeepAlive>::CheckStatuses() {
    // "missing" is never put on the server, which is what gives the 404. A 204 counts as a failure
    // here although HTTP classes it as a success: there is no body to save.
    const struct {
        const char* Path;
        bool Ok;
        const char* Error; // the run's error message ("%1" = the port)
    } cases[] = {
        {"page.html", true, ""},
        {"empty", false, "Error 204."},
        {"moved", false, "Error 302."}, // not followed to the page it points to
        {"missing", false, "404 Not Found"},
        {"broken", false, "500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // A new project for each case keeps the messages of earlier cases out of the checks below.
        TFlowProject project;
        const QString file = m_dir + QStringLiteral("/target.html");
        // Needed in every round: the successful first case leaves the page's body in this same
        // file.
        PutFile(file, "old content");
        const QString url = m_server.Url(QString::fromUtf8(c.Path));
        Add<TGetHTTPAction>(&project, QStringLiteral("Get"), [&](TGetHTTPAction* a) {
            a->SetLocation(url);
            a->SetFileName(file);
            a->SetTimeout(5000);
        });
        const TRunResult result = RunProject(project);
        if (c.Ok) {
            EXPECT_EQ(result, rrSuccess) << ErrorMessage(project).toStdString();
            EXPECT_EQ(FileBytes(file), QByteArray("<html>new body</html>"));
            // The number of the message type goes in first; the two-argument arg() then fills %2
            // and %3 in one pass, so a percent sign inside the URL or the path is not taken for a
            // placeholder.
            EXPECT_TRUE(Lines(project).contains(QStringLiteral("%1|Get: %2 saved to %3.")
                                                    .arg(int(mtActionExecuted))
                                                    .arg(url, file)))
                << Lines(project).join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_EQ(result, rrError);
            EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Error));
            EXPECT_EQ(FileBytes(file), QByteArray("old content"));
        }
        // Holds for both outcomes: the target is there before the run, and neither saving nor
        // failing may add a second file beside it.
        EXPECT_EQ(Entries(m_dir), QStringList{QStringLiteral("target.html")});
    }
}

TEST_F(GetHttp, Status_200SavesTheBodyOthersFailAndKeepTheOldFile) {
    CheckStatuses();
}

TEST_F(GetHttpKeepAlive, Status_200SavesTheBodyOthersFailAndKeepTheOldFile) {
    CheckStatuses();
}

// A body that ends before its length, or in the middle of a chunk, is no download. The close
// comes with the data, and when the client sees it varies: a few attempts of each.
template <bool KeepAlive> void GetHttpOn<KeepAlive>::CheckCutBodies() {
    // With a known length the message gives both numbers, 500 of 1000. A chunked body announces no
    // total, so its message can only give the 600 bytes that came.
    const struct {
        const char* Path;
        const char* Error;
    } cases[] = {
        {"cut", "Transfer incomplete: 500 of 1000 bytes received."},
        {"chunkcut",
         "Transfer incomplete: 600 bytes received, the connection closed before the last chunk."},
    };
    for (const auto& c : cases) {
        // Two paths with five attempts each make ten runs, every one with its own project and a
        // rewritten old file.
        for (int attempt = 0; attempt < 5; ++attempt) {
            SCOPED_TRACE(testing::Message() << c.Path << ", attempt " << attempt);
            TFlowProject project;
            const QString file = m_dir + QStringLiteral("/target.bin");
            PutFile(file, "old content");
            Add<TGetHTTPAction>(&project, QStringLiteral("Get"), [&](TGetHTTPAction* a) {
                a->SetLocation(m_server.Url(QString::fromUtf8(c.Path)));
                a->SetFileName(file);
                a->SetTimeout(5000);
            });
            EXPECT_EQ(RunProject(project), rrError);
            EXPECT_EQ(ErrorMessage(project).toStdString(), c.Error);
            EXPECT_EQ(FileBytes(file), QByteArray("old content"));
            EXPECT_EQ(Entries(m_dir), QStringList{QStringLiteral("target.bin")});
        }
    }
}

TEST_F(GetHttp, CutBody_FailsAndKeepsTheOldFile) {
    CheckCutBodies();
}

TEST_F(GetHttpKeepAlive, CutBody_FailsAndKeepsTheOldFile) {
    CheckCutBodies();
}

// Here there is no old file to keep, so the folder must end up empty: neither an empty target nor
// a temporary file may remain.
TEST_F(GetHttp, FailedDownloadOfANewFile_CreatesNoFile) {
    const QString file = m_dir + QStringLiteral("/new.bin");
    AddDownload(m_server.Url(QStringLiteral("empty")), file);
    EXPECT_EQ(RunProject(m_project), rrError);
    EXPECT_EQ(ErrorMessage(m_project), QStringLiteral("Error 204."));
    EXPECT_TRUE(Entries(m_dir).isEmpty()) << Entries(m_dir).join(QLatin1Char(' ')).toStdString();
}

TEST_F(GetHttp, LocationAndFileName_AreExpanded_PasswordShowsMaskedInTheLog) {
    AddVariable(m_project, QStringLiteral("Page"), Variant(QStringLiteral("page.html")));
    AddVariable(m_project, QStringLiteral("Dir"), Variant(m_dir));
    AddVariable(m_project, QStringLiteral("Secret"), Variant(QStringLiteral("hunter2")))
        ->SetPassword(true);
    // The request goes out with both variables expanded, as page.html?key=hunter2, and the file
    // lands in m_dir as saved.html. The checks below cover both sides: the saved body proves the
    // expansion, the log must not show the secret.
    AddDownload(m_server.Url(QStringLiteral("%Page%?key=%Secret%")),
                QStringLiteral("%Dir%/saved.html"));
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(FileBytes(m_dir + QStringLiteral("/saved.html")),
              QByteArray("<html>new body</html>"));
    const QString log = Lines(m_project).join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2"))) << log.toStdString();
    // The seven characters of the value show as eight asterisks, so the mask does not give the
    // length away.
    EXPECT_TRUE(log.contains(QStringLiteral("page.html?key=********"))) << log.toStdString();
}

TEST_F(GetHttp, RefusedConnection_FailsWithTheTransportMessage) {
    const QString file = m_dir + QStringLiteral("/x.html");
    PutFile(file, "old content");
    AddDownload(QStringLiteral("http://127.0.0.1:%1/page.html").arg(RefusingPort()), file);
    EXPECT_EQ(RunProject(m_project), rrError);
    // Only the word is looked for, in either case, as the rest of the text comes from the
    // transport.
    EXPECT_TRUE(ErrorMessage(m_project).contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(FileBytes(file), QByteArray("old content"));
}

TEST_F(GetHttp, StallingServer_AbortRequestEndsTheRun) {
    const QString file = m_dir + QStringLiteral("/x.html");
    PutFile(file, "old content");
    AddDownload(m_server.Url(QStringLiteral("stall")), file);
    // The timer belongs to the test's own thread, so it fires only because the action runs that
    // thread's events while it waits. The run must then end as aborted, not as an error.
    QTimer::singleShot(300, [this] { m_project.RequestAbort(); });
    EXPECT_EQ(RunProject(m_project), rrAborted);
    EXPECT_EQ(FileBytes(file), QByteArray("old content"));
}

TEST_F(GetHttp, StallingServer_FailsAfterTheTimeLimit) {
    AddDownload(m_server.Url(QStringLiteral("stall")), m_dir + QStringLiteral("/x.html"))
        ->SetTimeout(300);
    EXPECT_EQ(RunProject(m_project), rrError);
    // The limit of 300 is under a second, and the message is expected to say 1 rather than 0.
    EXPECT_EQ(ErrorMessage(m_project),
              QStringLiteral("The server did not answer within 1 seconds."));
}

TEST_F(GetHttp, UnwritableTarget_FailsNamingTheFile) {
    const QString file = m_dir + QStringLiteral("/no/such/folder/x.html");
    AddDownload(m_server.Url(QStringLiteral("page.html")), file);
    EXPECT_EQ(RunProject(m_project), rrError);
    // The folders in the path do not exist and the action is not expected to create them. Only the
    // start of the message is compared; what follows the file name is left open.
    EXPECT_TRUE(ErrorMessage(m_project).startsWith(QStringLiteral("Cannot create file \"") + file))
        << ErrorMessage(m_project).toStdString();
}

} // namespace
