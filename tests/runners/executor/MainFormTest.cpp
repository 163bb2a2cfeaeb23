// The windowed runner's main window: the idle window, the embedded project of a standalone
// program, runs and their messages, stopping, exiting, and bad input.

#include "../../flow/forms/FormsTestSupport.h"
#include "StandaloneTestSupport.h"
#include "core/qzIniUtils.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/FlowActions.h"
#include "flow/qzStandalone.h"
#include "runners/FMain.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTreeWidget>

namespace {

// Runs the real main window inside the test process and reads the outcome from its widgets.
// Project and Action build the project text, which reaches the window in one of two ways: appended
// to a copy of the runner whose path the constructor gets, or split into lines for LoadProject.
// Tests that start a run wait until the project is no longer busy, then look at the message tree,
// the status panel and the boxes recorded in Boxes. The program copies share one scratch folder
// and outlast a test, so a test that depends on a fresh file removes the old one first.
QString Dir() {
    const QString dir = TestScratchDir() + "/executor";
    QDir().mkpath(dir);
    return dir;
}

// A copy of the runner with the project appended, as the designer makes one.
QString MakeStandalone(const QString& name, const QByteArray& projectText) {
    const QString target = Dir() + '/' + name;
    QFile::remove(target);
    WriteStandaloneProgram((BinDir() + QStringLiteral("/OrvaneFlowExecutor")), projectText, target);
    return target;
}

// The copy is made once and then shared, since QFile::copy does not overwrite an existing file.
// Nothing may be appended to it, or the tests that need a program without a project would find
// one.
QString PlainProgram() {
    const QString target = Dir() + "/plain";
    if (!QFileInfo::exists(target))
        QFile::copy((BinDir() + QStringLiteral("/OrvaneFlowExecutor")), target);
    return target;
}

// Both arguments are pasted in as they are, so each must be whole lines ending in CRLF. The
// variables go in among the project's own properties and the body after them, because in this text
// format properties come before nested objects. PrepareFailure replaces the text "UseScript =
// False", so that line must keep its exact spelling.
QByteArray Project(const QString& body, const QString& variables = QString()) {
    QString text = "object TFlowProject\r\n  DisplayName = 'Test'\r\n";
    if (!variables.isEmpty())
        text += variables;
    text += "  History = False\r\n  WriteLog = False\r\n  UseScript = False\r\n" + body + "end\r\n";
    return text.toUtf8();
}

// The props need an indented line with CRLF for each property. The children are finished results
// of this same function, placed before the closing end so that they nest inside this action.
QString Action(const QString& cls, const QString& name, const QString& props = QString(),
               const QString& children = QString()) {
    return "  object " + cls + "\r\n    Enabled = True\r\n    DisplayName = '" + name +
           "'\r\n    BreakPoint = False\r\n" + props + children + "  end\r\n";
}

// Gives the first column of the direct children in their order; deeper levels are left out.
QStringList Texts(QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// The action classes are registered once for the whole suite, while gtest builds a new fixture for
// each test, so recorded messages and the prepared answer do not carry over.
class MainForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFlowActions(); }
    TInteractionScope Boxes;
};

TEST_F(MainForm, WithoutProject_IdleOpenVisibleRunDisabled) {
    TMainForm form(PlainProgram());
    form.show();
    // The second pass handles what the first one may have queued.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(form.Embedded());
    EXPECT_TRUE(form.acOpen->isVisible());
    EXPECT_TRUE(form.acOpen->isEnabled());
    EXPECT_FALSE(form.acRun->isEnabled());
    EXPECT_FALSE(form.acStop->isEnabled());
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("Ready"));
    EXPECT_EQ(form.TreeMessages->topLevelItemCount(), 0);
    EXPECT_TRUE(Boxes->Messages.isEmpty());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("OrvaneFlow"));
    EXPECT_EQ(form.TreeActions->columnCount(), 4);
}

