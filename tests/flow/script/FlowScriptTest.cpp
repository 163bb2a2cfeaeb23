// The project script against the real flow engine: hooks, "ActiveProject", the declared
// classes, failures and script functions. Projects are built in memory and run
// synchronously.

#include "flow/script/FlowScript.h"

#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionIni.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/ActionStackQueue.h"
#include "flow/actions/FlowActions.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

// Runs project scripts inside the flow engine and checks what hooks, main body and script
// functions do to actions, variables, messages and the run's result. The test action carries a C++
// callback for its work and a Payload property that is declared to scripts. The fixture installs
// the script engine, registers the action classes and holds one project per test; a test adds
// actions, sets the script, prepares and then starts. Preparing compiles the script and runs its
// main body, so some tests need no start at all.
class TScriptTestAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString Payload READ Payload WRITE SetPayload)
    Q_CLASSINFO("ScriptProperties", "Payload: String")
public:
    explicit TScriptTestAction(QObject* owner = nullptr) : TFlowAction(owner) {}
    // May stay empty, and then Execute does nothing and succeeds. An exception thrown from it
    // makes the action fail.
    std::function<void()> Work;
    QString Payload() const { return m_payload; }
    void SetPayload(const QString& v) { m_payload = v; }
    void Execute() override {
        if (Work)
            Work();
    }
    QString GetCaption() const override { return QStringLiteral("Script test"); }

private:
    QString m_payload;
};

namespace {

class FlowScript : public ::testing::Test {
protected:
    TFlowProject project;

    void SetUp() override {
        // Has to come before the first PrepareRun, which creates the project's script object.
        InstallProjectScriptEngine();
        RegisterFlowActions();
        // Registered here too, in case the start-up registration does not list them yet.
        RegisterAction<TForLoopAction>();
        RegisterAction<TIniIteratorAction>();
        RegisterAction<TDefineStackQueueAction>();
        RegisterAction<TSwitchAction>();
        RegisterAction<TScriptTestAction>();
        project.SetUseScript(true);
        // Start returns only when the run is over, so tests can read results and statuses right
        // after it.
        project.SetSynchronous(true);
    }
    // Undoes the installation in SetUp, so that no engine is left behind for tests outside this
    // fixture.
    void TearDown() override { SetProjectScriptFactory(nullptr); }

    // The display name is also the first part of the hook names: an action called Copy1 is served
    // by Copy1BeforeExecute, Copy1AfterExecute and Copy1OnException.
    TScriptTestAction* AddAction(const QString& name) {
        auto* a = new TScriptTestAction;
        a->SetDisplayName(name);
        a->SetEnabled(true);
        project.AddAction(a);
        return a;
    }
    void AddVariable(const QString& name) {
        TFlowVariable* v = project.Variables()->Add();
        v->SetVariableName(name);
    }
    Variant Value(const QString& name) { return project.VariableByName(name)->GetValue(); }
    // Splits the text at line breaks, because the project keeps its script as a list of lines.
    void SetScript(const char* text) { project.SetScript(QString::fromUtf8(text).split('\n')); }
    // The order matters: PrepareRun compiles the script and runs the main body, and only then can
    // Start call the hooks. A failure in the first step is thrown to the caller, while one during
    // the run shows in LastResult.
    void PrepareAndRun() {
        project.PrepareRun();
        project.Start();
    }
    QStringList MessageTexts() {
        QStringList out;
        for (const TFlowMessage& m : project.Messages())
            out << m.Text;
        return out;
    }
};

// The counts live in script variables, and Store copies all five to project variables after every
// change. The project variables therefore show the counts of the current preparation, not a sum
// over several runs.
const char* const CountingScript = R"(
var Starts, Befores, Afters, Failures, Finishes: Integer;

procedure Store;
begin
  ActiveProject.VariableByName('Starts').Value := Starts;
  ActiveProject.VariableByName('Befores').Value := Befores;
  ActiveProject.VariableByName('Afters').Value := Afters;
  ActiveProject.VariableByName('Failures').Value := Failures;
  ActiveProject.VariableByName('Finishes').Value := Finishes;
end;

procedure OnFinished;
begin
  Inc(Finishes);
  Store;
end;

procedure OnStart;
begin
  Inc(Starts);
  Store;
end;

procedure copy1beforeexecute;
begin
  Inc(Befores);
  Store;
end;

procedure Copy1AfterExecute;
begin
  Inc(Afters);
  Store;
end;

procedure BadAfterExecute;
begin
  Inc(Afters);
  Store;
end;

procedure BadOnException;
begin
  Inc(Failures);
  Store;
end;

begin
end.)";

