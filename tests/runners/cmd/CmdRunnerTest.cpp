// The console runner: its output and exit codes, run as the built program and in-process
// with test action classes.

#include "runners/CmdRunner.h"
#include "core/qzExceptions.h"
#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "flow/FlowProject.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/FlowActions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Compared with the whole standard output, so one more line from the program makes a test fail.
const QByteArray StartLine = "Starting OrvaneFlow command line utility\n";

// Records what the run saw; the test reads it after the project is gone.
struct TSeen {
    int runs = 0;
    QString mode;
    bool runModeCmd = false;
};
// One record for the whole process, since the runner creates the actions itself and a test has no
// pointer to them. SetUp clears it before each test.
TSeen& Seen() {
    static TSeen seen;
    return seen;
}

class TProbeAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString Fail READ Fail WRITE SetFail)
public:
    using TFlowAction::TFlowAction;
    QString Fail() const { return m_fail; }
    void SetFail(const QString& v) { m_fail = v; }
    // Records first and fails afterwards, so a failing run is counted too. With Fail empty it ends
    // normally, "stop" raises the stop exception, and other text becomes the message of an
    // ordinary one.
    void Execute() override {
        ++Seen().runs;
        TFlowProject* project = GetProject();
        Seen().mode = project->ReplaceVariables(QStringLiteral("%Mode%"));
        Seen().runModeCmd = project->RunMode() == rmCMD;
        if (m_fail == QLatin1String("stop"))
            throw EStopException(QStringLiteral("stopped"));
        if (!m_fail.isEmpty())
            throw Exception(m_fail);
    }
    QString GetCaption() const override { return QStringLiteral("Probe"); }

private:
    QString m_fail;
};

class TProbeGroup : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    QString GetCaption() const override { return QStringLiteral("Probe group"); }
};

