// Fixture projects run by OrvaneFlowCmd; each keeps history with its log, so the run's status
// and every log line are read back from the history database the program wrote.

#include "core/qzIniUtils.h"
#include "core/qzSQLite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the command-line program as a child process on fixture projects and gathers what it
// produced into one result. Each test gets its own temporary folder, filled with copies of the
// projects, and the program's data folders are redirected there through environment variables.
// After the process ends, the newest matching row of the history database supplies the status and
// the log, which the tests compare line by line. The exit code and the recorded status are
// separate: stopped and aborted runs also exit with 0, and only the status tells them apart.
struct TCmdRun {
    // Stays -1 if the process crashed or did not end normally, a value no test here expects.
    int exitCode = -1;
    QByteArray out, err;
    // Stays -1 when no history row was read. The tests expect 0 for a run that reached its end, 1
    // for a stopped one and 2 for an aborted one.
    int status = -1;
    QString triggeredBy;
    // The recorded log without its line ends. A message that itself holds line breaks takes up
    // several entries.
    QStringList log;
};

// GoogleTest builds a new fixture object for each test, so databases, ini files and saved projects
// never carry over from one test to the next.
class ActionsCmd : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        const QDir fixtures((FixturesDir() + QStringLiteral("/actions")));
        // The projects are copied because some of them write next to themselves, such as data.ini,
        // saved.ini or copy.ovproj. The originals stay as they are, and a second test run starts
        // from the same state.
        for (const QString& name : fixtures.entryList({QStringLiteral("*.ovproj")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), m_dir.filePath(name)));
        QDir().mkpath(Common());
        QDir().mkpath(m_dir.filePath(QStringLiteral("user")));
    }

    QString Common() const { return m_dir.filePath(QStringLiteral("common")); }
    // Must match the place where the program creates its history below the common data folder.
    // With a different path, Run would find no file and the status would stay -1.
    QString Database() const { return Common() + QStringLiteral("/OrvaneFlow/OVLog.sqlite"); }
    // Ends with a slash, so expected texts can put a file name straight after it.
    QString Dir() const { return m_dir.path() + QLatin1Char('/'); }

    // Runs the fixture; the history row read back is the latest one recorded under
    // recordedAs (the fixture's own path unless the run saved itself elsewhere).
    TCmdRun Run(const QString& fixture, const QString& recordedAs = QString()) {
        QProcess process;
        // Starts from the full system environment and overrides two entries. An environment
        // holding only those two would take away what the child may need to start, such as library
        // search paths.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), Common());
        env.insert(QStringLiteral("ORVANEFLOW_USER_APPDATA"), m_dir.filePath("user"));
        process.setProcessEnvironment(env);
        process.setProgram((BinDir() + QStringLiteral("/OrvaneFlowCmd")));
        process.setArguments({m_dir.filePath(fixture)});
        process.start();
        // Closes the child's standard input, so a read there meets the end of input instead of
        // waiting for someone to type.
        process.closeWriteChannel();
        // Waits up to 60 seconds. EXPECT is needed here because the fatal ASSERT form cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(process.waitForFinished(60000));
        TCmdRun r;
        // After a crash exitCode() has no useful meaning, so the result is forced to -1 and cannot
        // pass for a clean 0.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        // Without a database the result keeps status -1 and an empty log, which makes the caller's
        // comparison fail.
        if (!m_readHistory || !QFile::exists(Database()))
            return r;
        try {
            // The history stores the project under its full path, so the plain fixture name is
            // expanded before the lookup.
            ReadHistory(r, m_dir.filePath(recordedAs.isEmpty() ? fixture : recordedAs));
        } catch (const Exception& e) {
            // Reports the exception as a test failure, yet the exit code and the output collected
            // so far still reach the caller.
            ADD_FAILURE() << "history unreadable: " << e.what();
        }
        return r;
    }

    // Fills the status, the trigger and the log of the given result. If no row matches, they keep
    // the values they had.
    void ReadHistory(TCmdRun& r, const QString& projectName) {
        TSQLiteDatabase db;
        db.Open(Database(), false);
        // Newest row first, and only one step is taken. This matters when a path has several runs:
        // copy.ovproj is recorded once by the project that saved itself under that name and again
        // when the copy is run.
        TSQLiteStatement q(db,
                           QStringLiteral("SELECT h.Status, h.TriggeredBy, h.Log FROM History h "
                                          "JOIN Projects p ON p.Id = h.Project "
                                          "WHERE p.ProjectName = :Name ORDER BY h.Id DESC"));
        // Bound as a parameter, so a quote in the temporary path cannot break the statement.
        q.Bind(QStringLiteral(":Name"), Variant(projectName));
        if (q.Step()) {
            r.status = q.Column(0).ToInt();
            r.triggeredBy = q.Column(1).ToString();
            const QString log = q.Column(2).ToString();
            // Each recorded line ends with a line break, the last one included; the split below
            // depends on that.
            EXPECT_TRUE(log.isEmpty() || log.endsWith(QStringLiteral("\r\n")));
            // "a\r\nb\r\n" splits into "a", "b" and an empty string, and removeLast drops that
            // last piece. An empty log splits into one empty string, so it ends as an empty list.
            r.log = log.split(QStringLiteral("\r\n"));
            r.log.removeLast();
        }
    }

    // Puts the test's own folder in place of {dir}, since the temporary path differs on every run.
    // Each line is copied first because replace changes the string it is called on.
    QStringList Expand(const QStringList& lines) const {
        QStringList out;
        for (const QString& line : lines)
            out << QString(line).replace(QStringLiteral("{dir}"), Dir());
        return out;
    }

    // A test that damages the database on purpose sets this to false, so that Run does not try to
    // open it.
    bool m_readHistory = true;
    // Qt replaces the XXXXXX with characters that make the name unique, and removes the folder
    // when the fixture is destroyed. As a member it exists before SetUp runs.
    QTemporaryDir m_dir{TestScratchDir() + QStringLiteral("/cmd-XXXXXX")};
};