TEST_F(FlowScript, Hooks_AreCalledAndCountedFreshForEveryRun) {
    for (const char* v : {"Starts", "Befores", "Afters", "Failures", "Finishes"})
        AddVariable(QString::fromLatin1(v));
    AddAction(QStringLiteral("Copy1"));
    TScriptTestAction* bad = AddAction(QStringLiteral("Bad"));
    // Lets the run go on to rrSuccess although this action throws; its failure shows only in the
    // Failures count.
    bad->SetIgnoreFailure(true);
    bad->Work = [] { throw Exception(QStringLiteral("broken")); };
    SetScript(CountingScript);
    // If the script variables survived from the first pass, the second would find 2 in each
    // counter.
    for (int run = 0; run < 2; ++run) {
        PrepareAndRun();
        EXPECT_EQ(project.LastResult(), rrSuccess);
        // The main body runs in every preparation, so the counts start at zero each time.
        EXPECT_EQ(Value(QStringLiteral("Starts")).ToInt(), 1);
        // Only Copy1 has a before hook, and the script spells it in lower case, so a count of 1
        // also shows that the name match ignores case.
        EXPECT_EQ(Value(QStringLiteral("Befores")).ToInt(), 1);
        EXPECT_EQ(Value(QStringLiteral("Afters")).ToInt(),
                  1); // a failed action has no AfterExecute
        EXPECT_EQ(Value(QStringLiteral("Failures")).ToInt(), 1);
        EXPECT_EQ(Value(QStringLiteral("Finishes")).ToInt(), 1);
    }
}

TEST_F(FlowScript, EmptyScript_CompilesAndRunsWithoutHooks) {
    AddAction(QStringLiteral("Copy1"));
    project.SetScript({});
    PrepareAndRun();
    EXPECT_EQ(project.LastResult(), rrSuccess);
    EXPECT_TRUE(MessageTexts().contains(QStringLiteral("Project: Succesfully executed.")));
}

TEST_F(FlowScript, ActiveProject_ReachesActionsVariablesAndMessages) {
    AddVariable(QStringLiteral("Out"));
    TScriptTestAction* a = AddAction(QStringLiteral("First"));
    AddAction(QStringLiteral("Second"));
    // Out is put together from the count 2, the name First, its next action Second, and Second
    // again, found as 'second' without regard to case. The cast to TScriptTestAction is needed to
    // reach Payload. First has no previous action and 'missing' is not found, so Enabled is set to
    // True; otherwise the action would not run and its after hook could not add the message.
    SetScript(R"(
procedure OnStart;
var A: TFlowAction;
begin
  A := ActiveProject.ActionByIndex(0);
  ActiveProject.VariableByName('Out').Value := IntToStr(ActiveProject.ActionsCount) + ' ' +
    A.DisplayName + ' ' + A.NextAction.DisplayName + ' ' + A.GetProject.ActionByName('second').DisplayName;
  TScriptTestAction(A).Payload := 'set by script';
  if ActiveProject.FindVariable('missing') = nil then
    A.Enabled := A.PreviousAction = nil;
end;
// The run empties the message list after OnStart, so the message comes from a later hook.
procedure FirstAfterExecute;
begin
  ActiveProject.AddMessage(mtInfo, 'hello');
end;
begin end.)");
    PrepareAndRun();
    EXPECT_EQ(project.LastResult(), rrSuccess);
    EXPECT_EQ(Value(QStringLiteral("Out")).ToString(), QStringLiteral("2 First Second Second"));
    EXPECT_EQ(a->Payload(), QStringLiteral("set by script"));
    // The message list shows the source in front of the text, so 'hello' from the script appears
    // as "Script: hello".
    EXPECT_TRUE(MessageTexts().contains(QStringLiteral("Script: hello")));
}

