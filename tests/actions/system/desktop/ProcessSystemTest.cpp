// The process and system actions on real processes, files and helper programs: kill task,
// shell execute, read version, balloon lines and network drives.

#include "actions/system/SystemTestSupport.h"
#include "actions/system/desktop/ActionAddBallonMessage.h"
#include "actions/system/desktop/ActionKillProcess.h"
#include "actions/system/desktop/ActionMapNetworkDrive.h"
#include "actions/system/desktop/ActionReadVersion.h"
#include "actions/system/desktop/ActionShellExecute.h"
#include "platform/drives/DriveMap.h"
#include "platform/processes/ProcessList.h"
#include "stream/qzComponentStream.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

// A shell script of the test's own, made executable.
QString WriteScript(const QString& path, const QByteArray& body) {
    // The shebang line lets the file be started directly as a program, without naming a shell.
    WriteBytes(path, "#!/bin/sh\n" + body);
    // Keeps the permissions the file already has and adds the right to execute it, which a freshly
    // written file lacks.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// Sets an environment variable for one test and puts the old value back.
class TEnvScope {
public:
    // Reads the old value while it is still there; the new one is written last, in the body. The
    // change reaches child processes started afterwards, which is how the scripts below see it.
    TEnvScope(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)) {
        // qgetenv returns an empty array both for an unset variable and for one set to nothing, so
        // its existence is asked separately. This has to come before qputenv, after which the
        // answer would be true regardless.
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value.toLocal8Bit());
    }
    // Puts back a variable that existed, even with an empty value, and removes one that did not
    // exist. Nested scopes on the same name unwind correctly because C++ destroys them in reverse
    // order.
    ~TEnvScope() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Just the pointer is kept and the destructor uses it again, so the name must outlive the
    // scope. The callers here pass string literals.
    const char* m_name;
    QByteArray m_old;
    bool m_had = false;
};

// Runs a kill-task action for name; its log.
QStringList KillTask(const QString& name) {
    // The run must succeed whether or not a process matched, so callers learn about the effect
    // from the processes themselves and from the returned log.
    TFlowProject project;
    Add<TKillTaskAction>(&project, "K", [&](TKillTaskAction* a) { a->SetTaskName(name); });
    EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    return RunLog(project);
}

// Real child processes are started and the action is run against them, first by bare name, then by
// a name that does not match, then by full path. The order matters: the third process has to
// survive the second step to serve in the last one.
TEST(KillTask, EndsEveryProcessOfTheNameOrPathIgnoringCase) {
    // A copy of sleep under a name no other process on the machine has.
    const QString dir = NewFolder();
    // With process id 4321 the name is OfSleep4321. Its mixed case gives toUpper and toLower below
    // something to change, so a case-sensitive match would fail.
    const QString name = QStringLiteral("OfSleep%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), dir + name));
    QFile::setPermissions(dir + name, QFile::permissions(dir + name) | QFileDevice::ExeOwner);
    // Sixty seconds is far longer than the waits below, so a copy that finishes in time was ended
    // by the action and did not simply run out.
    auto start = [&] {
        auto p = std::make_unique<QProcess>();
        p->start(dir + name, {QStringLiteral("60")});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    };
    const auto first = start();
    const auto second = start();
    // One run has to end both copies. The log repeats the name as the action was given it, in
    // upper case, not as the process spells it.
    EXPECT_EQ(KillTask(name.toUpper()), QStringList{"K: Kill process " + name.toUpper() + "."});
    for (QProcess* p : {first.get(), second.get()}) {
        // QProcess reports a program ended by a signal as CrashExit, while a sleep that ran to its
        // end would give NormalExit.
        EXPECT_TRUE(p->waitForFinished(5000));
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    }

    // Started after the first kill, so it is certainly alive when the name that does not match is
    // tried.
    const auto third = start();
    // A name that matches nothing ends nothing and still logs its line.
    EXPECT_EQ(KillTask(name + ".exe"), QStringList{"K: Kill process " + name + ".exe."});
    // waitForFinished returns false when the time is up, so after 300 ms the process is still
    // running. The matching kill follows at once, which shows it could have been ended all along.
    EXPECT_FALSE(third->waitForFinished(300));
    KillTask((dir + name).toLower());
    EXPECT_TRUE(third->waitForFinished(5000)) << "the full path matches too";
}

// Checks the snapshot against the one process whose id and program path the test knows for
// certain: itself.
TEST(KillTask, SnapshotListsThisProcessByItsProgramFile) {
    const QList<TProcessEntry> all = ProcessSnapshot();
    const qint64 self = QCoreApplication::applicationPid();
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const TProcessEntry& p) { return p.Pid == self; });
    // Stops here when the process is not listed, because the lines below dereference the iterator.
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->ExePath, QCoreApplication::applicationFilePath());
    EXPECT_EQ(it->ExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // On POSIX systems a signal sent to process id 0 goes to the whole group of the caller, which
    // would end the test run itself, so the call has to refuse it.
    EXPECT_FALSE(TerminateProcessById(0)) << "never the whole process group";
}