TEST_F(MainForm, Embedded_RunsAtStart_MessagesUnderHeader_VariablesBesideProgram) {
    const QByteArray text = Project(
        Action("TGroupAction", "Group1", "    Description = 'counts'\r\n",
               Action("TForLoopAction", "Loop1",
                      "    StartValue = 1\r\n    EndValue = 3\r\n    AssignToVar = 'Counter'\r\n"
                      "    BreakLoop = False\r\n")),
        "  Variables = <\r\n    item\r\n      VariableName = 'Counter'\r\n"
        "      Persistent = True\r\n    end>\r\n");
    const QString program = MakeStandalone("MyTool", text);
    // Both places where the variables could land are cleared first, so the checks at the end speak
    // about this run alone.
    QFile::remove(Dir() + "/MyTool.ovvars");
    QFile::remove(QDir::current().filePath(".ovvars"));
    TMainForm form(program);
    form.show();
    // A project that is not loaded yet is not busy either, so waiting for Busy alone could end at
    // once. The count is 1 because Loop1 sits inside Group1 and is not counted.
    ASSERT_TRUE(WaitUntil([&] { return form.Project()->ActionsCount() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !form.Project()->Busy(); }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(form.Embedded());
    EXPECT_FALSE(form.acOpen->isVisible());
    EXPECT_FALSE(form.acOpenSeparator->isVisible());
    EXPECT_TRUE(form.acRun->isEnabled());
    ASSERT_EQ(form.TreeMessages->topLevelItemCount(), 1);
    QTreeWidgetItem* header = form.TreeMessages->topLevelItem(0);
    EXPECT_TRUE(header->text(0).startsWith(QStringLiteral("Executed at ")));
    // Status 0 marks a run that succeeded and 1 one that failed.
    EXPECT_EQ(header->data(0, TMainForm::StatusRole).toInt(), 0);
    const QStringList lines = Texts(header);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("Project: Succesfully executed."));
    // The loop goes from 1 to 3, which makes three passes.
    EXPECT_TRUE(lines.contains(QStringLiteral("Loop1: Executed for 3.")))
        << lines.join('|').toStdString();
    // The tree shows the actions with name and description.
    ASSERT_EQ(form.TreeActions->topLevelItemCount(), 1);
    // The second column joins name and description with a dash.
    EXPECT_EQ(form.TreeActions->topLevelItem(0)->text(1), QStringLiteral("Group1 - counts"));
    EXPECT_EQ(form.TreeActions->topLevelItem(0)->childCount(), 1);
    // Persistent variables live beside the program, not in the current folder.
    EXPECT_TRUE(QFileInfo::exists(Dir() + "/MyTool.ovvars"));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(".ovvars")));
    EXPECT_TRUE(Boxes->Messages.isEmpty()) << Boxes->Messages.join('|').toStdString();
}

TEST_F(MainForm, BadEmbeddedProjects_ShowTheErrorAndStayIdle) {
    // The garbage has no trailer, so the program counts as plain and no error is due. The second
    // case claims 1 << 30, that is 1073741824 bytes of project. In the third, the trailer
    // correctly says 60 bytes, but the text breaks off inside the History line after "Fal", so
    // finding the project works and reading it fails.
    const struct {
        const char* Name;
        QByteArray Appended; // after the program's own bytes
        bool WithTrailer;    // a sound trailer for the appended bytes follows them
        bool Error;
    } cases[] = {
        {"garbage without trailer", QByteArray("\x01\x02garbage bytes\xff\xfe", 17).repeated(10),
         false, false},
        {"trailer with impossible length", Project(QString()) + StandaloneTrailer(1 << 30), false,
         true},
        {"truncated project text", Project(Action("TSleepAction", "Sleep1")).left(60), true, true},
    };
    for (const auto& c : cases) {
        // The recorder lasts for the whole test, so each case has to start with an empty list.
        Boxes->Messages.clear();
        const QString program = Dir() + "/bad";
        // The previous case appended bytes to this file, and the copy would fail while it exists.
        QFile::remove(program);
        QFile::copy((BinDir() + QStringLiteral("/OrvaneFlowExecutor")), program);
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(c.Appended);
        if (c.WithTrailer)
            file.write(StandaloneTrailer(c.Appended.size()));
        file.close();
        TMainForm form(program);
        form.show();
        // The result is not asserted, because the garbage case expects no box and lets the wait
        // run out.
        WaitUntil([&] { return !Boxes->Messages.isEmpty(); }, 300);
        EXPECT_EQ(!Boxes->Messages.isEmpty(), c.Error) << c.Name;
        if (c.Error) {
            EXPECT_TRUE(Boxes->Messages.first().startsWith(QStringLiteral("Error: "))) << c.Name;
        }
        EXPECT_FALSE(form.Project()->Busy()) << c.Name;
        EXPECT_EQ(form.TreeMessages->topLevelItemCount(), 0) << c.Name;
        // After a bad project the window must offer the same as without one: Open can be used, Run
        // cannot.
        EXPECT_FALSE(form.acRun->isEnabled()) << c.Name;
        EXPECT_TRUE(form.acOpen->isVisible()) << c.Name;
    }
}

