// The FTP actions against a real FTP server (pyftpdlib) on loopback, active and passive; the
// remote path rules; and what they do with servers that fail, stall or send hostile names.

#include "NetPeers.h"
#include "actions/data/DataActions.h"
#include "actions/data/net/ActionFTPDelete.h"
#include "actions/data/net/ActionFTPDownload.h"
#include "actions/data/net/ActionFTPList.h"
#include "actions/data/net/ActionFTPRename.h"
#include "actions/data/net/ActionFTPUpload.h"
#include "flow/actions/ActionTestSupport.h"
#include "platform/net/FtpClient.h"
#include "stream/qzComponentStream.h"
#include "support/TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <thread>

namespace {

// Each call gives a folder of its own, ftp1, ftp2 and so on. It is removed first because an
// earlier run may have left files there. The returned path ends with a slash, so callers append
// names directly.
QString NewScratch() {
    static int counter = 0;
    const QString dir = TestScratchDir() + QStringLiteral("/ftp%1/").arg(++counter);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Creates the folders above the file as needed. The assertion ends this helper, not the test that
// called it, but the test is still marked as failed.
void Put(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file that cannot be opened gives "<missing>", so it can be told from an empty file and a
// failed comparison says what went wrong.
QByteArray Get(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sets the modification time to so many seconds before now. The file is opened for reading and
// writing because opening it just for writing would empty it.
void SetAge(const QString& path, qint64 secondsAgo) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo),
                                 QFileDevice::FileModificationTime));
}

// The parameter is the transfer mode, so each test runs twice: false for active and true for
// passive. Every test gets fresh folders, one served as the remote root and one for local files.
class FtpActions : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        RegisterDataActions();
        // The timeout is static and so shared by the FTP actions of the whole process; TearDown
        // sets it to 60000 again for the tests that follow.
        TFTPAction::SetNetTimeout(15000);
        m_dir = NewScratch();
        m_root = m_dir + QStringLiteral("root/");
        m_local = m_dir + QStringLiteral("local/");
        QDir().mkpath(m_root);
        QDir().mkpath(m_local);
    }
    void TearDown() override { TFTPAction::SetNetTimeout(60000); }

    // The usual remote tree.
    void Tree() {
        // The content of a file tells its own path, so a test can see which file arrived. The
        // upper-case extension is there for masks that ignore case, and the nested folders are
        // there for the walks.
        for (const char* name :
             {"a.txt", "b.TXT", "c.csv", "sub/d.txt", "sub/x.csv", "sub/deeper/e.txt", "pub/p.txt"})
            Put(m_root + name, QByteArray("content of ") + name);
    }
    // Returns a result instead of asserting, because an assertion here would not stop the calling
    // test. Callers wrap it in ASSERT_TRUE.
    bool StartPeer(const QStringList& extra = {}) {
        if (!m_peer.Start(QStringLiteral("ftp_peer.py"), QStringList{m_root} + extra)) {
            ADD_FAILURE() << m_peer.Why().toStdString();
            return false;
        }
        return true;
    }
    // The port is read when the action is added, so StartPeer must have succeeded before. The
    // password is a reference to the variable Pw, which the project gets from Variables. The setup
    // function runs last and can override what is set here.
    template <class T> T* AddFtp(TFlowProject& project, const std::function<void(T*)>& setup = {}) {
        return Add<T>(&project, QStringLiteral("Ftp"), [&](T* a) {
            a->SetHost(QStringLiteral("127.0.0.1"));
            a->SetPort(m_peer.Port);
            a->SetUsername(QStringLiteral("orvane"));
            a->SetPassword(QStringLiteral("%Pw%"));
            a->SetPassive(GetParam());
            if (setup)
                setup(a);
        });
    }
    void Variables(TFlowProject& project) {
        AddVariable(project, QStringLiteral("Pw"), Variant(QStringLiteral("s3cret")));
    }
    // The action's log lines ("type|text"), the closing line left out.
    static QStringList ActionLog(const TFlowProject& project) {
        // An empty log is returned as it is; otherwise the last line is dropped.
        QStringList lines = Lines(project);
        if (!lines.isEmpty())
            lines.removeLast();
        return lines;
    }

    QString m_dir, m_root, m_local;
    TNetPeer m_peer;
};