// Each row runs one project, and the proof of what was started is the record file: tool.sh writes
// the arguments it got, opener.sh the target it was asked to open. Programs get the parameters,
// while documents and addresses go to the opener alone.
TEST(ShellExecute, StartsProgramsOpensDocumentsAndFailsWhenNothingOpens) {
    const QString dir = NewFolder();
    const QString record = dir + "record.txt";
    // One bracketed line per argument makes the splitting visible: one "two three" must arrive as
    // [one] and [two three], not as three words.
    const QString program = WriteScript(
        dir + "tool.sh", "for a in \"$@\"; do echo \"[$a]\"; done > '" + record.toUtf8() + "'\n");
    // The exit code is read from OPENER_EXIT when the script runs, so one opener serves both the
    // rows that succeed and the row where it reports failure with 3.
    const QString opener =
        WriteScript(dir + "opener.sh",
                    "echo \"open [$1]\" > '" + record.toUtf8() + "'\nexit \"$OPENER_EXIT\"\n");
    WriteBytes(dir + "report.odt", "doc");
    // Stays in force for all rows, so documents and addresses go to the script and not to a
    // program of the desktop.
    TEnvScope useOpener("ORVANEFLOW_OPENER", opener);
    const struct {
        const char* Name;
        QString Target, Parameters, OpenerExit;
        QString Error;     // empty: succeeds
        QByteArray Record; // what the program or the opener saw
    } cases[] = {
        {"ProgramWithQuotedArgs", "%Dir%tool.sh", "one \"two three\"", "0", "",
         "[one]\n[two three]\n"},
        {"Document", "%Dir%report.odt", "ignored", "0", "",
         "open [" + (dir + "report.odt").toUtf8() + "]\n"},
        {"Address", "https://example.org/x", "", "0", "", "open [https://example.org/x]\n"},
        {"NoProgramForDocument", "%Dir%report.odt", "", "3",
         "Cannot open " + dir + "report.odt: no program to open it with was found", ""},
        {"MissingFile", "%Dir%missing.odt", "", "0",
         "Cannot open " + dir + "missing.odt: the file does not exist", ""},
        {"Empty", "", "", "0", "Cannot open : nothing to open", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A record left by the previous row could otherwise pass for the result of this one.
        QFile::remove(record);
        // Lives for one pass of the loop, so the exit code of one row does not reach the next.
        TEnvScope exit("OPENER_EXIT", c.OpenerExit);
        TFlowProject project;
        AddVariable(project, "Dir", Variant(dir));
        Add<TShellExecuteAction>(&project, "S", [&](TShellExecuteAction* a) {
            a->SetExecuteString(c.Target);
            a->SetParameters(c.Parameters);
        });
        const TRunResult result = RunProject(project);
        // The log and the started program see the target with its variables replaced, so
        // %Dir%tool.sh is expanded here before it is compared.
        const QString target = project.ReplaceVariables(c.Target);
        if (c.Error.isEmpty()) {
            ASSERT_EQ(result, rrSuccess) << ErrorMessage(project).toStdString();
            EXPECT_EQ(RunLog(project), QStringList{"S: ShellExecute " + target});
            // A program is started and not waited for.
            EXPECT_TRUE(WaitUntil([&] { return ReadBytes(record) == c.Record; }, 5000))
                << ReadBytes(record).toStdString();
        } else {
            EXPECT_EQ(result, rrError);
            EXPECT_EQ(ErrorMessage(project), c.Error);
            // The log line belongs to a start that worked; a failed one leaves just the error
            // message. The Record column is not compared for these rows.
            EXPECT_TRUE(RunLog(project).filter("ShellExecute").isEmpty());
        }
    }
}

// A small Windows program with a version resource, built by the MinGW tools.
QString BuildVersionedProgram(const QString& dir) {
    // The four numbers of FILEVERSION are what the action should read back, joined by dots as
    // 7.6.5.4321.
    WriteBytes(dir + "v.rc", "1 VERSIONINFO\nFILEVERSION 7,6,5,4321\nBEGIN\n"
                             "BLOCK \"VarFileInfo\"\nBEGIN\nVALUE \"Translation\", 0x409, 1252\n"
                             "END\nEND\n");
    // The order is fixed: the first tool compiles the resource to v.o, the second links v.o into
    // v.exe. The entry point is given as 0 because the object holds a resource and no code to
    // enter.
    for (const QStringList& step :
         {QStringList{"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "v.rc", "-O", "coff",
                      "-o", "v.o"},
          QStringList{"x86_64-w64-mingw32-ld", "-e", "0", "-o", "v.exe", "v.o"}}) {
        QProcess p;
        // The steps use bare file names, so both must run in the folder that holds v.rc.
        p.setWorkingDirectory(dir);
        p.start(step.first(), step.mid(1));
        // waitForFinished also returns false when the tool could not be started, so a machine
        // without MinGW gives an empty path, which the caller turns into a test failure.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString();
    }
    return dir + "v.exe";
}

// A file without a version, and even a file that does not exist, counts as success with 0.0.0.0.
// The missing target variable is the one case here that fails the run.
TEST(ReadVersion, StoresTheFourNumbersOrZerosAndFailsOnAMissingVariable) {
    const QString dir = NewFolder();
    const QString exe = BuildVersionedProgram(dir);
    ASSERT_FALSE(exe.isEmpty());
    WriteBytes(dir + "plain.txt", "no version");
    const struct {
        QString File, Variable, Value, Error;
    } cases[] = {
        {exe, "V", "7.6.5.4321", ""},
        {dir + "plain.txt", "V", "0.0.0.0", ""},
        {dir + "missing.exe", "V", "0.0.0.0", ""},
        {exe, "Nope", "", "Variable with name Nope doesn't exists."},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        AddVariable(project, "V", Variant("before"));
        Add<TReadVersionAction>(&project, "R", [&](TReadVersionAction* a) {
            a->SetFileName(c.File);
            a->SetAssignToVar(c.Variable);
        });
        const TRunResult result = RunProject(project);
        if (c.Error.isEmpty()) {
            ASSERT_EQ(result, rrSuccess) << ErrorMessage(project).toStdString();
            EXPECT_EQ(project.VariableByName("V")->GetValue().ToString(), c.Value);
            EXPECT_EQ(RunLog(project), QStringList{"R: Version " + c.Value + "."});
        } else {
            EXPECT_EQ(result, rrError);
            EXPECT_EQ(ErrorMessage(project), c.Error);
        }
    }
}

TEST(BalloonMessage, EachActionAddsALineAfterCRLF) {
    TFlowProject project;
    AddVariable(project, "Who", Variant("B"));
    Add<TAddBallonMessageAction>(&project, "A1", [](auto* a) { a->SetMsg("A"); });
    Add<TAddBallonMessageAction>(&project, "A2", [](auto* a) { a->SetMsg("%Who%"); });
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The line break goes in front of each message, so the text starts with one: empty, then CRLF
    // and A, then CRLF and the value of Who, which is B.
    EXPECT_EQ(project.BalloonText(), QStringLiteral("\r\nA\r\nB"));
    EXPECT_TRUE(RunLog(project).isEmpty());
}

// Redirects the drives folder and the mount helper through environment variables, so the action
// runs in full while nothing is really mounted. Tests call Run and then read m_project and the
// files the helper left in m_dir.
class MapNetworkDrive : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = NewFolder();
        m_drives = std::make_unique<TEnvScope>("ORVANEFLOW_DRIVES", m_dir + "drives");
        // The mount helper records its arguments and the credentials it was given.
        m_helper = std::make_unique<TEnvScope>(
            "ORVANEFLOW_MOUNT_CIFS",
            WriteScript(
                m_dir + "mount.sh",
                "echo \"$@\" > '" + m_dir.toUtf8() +
                    "args'\n"
                    "cp \"$(echo \"$4\" | sed 's/^credentials=//; s/,.*//')\" '" +
                    m_dir.toUtf8() +
                    "cred'\n"
                    "if [ -n \"$MOUNT_FAIL\" ]; then echo \"$MOUNT_FAIL\" >&2; exit 32; fi\n"));
    }

    // Replaces the project of an earlier call, so the log and error read from m_project belong to
    // the latest run. The project is kept after the run for just that purpose.
    TRunResult Run(const QString& drive, const QString& share, const QString& password = "pw") {
        m_project = std::make_unique<TFlowProject>();
        Add<TMapNetworkDriveAction>(m_project.get(), "M", [&](TMapNetworkDriveAction* a) {
            a->SetDrive(drive);
            a->SetFolder(share);
            a->SetUserName("alice");
            a->SetPassword(password);
        });
        return RunProject(*m_project);
    }

    QString m_dir;
    // Held by pointer because the values depend on m_dir, which is not known before SetUp. They
    // are restored when the fixture of the test is destroyed.
    std::unique_ptr<TEnvScope> m_drives, m_helper;
    std::unique_ptr<TFlowProject> m_project;
};