TEST_F(MainForm, PrepareFailure_ShowsErrorAndAddsNoHeader) {
    TMainForm form(PlainProgram());
    // A project that uses its script cannot be prepared without a script engine.
    form.LoadProject(QString::fromUtf8(Project(Action("TSleepAction", "Sleep1")))
                         .replace("UseScript = False", "UseScript = True")
                         .split('\n'),
                     QString());
    // Loading succeeds; the failure comes when the run is prepared.
    ASSERT_TRUE(form.acRun->isEnabled());
    form.RunProject();
    ASSERT_EQ(Boxes->Messages.size(), 1);
    // The start and the end of the message are checked apart, which leaves the reason between them
    // free.
    EXPECT_TRUE(Boxes->Messages.first().startsWith(QStringLiteral("Error: Error Compiling failed")))
        << Boxes->Messages.first().toStdString();
    EXPECT_TRUE(Boxes->Messages.first().endsWith(QStringLiteral(" preparing for execution.")));
    EXPECT_EQ(form.TreeMessages->topLevelItemCount(), 0);
    EXPECT_FALSE(form.Project()->Busy());
}

TEST_F(MainForm, Messages_LineBreaksBecomeCommas_CutAt255) {
    TMainForm form(PlainProgram());
    // The handler is called directly with no run going on, so the messages become top-level items
    // instead of lines under a header. Each CRLF pair turns into a single ", ", not one for each
    // character.
    form.ProjectMessage(form.Project(), mtInfo, QStringLiteral("first\r\nsecond\r\nthird"));
    form.ProjectMessage(form.Project(), mtError, QString(300, QLatin1Char('x')));
    ASSERT_EQ(form.TreeMessages->topLevelItemCount(), 2);
    EXPECT_EQ(form.TreeMessages->topLevelItem(0)->text(0), QStringLiteral("first, second, third"));
    EXPECT_EQ(form.TreeMessages->topLevelItem(1)->text(0).size(), 255);
    EXPECT_EQ(form.TreeMessages->topLevelItem(1)->data(0, TMainForm::StatusRole).toInt(), 1);
    form.mnuClearMessagesClick();
    EXPECT_EQ(form.TreeMessages->topLevelItemCount(), 0);
}

TEST_F(MainForm, HeaderIcon_StoppedSucceeds_AbortedFails) {
    // A stop action ends the run as a success, while an abort and a raised exception both mark it
    // as failed.
    const struct {
        const char* Class;
        int Status;
    } cases[] = {{"TStopAction", 0}, {"TAbortAction", 1}, {"TRaiseExceptionAction", 1}};
    for (const auto& c : cases) {
        TMainForm form(PlainProgram());
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        const QString props = c.Class == QByteArray("TRaiseExceptionAction")
                                  ? QStringLiteral("    ErrorMsg = 'bad'\r\n")
                                  : QString();
        form.LoadProject(QString::fromUtf8(Project(Action(c.Class, "A1", props))).split('\n'),
                         QString());
        form.RunProject();
        ASSERT_TRUE(WaitUntil([&] { return !form.Project()->Busy(); }, 10000)) << c.Class;
        // Lets the window handle what is still queued when Busy turns false, before the header is
        // read.
        QApplication::processEvents();
        ASSERT_EQ(form.TreeMessages->topLevelItemCount(), 1);
        EXPECT_EQ(form.TreeMessages->topLevelItem(0)->data(0, TMainForm::StatusRole).toInt(),
                  c.Status)
            << c.Class;
    }
}

