// Running and debugging in the designer: breakpoints, stepping, skipping, running and
// skipping to the cursor, stopping while paused, the messages page, the watches and the
// script debugger with the Evaluate window.

#include "DesignerTestSupport.h"
#include "core/qzInteraction.h"
#include "designer/FEvaluateForm.h"
#include "designer/ScriptEditor.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Writes one action in the project file's text form. Without children it is a sleep with an
// interval of 1, to keep runs short; with children it is a group, and the given text, itself built
// by nested calls, takes the place of the interval.
QString Sleep(const QString& name, bool breakPoint = false, const QString& children = {}) {
    const QString cls = children.isEmpty() ? "TSleepAction" : "TGroupAction";
    return "  object " + cls + "\r\n    Enabled = True\r\n    DisplayName = '" + name +
           "'\r\n    BreakPoint = " + (breakPoint ? "True" : "False") + "\r\n" +
           (children.isEmpty() ? QString("    Interval = 1\r\n") : children) + "  end\r\n";
}

// The extra text goes in before the actions. UseScript = False is written only when that text does
// not mention the property, so a script test can switch it on without having it twice.
QByteArray ProjectText(const QString& body, const QString& extra = {}) {
    return ("object TFlowProject\r\n  DisplayName = 'T'\r\n" + extra +
            "  History = False\r\n  WriteLog = False\r\n" +
            (extra.contains("UseScript") ? QString() : QString("  UseScript = False\r\n")) + body +
            "end\r\n")
        .toUtf8();
}

// The run commands return before the run is over, so a test alternates between a command and a
// wait: PausedAt for the next stop, Finished for the end. Statuses and labels are read only after
// such a wait.
class DesignerRun : public DesignerTest {
protected:
    // Returns void because ASSERT_TRUE can be used only in such functions.
    void Open(const QByteArray& text) {
        const QString file = DesignerDir("run") + "/p.ovproj";
        WriteBytes(file, text);
        ASSERT_TRUE(Form->OpenProjectFile(file));
    }
    TFlowAction* Named(const QString& name) const { return Project()->ActionByName(name); }
    // Waits for the project to pause at the action and also for the form to select it, so the
    // window has caught up before the test reads it or gives the next command. False means the
    // wait ran out.
    bool PausedAt(const QString& name) {
        return WaitUntil([&] {
            return Project()->Busy() && Project()->DebugState() == dcPaused &&
                   Project()->PausedAt() == Named(name) && Form->SelectedAction() == Named(name);
        });
    }
    // An idle project is not enough: the header row must also have its final text, which shows
    // that the window has handled the end of the run. RunRow can be null, so it is tested before
    // use.
    bool Finished() {
        return WaitUntil([&] {
            return !Project()->Busy() && Form->RunRow &&
                   Form->RunRow->text(0).startsWith("Executed (started ");
        });
    }
    // The number of the header's picture: the tests expect 5 during a run, 0 after a good one and
    // 1 after an aborted one.
    int HeaderStatus() const {
        return Form->RunRow->data(0, Designer::TMainForm::StatusRole).toInt();
    }
    // One letter for each action in list order: S succeeded, K skipped, - not run, E for any other
    // status. "SSK-" reads: two done, the third skipped, the fourth still to come.
    QString Statuses() const {
        QString s;
        for (TFlowAction* a : Project()->GetActionList())
            s += a->Status() == asSuccess   ? 'S'
                 : a->Status() == asSkipped ? 'K'
                 : a->Status() == asNotRun  ? '-'
                                            : 'E';
        return s;
    }
};

} // namespace