TEST_F(MapNetworkDrive, MountsTheShareAtTheLettersFolderWithPrivateCredentials) {
    ASSERT_EQ(Run("z", "\\\\files\\team", "s3cret"), rrSuccess)
        << ErrorMessage(*m_project).toStdString();
    // The log shows the share and letter as typed, while the helper below gets //files/team and
    // the folder Z in upper case.
    EXPECT_EQ(RunLog(*m_project), QStringList{"M: Map \\\\files\\team as z."});
    const QString args = QString::fromUtf8(ReadBytes(m_dir + "args")).trimmed();
    EXPECT_TRUE(args.startsWith("//files/team " + m_dir + "drives/Z -o credentials="))
        << args.toStdString();
    EXPECT_FALSE(args.contains("s3cret")) << "the password never stands on a command line";
    // Credentials travel in a file with one key per line; this is the copy the helper took of it.
    EXPECT_EQ(ReadBytes(m_dir + "cred"), QByteArray("username=alice\npassword=s3cret\n"));
    // Neither SetUp nor the helper makes this folder, so the action created the mount point
    // itself.
    EXPECT_TRUE(QFileInfo(m_dir + "drives/Z").isDir());
}

TEST_F(MapNetworkDrive, HelperFailureFailsWithItsMessage) {
    // The helper inherits the environment of the test, so the text must be set before Run starts
    // it. It is expected back unchanged as the error of the project.
    TEnvScope fail("MOUNT_FAIL", "mount error(13): Permission denied");
    EXPECT_EQ(Run("Y", "\\\\files\\team"), rrError);
    EXPECT_EQ(ErrorMessage(*m_project), "mount error(13): Permission denied");
}