TEST_F(FlowScript, ReadOnlyActionProperty_IsACompileError) {
    AddAction(QStringLiteral("A"));
    // The expected position 1:7 is the start of the statement: "begin " takes six columns, so
    // ActiveProject begins at column 7.
    SetScript("begin ActiveProject.ActionByIndex(0).DisplayName := 'x' end.");
    try {
        project.PrepareRun();
        // Reached only if PrepareRun returns without throwing, which would mean that the script
        // was accepted.
        FAIL() << "prepared";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Compiling failed\r\n[Error] (1:7): Property "
                                              "'DisplayName' is read only\r\n"));
    }
}

TEST_F(FlowScript, MainBodyFailure_IsExecuteFailedWithPosition) {
    // The %2 has the form of a QString::arg placeholder. It must come out unchanged, so the
    // script's own text may not be treated as a format.
    SetScript(
        "procedure P;\nbegin\n  ActiveProject.RaiseException('stop %2 here');\nend;\nbegin\n  "
        "P;\nend.");
    try {
        project.PrepareRun();
        FAIL() << "prepared";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Execute failed\r\nstop %2 here at 1.1"));
    }
}

TEST_F(FlowScript, FailingHook_FailsTheActionWithTheScriptFunctionText) {
    TScriptTestAction* a = AddAction(QStringLiteral("Copy1"));
    // The hook fails before the action's own work. IgnoreFailure is not set here, so the action's
    // error becomes the result of the run.
    SetScript("procedure Copy1BeforeExecute; begin raise Exception.Create('nope') end; begin end.");
    PrepareAndRun();
    EXPECT_EQ(project.LastResult(), rrError);
    EXPECT_EQ(a->Status(), asError);
    EXPECT_TRUE(MessageTexts().contains(
        QStringLiteral("Copy1: Error nope in script function Copy1BeforeExecute.")));
}

TEST_F(FlowScript, FailingOnStart_EndsTheRunAsError) {
    TScriptTestAction* a = AddAction(QStringLiteral("A"));
    // 'x' is not a number, so StrToInt raises inside OnStart. The run then ends before its first
    // action, which keeps the status asNotRun.
    SetScript("procedure OnStart; begin StrToInt('x') end; begin end.");
    PrepareAndRun();
    EXPECT_EQ(project.LastResult(), rrError);
    EXPECT_EQ(a->Status(), asNotRun);
}

TEST_F(FlowScript, ActionNameWithBlanks_HasNoHooks) {
    AddVariable(QStringLiteral("Called"));
    // A script identifier cannot contain a blank. The script still offers Copy1BeforeExecute, to
    // show that the blank is not simply dropped to find a match.
    AddAction(QStringLiteral("Copy 1"));
    SetScript(
        "procedure Copy1BeforeExecute; begin ActiveProject.VariableByName('Called').Value := 1 end;"
        " begin end.");
    PrepareAndRun();
    EXPECT_EQ(project.LastResult(), rrSuccess);
    EXPECT_TRUE(Value(QStringLiteral("Called")).IsEmpty());
}

TEST_F(FlowScript, SystemVariableWithGetter_IgnoresWrittenValue) {
    // No script is set yet, so this call only provides the engine. The two variables must be
    // declared there before a script that uses them is compiled.
    project.PrepareRun(); // creates the project's script object
    auto* script = dynamic_cast<TFlowProjectScript*>(project.ScriptEngine());
    ASSERT_NE(script, nullptr);
    script->Engine().AddVariable(QStringLiteral("SysDate"), QStringLiteral("TFlowVariable"));
    script->Engine().AddVariable(QStringLiteral("Seen"), QStringLiteral("String"));
    TFlowVariable* date = project.SystemVariables()->FindByName(QStringLiteral("Date"));
    ASSERT_NE(date, nullptr);
    // Hands the script the variable object itself, so the assignment in the script goes to the
    // project's real Date variable.
    script->Engine().SetVariable(QStringLiteral("SysDate"), date);
    SetScript("begin SysDate.Value := 'not a date'; Seen := VarToStr(SysDate.Value) end.");
    project.PrepareRun();
    // The script reads the value after writing to it, so equality with the getter's answer shows
    // that the written text had no effect.
    EXPECT_EQ(script->Engine().GetVariable(QStringLiteral("Seen")).ToString(),
              date->GetValue().ToString());
    EXPECT_NE(script->Engine().GetVariable(QStringLiteral("Seen")).ToString(),
              QStringLiteral("not a date"));
}

