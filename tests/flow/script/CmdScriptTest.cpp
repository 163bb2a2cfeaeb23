// Project scripts run by the console runner: the built OrvaneFlowCmd program (which installs
// the script engine) and its run routine in process with a test action class.

#include "flow/script/FlowScript.h"

#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"
#include "runners/CmdRunner.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

// Runs project files whose scripts count their hook calls in persistent variables, then reads the
// counters back from disk. ProjectText builds the file text, Write puts it in the fixture's
// temporary directory, the built program or RunFromCommandLine runs it, and Counter loads the
// project anew to get the values. The action class does nothing or throws, depending on its Fail
// property, which lets a project file choose between a succeeding and a failing action.
class TCmdScriptAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(bool Fail READ Fail WRITE SetFail)
public:
    using TFlowAction::TFlowAction;
    bool Fail() const { return m_fail; }
    void SetFail(bool v) { m_fail = v; }
    void Execute() override {
        if (m_fail)
            throw Exception(QStringLiteral("failed on purpose"));
    }
    QString GetCaption() const override { return QStringLiteral("Cmd script test"); }

private:
    bool m_fail = false;
};

namespace {

// Makes a quoted string literal in which each inner quote is doubled: Bump('Starts') becomes
// 'Bump(''Starts'')'.
QByteArray Quoted(const QString& line) {
    QString s = line;
    return "'" + s.replace(QLatin1String("'"), QLatin1String("''")).toUtf8() + "'";
}

// A project file with persistent counters, a script and the given actions.
QByteArray ProjectText(const QStringList& counters, const QString& script, const QByteArray& body) {
    // Each counter starts from a default of 0, so the first Bump leaves 1.
    QByteArray text = "object TFlowProject\r\n  Variables = <";
    for (const QString& c : counters)
        text += "\r\n    item\r\n      VariableName = '" + c.toUtf8() +
                "'\r\n      Persistent = True\r\n      DefaultValue = 0\r\n    end";
    text += ">\r\n  Script.Strings = (";
    const QStringList lines = script.split(QLatin1Char('\n'));
    // The closing parenthesis goes behind the last line. Splitting an empty script still gives one
    // empty line, so the list is closed in that case too.
    for (int k = 0; k < lines.size(); ++k)
        text += "\r\n    " + Quoted(lines[k]) + (k + 1 == lines.size() ? ")" : "");
    text +=
        "\r\n  History = False\r\n  WriteLog = False\r\n  UseScript = True\r\n" + body + "end\r\n";
    return text;
}

class CmdScript : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        // The file object closes when the function returns, which flushes the text before a run
        // opens the path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // The counters as the project's variables file keeps them after the runs.
    QString Counter(const QString& path, const QString& name) {
        // A new project object is loaded, so the value comes from what the run saved and not from
        // the memory of the project that ran. The name must be one of the project's variables, as
        // the result is used without a check.
        TFlowProject project;
        project.SetFileName(path);
        project.LoadFromFile();
        return project.VariableByName(name)->GetValue().ToString();
    }
};

// Bump adds to the project variable itself, so the count carries on from the saved value. Hooks
// are found by name, an action's display name plus the event; the lower-case copy1beforeexecute
// also covers that case does not matter.
const char* const Counting = R"(procedure Bump(const Name: String);
begin
  with ActiveProject.VariableByName(Name) do
    Value := Value + 1;
end;
procedure OnStart; begin Bump('Starts'); ShowMessage('started') end;
procedure copy1beforeexecute; begin Bump('Befores') end;
procedure Copy1AfterExecute; begin Bump('Afters') end;
procedure Copy2AfterExecute; begin Bump('Afters') end;
procedure Copy2OnException; begin Bump('Failures') end;
procedure OnFinished; begin Bump('Finishes') end;
begin
end.)";

TEST_F(CmdScript, BuiltProgram_RunsTheScriptHooks) {
    const QString path =
        Write("hooks.ovproj", ProjectText({"Starts", "Finishes"}, QString::fromUtf8(Counting), ""));
    // The second run has to start from the saved 1 to reach 2; a counter that was not kept would
    // end at 1.
    for (int run = 1; run <= 2; ++run) {
        QProcess process;
        process.start((BinDir() + QStringLiteral("/OrvaneFlowCmd")), {path});
        // Ends the program's standard input, so that a read from it cannot wait for the test.
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAllStandardOutput().contains("started"));
    }
    EXPECT_EQ(Counter(path, QStringLiteral("Starts")), QStringLiteral("2"));
    EXPECT_EQ(Counter(path, QStringLiteral("Finishes")), QStringLiteral("2"));
}