TEST_F(MapNetworkDrive, LocalDriveStandInIsLeftAloneAndBadLettersFail) {
    QDir().mkpath(m_dir + "drives");
    // An existing link at drives/C plays a local drive. Mapping c then succeeds without calling
    // the helper and without a log line.
    ASSERT_TRUE(QFile::link(m_dir, m_dir + "drives/C"));
    ASSERT_EQ(Run("c", "\\\\files\\team"), rrSuccess);
    EXPECT_TRUE(RunLog(*m_project).isEmpty());
    EXPECT_FALSE(QFile::exists(m_dir + "args")) << "nothing was mounted";

    EXPECT_EQ(Run("", "\\\\files\\team"), rrError);
    EXPECT_EQ(ErrorMessage(*m_project), "\"\" is no drive letter.");
    // The credentials file is read line by line, so a line break in the password would become a
    // setting of its own, here domain=evil. The action refuses it before the helper runs.
    EXPECT_EQ(Run("D", "\\\\files\\team", "pw\ndomain=evil"), rrError);
    EXPECT_EQ(ErrorMessage(*m_project), "The user name or the password holds a line break.");
    EXPECT_FALSE(QFile::exists(m_dir + "args"));
}

// Works on TDriveMap directly, with a mount table written by the test, because the state "already
// mounted" cannot be produced by a helper that mounts nothing.
TEST_F(MapNetworkDrive, ALetterMappedElsewhereIsReportedTheSameShareIsReady) {
    const QString folder = m_dir + "drives/Q";
    QString escaped = folder;
    // The Linux mount table separates its fields by blanks and writes a blank inside a path as
    // \040, so the folder has to be encoded the same way to be found.
    escaped.replace(" ", "\\040");
    // The second line is the one that counts: the mount point stands before the dash, and after it
    // come the file system type and the source, //other/share.
    WriteBytes(m_dir + "mountinfo", "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
                                    "95 22 0:50 / " +
                                        escaped.toUtf8() + " rw - cifs //other/share rw\n");
    const TDriveMap map(m_dir + "mountinfo");
    EXPECT_EQ(map.MountedSource(folder), "//other/share");
    EXPECT_TRUE(map.IsReady("q"));
    EXPECT_FALSE(map.IsReady("R"));
    QString error;
    // The letter is taken by a different share, so the call reports the present source and does
    // not mount over it.
    EXPECT_FALSE(map.Map("q", "\\\\files\\team", "", "", &error));
    EXPECT_EQ(error, "Drive Q: is already mapped to //other/share.");
    EXPECT_TRUE(map.Map("Q", "\\\\OTHER\\share\\", "", "", &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir + "args")) << "a share already there is not mounted again";
}