// Sleeps long enough for the test to act while the run is going on.
QStringList SlowProject() {
    // Twenty sleeps of 50 add up to 1000, and the many short actions give a stop request places to
    // take effect between them.
    QString body;
    for (int i = 1; i <= 20; ++i)
        body += Action("TSleepAction", QStringLiteral("Sleep%1").arg(i), "    Interval = 50\r\n");
    // Splitting at the line feed leaves the carriage return at the end of each line, which the
    // project reader has to accept.
    return QString::fromUtf8(Project(body)).split('\n');
}

TEST_F(MainForm, WhileRunning_OpenAndRunDisabled_StopAborts) {
    TMainForm form(PlainProgram());
    form.LoadProject(SlowProject(), QString());
    form.RunProject();
    // RunProject returns while the run is still going on, so the state can be checked without
    // waiting.
    ASSERT_TRUE(form.Project()->Busy());
    EXPECT_FALSE(form.acRun->isEnabled());
    EXPECT_FALSE(form.acOpen->isEnabled());
    EXPECT_TRUE(form.acStop->isEnabled());
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("Running"));
    // The pointer is kept to show that the calls below leave the same project object in place.
    TFlowProject* running = form.Project();
    // Neither Run nor Open replaces or prepares the project under its run.
    form.RunProject();
    form.OpenProjectFile(QStringLiteral("/nonexistent.ovproj"));
    EXPECT_EQ(form.Project(), running);
    EXPECT_EQ(form.TreeMessages->topLevelItemCount(), 1);
    form.acStopExecute();
    ASSERT_TRUE(WaitUntil([&] { return !running->Busy(); }, 10000));
    QApplication::processEvents();
    // Stopping from the window counts as an abort with status 1, unlike a TStopAction inside the
    // project, which gives 0.
    EXPECT_EQ(running->LastResult(), rrAborted);
    EXPECT_EQ(form.TreeMessages->topLevelItem(0)->data(0, TMainForm::StatusRole).toInt(), 1);
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(form.acRun->isEnabled());
}

TEST_F(MainForm, VariablesCannotBeSaved_RunEndsAsAnErrorListedAndTheWindowReady) {
    TMainForm form(PlainProgram());
    // The variables file is placed beside the project file, here in a folder that does not exist.
    // The single empty group does nothing that could fail, so the error comes from saving the
    // variable Kept.
    form.LoadProject(QString::fromUtf8(Project(Action("TGroupAction", "Group1"),
                                               "  Variables = <\r\n    item\r\n"
                                               "      VariableName = 'Kept'\r\n"
                                               "      Persistent = True\r\n    end>\r\n"))
                         .split('\n'),
                     Dir() + "/no/such/folder/p.ovproj");
    form.RunProject();
    TFlowProject* project = form.Project();
    ASSERT_TRUE(WaitUntil([&] { return !project->Busy(); }, 10000));
    // The panel is waited for separately, since the window may catch up with the end of the run a
    // little later than the project.
    ASSERT_TRUE(WaitUntil([&] { return form.StatusPanel0->text() == QStringLiteral("Ready"); }));
    EXPECT_TRUE(form.acRun->isEnabled());
    EXPECT_TRUE(form.acOpen->isEnabled());
    ASSERT_EQ(form.TreeMessages->topLevelItemCount(), 1);
    const QStringList lines = Texts(form.TreeMessages->topLevelItem(0));
    // The first line names the file that could not be written, the second gives the result of the
    // whole run.
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("p.ovvars"))) << lines[0].toStdString();
    // Values that could not be kept fail the run.
    EXPECT_EQ(lines[1], QStringLiteral("Project: Error on Group1"));
    EXPECT_EQ(project->LastResult(), rrError);
    // The failure is listed under the header and must not open a box as well.
    EXPECT_TRUE(Boxes->Messages.isEmpty()) << Boxes->Messages.join('|').toStdString();
}

TEST_F(MainForm, ExitWhileRunning_AsksThenStopsTheRunBeforeEnding) {
    TMainForm form(PlainProgram());
    form.show();
    form.LoadProject(SlowProject(), QString());

    // The answer has to be set before the call, because the question is asked and answered inside
    // acExitExecute.
    Boxes->Answer = mrNo;
    form.RunProject();
    form.acExitExecute();
    // Comparing the whole list also proves that the question was asked once.
    EXPECT_EQ(Boxes->Messages,
              QStringList{QStringLiteral("Question: Still running. Exit anyway?")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Project()->Busy());

    Boxes->Answer = mrYes;
    form.acExitExecute();
    // There is no wait here on purpose: acExitExecute must return with the run already ended.
    EXPECT_FALSE(form.Project()->Busy());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Project()->LastResult(), rrAborted);
}