struct TProcessResult {
    // Stays -1 unless the program ended normally.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program and waits for its end. Without commonAppData it inherits the environment
// of the test.
TProcessResult RunProgram(const QStringList& arguments, const QString& commonAppData = {}) {
    QProcess process;
    if (!commonAppData.isEmpty()) {
        // Starts from a copy of the system environment, because setProcessEnvironment replaces the
        // whole set and not just one variable.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), commonAppData);
        process.setProcessEnvironment(env);
    }
    process.setProgram((BinDir() + QStringLiteral("/OrvaneFlowCmd")));
    process.setArguments(arguments);
    process.start();
    process.closeWriteChannel(); // nobody answers: nothing may wait for input
    // A timeout is noted as a failure, but the function still goes on and returns what it has.
    EXPECT_TRUE(process.waitForFinished(30000));
    TProcessResult r;
    // After a crash exitCode has no meaning, so -1 is returned, which matches none of the expected
    // codes.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

class CmdRunner : public ::testing::Test {
protected:
    // A new folder for each test, deleted with the fixture, so variables files of one test are not
    // seen by another.
    QTemporaryDir dir{TestScratchDir() + "/cmd-XXXXXX"};
    // The file is closed on return, so a program started afterwards reads the complete text.
    // Writing to the same name again replaces the content.
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    void SetUp() override {
        // Reaches only projects that are run inside this process; the started program has its own
        // registry.
        RegisterAction<TProbeAction>();
        RegisterAction<TProbeGroup>();
        Seen() = TSeen();
    }
};

// The body is placed just before the closing end, so it has to finish with a line break. History,
// log and script are off, so a test sees only the actions and variables it adds.
QByteArray ProjectText(const QByteArray& body, const QByteArray& variables = "<>") {
    return "object TFlowProject\r\n  Variables = " + variables +
           "\r\n  History = False\r\n  WriteLog = False\r\n  UseScript = False\r\n" + body +
           "end\r\n";
}

} // namespace

TEST_F(CmdRunner, Program_NoArgumentOrMissingFile_StartLineThenExitTwo) {
    // The third case is a path that exists but is a folder, which is treated like a missing file.
    for (const QStringList& args :
         {QStringList{}, QStringList{dir.filePath("none.ovproj")}, QStringList{dir.path()}}) {
        const TProcessResult r = RunProgram(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, StartLine);
    }
}

TEST_F(CmdRunner, Program_BrokenFile_ExitOneWithoutText) {
    // The quote before open is not closed, so the text cannot be parsed and no project comes out
    // of it.
    const TProcessResult r =
        RunProgram({Write("broken.ovproj", "object TFlowProject\r\n  History = 'open\r\nend\r\n")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, StartLine);
}

TEST_F(CmdRunner, Program_GoodFile_RunsAndExitsZero) {
    // The run is visible through its persistent variable: the variables file appears.
    const QString path =
        Write("good.ovproj", ProjectText("", "<\r\n    item\r\n      VariableName = 'Count'\r\n"
                                             "      Persistent = True\r\n"
                                             "      DefaultValue = 3\r\n"
                                             "      DataType = vdtInteger\r\n    end>"));
    // Arguments after the project file do not change the result.
    const TProcessResult r = RunProgram({path, "ignored", "arguments"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, StartLine);
    // The variables file takes the project's name and lies beside it. Nothing was stored before,
    // so the default 3 is what gets written.
    QFile vars(dir.filePath("good.ovvars"));
    ASSERT_TRUE(vars.open(QIODevice::ReadOnly));
    EXPECT_TRUE(vars.readAll().contains("<Count>3</Count>"));
}

TEST_F(CmdRunner, Program_UnreadablePropertyIsReportedWithoutWaiting) {
    // An unknown class is reported on the error output and the run goes on, hence exit code 0. The
    // input is closed, so a question to the user could not be answered.
    const TProcessResult r =
        RunProgram({Write("odd.ovproj", ProjectText("  object TNoSuchAction\r\n  end\r\n"))});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, StartLine);
    EXPECT_TRUE(r.err.contains("Class TNoSuchAction not found")) << r.err.constData();
}

TEST_F(CmdRunner, Program_RunsTheExampleProjectWithItsActions) {
    // The README's example: a persistent counter that a nested expression action increments.
    const QString path = dir.filePath("counter.ovproj");
    // Works on a copy, because the variables file is written next to the project.
    ASSERT_TRUE(QFile::copy(
        QDir::cleanPath((FixturesDir() + QStringLiteral("/../../examples/counter.ovproj"))), path));
    // The second run has to start from what the first one stored: the count is 1, then 2.
    for (int run = 1; run <= 2; ++run) {
        const TProcessResult r = RunProgram({path});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, StartLine);
        EXPECT_EQ(r.err, QByteArray()) << "every class of the example is registered";
        QFile vars(dir.filePath("counter.ovvars"));
        ASSERT_TRUE(vars.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            vars.readAll().contains(QStringLiteral("<RunCount>%1</RunCount>").arg(run).toUtf8()));
    }
}

TEST_F(CmdRunner, Program_RunOfAProjectWithHistoryIsRecorded) {
    // The environment variable moves the shared data into the test's folder, so the history
    // database starts out empty.
    const QString appData = dir.filePath("common");
    const QString path =
        Write("history.ovproj", "object TFlowProject\r\n  Variables = <>\r\n  History = True\r\n"
                                "  WriteLog = True\r\n  UseScript = False\r\n"
                                "  object TStopAction\r\n    Enabled = True\r\n"
                                "    DisplayName = 'Halt'\r\n    BreakPoint = False\r\n  end\r\n"
                                "end\r\n");
    const TProcessResult r = RunProgram({path}, appData);
    EXPECT_EQ(r.exitCode, 0) << "a stopped run still ran";
    EXPECT_EQ(r.out, StartLine);
    TSQLiteDatabase db;
    db.Open(appData + "/OrvaneFlow/OVLog.sqlite", false);
    // Declared after the database, so the statement is destroyed before it.
    TSQLiteStatement q(db, "SELECT p.ProjectName, h.TriggeredBy, h.Status FROM History h "
                           "JOIN Projects p ON p.Id = h.Project");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Column(0).ToString(), path);
    EXPECT_EQ(q.Column(1).ToString(), QString()) << "the console runner leaves TriggeredBy empty";
    EXPECT_EQ(q.Column(2).ToInt(), int(rrStopped));
    // A second row would mean that one run was recorded twice.
    EXPECT_FALSE(q.Step());
}

TEST_F(CmdRunner, InProcess_RunsNestedActionsInCmdMode) {
    const QString path = Write(
        "run.ovproj",
        ProjectText("  object TProbeGroup\r\n    Enabled = True\r\n    BreakPoint = False\r\n"
                    "    object TProbeAction\r\n      Enabled = True\r\n"
                    "      BreakPoint = False\r\n    end\r\n  end\r\n"
                    "  object TProbeAction\r\n    Enabled = True\r\n    BreakPoint = False\r\n"
                    "  end\r\n"));
    EXPECT_EQ(RunFromCommandLine({path}), 0);
    // One probe sits inside the group and one beside it; the group itself is not counted, so the
    // result is 2.
    EXPECT_EQ(Seen().runs, 2);
    EXPECT_EQ(Seen().mode, "CMD");
    EXPECT_TRUE(Seen().runModeCmd);
}

TEST_F(CmdRunner, InProcess_RunResultDoesNotChangeTheExitCode) {
    for (const char* fail : {"stop", "it failed"}) {
        const QString path =
            Write("fail.ovproj", ProjectText("  object TProbeAction\r\n    Enabled = True\r\n"
                                             "    BreakPoint = False\r\n    Fail = '" +
                                             QByteArray(fail) + "'\r\n  end\r\n"));
        EXPECT_EQ(RunFromCommandLine({path}), 0) << fail;
    }
    // One run for each of the two files: exit code 0 above does not come from an action that was
    // skipped.
    EXPECT_EQ(Seen().runs, 2);
}