// Covers both directions of the password property: written coded and read back, and an uncoded
// value read as it stands.
TEST(MapNetworkDriveFile, PasswordIsCodedInTheProjectFileAndOlderPlainValuesRead) {
    RegisterSystemActions();
    TFlowProject project;
    Add<TMapNetworkDriveAction>(&project, "M", [](TMapNetworkDriveAction* a) {
        a->SetDrive("Z");
        a->SetPassword("s3cret");
    });
    QStringList lines;
    // The lines are used twice: to check that the password does not appear in them, and as input
    // for the reading below.
    WriteComponentToStrings(&project, lines);
    const QString text = lines.join("\n");
    EXPECT_TRUE(text.contains("Password = ")) << text.toStdString();
    EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();

    TFlowProject loaded;
    ReadComponentFromStrings(&loaded, lines);
    auto* map = qobject_cast<TMapNetworkDriveAction*>(loaded.ActionByName("M"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->PlainPassword(), "s3cret");
    EXPECT_EQ(map->Password(), "s3cret") << "plain outside of reading and writing";

    TFlowProject older;
    // A value that was never coded must come through unchanged, so 'plain' reads as plain.
    ReadComponentFromText(&older, "object TFlowProject\r\n  object TMapNetworkDriveAction\r\n"
                                  "    DisplayName = 'Old'\r\n    Password = 'plain'\r\n"
                                  "  end\r\nend\r\n");
    auto* old = qobject_cast<TMapNetworkDriveAction*>(older.ActionByName("Old"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->PlainPassword(), "plain");
}

} // namespace