TEST_F(DesignerRun, BreakpointStepOverSkipAndGoOn) {
    Open(ProjectText(Sleep("A") + Sleep("B", true) + Sleep("C") + Sleep("D")));
    Form->acDebugExecute();
    ASSERT_TRUE(PausedAt("B"));
    EXPECT_EQ(Form->StatusPanel0->text(), "Stopped at breakpoint");
    EXPECT_TRUE(Form->acTraceInto->isEnabled());
    EXPECT_EQ(Form->RunRow->text(0).left(20), "Running... (started ");
    EXPECT_EQ(HeaderStatus(), 5);

    // The pause comes before the action runs, so this step runs B itself and stops in front of C:
    // two S, and C still unrun.
    Form->acStepOverExecute();
    ASSERT_TRUE(PausedAt("C"));
    EXPECT_EQ(Statuses(), "SS--");
    // C is marked as skipped without running, and stepping goes on, so the next pause is at D
    // although D has no breakpoint.
    Form->acSkipActionExecute();
    ASSERT_TRUE(PausedAt("D"));
    EXPECT_EQ(Statuses(), "SSK-");
    Form->acDebugExecute(); // goes on without stepping
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Statuses(), "SSKS");
    EXPECT_EQ(HeaderStatus(), 0);
    EXPECT_EQ(Form->StatusPanel0->text(), "Ready");
    // Debug lists the run's messages under its header.
    EXPECT_GT(Form->RunRow->childCount(), 0);
    EXPECT_EQ(Form->TreeMessages->topLevelItemCount(), 1);
}

// The messages page follows its rows as a run adds them: the newest stays in view.
TEST_F(DesignerRun, MessagesList_KeepsTheNewestRowInView) {
    QString body;
    for (int i = 0; i < 40; ++i)
        body += Sleep(QStringLiteral("S%1").arg(i));
    Open(ProjectText(body));
    Form->PageControl1->setCurrentWidget(Form->TreeMessages);
    QTreeWidget* tree = Form->TreeMessages;
    // The list holds a few rows at a time.
    ASSERT_LT(tree->viewport()->height(), 40 * tree->fontMetrics().height());
    Form->acDebugExecute();
    ASSERT_TRUE(Finished());
    // Lets pending layout and scrolling happen before positions are measured.
    QCoreApplication::processEvents();
    ASSERT_GT(Form->RunRow->childCount(), 20);
    QTreeWidgetItem* newest = Form->RunRow->child(Form->RunRow->childCount() - 1);
    const QRect shown = tree->visualItemRect(newest);
    // A row that is not laid out has an empty rectangle, so this is checked apart from the
    // position.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(tree->viewport()->rect().contains(shown))
        << shown.top() << " of " << tree->viewport()->height();

    // Rows added while another page is in front are in view when the page comes back.
    Form->PageControl1->setCurrentWidget(Form->TreeWatches);
    Form->acDebugExecute();
    ASSERT_TRUE(WaitUntil([&] { return !Project()->Busy(); }));
    ASSERT_TRUE(Finished());
    QCoreApplication::processEvents();
    Form->PageControl1->setCurrentWidget(Form->TreeMessages);
    QCoreApplication::processEvents();
    // Fetched again, because RunRow now belongs to the second run.
    newest = Form->RunRow->child(Form->RunRow->childCount() - 1);
    const QRect later = tree->visualItemRect(newest);
    EXPECT_FALSE(later.isEmpty());
    EXPECT_TRUE(tree->viewport()->rect().contains(later))
        << later.top() << " of " << tree->viewport()->height();
}

TEST_F(DesignerRun, TraceInto_PausesAtTheFirstChildOrStepsOverALeaf) {
    Open(ProjectText(Sleep("G", true, Sleep("In1") + Sleep("In2")) + Sleep("Leaf") + Sleep("End")));
    Form->acDebugExecute();
    ASSERT_TRUE(PausedAt("G"));
    Form->acTraceIntoExecute();
    ASSERT_TRUE(PausedAt("In1"));
    Form->acStepOverExecute();
    ASSERT_TRUE(PausedAt("In2"));
    // In2 is the group's last child, so the step leaves the group and stops at the action after
    // it.
    Form->acStepOverExecute();
    ASSERT_TRUE(PausedAt("Leaf"));
    Form->acTraceIntoExecute(); // no children: as Step over
    ASSERT_TRUE(PausedAt("End"));
    Form->acDebugExecute();
    ASSERT_TRUE(Finished());
}

