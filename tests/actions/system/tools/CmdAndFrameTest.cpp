// The frame of the outside-tool actions (start, output, working folder, temporary files,
// abort, hostile values) and the command-line action.

#include "ToolTestSupport.h"
#include "actions/system/tools/ActionBrcc.h"
#include "actions/system/tools/ActionCmd.h"
#include "actions/system/tools/ActionDelphi.h"
#include "actions/system/tools/ActionInno.h"
#include "actions/system/tools/ActionSubversionCommit.h"
#include "actions/system/tools/ActionSubversionUpdate.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Checks what the outside-tool actions have in common, using a few of them as examples: how a
// program is started, how its output reaches the log and a variable, which folder it runs in, and
// how it is ended. The command-line action runs its text through a shell, while the other actions
// hand over an argument list, so quoting is tested separately for both. The fixture saves PATH and
// puts it back, because one test replaces it.
class ToolFrame : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_path = qgetenv("PATH");
    }
    // Runs even when an ASSERT ends the test early, so a replaced PATH does not reach the next
    // test.
    void TearDown() override { qputenv("PATH", m_path); }
    QByteArray m_path;
};

// The pipe works only if a shell reads the line. The log gets the lines without their ends, while
// the variable gets the whole text with CRLF after each line, replacing "old" instead of adding to
// it.
TEST_F(ToolFrame, Cmd_LogsEachOutputLineAndKeepsTheOutputInTheVariable) {
    TFlowProject project;
    AddVariable(project, "Out", Variant(QStringLiteral("old")));
    Add<TCmdAction>(&project, "Cmd", [](TCmdAction* a) {
        a->SetCmd("printf");
        a->SetParameters("'first\\nsecond line\\n' | tr a-z A-Z");
        a->SetOutputToVar("Out");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(ToolLog(project), QStringList({"3|FIRST", "3|SECOND LINE"}));
    EXPECT_EQ(project.VariableByName("Out")->GetValue().ToString(), "FIRST\r\nSECOND LINE\r\n");
}

// A command that prints nothing must still overwrite the variable, or a later action would read
// the value of an earlier run.
TEST_F(ToolFrame, Cmd_WithoutOutput_LogsNothingAndEmptiesTheVariable) {
    TFlowProject project;
    AddVariable(project, "Out", Variant(QStringLiteral("old")));
    Add<TCmdAction>(&project, "Cmd", [](TCmdAction* a) {
        a->SetCmd("true");
        a->SetOutputToVar("Out");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(ToolLog(project), QStringList());
    EXPECT_EQ(project.VariableByName("Out")->GetValue().ToString(), "");
}

// The missing variable is noticed after the command has finished, so its effects remain: the file
// exists although the action fails. The printed text is dropped and not logged.
TEST_F(ToolFrame, Cmd_UnknownOutputVariable_FailsAfterTheCommandRanWithoutLoggingIt) {
    const QString dir = NewFolder();
    TFlowProject project;
    Add<TCmdAction>(&project, "Cmd", [&](TCmdAction* a) {
        a->SetCmd("touch");
        a->SetParameters("'" + dir + "ran' && echo printed");
        a->SetOutputToVar("Missing");
    });
    ASSERT_EQ(RunProject(project), rrError);
    EXPECT_TRUE(QFileInfo::exists(dir + "ran"));
    EXPECT_EQ(ErrorMessage(project), "Variable with name Missing doesn't exists.");
    EXPECT_FALSE(ToolLog(project).join("\n").contains("printed"));
}

// Without the check, exit code 3 still counts as success. A shell that kills itself with a signal
// has no normal exit code and gets a message of its own.
TEST_F(ToolFrame, Cmd_ExitCodeFailsOnlyWhenAskedTo) {
    const struct {
        const char* Line;
        bool Check;
        TRunResult Result;
        const char* Error;
    } cases[] = {
        {"exit 0", true, rrSuccess, ""},
        {"echo bad >&2; exit 3", false, rrSuccess, ""},
        {"echo bad >&2; exit 3", true, rrError, "The command ended with exit code 3."},
        {"kill -SEGV $$", true, rrError, "The command crashed."},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TCmdAction>(&project, "Cmd", [&](TCmdAction* a) {
            a->SetCmd(c.Line);
            a->SetCheckExitCode(c.Check);
        });
        EXPECT_EQ(RunProject(project), c.Result) << c.Line;
        EXPECT_EQ(ErrorMessage(project), c.Error) << c.Line;
        // Limits the log check to the failing row that prints "bad"; the crash row prints nothing
        // of its own to look for.
        if (c.Result == rrError && QByteArray(c.Line).contains("bad")) {
            EXPECT_TRUE(ToolLog(project).contains("1|bad")) << c.Line;
        }
    }
}

// Both values hold text that a shell would act on if it were pasted into the line as it is: a
// command substitution in one, quotes and a semicolon in the other. The marker files ran and ran2
// would show that this happened.
TEST_F(ToolFrame, Cmd_AValueFromAVariableIsOneWordNeverShellText) {
    const QString dir = NewFolder();
    const QString name = "report $(touch " + dir + "ran).txt";
    const QString quoted = "\"q\" 'r'; touch " + dir + "ran2";
    TFlowProject project;
    AddVariable(project, "File", Variant(name));
    AddVariable(project, "Quoted", Variant(quoted));
    AddVariable(project, "Out");
    Add<TCmdAction>(&project, "Cmd", [](TCmdAction* a) {
        // The typed text stays a command line: its pipe and its quotes work as written.
        a->SetCmd("printf");
        // printf repeats its format for each further argument, so two words give two lines. If the
        // value were split at its blanks there would be more. The single percent sign in %s must
        // not be taken for the start of a variable.
        a->SetParameters("'<%s>\\n' %File% 'two words' | tr a-z A-Z");
        a->SetOutputToVar("Out");
    });
    Add<TCmdAction>(&project, "Cmd2", [](TCmdAction* a) {
        a->SetCmd("echo");
        a->SetParameters("%Quoted%");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "ran"));
    EXPECT_FALSE(QFileInfo::exists(dir + "ran2"));
    EXPECT_EQ(project.VariableByName("Out")->GetValue().ToString(),
              "<" + name.toUpper() + ">\r\n<TWO WORDS>\r\n");
    // echo prints the value back, so the log shows that both kinds of quotes arrived unchanged.
    EXPECT_TRUE(ToolLog(project).contains("3|" + quoted))
        << ToolLog(project).join('\n').toStdString();
}

// The shell itself starts in both cases and then reports that it cannot run the command. This must
// fail like a program that does not start, even though the exit code check was not switched on.
TEST_F(ToolFrame, Cmd_ACommandTheShellCannotFindOrStartFails) {
    const QString dir = NewFolder();
    // The file exists but may not be executed, which gives a different message from a name that is
    // not found.
    WriteBytes(dir + "plain.txt", "not a program");
    const struct {
        QString Line;
        const char* Said;
    } cases[] = {
        {"no-such-program-of-ours --x", "not found"},
        {dir + "plain.txt", "Permission denied"},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TCmdAction>(&project, "Cmd", [&](TCmdAction* a) { a->SetCmd(c.Line); });
        EXPECT_EQ(RunProject(project), rrError) << c.Line.toStdString();
        const QString error = ErrorMessage(project);
        EXPECT_TRUE(error.startsWith("Error in WinExecute: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.Said)) << error.toStdString();
    }
}

// The text after the last separator counts as a name, even if it is a folder. So ".../wc" runs in
// the parent folder and ".../wc/" runs in wc itself.
TEST_F(ToolFrame, WorkingFolder_IsTheFolderPartOfThePathAsTyped) {
    const TFakeTool tool("tool");
    const QString wc = tool.Dir() + "wc";
    // The folder must exist, or the tool could not be started in it.
    QDir().mkpath(wc);
    const struct {
        QString Folder;
        QString Cwd;
    } cases[] = {
        {wc, QDir(tool.Dir()).canonicalPath()},          // no trailing separator
        {wc + "/", QDir(wc).canonicalPath()},            // with one
        {tool.Dir() + "wc\\", QDir(wc).canonicalPath()}, // a backslash separates too
    };
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TUpdateSubversionAction>(&project, "Svn", [&](TUpdateSubversionAction* a) {
            a->SetSvnApp(tool.Path());
            a->SetFolder(c.Folder);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << c.Folder.toStdString();
        EXPECT_EQ(tool.Cwd(), c.Cwd) << c.Folder.toStdString();
    }
}

// Covers three ways to miss the program: a default name that is not on PATH, an action without a
// program path, and a full path that does not exist.
TEST_F(ToolFrame, MissingProgram_FailsWithTheStartMessage) {
    qputenv("PATH", NewFolder().toUtf8()); // no brcc32 anywhere
    auto run = [](const std::function<void(TFlowProject&)>& add) {
        TFlowProject project;
        add(project);
        EXPECT_EQ(RunProject(project), rrError);
        return ErrorMessage(project);
    };
    const QString noBrcc = run([](TFlowProject& p) {
        Add<TCompileResAction>(&p, "Res", [](TCompileResAction* a) { a->SetRCFile("a.rc"); });
    });
    const QString emptyPath = run([](TFlowProject& p) {
        Add<TInnoSetupAction>(&p, "Inno", [](TInnoSetupAction* a) { a->SetProjectName("a.iss"); });
    });
    const QString wrongPath = run([](TFlowProject& p) {
        Add<TCompileDelphiAction>(&p, "Dcc", [](TCompileDelphiAction* a) {
            a->SetCompiler("/no/such/dcc32");
            a->SetProjectFile("a.dpr");
        });
    });
    // Just the start of the message is compared, as it is common to the three cases.
    for (const QString& message : {noBrcc, emptyPath, wrongPath})
        EXPECT_TRUE(message.startsWith("Error in WinExecute: ")) << message.toStdString();
}

TEST_F(ToolFrame, TemporaryFiles_AreGoneAfterSuccessAndFailure) {
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString tmp = NewFolder();
    // Points temporary files to a new, empty folder, so that whatever is left there comes from
    // this test.
    qputenv("TMPDIR", tmp.toUtf8());
    const TFakeTool tool("iscc");
    for (const QByteArray& err : {QByteArray(), QByteArray("Error on line 3\n")}) {
        tool.SetOutput("Compiling\n", err);
        TFlowProject project;
        Add<TInnoSetupAction>(&project, "Inno", [&](TInnoSetupAction* a) {
            a->SetInnoApp(tool.Path());
            a->SetProjectName(tool.Dir() + "setup.iss");
        });
        EXPECT_EQ(RunProject(project), err.isEmpty() ? rrSuccess : rrError);
        EXPECT_TRUE(tool.Ran());
        // Hidden files are counted too; folders are not. The check runs for a tool that succeeds
        // and for one that fails.
        EXPECT_EQ(QDir(tmp).entryList(QDir::Files | QDir::Hidden), QStringList()) << err.data();
    }
    // The checks above are expectations that do not end the test, so this line is reached and
    // later tests get the old folder back.
    qputenv("TMPDIR", oldTmp);
}

// A process of that number is gone (or only waits to be reaped).
bool ProcessGone(pid_t pid) {
    // Linux keeps this file for as long as the process has an entry, so a file that cannot be
    // opened means that the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or a parenthesis, so the
    // last one is searched for. In "42 (sleep) Z 1" it is at 9 and the state letter at 11; Z marks
    // an ended process that waits to be reaped.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

TEST_F(ToolFrame, AbortRequest_EndsAHangingToolAndTheProcessesItStarted) {
    const TFakeTool tool("hang");
    // The tool starts a child that would outlive it, then waits for it.
    tool.SetScript("sleep 300 & echo $! > \"$d/child.pid\"; wait\n");
    TFlowProject project;
    Add<TCmdAction>(&project, "Cmd", [&](TCmdAction* a) { a->SetCmd(tool.Path()); });
    // The run stays on this thread (its events come here); a helper asks for the abort once
    // the child is there, and ends the child itself if the abort did not, so that a broken
    // abort fails the test instead of hanging it.
    std::atomic<pid_t> child{0};
    // Both threads use these two values, so they must be atomic.
    std::atomic<bool> finished{false};
    std::thread helper([&] {
        // Waits up to 30 seconds (600 times 50 ms). As long as the file holds no number, toInt
        // gives 0 and the loop goes on.
        for (int i = 0; i < 600 && child == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            child = ReadBytes(tool.Dir() + "child.pid").trimmed().toInt();
        }
        // Asked for even if no child appeared, because otherwise the run on the main thread would
        // not end.
        project.RequestAbort();
        for (int i = 0; i < 300 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The test for a number above 0 matters: kill with process 0 would signal the whole
        // process group of the test itself.
        if (!finished && child > 0)
            ::kill(child, SIGKILL);
    });
    const TRunResult result = RunProject(project);
    // Must be set before join, or the helper would wait out its 30 seconds and then kill the child
    // itself.
    finished = true;
    // Has to come before the ASSERT below: leaving the test with a thread that is not joined would
    // end the whole program.
    helper.join();
    ASSERT_GT(child, 0);
    EXPECT_EQ(result, rrAborted);
    // The child may take a moment to disappear after the run has ended, so it gets up to five
    // seconds.
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(child); }, 5000));
}

// These actions pass arguments without a shell, so a value with blanks, quotes and shell signs
// must arrive as one argument, unchanged. The empty commit message must also stay, as an empty
// argument after -m.
TEST_F(ToolFrame, HostileValues_StayOneArgumentEach) {
    const TFakeTool svn("svn");
    // No folder part, so that the tool runs in the current folder.
    const QString hostile = QStringLiteral("a b\"c' ; rm -rf no-such-dir -x $(touch pwned)");
    TFlowProject project;
    AddVariable(project, "F", Variant(hostile));
    Add<TCommitSubversionAction>(&project, "Commit", [&](TCommitSubversionAction* a) {
        a->SetSvnApp(svn.Path());
        a->SetFolder("%F%");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(svn.Args(), QStringList({"commit", hostile, "-m", ""}));
    EXPECT_FALSE(QFileInfo::exists("pwned"));

    // Further parameters the user typed are split as typed; a value inside stays whole.
    const TFakeTool dcc("dcc32");
    TFlowProject delphi;
    AddVariable(delphi, "V", Variant(QStringLiteral("; rm -rf \"x y\"")));
    Add<TCompileDelphiAction>(&delphi, "Dcc", [&](TCompileDelphiAction* a) {
        a->SetCompiler(dcc.Path());
        a->SetProjectFile(dcc.Dir() + "p.dpr");
        // Quotes in the typed text group words and then disappear: -X"a b" becomes the single
        // argument -Xa b. The quotes and blanks that come from %V% are part of the value and
        // neither group nor split.
        a->SetAdditionalParams("-X\"a b\" %V% --dash");
    });
    ASSERT_EQ(RunProject(delphi), rrSuccess) << ErrorMessage(delphi).toStdString();
    EXPECT_EQ(dcc.Args(),
              QStringList({"-NS;", "-Xa b", "; rm -rf \"x y\"", "--dash", dcc.Dir() + "p.dpr"}));
}

// The bytes FF and FE cannot occur in valid UTF-8. What they turn into is left open; the text
// around them and the next line must survive.
TEST_F(ToolFrame, OutputThatIsNotUtf8_IsLoggedWithoutLosingTheRest) {
    const TFakeTool tool("tool", "ok \xff\xfe end\nnext\n");
    TFlowProject project;
    Add<TCmdAction>(&project, "Cmd", [&](TCmdAction* a) { a->SetCmd(tool.Path()); });
    ASSERT_EQ(RunProject(project), rrSuccess);
    const QStringList log = ToolLog(project);
    // An ASSERT, because the lines below read both entries by index.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("3|ok ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(" end")) << log[0].toStdString();
    EXPECT_EQ(log[1], "3|next");
}

} // namespace