TEST_F(FlowScript, ScriptFunction_AnswersItsResultOrTheFailureText) {
    SetScript("function Twice(n: Integer): Integer; begin Result := n * 2 end;\n"
              "function Fails: String; begin raise EConvertError.Create('bad') end;\n"
              "begin end.");
    project.PrepareRun();
    // Functions can be called once the script is prepared, without a run. The name is matched
    // without regard to case, and 21 gives 42.
    EXPECT_EQ(CallProjectScriptFunction(&project, QStringLiteral("twice"), {Variant(21)}).ToInt(),
              42);
    // A function that the script does not have gives an empty value and no exception.
    EXPECT_TRUE(CallProjectScriptFunction(&project, QStringLiteral("Missing")).IsEmpty());
    try {
        CallProjectScriptFunction(&project, QStringLiteral("Fails"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error bad in script function Fails."));
    }
}

// The registry's action classes are script classes with their declared properties; the
// enumerations those use are declared with their value names.
TEST_F(FlowScript, RegisteredActionClasses_ExposeTheirScriptProperties) {
    auto* loop = new TForLoopAction;
    loop->SetDisplayName(QStringLiteral("Loop"));
    project.AddAction(loop);
    auto* ini = new TIniIteratorAction;
    ini->SetDisplayName(QStringLiteral("Ini"));
    project.AddAction(ini);
    auto* define = new TDefineStackQueueAction;
    define->SetDisplayName(QStringLiteral("Jobs"));
    project.AddAction(define);
    // The main body sets the properties during PrepareRun, so the C++ objects can be checked
    // without starting the project. EndValue is computed from StartValue, which covers reading as
    // well as writing. ListType changes only if it is ltStack at first, so the final ltQueue also
    // depends on the enumeration value being read correctly.
    SetScript(R"(
var L: TForLoopAction;
begin
  L := TForLoopAction(ActiveProject.ActionByName('Loop'));
  L.EndValue := L.StartValue + 7;
  L.AssignToVar := 'Counter';
  TIniIteratorAction(ActiveProject.ActionByName('Ini')).Mode := imKeys;
  with TDefineStackQueueAction(ActiveProject.ActionByName('Jobs')) do
    if ListType = ltStack then ListType := ltQueue;
end.)");
    project.PrepareRun();
    EXPECT_EQ(loop->EndValue(), loop->StartValue() + 7);
    EXPECT_EQ(loop->AssignToVar(), QStringLiteral("Counter"));
    EXPECT_EQ(ini->Mode(), imKeys);
    EXPECT_EQ(define->ListType(), ltQueue);

    // Action 0 is the loop, not a switch, but the cast never runs: writing the read-only property
    // is already rejected when the script is compiled.
    SetScript("begin TSwitchAction(ActiveProject.ActionByIndex(0)).CaseExecuted := True end.");
    try {
        project.PrepareRun();
        FAIL() << "prepared";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Property 'CaseExecuted' is read only")));
    }
}

// The script's Abort (and the debugger's stop) end the run as aborted, not as a script error.
TEST_F(FlowScript, AbortInHook_AbortsTheRun) {
    AddAction(QStringLiteral("A"));
    // Abort is called in the before hook, and the result must be rrAborted where an ordinary
    // exception in the same place gives rrError.
    SetScript("procedure ABeforeExecute; begin Abort end; begin end.");
    PrepareAndRun();
    EXPECT_EQ(project.LastResult(), rrAborted);
}

// Aborting a run whose script spins in a loop without statements ends the run.
TEST_F(FlowScript, AbortDuringAnEmptyScriptLoop_AbortsTheRun) {
    AddAction(QStringLiteral("A"));
    SetScript("procedure ABeforeExecute; begin while True do begin end end; begin end.");
    // With a synchronous run, Start would not return from the endless loop and RequestAbort could
    // never be called.
    project.SetSynchronous(false);
    project.PrepareRun();
    project.Start();
    // Gives the run time to enter the loop, so that the abort meets a script that is already
    // spinning.
    QThread::msleep(50);
    project.RequestAbort();
    // The result is read only after the project is no longer busy. The limit of ten seconds turns
    // a script that ignores the abort into a test failure instead of an endless wait.
    ASSERT_TRUE(WaitUntil([&] { return !project.Busy(); }, 10000)) << "the script did not stop";
    EXPECT_EQ(project.LastResult(), rrAborted);
}

} // namespace

#include "FlowScriptTest.moc"