TEST_F(DesignerRun, RunAndSkipToCursor) {
    Open(ProjectText(Sleep("A") + Sleep("B") + Sleep("C") + Sleep("D")));
    // Pointers to the two commands let both run through the same steps. With the cursor on C, A
    // and B end as SS when run and as KK when skipped, and the pause at C is the same.
    struct {
        void (Designer::TMainForm::*command)();
        QString before;
    } cases[] = {
        {&Designer::TMainForm::acRunToCursorExecute, "SS--"},
        {&Designer::TMainForm::acSkipToCursorExecute, "KK--"},
    };
    for (const auto& c : cases) {
        // The second case reuses the project of the first, so its expected "KK--" also shows that
        // a new run resets the old statuses.
        Select(Named("C"));
        (Form.get()->*c.command)();
        ASSERT_TRUE(PausedAt("C"));
        EXPECT_EQ(Statuses(), c.before);
        Form->acStepOverExecute();
        ASSERT_TRUE(PausedAt("D"));
        Form->acDebugExecute();
        ASSERT_TRUE(Finished());
        EXPECT_EQ(Statuses().right(2), "SS");
    }
    // No row selected: Run to Cursor runs like Debug, to the end.
    SelectNone();
    Form->acRunToCursorExecute();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Statuses(), "SSSS");
}

TEST_F(DesignerRun, StopWhilePaused_EndsAbortedWithTheErrorPicture) {
    Open(ProjectText(Sleep("A", true) + Sleep("B")));
    Form->acDebugExecute();
    ASSERT_TRUE(PausedAt("A"));
    Form->acStopExecute();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Project()->LastResult(), rrAborted);
    EXPECT_EQ(HeaderStatus(), 1);
    // A had not run yet when it was stopped, but it takes the error status; B is never reached.
    EXPECT_EQ(Statuses(), "E-");
}

TEST_F(DesignerRun, Run_ListsOnlyTheHeaderRow) {
    Open(ProjectText(Sleep("A", true) + Sleep("B")));
    Form->acRunExecute(); // not debugging: the breakpoint does not pause
    ASSERT_TRUE(Finished());
    // A plain run adds no messages below its header, whereas a debug run does.
    EXPECT_EQ(Form->RunRow->childCount(), 0);
    EXPECT_EQ(Statuses(), "SS");
}

TEST_F(DesignerRun, ClearMessagesDuringARun_KeepsAHeaderRowForItsEnd) {
    Open(ProjectText(Sleep("A", true) + Sleep("B")));
    // A finished run first, so that there is an old header for the clearing to remove.
    Form->acRunExecute();
    ASSERT_TRUE(Finished());
    Form->acDebugExecute();
    ASSERT_TRUE(PausedAt("A"));
    ASSERT_EQ(Form->TreeMessages->topLevelItemCount(), 2);
    Form->mnuClearMessagesClick();
    // The finished run's row goes, and the one for the run under way stays, because that run still
    // writes its messages and its end there.
    ASSERT_EQ(Form->TreeMessages->topLevelItemCount(), 1);
    EXPECT_EQ(Form->TreeMessages->topLevelItem(0), Form->RunRow);
    Form->acDebugExecute();
    ASSERT_TRUE(Finished());
    EXPECT_GT(Form->RunRow->childCount(), 0);
    // Cleared after the run: nothing stays.
    Form->mnuClearMessagesClick();
    EXPECT_EQ(Form->TreeMessages->topLevelItemCount(), 0);
    // The pointer has to be reset along with the rows, or it would point to a deleted item.
    EXPECT_EQ(Form->RunRow, nullptr);
}

TEST_F(DesignerRun, Watches_ShowValuesAndDeleteKeyLeavesThemOutOfTheFile) {
    // Adds a variable Count with the default 7 and one watch on it.
    Open(ProjectText(Sleep("A"), "  Variables = <\r\n    item\r\n      VariableName = 'Count'\r\n"
                                 "      DefaultValue = 7\r\n    end>\r\n  Watches.Strings = (\r\n"
                                 "    'Count')\r\n"));
    ASSERT_EQ(Form->TreeWatches->topLevelItemCount(), 1);
    // Values are the run's: none before the first run, the variable's after it.
    EXPECT_EQ(Form->TreeWatches->topLevelItem(0)->text(1), "Unassigned");
    Form->acRunExecute();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Form->TreeWatches->topLevelItem(0)->text(1), "7");
    Form->AddWatch("ProjectDir");
    EXPECT_EQ(Project()->Watches(), (QStringList{"Count", "ProjectDir"}));
    EXPECT_TRUE(Project()->Modified());

    Form->TreeWatches->setCurrentItem(Form->TreeWatches->topLevelItem(0));
    // The answer has to be set first, as the key press asks for confirmation before it deletes.
    Boxes->Answer = mrYes;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(Form->TreeWatches, &del);
    EXPECT_TRUE(Boxes->Messages.last().contains("Delete watch Count?"));
    ASSERT_TRUE(Form->SaveProject());
    const QByteArray saved = ReadBytes(Project()->FileName());
    EXPECT_TRUE(saved.contains("'ProjectDir'"));
    // The closing bracket matters: the variable's own name is still saved as 'Count', so a search
    // without the bracket would find that and fail.
    EXPECT_FALSE(saved.contains("'Count')"));
}