TEST_F(ActionsCmd, Branching_IfElseSwitchAndCaseMatchingRules) {
    const TCmdRun r = Run(QStringLiteral("branching.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    // Standard output carries just the greeting; the log lines go to the history and are not
    // echoed here.
    EXPECT_EQ(r.out, QByteArray("Starting OrvaneFlow command line utility\n"));
    EXPECT_EQ(r.status, 0);
    // A run started from the command line records no trigger.
    EXPECT_TRUE(r.triggeredBy.isEmpty());
    // Three cases run for the single value 2, so a match does not end the switch and later cases
    // are still tested.
    EXPECT_EQ(
        r.log,
        (QStringList{"[OK]IfTrue: %N% > 1 returns true.", "[OK]DefInIf: InIf defined.",
                     "[OK]DefElseRan: ElseRan defined.", "[OK]Switch1: Switch %N% results to 2.",
                     "[OK]Case1: Executed.", "[OK]DefC1: C1 defined.", "[OK]Case2: Executed.",
                     "[OK]DefC2: C2 defined.", "[OK]Case4: Executed.", "[OK]DefC4: C4 defined.",
                     "[OK]Switch2: Switch 'abc' results to abc.",
                     "[OK]DefElseText: ElseText defined."}));
}

TEST_F(ActionsCmd, Loops_BreakAtSeveralDepthsAndIteratorRerunAfterBreak) {
    const TCmdRun r = Run(QStringLiteral("loops.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0);
    // A loop logs its line before the children of that pass. After Break1 no third pass of For1
    // follows. Break2 leaves with an error line that has no text, and For2 goes on to its second
    // pass, where Iter starts again from "a" and reaches "c": the interrupted iteration left no
    // position behind. In While1 the expression W + 1 returns 1 and then 2, so W began at 0.
    // Sleep1 shows that the project continues after the last break.
    EXPECT_EQ(r.log, (QStringList{"[OK]For1: Executed for 1.",
                                  "[OK]After1: I is defined.",
                                  "[OK]For1: Executed for 2.",
                                  "[OK]Break1: Break For1.",
                                  "[OK]After1: I is defined.",
                                  "[OK]For2: Executed for 1.",
                                  "[OK]Iter: Executed for a.",
                                  "[Error]Break2: ",
                                  "[OK]For2: Executed for 2.",
                                  "[OK]Iter: Executed for a.",
                                  "[OK]Seen: Item is defined.",
                                  "[OK]Iter: Executed for b.",
                                  "[OK]Seen: Item is defined.",
                                  "[OK]Iter: Executed for c.",
                                  "[OK]Seen: Item is defined.",
                                  "[OK]While1: Executed for 1.",
                                  "[OK]Inc: Expression %W% + 1 returns 1.",
                                  "[OK]While1: Executed for 2.",
                                  "[OK]Inc: Expression %W% + 1 returns 2.",
                                  "[OK]Break3: Break While1.",
                                  "[OK]Sleep1: Sleep 20"}));
}

TEST_F(ActionsCmd, Errors_TryCatchFinallyCatchRaiseStopAbortAndExportLayout) {
    const TCmdRun r = Run(QStringLiteral("errors.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0);
    // What is logged before the export takes place. Stop1 and Abort1 both fail inside a Try, and
    // the actions after each Try still run, so neither ends the project here. The same list later
    // serves to rebuild the exported text.
    const QStringList before{"[Error]Raise1: x.txt",
                             "[Error]Try1: x.txt",
                             "[OK]Catch1: x.txt catched.",
                             "[OK]DefCaught: Caught defined.",
                             "[OK]DefFin1: Fin1 defined.",
                             "[OK]Stop1: Stop!",
                             "[Error]Stop1: ",
                             "[Error]Try2: ",
                             "[OK]DefFin2: Fin2 defined.",
                             "[Error]Abort1: Operation aborted",
                             "[Error]Try3: Operation aborted",
                             "[OK]Catch3: Operation aborted catched.",
                             "[OK]DefAbortCaught: AbortCaught defined."};
    // The export: the lines so far with seven-character prefixes, the separator and the
    // variables (project variables, then run-time ones).
    QString exported;
    // Works on a copy of each line, because replace edits in place and the original list is needed
    // again below. "[Error]Raise1: x.txt" becomes "error: Raise1: x.txt", and the "ok:" prefix is
    // padded with spaces to the same width.
    for (QString line : before)
        exported += line.replace(QStringLiteral("[OK]"), QStringLiteral("ok:    "))
                        .replace(QStringLiteral("[Error]"), QStringLiteral("error: ")) +
                    QStringLiteral("\r\n");
    // A rule of 39 hyphens, then one Name=Value line per variable. Out has no value yet, and
    // neither have the four defined during the run, so nothing follows their equals signs.
    exported += QString(39, QLatin1Char('-')) + QStringLiteral("\r\n") +
                QStringLiteral("File=x.txt\r\nMsg=x.txt\r\nOut=\r\nCaught=\r\nFin1=\r\nFin2=\r\n"
                               "AbortCaught=\r\n");
    // 13 log lines, the separator and 7 variables make 21 lines. The text ends with a line break,
    // so the split gives 22 pieces, the last of them empty.
    const QStringList exportedLines = exported.split(QStringLiteral("\r\n"));
    QStringList expected = before;
    // Both actions report the whole exported text as their message, so each entry spreads over
    // many lines of the history log.
    for (const QString& source :
         {QStringLiteral("[Error]Raise2: "), QStringLiteral("[Error]Try4: ")}) {
        // Only the first line of a message carries the type and the action's name.
        expected << source + exportedLines.first();
        // Keeps the empty last piece: the message ends with a line break and the log adds its own,
        // which leaves a blank line.
        expected += exportedLines.mid(1);
    }
    expected << "[OK]Catch4: " + exportedLines.first();
    // Takes 22 - 2 = 20 pieces, without the first and without the empty last one. Here no blank
    // line appears, because the catch text continues right after the final line break.
    expected += exportedLines.mid(1, exportedLines.size() - 2);
    // The word is appended to a message that ends in a line break, so it stands on a line of its
    // own with its leading space.
    expected << " catched.";
    EXPECT_EQ(r.log, expected);
}

TEST_F(ActionsCmd, Stop_EndsStoppedWithoutClosingLineInHistory) {
    const TCmdRun r = Run(QStringLiteral("stopped.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    // With no Try around it, the stop ends the project and is recorded as 1, although the process
    // still exits with 0.
    EXPECT_EQ(r.status, 1);
    // The failure passes from Stop1 to the enclosing Group1, both times with no text after the
    // colon.
    EXPECT_EQ(r.log, (QStringList{"[OK]Stop1: Stop!", "[Error]Stop1: ", "[Error]Group1: "}));
}

TEST_F(ActionsCmd, Abort_SwallowedByIgnoringGroupThenEndsAborted) {
    const TCmdRun r = Run(QStringLiteral("aborted.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 2);
    // The first abort reaches Group1, which ignores it, so AfterSwallow still runs. The second one
    // is not ignored; it adds the "Aborted by user" line under the action that raised it and ends
    // the run with status 2.
    EXPECT_EQ(r.log,
              (QStringList{"[Error]Abort1: Operation aborted", "[Error]Group1: Operation aborted",
                           "[OK]AfterSwallow: X defined.", "[Error]Abort2: Operation aborted",
                           "[Error]Abort2: Aborted by user"}));
}

TEST_F(ActionsCmd, VariablesAndIni_ReadWriteRulesAndSavedVariables) {
    const TCmdRun r = Run(QStringLiteral("variables_ini.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0);
    // 0x1F is read as the integer 31, since 1 * 16 + 15 = 31, and the 2 stored for Flag reads as
    // True. ReadVars1 logs one line per key, in the order the keys were written, and IniIter
    // visits them in that same order. Its lines end without a full stop, unlike those of the other
    // actions, so the expected texts must keep that difference.
    EXPECT_EQ(r.log, Expand({"[OK]Def1: X defined.",
                             "[OK]Def2: Y defined.",
                             "[OK]IsDef1: x is defined.",
                             "[OK]IsDef2: TempDir is not defined.",
                             "[OK]Expr1: Expression 1+2 returns 3.",
                             "[OK]Reset1: Sec reset to Main.",
                             "[OK]Write1: Count=0x1F written to {dir}data.ini.",
                             "[OK]Write2: Flag=2 written to {dir}data.ini.",
                             "[OK]Write3: Name=abc written to {dir}data.ini.",
                             "[OK]ReadInt: 31 assigned to Hex.",
                             "[OK]ReadBool: True assigned to Flag.",
                             "[OK]ReadBoolText: False assigned to Flag.",
                             "[OK]ReadStr: dflt assigned to Txt.",
                             "[OK]ReadVars1: 0x1F assigned to Count.",
                             "[OK]ReadVars1: 2 assigned to Flag.",
                             "[OK]ReadVars1: abc assigned to Name.",
                             "[OK]SaveVars1: 7 variables written to ini.",
                             "[OK]IniIter: Executed for Count",
                             "[OK]IniIter: Executed for Flag",
                             "[OK]IniIter: Executed for Name"}));
    const QString saved = Dir() + QStringLiteral("saved.ini");
    QStringList keys;
    ReadIniSectionKeys(saved, QStringLiteral("Vars"), keys);
    // Seven names, as the SaveVars1 line reports. X and Y, defined during the run, are not among
    // them, so only the project's own variables are saved, and their order is part of the check.
    EXPECT_EQ(keys, (QStringList{"Count", "Name", "Hex", "Flag", "Txt", "Total", "Sec"}));
    // The log showed 0x1F being assigned, but the file holds the same number in decimal form.
    EXPECT_EQ(ReadIniString(saved, "Vars", "Count", QString()), QStringLiteral("31"));
    // The result of 1+2 from Expr1, which shows that values computed during the run are saved too.
    EXPECT_EQ(ReadIniString(saved, "Vars", "Total", QString()), QStringLiteral("3"));
    EXPECT_EQ(ReadIniString(saved, "Vars", "Txt", QString()), QStringLiteral("dflt"));
}

TEST_F(ActionsCmd, StackQueueFunctionsAndProjects) {
    // Save project renamed the running project, so its run is recorded under the new name.
    const TCmdRun r = Run(QStringLiteral("stack_functions.ovproj"), QStringLiteral("copy.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0);
    // Taking from an empty stack asks for the last index, 0 - 1 = -1, which explains the number in
    // that message. PopEmpty and Exec1 both fail, yet the status is 0, so neither failure ends the
    // run.
    EXPECT_EQ(r.log,
              (QStringList{"[OK]ShowV: Expression '%V%' returns a.",
                           "[OK]ShowN: Expression %N% * 10 returns 10.",
                           "[Error]PopEmpty: List index out of bounds (-1)", "[OK]Ret1: Return 42.",
                           "[OK]Func1: Result is 42.", "[OK]Call1: Function func1 executed.",
                           "[Error]Exec1: inner failure"}));
    // Saved under its new name; the copy loads and runs the same way.
    ASSERT_TRUE(QFile::exists(Dir() + QStringLiteral("copy.ovproj")));
    // This run is recorded under the same path as the first one; the newest-first query picks the
    // second row.
    const TCmdRun again = Run(QStringLiteral("copy.ovproj"));
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.status, 0);
    // Equal logs show that saving kept the actions, their order and the settings these lines
    // depend on.
    EXPECT_EQ(again.log, r.log);
}

TEST_F(ActionsCmd, Generators_RandomGuidAndScriptFunctionWithoutScript) {
    const TCmdRun r = Run(QStringLiteral("generators.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0);
    // The 38 counts the braces and hyphens of the GUID text along with its 32 digits. The quotes
    // around %G% make the inserted text a string for LEN.
    EXPECT_EQ(r.log, (QStringList{"[OK]ShowR: Expression %R% + 0 returns 0.",
                                  "[OK]GuidLength: Expression LEN('%G%') returns 38.",
                                  "[OK]RunScript1: Anything executed."}));
}

TEST_F(ActionsCmd, BadInput_PlacementAndMissingVariablesFailWithTheirMessages) {
    const TCmdRun r = Run(QStringLiteral("badinput.ovproj"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0); // every bad action ignores its failure
    const QString missing = QStringLiteral("Variable with name Nope doesn't exists.");
    // Misplaced actions fail when they run, each with a message of its own, and the project moves
    // on to the next. Catch2 logs "catched." before its error, so it handles the exception first
    // and only then looks for the variable meant to receive the text. Likewise F1 finishes with an
    // empty result before Call1 fails to store it.
    EXPECT_EQ(r.log,
              (QStringList{"[Error]Case1: Case action can only be used in switch action.",
                           "[Error]Catch1: Catch can only be used after Try.",
                           "[Error]Break1: Break can only be used in For loop or While loop.",
                           "[Error]Else1: Else can only be used after If.",
                           "[Error]Finally1: Finally can only be used after Try or Catch.",
                           "[Error]TryAlone: Only Catch or Finally can be placed after Try.",
                           "[Error]Return1: Return can only be used in Function.",
                           "[Error]Expr1: " + missing,
                           "[Error]For1: " + missing,
                           "[Error]Iter1: " + missing,
                           "[Error]Iter2: " + missing,
                           "[Error]Raise1: oops",
                           "[Error]Try1: oops",
                           "[OK]Catch2: oops catched.",
                           "[Error]Catch2: " + missing,
                           "[Error]Export1: " + missing,
                           "[Error]Random1: " + missing,
                           "[Error]Guid1: " + missing,
                           "[Error]Reset1: " + missing,
                           "[Error]ReadIni1: " + missing,
                           "[OK]WriteIni1: K=v written to " + Dir() + "bad.ini.",
                           "[Error]IniIter1: " + missing,
                           "[Error]Pop1: " + missing,
                           "[Error]Count1: " + missing,
                           "[OK]F1: Result is .",
                           "[Error]Call1: " + missing,
                           "[OK]ShowSt: Expression %St% returns 3."}));
}

TEST_F(ActionsCmd, History_UnwritableDatabase_WriteLogErrorAndRunStillEnds) {
    // The file is planted before the program starts, so its folder has to be made by hand.
    QDir().mkpath(Common() + QStringLiteral("/OrvaneFlow"));
    QFile file(Database());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // SQLite recognises a database by its header. A file of 2048 x characters has none, so opening
    // it succeeds but using it fails with the "not a database" error expected below.
    file.write(QByteArray(2048, 'x'));
    file.close();
    // Otherwise Run would open the same broken file and report a failure of its own.
    m_readHistory = false;
    const TCmdRun r = Run(QStringLiteral("stopped.ovproj"));
    // Losing the history does not change the exit code; the problem shows only on standard error.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("WriteLog error: ")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("not a database")) << r.err.constData();
    // Reported once for the whole run, not once per log line.
    EXPECT_EQ(r.err.count("WriteLog error: "), 1);
    QFile after(Database());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The file is neither replaced nor emptied: the program leaves a file it cannot use as it
    // found it.
    EXPECT_EQ(after.readAll(), QByteArray(2048, 'x'));
    EXPECT_EQ(r.out, QByteArray("Starting OrvaneFlow command line utility\n"));
}

} // namespace
