// The dialog actions in the console runner: each test saves a one-action project that keeps
// history and a persistent variable V, runs the real OrvaneFlowCmd with standard input fed by
// the test, and reads back what it printed, the run's status and log from the history and
// the value V kept.

#include "actions/system/dialogs/ActionCheckList.h"
#include "actions/system/dialogs/ActionInput.h"
#include "actions/system/dialogs/ActionMessage.h"
#include "actions/system/dialogs/ActionPromptForFile.h"
#include "actions/system/dialogs/ActionSelect.h"
#include "core/qzSQLite.h"
#include "flow/FlowProject.h"
#include "startup/EngineStartup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

// Expected outputs are compared byte for byte, so the banner's bare \n matters beside the \r\n of
// the dialog texts that follow it.
const QByteArray Banner = "Starting OrvaneFlow command line utility\n";

// The -1 defaults stay when the child didn't exit normally or left no history row, so such a run
// can't pass for status 0 or exit code 0.
struct TCmdResult {
    int exitCode = -1;
    QByteArray out;
    int status = -1;
    QStringList log;
    QString value; // V after the run
};

// GoogleTest builds a new fixture object per test, so tests don't share a folder. Several Run
// calls within one test do share it, with its history database and project file.
class DialogConsole : public ::testing::Test {
protected:
    // This process builds, saves and reloads projects itself, so it needs the engine as well as
    // the child. The parameterised suite below inherits the function and calls it again for
    // itself.
    static void SetUpTestSuite() { StartEngine(TEngineHost::Console); }

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no project is saved to an
        // unusable path.
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.filePath(QStringLiteral("common")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("user")));
    }

    QString ProjectFile() const { return m_dir.filePath(QStringLiteral("dialog.ovproj")); }

    // Saves a project of the action (named A1) beside the variable V ("old" unless told),
    // runs it with the input and closes the input.
    template <class T>
    TCmdResult Run(const std::function<void(T*)>& setup, const QByteArray& input,
                   const QString& variable = QStringLiteral("V")) {
        {
            // The block destroys this project before the child starts. What the test reads later
            // comes from a new object loaded from disk, not from state left in memory.
            TFlowProject project;
            project.SetFileName(ProjectFile());
            project.SetHistory(true);
            project.SetWriteLog(true);
            TFlowVariable* v = project.Variables()->Add();
            // A name other than "V" leaves the action's target, fixed to V below, without a
            // variable; the missing-variable test relies on that.
            v->SetVariableName(variable);
            // Only a value that outlives the child process can be seen by the reload at the end of
            // Run.
            v->SetPersistent(true);
            v->SetDefaultValue(Variant(QStringLiteral("old")));
            // The action is handed to the project through AddAction and isn't deleted here.
            auto* action = new T();
            action->SetDisplayName(QStringLiteral("A1"));
            action->SetEnabled(true);
            // Set by name because T differs from call to call. For a name that T doesn't declare,
            // Qt would just add a dynamic property, so a renamed property shows up as a failing
            // test and not as a compile error.
            action->setProperty("AssignToVar", QStringLiteral("V"));
            // Runs after the common settings, so a test can override them, and before the save, so
            // its changes reach the file the child loads.
            setup(action);
            project.AddAction(action);
            if (!m_script.isEmpty()) {
                project.SetUseScript(true);
                project.SetScript(m_script);
            }
            project.SaveToFile();
            QFile::remove(project.VariablesFileName()); // V starts as "old" in every run
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both data folders point into the temporary folder, which keeps the run out of the user's
        // own history and lets ReadHistory find the database. The rest of the environment is
        // inherited.
        env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), m_dir.filePath("common"));
        env.insert(QStringLiteral("ORVANEFLOW_USER_APPDATA"), m_dir.filePath("user"));
        process.setProcessEnvironment(env);
        process.start(BinDir() + QStringLiteral("/OrvaneFlowCmd"), {ProjectFile()});
        // The ASSERT_ macros return without a value and wouldn't compile in a function that
        // returns a result, so failures here are recorded and the run goes on.
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        // QProcess closes the channel only after the written input has gone out. The child then
        // meets end of input after the last line instead of waiting for more until the timeout.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        TCmdResult r;
        // The exit code means something only after a normal exit; a crash is reported as -1.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput();
        ReadHistory(r);
        TFlowProject after;
        after.SetFileName(ProjectFile());
        after.LoadFromFile();
        // Looks up the name given to Run, not always V. If the variable isn't found, the value
        // stays a null string.
        if (TFlowVariable* v = after.FindVariable(variable))
            r.value = v->GetValue().ToString();
        return r;
    }

    // Returns early without a database or a row and leaves the -1 status and the empty log as they
    // are.
    void ReadHistory(TCmdResult& r) {
        const QString db =
            m_dir.filePath(QStringLiteral("common")) + QStringLiteral("/OrvaneFlow/OVLog.sqlite");
        if (!QFile::exists(db))
            return;
        TSQLiteDatabase history;
        history.Open(db, false);
        // Newest row first: a test that calls Run twice adds to the same database and must get its
        // latest run.
        TSQLiteStatement q(history, QStringLiteral("SELECT Status, Log FROM History "
                                                   "ORDER BY Id DESC"));
        if (!q.Step())
            return;
        r.status = q.Column(0).ToInt();
        // Lines end with \r\n, so "a\r\nb\r\n" would leave an empty part at the end; skipping
        // empty parts gives just a and b.
        r.log = q.Column(1).ToString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir{TestScratchDir() + QStringLiteral("/dialog-cmd-XXXXXX")};
    // Stays set for later Run calls in the same test.
    QStringList m_script; // the project script, when a test gives one
};