TEST_F(CmdRunner, InProcess_PrepareFailureExitsOne) {
    // A project that uses its script cannot be prepared without a script engine.
    const QString path =
        Write("script.ovproj", "object TFlowProject\r\n  Variables = <>\r\n  Script.Strings = (\r\n"
                               "    'begin end.')\r\n  History = False\r\n  WriteLog = False\r\n"
                               "  UseScript = True\r\nend\r\n");
    EXPECT_EQ(RunFromCommandLine({path}), 1);
}

// A returned code passes through with no output. An exception gives code 1 and one line: the
// project's own type is printed with its class name, a standard one as Exception with its text,
// and a thrown value of another kind as Unknown exception.
TEST(CmdRunnerGuard, EscapingExceptionIsPrintedAndNeverEndsAsSuccess) {
    struct Case {
        std::function<int()> routine;
        int code;
        QByteArray line;
    } cases[] = {
        {[] { return 0; }, 0, ""},
        {[] { return 2; }, 2, ""},
        {[]() -> int { throw EConvertError(QStringLiteral("bad number")); }, 1,
         "EConvertError: bad number\n"},
        {[]() -> int { throw std::runtime_error("boom"); }, 1, "Exception: boom\n"},
        {[]() -> int { throw 42; }, 1, "Exception: Unknown exception\n"},
    };
    for (Case& c : cases) {
        // RunGuarded writes to a C stream, so a temporary file catches the text. It has to be
        // rewound before reading, since the position is at the end after writing.
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(out);
        EXPECT_EQ(RunGuarded(c.routine, out), c.code);
        std::rewind(out);
        char buffer[256] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
        std::fclose(out);
        EXPECT_EQ(QByteArray(buffer, qsizetype(n)), c.line);
    }
}

#include "CmdRunnerTest.moc"

namespace {

// The example project in a folder of its own, with the example's .ovvars left behind.
QString CopyOfCounterExample(const QTemporaryDir& dir) {
    const QString example = QDir(FixturesDir()).filePath("../../examples/counter.ovproj");
    const QString path = dir.filePath("counter.ovproj");
    EXPECT_TRUE(QFile::copy(example, path)) << example.toStdString();
    return path;
}

// Loads the project in this process without running it, so asking for the count does not change
// it. The actions are registered first because the project names their classes.
QString RunCount(const QString& path) {
    RegisterFlowActions();
    TFlowProject project;
    project.SetFileName(path);
    project.LoadFromFile();
    return project.VariableByName("RunCount")->GetValue().ToString();
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_F(CmdRunner, Program_CounterOnAFullDisk_ReportsKeepsTheOldFileAndCountsOnLater) {
    const QString path = CopyOfCounterExample(dir);
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(RunProgram({path}).exitCode, 0);
    const QString vars = dir.filePath("counter.ovvars");
    const QByteArray before = ReadAll(vars);
    ASSERT_TRUE(before.contains("<RunCount>3</RunCount>")) << before.constData();

    QProcess process;
    // One byte less than the present file: the new text, with 4 in place of 3, is just as long and
    // cannot be written completely. The limit applies to this process only, and has to be set
    // before the start.
    LimitFileSize(process, before.size() - 1);
    process.start(BinDir() + QStringLiteral("/OrvaneFlowCmd"), {path});
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A failed save is reported but does not change the exit code.
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(
        err.contains("Cannot create file \"" + QFile::encodeName(vars) + "\". File too large"))
        << err.constData();
    EXPECT_EQ(ReadAll(vars), before);
    // Only the lock file may remain; hidden files are listed too, so a half-written temporary file
    // would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList({"counter.ovvars.*"}, QDir::Files | QDir::Hidden),
              QStringList{"counter.ovvars.lock"});

    // Without the limit, the next run starts from the kept 3 and stores 4; the increment of the
    // failed run is lost.
    ASSERT_EQ(RunProgram({path}).exitCode, 0);
    EXPECT_EQ(RunCount(path), "4");
}

TEST_F(CmdRunner, Program_CounterRunsInParallel_AllEndWellAndTheFileStaysWhole) {
    // Runs that overlap share the counter last-writer-wins: each run is counted only from
    // what it read at its start, so no exact total can be expected, but no run may fail,
    // and the file must stay whole.
    const QString path = CopyOfCounterExample(dir);
    constexpr int Runs = 16;
    // Held by pointer because a QProcess can be neither copied nor moved into a vector.
    std::vector<std::unique_ptr<QProcess>> processes;
    // All are started before the first is waited for, which is what lets them overlap.
    for (int i = 0; i < Runs; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(BinDir() + QStringLiteral("/OrvaneFlowCmd"), {path});
        processes.back()->closeWriteChannel();
    }
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_EQ(process->readAllStandardError(), QByteArray());
    }
    const int counted = RunCount(path).toInt();
    // The count is 1 if each run read the file before another had written it, and 16 if they
    // happened to follow one another.
    EXPECT_GE(counted, 1);
    EXPECT_LE(counted, Runs);
    ASSERT_EQ(RunProgram({path}).exitCode, 0);
    // A single run afterwards adds exactly 1, which shows that the file can still be read and
    // written.
    EXPECT_EQ(RunCount(path).toInt(), counted + 1);
}

} // namespace