TEST_F(MainForm, ColumnWidths_FromUserIni) {
    const QString ini = GetUserIniFileName(QStringLiteral("OrvaneFlow"));
    QDir().mkpath(QFileInfo(ini).absolutePath());
    // The file must be written before the window is built, as the widths are checked right after
    // construction. Its keys count from 1 and the tree's columns from 0, so Column2 sets column 1;
    // the other three widths are those used without an entry.
    ASSERT_TRUE(WriteIniInteger(ini, QStringLiteral("Columns"), QStringLiteral("Column2"), 123));
    TMainForm form(PlainProgram());
    EXPECT_EQ(form.TreeActions->columnWidth(0), 20);
    EXPECT_EQ(form.TreeActions->columnWidth(1), 123);
    EXPECT_EQ(form.TreeActions->columnWidth(2), 70);
    EXPECT_EQ(form.TreeActions->columnWidth(3), 200);
    // The file belongs to the user's settings and not to the scratch folder, so leaving it would
    // change the widths in later runs.
    QFile::remove(ini);
}

TEST_F(MainForm, LargeProject_5000Actions_LoadsAndShowsTheTree) {
    QString body;
    // 50 groups with 99 sleeps each give 50 * (1 + 99) = 5000 actions. Odd groups are saved as
    // expanded, hence item 1 is open below and item 0 closed.
    for (int g = 0; g < 50; ++g) {
        QString children;
        for (int i = 0; i < 99; ++i)
            children += Action("TSleepAction", QStringLiteral("S%1_%2").arg(g).arg(i));
        body += Action("TGroupAction", QStringLiteral("G%1").arg(g),
                       g % 2 ? "    Expanded = True\r\n" : "", children);
    }
    const QStringList lines = QString::fromUtf8(Project(body)).split('\n');
    TMainForm form(PlainProgram());
    form.show();
    QElapsedTimer timer;
    // Started after the text is built, so the figure covers loading and showing alone.
    timer.start();
    form.LoadProject(lines, QString());
    QApplication::processEvents();
    const qint64 elapsed = timer.elapsed();
    // A figure to read, not a check: times depend on the machine and its load.
    std::cout << "[ FIGURE   ] 5000 actions loaded and shown in " << elapsed << " ms\n";
    EXPECT_EQ(form.TreeActions->topLevelItemCount(), 50);
    EXPECT_TRUE(form.TreeActions->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(form.TreeActions->topLevelItem(0)->isExpanded());
    // Collapsing a node is kept in the action.
    form.TreeActions->topLevelItem(1)->setExpanded(false);
    EXPECT_FALSE(form.Project()->GetAction(1)->Expanded());
}

// The real program, started as a user starts a standalone program: it runs its project at
// once and keeps the persistent variables beside itself, whatever the current folder.
TEST(StandaloneProgram, RunsAtStart_VariablesBesideTheProgram) {
    // The project has no actions at all; the value 7 found in the file is the default of the
    // variable.
    const QString program =
        MakeStandalone("Standalone1", Project(QString(), "  Variables = <\r\n    item\r\n"
                                                         "      VariableName = 'Counter'\r\n"
                                                         "      Persistent = True\r\n"
                                                         "      DefaultValue = 7\r\n    end>\r\n"));
    const QString varsFile = Dir() + "/Standalone1.ovvars";
    // A file left from an earlier run would satisfy the check without the program writing
    // anything.
    QFile::remove(varsFile);
    // The program is started from a folder other than its own, so a path relative to the current
    // folder would show up as a misplaced file.
    const QString cwd = Dir() + "/elsewhere";
    QDir().mkpath(cwd);
    EXPECT_TRUE(RunUntilVariablesWritten(program, varsFile, cwd).contains("<Counter>7</Counter>"));
    EXPECT_FALSE(QFileInfo::exists(cwd + "/.ovvars"));
}

} // namespace