// ---------------------------------------------------------------- Message

struct TMessageCase {
    const char* Name;
    SystemTypes::TMsgBoxButtons Buttons;
    QByteArray Input;
    const char* Prompt; // what follows the message line
    const char* Value;
    const char* Word;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const TMessageCase& c, std::ostream* os) {
    *os << c.Name;
}

class DialogConsoleMessage : public DialogConsole,
                             public ::testing::WithParamInterface<TMessageCase> {};

// Each case checks three traces of one answer: the prompt printed, the value stored in V as text,
// and the word in the log. For "y\n" on a yes/no box these are the (Y/N) prompt, "1" and "yes".
TEST_P(DialogConsoleMessage, AnswerGivesValueAndResultWord) {
    const TMessageCase& c = GetParam();
    const TCmdResult r = Run<TMessageAction>(
        [&](TMessageAction* a) {
            a->SetMsg(QStringLiteral("Go on?"));
            a->SetButtons(c.Buttons);
        },
        c.Input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Banner + c.Prompt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QString::fromLatin1(c.Value));
    EXPECT_EQ(r.log, QStringList{QStringLiteral("[OK]A1: Message returned %1.").arg(c.Word)});
}

using namespace SystemTypes;
const char* const YesNo = "Question:\r\nGo on?\r\n(Y/N): ";
const char* const OkCancel = "Question:\r\nGo on?\r\n(Ok/Cancel): ";
const char* const Info = "Info: Go on?\r\n";