TEST_F(DesignerRun, ScriptBreakpoint_EvaluateStepAndResume) {
    const QString script = "  Script.Strings = (\r\n"
                           "    'var Total: Integer;'\r\n"
                           "    'procedure OnStart;'\r\n"
                           "    'begin'\r\n"
                           "    '  Total := 41;'\r\n"
                           "    '  Total := Total + 1;'\r\n"
                           "    '  Total := Total * 2;'\r\n"
                           "    'end;'\r\n"
                           "    'begin'\r\n"
                           "    'end.')\r\n"
                           "  UseScript = True\r\n";
    Open(ProjectText(Sleep("A"), script));
    Form->eScript->ToggleBreakpoint(5);
    Form->acRunExecute();
    ASSERT_TRUE(WaitUntil([&] { return bool(Form->ScriptStopped); }));
    EXPECT_EQ(Form->ScriptLine.load(), 5);
    EXPECT_EQ(Form->StatusPanel0->text(), "Stopped at script breakpoint");
    EXPECT_FALSE(Form->acRun->isEnabled());
    EXPECT_TRUE(Form->acScriptStepOver->isEnabled());
    EXPECT_EQ(Form->eScript->MarkOf(5), TScriptEditor::mkCurrentBreakpoint);

    Form->acEvaluateExecute();
    TEvaluateForm* evaluate = Form->EvaluateForm();
    ASSERT_NE(evaluate, nullptr);
    // An expression that evaluates joins the history, and one that fails does not. Repeating
    // "Total" adds no second entry but moves it back to the front, so the count stays at 2.
    struct {
        QString expression, result;
        int history;
    } cases[] = {
        {"Total", "41", 1},
        {"Nope", "Unknown Identifier", 1},
        {"Total + 1", "42", 2},
        {"Total", "41", 2},
    };
    for (const auto& c : cases) {
        evaluate->eExpression->setEditText(c.expression);
        evaluate->Evaluate();
        EXPECT_EQ(evaluate->eResult->toPlainText(), c.result) << c.expression.toStdString();
        EXPECT_EQ(evaluate->eExpression->count(), c.history);
    }
    EXPECT_EQ(evaluate->eExpression->itemText(0), "Total");

    Form->acScriptStepOverExecute();
    ASSERT_TRUE(WaitUntil([&] { return Form->ScriptStopped && Form->ScriptLine == 6; }));
    evaluate->eExpression->setEditText("Total");
    evaluate->Evaluate();
    EXPECT_EQ(evaluate->eResult->toPlainText(), "42");
    Form->acScriptRunExecute();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(HeaderStatus(), 0);
    EXPECT_FALSE(Form->ScriptStopped);
    EXPECT_EQ(Form->ScriptLine.load(), 0);
}

TEST_F(DesignerRun, PrepareFailure_ShowsOneErrorAndStartsNothing) {
    Open(ProjectText(Sleep("A"), "  Script.Strings = (\r\n    'begin x := ; end.')\r\n"
                                 "  UseScript = True\r\n"));
    Form->acRunExecute();
    // Checked without waiting: the compile error is found within the command itself, before any
    // run starts, so no header row appears either.
    EXPECT_FALSE(Project()->Busy());
    EXPECT_EQ(Form->TreeMessages->topLevelItemCount(), 0);
    ASSERT_EQ(Boxes->Messages.size(), 1);
    EXPECT_TRUE(Boxes->Messages.first().startsWith("Error: Error Compiling failed"));
    EXPECT_TRUE(Boxes->Messages.first().endsWith("preparing for execution."));
}