struct DownloadCase {
    const char* Source;
    bool IncludeSubFolders;
    // Paths relative to the destination, in the order FilesBelow gives them; the lists are
    // compared entry by entry.
    QStringList Files;
};

TEST_P(FtpActions, Download_MasksAndSubFolders) {
    Tree();
    ASSERT_TRUE(StartPeer());
    const DownloadCase cases[] = {
        {"*.txt", false, {"a.txt", "b.TXT"}},
        {"/*.txt", true, {"a.txt", "b.TXT", "pub/p.txt", "sub/d.txt", "sub/deeper/e.txt"}},
        {"sub/[d-e]*.?xt", true, {"d.txt", "deeper/e.txt"}},
        {"sub/*.csv", false, {"x.csv"}},
        {"pub", true, {}}, // a folder without a mask: nothing fits
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.Source);
        // The folder "in" does not exist yet and the path has no slash at its end. The files must
        // still arrive inside it.
        const QString local = NewScratch() + QStringLiteral("in");
        TFlowProject project;
        Variables(project);
        AddFtp<TFTPDownloadAction>(project, [&](TFTPDownloadAction* a) {
            a->SetSource(QString::fromUtf8(c.Source));
            a->SetDestination(local);
            a->SetIncludeSubFolders(c.IncludeSubFolders);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(FilesBelow(local + QLatin1Char('/')), c.Files);
        // The count is logged even when it is 0, as for "pub". Without BreakOnZeroFiles that is a
        // success.
        EXPECT_EQ(ActionLog(project),
                  QStringList{QStringLiteral("3|Ftp: %1 file(s) downloaded.").arg(c.Files.size())});
        for (const QString& f : c.Files)
            EXPECT_TRUE(Get(local + QLatin1Char('/') + f).startsWith("content of "));
    }
}

TEST_P(FtpActions, Download_BreakOnZeroFilesAndAnOldFileReplacedWhole) {
    Tree();
    ASSERT_TRUE(StartPeer());
    // The old file is in the way of the second run, which must replace it.
    Put(m_local + "a.txt", "old");
    TFlowProject project;
    Variables(project);
    auto* action = AddFtp<TFTPDownloadAction>(project, [&](TFTPDownloadAction* a) {
        a->SetSource(QStringLiteral("*.zip"));
        a->SetDestination(m_local);
        a->SetBreakOnZeroFiles(true);
    });
    // No file fits "*.zip". The same result would be a success without the flag, as the case "pub"
    // of the test above shows.
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "No files downloaded.");

    // The same action runs again in the same project, now with a source that fits one file.
    action->SetSource(QStringLiteral("a.txt"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(Get(m_local + "a.txt"), "content of a.txt");
    EXPECT_EQ(FilesBelow(m_local), QStringList{"a.txt"}); // no temporary file left
}

TEST_P(FtpActions, Download_OnlyNewer) {
    Tree();
    // The second round starts the server without MDTM, the command that tells a file's
    // modification time.
    for (bool mdtm : {true, false}) {
        SCOPED_TRACE(mdtm ? "MDTM" : "no MDTM");
        // Each round needs a server started in its own way, so m_peer and AddFtp are not used and
        // the connection settings are written out below.
        TNetPeer peer;
        ASSERT_TRUE(peer.Start(QStringLiteral("ftp_peer.py"),
                               mdtm ? QStringList{m_root} : QStringList{m_root, "--no-mdtm"}));
        const QString local = NewScratch();
        // Both remote files are one hour old. The local a.txt is from now and stays; the local
        // b.TXT is two hours old and is replaced, if the server can tell the time. That makes 1
        // file with MDTM and 0 without.
        SetAge(m_root + "a.txt", 3600);
        SetAge(m_root + "b.TXT", 3600);
        Put(local + "a.txt", "newer local"); // now: newer than the server's
        Put(local + "b.TXT", "older local");
        SetAge(local + "b.TXT", 7200);
        TFlowProject project;
        Variables(project);
        Add<TFTPDownloadAction>(&project, "Ftp", [&](TFTPDownloadAction* a) {
            a->SetHost("127.0.0.1");
            a->SetPort(peer.Port);
            a->SetUsername("orvane");
            a->SetPassword("s3cret");
            a->SetPassive(GetParam());
            a->SetSource("*.txt");
            a->SetDestination(local);
            a->SetOnlyNewer(true);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(Get(local + "a.txt"), "newer local");
        // Without a remote time every file that exists locally stays.
        EXPECT_EQ(Get(local + "b.TXT"), mdtm ? "content of b.TXT" : "older local");
        EXPECT_EQ(ActionLog(project), QStringList{mdtm ? "3|Ftp: 1 file(s) downloaded."
                                                       : "3|Ftp: 0 file(s) downloaded."});
        QFile::remove(local + "a.txt"); // a missing local file is always fetched
        ASSERT_EQ(RunProject(project), rrSuccess);
        EXPECT_EQ(Get(local + "a.txt"), "content of a.txt");
    }
}

TEST_P(FtpActions, Upload_MakesTheRemoteFoldersAndWalksSubFolders) {
    ASSERT_TRUE(StartPeer());
    const QString src = m_dir + QStringLiteral("src/");
    // Besides the files that fit "*.txt" there are two .csv files, which do not, and a file in
    // .hidden. That one fits the mask but is missing from the expected lists even with subfolders
    // on, so hidden folders are not walked.
    for (const char* name : {"one.txt", "two.TXT", "skip.csv", "sub/three.txt", "sub/x.csv",
                             ".hidden/h.txt", "sub/inner/four.txt"})
        Put(src + name, QByteArray("up ") + name);
    QDir().mkpath(m_root + "In"); // exists already, in another case
    // Prefix is where the files must be found on the server. "in//deep/" ends up in In/deep/: the
    // doubled slash counts as one, the existing In is used and deep is created. In the second case
    // the local subfolders are made again below up/.
    const struct {
        const char* Destination;
        bool Sub;
        const char* Prefix;
        QStringList Files;
    } cases[] = {
        {"in//deep/", false, "In/deep/", {"one.txt", "two.TXT"}},
        {"/up/", true, "up/", {"one.txt", "sub/inner/four.txt", "sub/three.txt", "two.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Destination);
        TFlowProject project;
        Variables(project);
        AddFtp<TFTPUploadAction>(project, [&](TFTPUploadAction* a) {
            a->SetSource(src + "*.txt");
            a->SetDestination(QString::fromUtf8(c.Destination));
            a->SetIncludeSubFolders(c.Sub);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        const QString remote = m_root + QString::fromUtf8(c.Prefix);
        EXPECT_EQ(FilesBelow(remote), c.Files);
        for (const QString& f : c.Files)
            EXPECT_EQ(Get(remote + f), "up " + f.toUtf8());
        EXPECT_EQ(ActionLog(project),
                  QStringList{QStringLiteral("3|Ftp: %1 file(s) uploaded.").arg(c.Files.size())});
    }
    EXPECT_FALSE(QFileInfo::exists(m_root + "in")); // "In" was found ignoring case
}

TEST_P(FtpActions, Upload_OnlyNewerAndBreakOnZeroFiles) {
    ASSERT_TRUE(StartPeer());
    const QString src = m_dir + QStringLiteral("src/");
    // Locally old.txt is two hours old and new.txt is from now, while both remote files are one
    // hour old. So just new.txt is sent. No destination is set, and the file lands in the server's
    // root.
    Put(src + "old.txt", "local old");
    Put(src + "new.txt", "local new");
    SetAge(src + "old.txt", 7200);
    Put(m_root + "old.txt", "remote");
    Put(m_root + "new.txt", "remote");
    SetAge(m_root + "old.txt", 3600);
    SetAge(m_root + "new.txt", 3600);
    TFlowProject project;
    Variables(project);
    auto* action = AddFtp<TFTPUploadAction>(project, [&](TFTPUploadAction* a) {
        a->SetSource(src + "*.txt");
        a->SetOnlyNewer(true);
        // The flag does not disturb the first run, where one file is sent. It makes the second run
        // fail, where the mask fits none.
        a->SetBreakOnZeroFiles(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(Get(m_root + "old.txt"), "remote");
    EXPECT_EQ(Get(m_root + "new.txt"), "local new");
    action->SetSource(src + "*.none");
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "No files uploaded.");
}

TEST_P(FtpActions, List_FilesOnlyIntoTheVariable) {
    Tree();
    ASSERT_TRUE(StartPeer());
    TFlowProject project;
    Variables(project);
    // The variable is called "Files" and the action names it "files": variables are found ignoring
    // case.
    TFlowVariable* list = AddVariable(project, "Files");
    auto* action = AddFtp<TFTPListAction>(project, [&](TFTPListAction* a) {
        a->SetSource("sub");
        a->SetAssignToVar("files");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // Every name is followed by a line break, the last one too. The folder deeper is in sub as
    // well but is not listed.
    EXPECT_EQ(list->GetValue().ToString(), "d.txt\r\nx.csv\r\n");
    EXPECT_EQ(ActionLog(project), QStringList{"3|Ftp: FTP list retrieved 2 file(s)."});

    action->SetSource("sub/deeper/empty");
    // The list of an empty folder is an empty text, which has to replace the names left in the
    // variable by the run before.
    QDir().mkpath(m_root + "sub/deeper/empty");
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(list->GetValue().ToString(), "");

    // The folder is valid again, so the unknown variable is what makes this run fail.
    action->SetAssignToVar("Nowhere");
    action->SetSource("sub");
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "Variable with name Nowhere doesn't exists.");
}

TEST_P(FtpActions, Delete_FilesThatFitTheMask) {
    Tree();
    Put(m_root + "sub/folder.d/keep.txt", "a folder whose name has a dot");
    ASSERT_TRUE(StartPeer());
    TFlowProject project;
    Variables(project);
    auto* action = AddFtp<TFTPDeleteAction>(project, [&](TFTPDeleteAction* a) {
        // "*.*" needs a dot in the name: it fits d.txt, x.csv and folder.d, but not deeper.
        a->SetSource("sub/*.*");
        a->SetBreakOnZeroFiles(true);
    });
    // "folder.d" has a dot, so it is taken for a file and its DELE is refused.
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_FALSE(QFileInfo::exists(m_root + "sub/d.txt")); // deleted before the failure
    // Clears away the folder that was refused and puts back the file deleted by the first run, so
    // that the next run has exactly one file to delete.
    QDir(m_root + "sub/folder.d").removeRecursively();
    Put(m_root + "sub/d.txt", "again");

    action->SetSource("/sub/*.TXT");
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // x.csv is still there: the first run stopped at folder.d before reaching it, and the second
    // mask does not fit it. deeper/e.txt would fit "*.TXT" but stays, as deleting does not enter
    // subfolders.
    EXPECT_EQ(FilesBelow(m_root + "sub/"), QStringList({"deeper/e.txt", "x.csv"}));
    EXPECT_EQ(ActionLog(project), QStringList{"3|Ftp: 1 file(s) deleted."});
    // Nothing is left that fits, and BreakOnZeroFiles turns that into an error.
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "No files deleted.");
}

TEST_P(FtpActions, Rename_RenamesAndARefusedRenameFails) {
    Tree();
    ASSERT_TRUE(StartPeer());
    TFlowProject project;
    Variables(project);
    AddFtp<TFTPRenameAction>(project, [&](TFTPRenameAction* a) {
        a->SetSource("sub/d.txt");
        a->SetDestination("pub/moved.txt");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // The destination counts from the login folder and not from the folder of the source, so the
    // file moves from sub to pub.
    EXPECT_EQ(Get(m_root + "pub/moved.txt"), "content of sub/d.txt");
    EXPECT_EQ(ActionLog(project), QStringList{"3|Ftp: sub/d.txt renamed to pub/moved.txt."});
    // The source is gone now: the server refuses and the action fails.
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_FALSE(ErrorMessage(project).isEmpty());
    EXPECT_EQ(ActionLog(project).size(), 1); // only the error line
    // In the log lines type 4 marks the error, where the success lines of these tests have type 3.
    EXPECT_TRUE(ActionLog(project).first().startsWith("4|"));
}

// Runs the whole suite once for each mode and puts the mode's name at the end of the test names.
INSTANTIATE_TEST_SUITE_P(Modes, FtpActions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// Servers that fail in the ways a client meets.
class FtpFailures : public FtpActions {};

// A failed run has to give the reason, leave no file behind and keep the password out of the
// messages.
TEST_P(FtpFailures, BadServersFailTheActionWithTheReason) {
    Tree();
    // Message is searched for as a regular expression, so a part of the error text is enough. In
    // the case with "../evil.txt" the name a.txt before it is harmless, yet nothing may be
    // downloaded: one bad name refuses the whole listing. The line of the unknown format ends with
    // "a.txt" and therefore fits "*.txt", which is why it is asked for at all.
    const struct {
        const char* Name;
        QStringList Args;
        const char* Password;
        const char* Message; // a pattern
    } cases[] = {
        {"wrong password", {}, "wrong", "Authentication failed"},
        {"reply line of a megabyte", {"--long-line", "1048576"}, "s3cret", "line longer than"},
        {"name with a separator", {"--names", "a.txt|../evil.txt"}, "s3cret", "not a plain"},
        // Names in a listing format the actions do not read are names of files that are not
        // there: the server refuses them.
        {"unknown listing format",
         {"--names", "-rw-r--r--    1 ftp ftp   12 Jan 01 10:00 a.txt"},
         "s3cret",
         "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNetPeer peer;
        ASSERT_TRUE(peer.Start("ftp_peer.py", QStringList{m_root} + c.Args));
        const QString local = NewScratch() + "in/";
        TFlowProject project;
        Add<TFTPDownloadAction>(&project, "Ftp", [&](TFTPDownloadAction* a) {
            a->SetHost("127.0.0.1");
            a->SetPort(peer.Port);
            a->SetUsername("orvane");
            a->SetPassword(c.Password);
            a->SetPassive(GetParam());
            a->SetSource("*.txt");
            a->SetDestination(local);
        });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_TRUE(ErrorMessage(project).contains(QRegularExpression(c.Message)))
            << ErrorMessage(project).toStdString();
        // Cuts the three characters "in/" off, so a path like ftp7/in/ becomes ftp7/. The search
        // then covers the folder above the destination too, where "../evil.txt" would have been
        // written.
        EXPECT_EQ(FilesBelow(local.left(local.size() - 3)), QStringList());
        for (const TFlowMessage& m : project.Messages())
            EXPECT_FALSE(m.Text.contains("s3cret"));
    }
}

// The server told the size and sent half of it with a reply of success: the transfer failed
// and the old local file stays.
TEST_P(FtpFailures, ShortTransfer_FailsAndKeepsTheOldFile) {
    // Large enough to be cut in two: 50000 of the 100000 bytes arrive. The content of the local
    // file is different, so a partial overwrite would be seen.
    Put(m_root + "big.bin", QByteArray(100000, 'x'));
    Put(m_local + "big.bin", "old copy");
    TNetPeer peer;
    ASSERT_TRUE(peer.Start("ftp_peer.py", QStringList{m_root, "--short"}));
    TFlowProject project;
    Add<TFTPDownloadAction>(&project, "Ftp", [&](TFTPDownloadAction* a) {
        a->SetHost("127.0.0.1");
        a->SetPort(peer.Port);
        a->SetUsername("orvane");
        a->SetPassword("s3cret");
        a->SetPassive(GetParam());
        a->SetSource("big.bin");
        a->SetDestination(m_local);
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "Transfer incomplete: 50000 of 100000 bytes received.");
    EXPECT_EQ(Get(m_local + "big.bin"), "old copy");
    // The part that was received must not stay behind under another name.
    EXPECT_EQ(FilesBelow(m_local), QStringList{"big.bin"});
}

TEST_P(FtpFailures, RefusedConnection) {
    TFlowProject project;
    Add<TFTPListAction>(&project, "Ftp", [&](TFTPListAction* a) {
        a->SetHost("127.0.0.1");
        // No server is started; the port is one that was found free, so the connection is refused.
        // That comes before a login, which is why no user or password is set.
        a->SetPort(FreeLoopbackPort());
        a->SetPassive(GetParam());
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "Connection refused");
}

// An abort has to end the run both while the client waits for a server that says nothing and while
// data is still coming in. In both cases the old local file must survive and no partial file may
// remain.
TEST_P(FtpFailures, AnAbortRequestEndsAStalledOrSlowTransfer) {
    Put(m_root + "big.bin", QByteArray(2 * 1024 * 1024, 'x'));
    Put(m_local + "big.bin", "old copy");
    const struct {
        const char* Name;
        QStringList Args;
    } cases[] = {{"silent server", {"--stall"}}, {"slow transfer", {"--throttle", "65536"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNetPeer peer;
        ASSERT_TRUE(peer.Start("ftp_peer.py", QStringList{m_root} + c.Args));
        TFlowProject project;
        auto* action = Add<TFTPDownloadAction>(&project, "Ftp", [&](TFTPDownloadAction* a) {
            a->SetHost("127.0.0.1");
            a->SetPort(peer.Port);
            a->SetUsername("orvane");
            a->SetPassword("s3cret");
            a->SetPassive(GetParam());
            a->SetSource("big.bin");
            a->SetDestination(m_local);
        });
        // RunProject blocks this thread until the run ends, so the request has to come from
        // another one. The lambda uses action, project and c by reference, and all three outlive
        // the thread because it is joined within the same round.
        std::thread stopper([&] {
            // Once the transfer runs (or at once for the silent server).
            for (int i = 0; i < 100 && action->Percent() == 0 && c.Args[0] != "--stall"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The loop above waits at most 100 times 50 ms, which is 5 seconds, for the first
            // progress. With this pause the request comes after about 5.3 seconds at the latest,
            // well before the limit of 10 seconds checked below.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            project.RequestAbort();
        });
        QElapsedTimer timer;
        timer.start();
        const TRunResult result = RunProject(project);
        // Joined before the results are checked and before project goes away. A thread that is
        // still joinable when it is destroyed would end the whole program.
        stopper.join();
        EXPECT_EQ(result, rrError);
        EXPECT_EQ(ErrorMessage(project), "Aborted by user");
        // The limit is below the network timeout of 15 seconds set in SetUp, so a run ended by
        // that timeout would not pass for an aborted one.
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_EQ(Get(m_local + "big.bin"), "old copy");
        EXPECT_EQ(FilesBelow(m_local), QStringList{"big.bin"});
    }
}

// The derived fixture is a suite of its own and needs its own instantiation. The tests of
// FtpActions are not run again by it.
INSTANTIATE_TEST_SUITE_P(Modes, FtpFailures, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// Follows a password through writing and reading: the text must not show it, the loaded action
// must have it again, and a text with an uncoded password must load as well.
TEST(FtpStored, PasswordIsCodedAndPortAndPassiveWrittenWhenTheyDiffer) {
    RegisterDataActions();
    auto* action = new TFTPUploadAction();
    action->SetName("Up");
    action->SetPassword("open sesame");
    TFlowProject project;
    project.AddAction(action);
    // Properties that still have their default are left out of the text. The port and the mode
    // were not touched, so neither line may appear.
    QString text = WriteComponentToText(&project);
    EXPECT_FALSE(text.contains("open sesame"));
    EXPECT_TRUE(text.contains("Password = "));
    EXPECT_FALSE(text.contains("Port =")); // 21 is the default
    EXPECT_FALSE(text.contains("Passive ="));
    TFlowProject loaded;
    ReadComponentFromText(&loaded, text);
    ASSERT_EQ(loaded.ActionsCount(), 1);
    EXPECT_EQ(loaded.ActionByIndex(0)->property("Password").toString(), "open sesame");
    // The text has no port, so the 21 comes from the default of the newly made action.
    EXPECT_EQ(loaded.ActionByIndex(0)->property("Port").toInt(), 21);

    // Replaces everything after "Password = " up to the end of the line, so the coded value is
    // gone and a plain quoted text stands in its place.
    text.replace(QRegularExpression("Password = [^\\n]*"), "Password = 'plain one'");
    TFlowProject older;
    ReadComponentFromText(&older, text);
    EXPECT_EQ(older.ActionByIndex(0)->property("Password").toString(), "plain one");
}

TEST(FtpPaths, FolderAndFileParts) {
    // The last part counts as a file when it has a dot or a mask, otherwise as a folder: "pub" is
    // all folder, "dir.v2" is all file. A folder keeps its slash at the end, as in "a/b/". In the
    // source a\b.txt the backslash ends the folder for the file part, giving b.txt, but the folder
    // part stays empty.
    const struct {
        const char* Source;
        const char* Folder;
        const char* File;
    } cases[] = {
        {"*.txt", "", "*.txt"},   {"pub", "pub", ""},        {"a/b/*.zip", "a/b/", "*.zip"},
        {"/x/", "/x/", ""},       {"a\\b.txt", "", "b.txt"}, {"", "", ""},
        {"dir.v2", "", "dir.v2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FtpFolderPart(c.Source), c.Folder) << c.Source;
        EXPECT_EQ(FtpFilePart(c.Source), c.File) << c.Source;
    }
}

TEST(FtpPaths, MaskMatching) {
    // Case is ignored, also inside brackets, and "!" turns a set around. An empty mask and a set
    // without its closing bracket match none of the names here, and "*.*" needs a real dot. The
    // last row has many stars and a name that fails at its final letter; a matcher that tried all
    // ways of splitting the name would take extremely long on it.
    const struct {
        const char* Name;
        const char* Mask;
        bool Match;
    } cases[] = {
        {"a.txt", "*.txt", true},   {"A.TXT", "*.txt", true},
        {"a.txt", "", false},       {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false}, {"c.txt", "[a-c]*", true},
        {"d.txt", "[a-c]*", false}, {"d.txt", "[!a-c]*", true},
        {"D.txt", "[d]*", true},    {"a.txt", "[a*", false},
        {"a.txt", "*", true},       {"x", "*.*", false},
        {"a.b.c", "*.c", true},     {"aaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FtpMaskMatches(c.Name, c.Mask), c.Match) << c.Name << " " << c.Mask;
}

TEST(FtpReplies, NameListsPwdAndTimes) {
    // Lines may end with or without a carriage return. The entries "." and ".." and empty lines
    // are dropped, while a name with a space stays whole.
    EXPECT_EQ(ParseFtpNameList("a.txt\r\n.\r\n..\r\nb c\nsub\r\n\r\n"),
              QStringList({"a.txt", "b c", "sub"}));
    // A name with a slash or backslash could lead out of the folder it is stored in, so the parser
    // throws instead of skipping it.
    for (const char* bad : {"../x", "a/b", "..\\x", "/etc/passwd"})
        EXPECT_THROW(ParseFtpNameList(QByteArray(bad) + "\r\n"), Exception) << bad;
    // In the reply a doubled quote stands for one quote inside the path, and the text after the
    // closing quote is ignored.
    EXPECT_EQ(ParseFtpPwdReply("\"/a \"\"b\"\" c\" is current directory."), "/a \"b\" c");
    // The fourteen digits are year, month, day, hour, minute and second, in UTC. A fraction after
    // them is accepted and dropped.
    EXPECT_EQ(ParseFtpMdtm("20240102030405"),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(ParseFtpMdtm("20240102030405.123"),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Empty, too short, month 13 and a letter among the digits: each gives an invalid time and not
    // an exception.
    for (const char* bad : {"", "2024", "20241302030405", "x0240102030405"})
        EXPECT_FALSE(ParseFtpMdtm(bad).isValid()) << bad;
    int code = 0;
    bool more = false;
    QString text;
    // A hyphen after the code means that more lines follow; the text starts after it. All three
    // outputs begin with other values, so the parser must have set them.
    EXPECT_TRUE(ParseFtpReplyLine("213-first", &code, &more, &text));
    EXPECT_EQ(code, 213);
    EXPECT_TRUE(more);
    EXPECT_EQ(text, "first");
    // The code has to be exactly three digits. "21x" has a letter in it, and in "2134" a fourth
    // digit stands where the separator belongs.
    EXPECT_FALSE(ParseFtpReplyLine("21x ok", &code, &more, &text));
    EXPECT_FALSE(ParseFtpReplyLine("2134 ok", &code, &more, &text));
}

} // namespace