// Only the exact short answer counts, in either case: "Y" and "oK" give 1, while "yes" and "o"
// fall to the negative answer, as do an empty line and the end of input. A plain message gives 0
// with the word ok.
const TMessageCase MessageCases[] = {
    {"YesLower", mbbYesNo, "y\n", YesNo, "1", "yes"},
    {"YesUpper", mbbYesNo, "Y\r\n", YesNo, "1", "yes"},
    {"YesSpelledOut", mbbYesNo, "yes\n", YesNo, "0", "no"},
    {"No", mbbYesNo, "n\n", YesNo, "0", "no"},
    {"EmptyLine", mbbYesNo, "\n", YesNo, "0", "no"},
    {"EndOfInput", mbbYesNo, "", YesNo, "0", "no"},
    {"Ok", mbbOKCancel, "oK\n", OkCancel, "1", "ok"},
    {"NotOk", mbbOKCancel, "o\n", OkCancel, "0", "cancel"},
    {"PlainMessage", mbbOK, "", Info, "0", "ok"},
    // Possible through the script: acts as a plain message.
    {"YesNoCancelIsPlain", mbbYesNoCancel, "y\n", Info, "0", "ok"},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, DialogConsoleMessage, ::testing::ValuesIn(MessageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The yes/no buttons and the waiting "y" must have no effect: no prompt appears, V keeps "old" and
// nothing is logged. The text still has %V% replaced by the variable's value.
TEST_F(DialogConsole, Message_NoDialogPrintsOnlyTheInfoLine) {
    const TCmdResult r = Run<TMessageAction>(
        [](TMessageAction* a) {
            a->SetMsg(QStringLiteral("Hello %V%"));
            a->SetButtons(mbbYesNo);
            a->SetNoDialog(true);
        },
        "y\n");
    EXPECT_EQ(r.out, Banner + "Info: Hello old\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QStringLiteral("old"));
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join('|').toStdString();
}

// ---------------------------------------------------------------- Input

TEST_F(DialogConsole, Input_AnswerKeepsItsLeadingBlank) {
    const TCmdResult r = Run<TInputAction>(
        [](TInputAction* a) { a->SetPrompt(QStringLiteral("Your name")); }, " Ann Lee\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Banner + "Input:\r\nYour name: ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QStringLiteral(" Ann Lee"));
    // Two blanks follow the colon: one belongs to the log format, the other to the answer.
    EXPECT_EQ(r.log, QStringList{"[OK]A1:  Ann Lee assigned to V."});
}

// The first input has another line after the empty one, which shows that the action stops at once
// and doesn't ask again. The exit code stays 0, so only the status tells a stopped run.
TEST_F(DialogConsole, Input_EmptyLineOrEndOfInputStopsTheRun) {
    for (const QByteArray& input : {QByteArray("\nnext\n"), QByteArray()}) {
        const TCmdResult r =
            Run<TInputAction>([](TInputAction* a) { a->SetPrompt(QStringLiteral("Name")); }, input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.status, 1) << input.constData(); // stopped
        EXPECT_EQ(r.value, QStringLiteral("old"));
    }
}

// ---------------------------------------------------------------- Select

const QByteArray SelectHead = "Select:\r\nPick one\r\n1=red\r\n2=green\r\n3=blue\r\n";

// The three values must match the numbered lines in SelectHead, since the tests compare the whole
// output.
void SetUpSelect(TSelectAction* a) {
    a->SetPrompt(QStringLiteral("Pick one"));
    a->SetValues({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
}

TEST_F(DialogConsole, Select_NumberAssignsThatValue) {
    const TCmdResult r = Run<TSelectAction>(SetUpSelect, "2\n");
    EXPECT_EQ(r.out, Banner + SelectHead + "(Enter value): ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QStringLiteral("green"));
    EXPECT_EQ(r.log, QStringList{"[OK]A1: green assigned to V."});
}

TEST_F(DialogConsole, Select_AnswerThatIsNoChoiceAsksAgain) {
    const TCmdResult r = Run<TSelectAction>(SetUpSelect, "7\nabc\n0\n3\n");
    // Four prompts for four lines: 7 is above the range, abc is no number, 0 is below the first
    // choice, and 3 picks blue. The list itself is printed once.
    EXPECT_EQ(r.out, Banner + SelectHead + QByteArray("(Enter value): ").repeated(4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QStringLiteral("blue"));
}

TEST_F(DialogConsole, Select_EndOfInputFailsTheAction) {
    // After 7 is refused nothing is left to read, so asking again has to end in an error instead
    // of looping.
    const TCmdResult r = Run<TSelectAction>(SetUpSelect, "7\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 3); // error, not a silent success
    EXPECT_EQ(r.value, QStringLiteral("old"));
    EXPECT_TRUE(r.log.contains("[Error]A1: No value selected: the input has ended."))
        << r.log.join('|').toStdString();
}

TEST_F(DialogConsole, Select_EmptyLineStopsTheRun) {
    // The 2 after the empty line would store green if the action read on.
    const TCmdResult r = Run<TSelectAction>(SetUpSelect, "\n2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.value, QStringLiteral("old"));
}

TEST_F(DialogConsole, Select_ValuesAddedByTheProjectScriptAreOffered) {
    // The script first checks that it sees the three saved values, with L[1] as the second, and
    // raises an error otherwise. It then adds to the list it was given without assigning it back,
    // so the fourth choice appears only if that list is the action's own.
    m_script =
        QStringList{"var L: TStrings;",
                    "begin",
                    "  L := TSelectAction(ActiveProject.ActionByName('A1')).Values;",
                    "  if (L.Count <> 3) or (L[1] <> 'green') then",
                    "    ActiveProject.RaiseException('Values read as ' + IntToStr(L.Count));",
                    "  L.Add('purple');",
                    "end."};
    const TCmdResult r = Run<TSelectAction>(SetUpSelect, "4\n");
    EXPECT_EQ(r.out, Banner + SelectHead + "4=purple\r\n(Enter value): ");
    EXPECT_EQ(r.status, 0) << r.log.join('|').toStdString();
    EXPECT_EQ(r.value, QStringLiteral("purple"));
}

TEST_F(DialogConsole, Select_MissingVariableFailsBeforeAsking) {
    const TCmdResult r = Run<TSelectAction>(SetUpSelect, "2\n", QStringLiteral("Other"));
    // The banner alone shows that the target variable is checked before the list is printed or
    // input is read.
    EXPECT_EQ(r.out, Banner);
    EXPECT_EQ(r.status, 3);
}

// ---------------------------------------------------------------- Check list

void SetUpCheckList(TCheckListAction* a) {
    a->SetPrompt(QStringLiteral("Tick some"));
    a->SetValues({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
}

TEST_F(DialogConsole, CheckList_NumbersStoreTheValuesInListOrder) {
    // The answer names c before a, yet V gets "a;c;": list order decides, and a semicolon follows
    // each value, the last one too.
    const TCmdResult r = Run<TCheckListAction>(SetUpCheckList, "3;1\n");
    EXPECT_EQ(r.out, Banner + "Check (delimit wit semicolon):\r\nTick some\r\n1=a\r\n2=b\r\n3=c\r\n"
                              "(Enter value): ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QStringLiteral("a;c;"));
    EXPECT_EQ(r.log, QStringList{"[OK]A1: a;c; assigned to V."});
}

TEST_F(DialogConsole, CheckList_ValuesReplacedByTheProjectScriptAreOffered) {
    // L is freed right after the assignment, so the action has to offer x and y from a list that
    // doesn't depend on L.
    m_script = QStringList{"var L: TStringList;",
                           "begin",
                           "  L := TStringList.Create;",
                           "  L.CommaText := 'x,y';",
                           "  TCheckListAction(ActiveProject.ActionByName('A1')).Values := L;",
                           "  L.Free;",
                           "end."};
    const TCmdResult r = Run<TCheckListAction>(SetUpCheckList, "2\n");
    EXPECT_EQ(r.out, Banner + "Check (delimit wit semicolon):\r\nTick some\r\n1=x\r\n2=y\r\n"
                              "(Enter value): ");
    EXPECT_EQ(r.value, QStringLiteral("y;"));
}

TEST_F(DialogConsole, CheckList_UnknownNumberAsksAgainThenEmptyStops) {
    // One unknown number rejects the whole answer: the valid 1 in "1;9" isn't stored. The second
    // line shows that a trailing semicolon is accepted.
    const TCmdResult again = Run<TCheckListAction>(SetUpCheckList, "1;9\n2;\n");
    EXPECT_TRUE(again.out.endsWith(QByteArray("(Enter value): ").repeated(2)));
    EXPECT_EQ(again.value, QStringLiteral("b;"));
    const TCmdResult stopped = Run<TCheckListAction>(SetUpCheckList, "x\n\n");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.value, QStringLiteral("old"));
}

// ---------------------------------------------------------------- Prompt for file or folder

TEST_F(DialogConsole, PromptForFile_AnswerIsStoredEmptyStops) {
    const TCmdResult r = Run<TPromptForFileOrFolderAction>(
        [](TPromptForFileOrFolderAction* a) { a->SetPromptForFile(false); }, "/srv/data\n");
    // The prompt says "file name" even with SetPromptForFile(false).
    EXPECT_EQ(r.out, Banner + "Enter file name: ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, QStringLiteral("/srv/data"));
    EXPECT_EQ(r.log, QStringList{"[OK]A1: /srv/data assigned to V."});
    // End of input counts as a stop here, with status 1, whereas Select reports it as an error
    // with status 3.
    const TCmdResult stopped =
        Run<TPromptForFileOrFolderAction>([](TPromptForFileOrFolderAction*) {}, "");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.value, QStringLiteral("old"));
}

} // namespace