TEST_F(CmdScript, BuiltProgram_ScriptThatDoesNotCompileExitsOne) {
    // The script uses x without declaring it, which is what makes the compilation fail.
    const QString path =
        Write("bad.ovproj", ProjectText({}, QStringLiteral("begin x := 1 end."), ""));
    QProcess process;
    process.start((BinDir() + QStringLiteral("/OrvaneFlowCmd")), {path});
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
}

TEST_F(CmdScript, RunRoutine_CountsEveryHook) {
    // The engine and the action class must be in place before the run, since the project file
    // names the class and the script has hooks for its objects.
    InstallProjectScriptEngine();
    RegisterAction<TCmdScriptAction>();
    // Copy1 succeeds and Copy2 throws. IgnoreFailure on Copy2 lets the run still return 0.
    const QByteArray actions =
        "  object TCmdScriptAction\r\n    Enabled = True\r\n    DisplayName = 'Copy1'\r\n"
        "    BreakPoint = False\r\n  end\r\n"
        "  object TCmdScriptAction\r\n    Enabled = True\r\n    DisplayName = 'Copy2'\r\n"
        "    IgnoreFailure = True\r\n    BreakPoint = False\r\n    Fail = True\r\n  end\r\n";
    const QString path =
        Write("inproc.ovproj", ProjectText({"Starts", "Befores", "Afters", "Failures", "Finishes"},
                                           QString::fromUtf8(Counting), actions));
    EXPECT_EQ(RunFromCommandLine({path}), 0);
    // The factory is shared by the whole process, so it is taken away before the counters are read
    // and other tests run.
    SetProjectScriptFactory(nullptr);
    EXPECT_EQ(Counter(path, QStringLiteral("Starts")), QStringLiteral("1"));
    EXPECT_EQ(Counter(path, QStringLiteral("Befores")), QStringLiteral("1"));
    EXPECT_EQ(Counter(path, QStringLiteral("Afters")), QStringLiteral("1")); // Copy2 failed
    EXPECT_EQ(Counter(path, QStringLiteral("Failures")), QStringLiteral("1"));
    EXPECT_EQ(Counter(path, QStringLiteral("Finishes")), QStringLiteral("1"));
}

} // namespace

#include "CmdScriptTest.moc"

TEST_F(CmdScript, ParallelRuns_EveryRunsValueIsKept) {
    // Each run marks its own persistent variable while the others run: a run may not write
    // back the values it read at its start over another run's marks.
    constexpr int Runs = 16;
    QStringList seen;
    for (int i = 0; i < Runs; ++i)
        seen << QStringLiteral("Seen%1").arg(i);
    // The slot number picks the variable: RUN_SLOT 3 sets Seen3. The sleep holds each run open
    // after its mark, so that the runs overlap and save close together.
    const QString path =
        Write("parallel.ovproj", ProjectText(seen, QStringLiteral(R"(procedure OnStart;
begin
  ActiveProject.VariableByName('Seen' + GetEnvironmentVariable('RUN_SLOT')).Value := 1;
  Sleep(300);
end;
begin
end.)"),
                                             ""));
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < Runs; ++i) {
        auto process = std::make_unique<QProcess>();
        // Starts from the test's own environment, so the program keeps the settings it needs and
        // only the slot is added.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUN_SLOT"), QString::number(i));
        process->setProcessEnvironment(env);
        process->start(BinDir() + QStringLiteral("/OrvaneFlowCmd"), {path});
        process->closeWriteChannel();
        processes.push_back(std::move(process));
    }
    // Waiting begins only after all the programs are started; waiting inside the first loop would
    // run them one after another.
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    }
    // The counters are read once every run has ended, so a mark that a later save overwrote shows
    // up as a value other than 1.
    for (const QString& name : seen)
        EXPECT_EQ(Counter(path, name), QStringLiteral("1")) << name.toStdString();
}
