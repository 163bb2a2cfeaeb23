// The new-action, project-options and project-variables dialogs, offscreen, over the real
// action registry and real projects.

#include "designer/FNewAction.h"
#include "designer/FProjectOptions.h"
#include "designer/FProjectVariables.h"
#include "flow/FlowAction.h"
#include "flow/FlowProject.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/FEditVariable.h"
#include "startup/EngineStartup.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// The fixture holds no state of its own: each test builds its own form, and a fresh project where
// one is needed, so nothing carries over between tests but the engine. Widgets are filled and
// clicked directly. Where a call opens a dialog modally and blocks, the test queues a zero timer
// beforehand, and the timer's code works the dialog from inside its event loop.
class Dialogs : public ::testing::Test {
protected:
    // Runs once for the suite, not before each test, so whatever the engine start sets up is
    // shared and a test must leave it as it found it.
    static void SetUpTestSuite() { StartEngine(TEngineHost::Windows); }
};

// Reads column 0 of the direct children in display order; deeper rows are not visited, and a row
// without children gives an empty list.
QStringList Children(const QTreeWidgetItem* row) {
    QStringList texts;
    for (int i = 0; i < row->childCount(); ++i)
        texts << row->child(i)->text(0);
    return texts;
}

// The same for the rows without a parent: categories in the action tree, variables in the
// variables list.
QStringList TopLevel(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// Takes the list by value, so the caller's copy keeps its order and can be compared with the
// sorted one. QString's own comparison goes by character codes and not by locale: "Z" comes before
// "a".
QStringList SortedByCodes(QStringList texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The category is asked of an action object and not of the registry entry, so one is created just
// for the question and freed on return.
QString CategoryOf(const TRegisteredFlowAction* entry) {
    std::unique_ptr<TFlowAction> sample(entry->Create());
    return sample->GetCategory();
}

// --- New action ---------------------------------------------------------------------------

TEST_F(Dialogs, NewAction_FilterKeepsMatchingCaptionsInSortedCategories) {
    const TActionRegistry& registry = ActionRegistry();
    // Without registered actions the expected and the shown rows would both be empty, and the
    // comparisons below would pass without testing anything.
    ASSERT_GT(registry.Count(), 20);
    TNewActionForm form;
    EXPECT_EQ(form.windowTitle(), "New action");

    // The mixed-case filters check that case is ignored, and the last one leaves the tree empty.
    // One form serves all the cases, so rows left over from the previous filter would show up as a
    // difference.
    struct Case {
        QString Filter;
    } cases[] = {{""}, {"copy"}, {"COPY"}, {"fILe"}, {"no action is called this"}};
    for (const Case& c : cases) {
        // Nothing else is called before the tree is read, so the change of text itself has to
        // refill the rows at once.
        form.eFilter->setText(c.Filter);
        // What the registry says should be there: caption -> category.
        QMap<QString, QString> expected;
        for (int i = 0; i < registry.Count(); ++i)
            if (registry.Caption(i).contains(c.Filter, Qt::CaseInsensitive))
                expected.insert(registry.Caption(i), CategoryOf(registry.Entry(i)));
        // Keyed by caption like the expected map, so this comparison ignores row order; order is
        // checked apart, against sorted copies.
        QMap<QString, QString> shown;
        const QStringList categories = TopLevel(form.eActions);
        for (int i = 0; i < form.eActions->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* category = form.eActions->topLevelItem(i);
            // A null entry is what tells a category row from an action row.
            EXPECT_EQ(TNewActionForm::EntryOf(category), nullptr);
            EXPECT_TRUE(category->isExpanded());
            // A category is there only for an action that matched.
            EXPECT_GT(category->childCount(), 0) << category->text(0).toStdString();
            EXPECT_EQ(Children(category), SortedByCodes(Children(category)));
            for (int j = 0; j < category->childCount(); ++j) {
                const QTreeWidgetItem* row = category->child(j);
                const TRegisteredFlowAction* entry = TNewActionForm::EntryOf(row);
                ASSERT_NE(entry, nullptr);
                // Compares pointers: the row has to lead to the registry's own entry, not to a
                // copy with the same caption.
                EXPECT_EQ(registry.Entry(registry.IndexOf(row->text(0))), entry);
                shown.insert(row->text(0), category->text(0));
            }
        }
        EXPECT_EQ(categories, SortedByCodes(categories)) << c.Filter.toStdString();
        // A sorted list may still hold a category twice: A, A, B passes the sort check, but its
        // set has 2 members against 3 rows.
        EXPECT_EQ(QSet<QString>(categories.begin(), categories.end()).size(), categories.size());
        EXPECT_EQ(shown, expected) << c.Filter.toStdString();
    }
    // Shows that this filter really finds something; in the loop an empty tree would have equalled
    // an empty expectation.
    form.eFilter->setText("copy");
    EXPECT_GE(form.eActions->topLevelItemCount(), 1);
}

TEST_F(Dialogs, NewAction_OkOnlyWithAnActionRow) {
    TNewActionForm form;
    // Visibility is how the test sees whether OK closed the form, so it has to be shown first.
    form.show();
    form.eFilter->setText("no action is called this");
    EXPECT_EQ(form.eActions->topLevelItemCount(), 0);
    // click() does nothing on a disabled button, so this holds whether OK is disabled or ignores
    // the press.
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());

    form.eFilter->clear();
    // Fetched after the filter is cleared, as the tree had no rows before that.
    QTreeWidgetItem* category = form.eActions->topLevelItem(0);
    form.eActions->setCurrentItem(category);
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.SelectedEntry(), nullptr);

    QTreeWidgetItem* action = category->child(0);
    form.eActions->setCurrentItem(action);
    form.btnOk->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Read after the form has closed: the choice has to outlast the closing, because a caller can
    // ask for it only then.
    EXPECT_EQ(form.SelectedEntry(), TNewActionForm::EntryOf(action));
}

TEST_F(Dialogs, NewAction_DoubleClickOnActionChoosesIt_SelectNewActionAnswersTheEntry) {
    const TActionRegistry& registry = ActionRegistry();
    const int index = registry.IndexOf("If");
    ASSERT_GE(index, 0);
    // SelectNewAction blocks until its dialog closes, so the timer must be queued before the call.
    // It then fires inside the dialog's event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TNewActionForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->eFilter->setText("If");
        // Actions sit below their categories, hence the recursive search. The exact match leaves
        // out longer captions that merely contain "If" and so pass the filter as well.
        const QList<QTreeWidgetItem*> rows =
            form->eActions->findItems("If", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(rows.size(), 1);
        // A double click on a category row does not choose.
        emit form->eActions->itemDoubleClicked(rows.first()->parent(), 0);
        EXPECT_TRUE(form->isVisible());
        // Emitting the signal does not move the selection as a real double click would, so the row
        // is made current first.
        form->eActions->setCurrentItem(rows.first());
        emit form->eActions->itemDoubleClicked(rows.first(), 0);
    });
    // The answer is the registry's own entry, so it stays usable after the dialog is gone.
    EXPECT_EQ(SelectNewAction(), registry.Entry(index));

    // Closing the window without choosing counts as a cancel and gives null.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(SelectNewAction(), nullptr);
}

TEST_F(Dialogs, NewAction_DescriptionAndArrowKeysInTheFilter) {
    TNewActionForm form;
    form.show();
    form.eFilter->setText("If");
    QTreeWidget* tree = form.eActions;
    // The first Down below is about a tree without a current row, so the start is asserted rather
    // than assumed.
    ASSERT_EQ(tree->currentItem(), nullptr);

    // Down with nothing selected takes the first row, a category: no description.
    QTest::keyClick(form.eFilter, Qt::Key_Down);
    ASSERT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(form.lblDescription->text(), "");
    // The category is expanded, so the next row down is its first action.
    QTest::keyClick(form.eFilter, Qt::Key_Down);
    QTreeWidgetItem* first = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(tree->currentItem(), first);
    // The expected text comes from a fresh action of the same entry, so the test need not repeat
    // any hint.
    std::unique_ptr<TFlowAction> sample(TNewActionForm::EntryOf(first)->Create());
    EXPECT_EQ(form.lblDescription->text(), sample->GetHint());
    QTest::keyClick(form.eFilter, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(form.lblDescription->text(), "");
    // The keys move the selection, not the caret, and type nothing.
    EXPECT_EQ(form.eFilter->text(), "If");

    // Up with nothing selected takes the first row too.
    form.eFilter->setText("I");
    // A new filter text leaves no current row, though one was selected a moment ago.
    ASSERT_EQ(tree->currentItem(), nullptr);
    QTest::keyClick(form.eFilter, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}

// --- Project options ----------------------------------------------------------------------

TEST_F(Dialogs, ProjectOptions_ShowsTheFileNameWithoutStoredName_OkStoresIt) {
    TFlowProject project;
    // No display name is set, so the form falls back on the file name without its folder and
    // extension: /P/Backup.ovproj gives "Backup".
    project.SetFileName(TestScratchDir() + "/P/Backup.ovproj");
    TProjectOptionsForm form(&project);
    EXPECT_EQ(form.windowTitle(), "Project options");
    EXPECT_EQ(form.eDisplayName->text(), "Backup");
    form.show();
    // Nothing was edited; pressing OK is enough to turn the shown fallback into a stored name.
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Stored now: it no longer follows the file name.
    project.SetFileName(TestScratchDir() + "/P/Other.ovproj");
    EXPECT_EQ(project.GetDisplayName(), "Backup");
}

TEST_F(Dialogs, ProjectOptions_OkStoresTheSwitches_CancelChangesNothing) {
    // The project starts with the opposite of each case, so all three switches have to change. For
    // {true, false, false} it starts as false, true, true, and the form must show that; OK then
    // leaves true, false, false, and Cancel leaves the start values. The first three cases set a
    // single switch each, which would expose two boxes wired to each other's setting.
    struct Case {
        bool UseScript, History, WriteLog;
    } cases[] = {
        {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
    for (const Case& c : cases) {
        for (const bool ok : {false, true}) {
            // A new project for each button, so what OK stored cannot leak into the next pass.
            TFlowProject project;
            project.SetDisplayName("Old");
            project.SetUseScript(!c.UseScript);
            project.SetHistory(!c.History);
            project.SetWriteLog(!c.WriteLog);
            TProjectOptionsForm form(&project);
            EXPECT_EQ(form.cbUseScript->isChecked(), !c.UseScript);
            EXPECT_EQ(form.cbHistory->isChecked(), !c.History);
            EXPECT_EQ(form.cbWriteLog->isChecked(), !c.WriteLog);
            form.eDisplayName->setText("New");
            form.cbUseScript->setChecked(c.UseScript);
            form.cbHistory->setChecked(c.History);
            form.cbWriteLog->setChecked(c.WriteLog);
            form.show();
            (ok ? form.btnOk : form.btnCancel)->click();
            EXPECT_EQ(project.GetDisplayName(), ok ? "New" : "Old");
            EXPECT_EQ(project.UseScript(), ok ? c.UseScript : !c.UseScript);
            EXPECT_EQ(project.History(), ok ? c.History : !c.History);
            EXPECT_EQ(project.WriteLog(), ok ? c.WriteLog : !c.WriteLog);
            EXPECT_EQ(form.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        }
    }
}

// --- Project variables --------------------------------------------------------------------

void AddVariable(TFlowProject& project, const QString& name, const Variant& value,
                 TVariableDataType type = vdtAny) {
    // The new variable goes to the end of the project's list, so the order of the calls is the
    // order the tests expect. It belongs to that list and is not freed here. The type is set
    // before the value, so the value meets a variable whose type is already known.
    TFlowVariable* v = project.Variables()->Add();
    v->SetVariableName(name);
    v->SetDataType(type);
    v->SetDefaultValue(value);
}

// What the project holds now, in its own order; set against the rows of the form, it shows whether
// an edit has been written back yet.
QStringList Names(const TFlowProject& project) {
    QStringList names;
    for (int i = 0; i < project.Variables()->Count(); ++i)
        names << project.Variables()->GetItem(i)->VariableName();
    return names;
}

// The variable name is column 0, so the top-level texts are the names. Sharing the name with the
// overload above lets both sides be compared in the same way.
QStringList Names(const QTreeWidget* list) {
    return TopLevel(list);
}

TEST_F(Dialogs, ProjectVariables_DeleteThenCancelKeeps_DeleteThenOkRemoves) {
    TInstalledRecorder recorder;
    // The recorder answers the confirmation in place of a message box and keeps its text, so
    // Delete does not wait for a user.
    recorder.service->answer = mrYes;
    for (const bool ok : {false, true}) {
        TFlowProject project;
        AddVariable(project, "A", Variant(1));
        AddVariable(project, "B", Variant("two"));
        TProjectVariablesForm form(&project);
        EXPECT_EQ(form.windowTitle(), "Project variables");
        ASSERT_EQ(Names(form.eVariables), QStringList({"A", "B"}));
        form.eVariables->setCurrentItem(form.eVariables->topLevelItem(1));
        // The recorder serves both passes; without clearing, the second would find the first one's
        // question too.
        recorder.service->shown.clear();
        form.btnDelete->click();
        EXPECT_EQ(recorder.service->shown, QStringList{"Question? Delete variable B?"});
        EXPECT_EQ(Names(form.eVariables), QStringList{"A"});
        // Nothing reaches the project before OK.
        EXPECT_EQ(Names(project), QStringList({"A", "B"}));
        // OK is represented by the write-back alone and Cancel by leaving it out. The buttons
        // themselves are pressed in the EditProjectVariables test.
        if (ok)
            form.ListToProject();
        EXPECT_EQ(Names(project), ok ? QStringList{"A"} : QStringList({"A", "B"}));
    }
}

TEST_F(Dialogs, ProjectVariables_DeleteAnsweredNo_OrWithoutSelection_KeepsRows) {
    TInstalledRecorder recorder;
    recorder.service->answer = mrNo;
    TFlowProject project;
    AddVariable(project, "A", Variant(1));
    TProjectVariablesForm form(&project);
    // A new form has no current row, so Delete has to return before it asks anything.
    form.btnDelete->click();
    EXPECT_TRUE(recorder.service->shown.isEmpty());
    form.eVariables->setCurrentItem(form.eVariables->topLevelItem(0));
    form.btnDelete->click();
    // Exactly one question, and it stems from the second click, as nothing had been recorded
    // before it.
    EXPECT_EQ(recorder.service->shown.size(), 1);
    EXPECT_EQ(Names(form.eVariables), QStringList{"A"});
}

TEST_F(Dialogs, ProjectVariables_ColumnsAndRows) {
    TFlowProject project;
    AddVariable(project, "Secret", Variant("x"));
    project.Variables()->GetItem(0)->SetPassword(true);
    project.Variables()->GetItem(0)->SetPrompt(true);
    TProjectVariablesForm form(&project);
    QTreeWidgetItem* header = form.eVariables->headerItem();
    QStringList columns;
    for (int i = 0; i < header->columnCount(); ++i)
        columns << header->text(i);
    EXPECT_EQ(columns,
              QStringList({"Variable name", "Default value", "Persistent", "Prompt", "Password"}));
    // Columns 2 to 4 are Persistent, Prompt and Password. The last two were set above; Persistent
    // was left alone, so "No" is its default.
    QTreeWidgetItem* row = form.eVariables->topLevelItem(0);
    EXPECT_EQ(row->text(2), "No");
    EXPECT_EQ(row->text(3), "Yes");
    EXPECT_EQ(row->text(4), "Yes");
}

TEST_F(Dialogs, ProjectVariables_CtrlUpDownExchangeRows_SortByName) {
    TFlowProject project;
    // Out of order on purpose, so that both the moves and the later sort have a visible effect.
    for (const char* name : {"c", "a", "b"})
        AddVariable(project, name, Variant(1));
    TProjectVariablesForm form(&project);
    form.show();
    QTreeWidget* list = form.eVariables;
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    // The steps build on one another: each starts from the order the previous one left. Row "c"
    // begins at 0, stays there on Up, goes to 1 and then 2, and stays at 2 on the last Down.
    struct Step {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QStringList After;
    } steps[] = {
        {Qt::Key_Up, Qt::ControlModifier, {"c", "a", "b"}}, // at the first row: nothing
        {Qt::Key_Down, Qt::ControlModifier, {"a", "c", "b"}},
        {Qt::Key_Down, Qt::ControlModifier, {"a", "b", "c"}},
        {Qt::Key_Down, Qt::ControlModifier, {"a", "b", "c"}}, // at the last row: nothing
    };
    for (const Step& s : steps) {
        QTest::keyClick(list, s.Key, s.Modifiers);
        EXPECT_EQ(Names(list), s.After);
        // The moved row stays selected.
        EXPECT_EQ(list->currentItem()->text(0), "c");
    }
    // Only Ctrl alone moves rows.
    for (const Qt::KeyboardModifiers other : {Qt::ShiftModifier, Qt::AltModifier}) {
        // The last row could move up, so an unchanged order shows that the extra modifier blocks
        // the move. It is selected anew each time because the tree may move its current row on
        // such a key.
        list->setCurrentItem(list->topLevelItem(2));
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier | other);
        EXPECT_EQ(Names(list), QStringList({"a", "b", "c"}));
    }

    // Two moves take "c" from the end to the front, by way of a, c, b, so that Sort again has
    // something to put right.
    list->setCurrentItem(list->topLevelItem(2));
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Names(list), QStringList({"c", "a", "b"}));
    form.btnSort->click();
    EXPECT_EQ(Names(list), QStringList({"a", "b", "c"}));
    // The order of the rows becomes the order of the variables in the project.
    form.ListToProject();
    EXPECT_EQ(Names(project), QStringList({"a", "b", "c"}));
}

TEST_F(Dialogs, ProjectVariables_AddAndEditThroughTheVariableEditor) {
    TInstalledRecorder recorder;
    TFlowProject project;
    AddVariable(project, "A", Variant(1));
    TProjectVariablesForm form(&project);
    form.show();
    // Has to be called before the click that opens the editor: that click returns only once the
    // editor has closed.
    auto answer = [](const QString& name, const QString& value) {
        // Name and value are captured by copy, because the timer runs after this helper has
        // returned.
        QTimer::singleShot(0, [name, value] {
            auto* editor = qobject_cast<TVariableEditForm*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            editor->eName->setText(name);
            editor->eValue->setText(value);
            editor->cbPersistent->setChecked(true);
            editor->btnOk->click();
        });
    };
    answer("Added", "hello");
    form.btnAdd->click();
    ASSERT_EQ(Names(form.eVariables), QStringList({"A", "Added"}));

    // Edit needs a selected row.
    form.eVariables->setCurrentItem(nullptr);
    // No answer is queued this time, so the click must come back by itself without opening the
    // editor.
    form.btnEdit->click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    form.eVariables->setCurrentItem(form.eVariables->topLevelItem(0));
    answer("Renamed", "5");
    form.btnEdit->click();
    // Editing changes the row in place; it neither moves to the end nor leaves the old name
    // behind.
    EXPECT_EQ(Names(form.eVariables), QStringList({"Renamed", "Added"}));

    EXPECT_EQ(Names(project), QStringList{"A"});
    form.ListToProject();
    ASSERT_EQ(Names(project), QStringList({"Renamed", "Added"}));
    EXPECT_TRUE(project.Variables()->GetItem(1)->Persistent());
    EXPECT_EQ(project.Variables()->GetItem(1)->GetDefaultValue().ToString(), "hello");
    // Neither adding nor editing put up a message along the way.
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

// A password variable's default value is shown masked in the list and in its editor, and
// still reaches the project whole.
TEST_F(Dialogs, ProjectVariables_PasswordDefaultsShowMasked_AndKeepTheirValue) {
    TInstalledRecorder recorder;
    TFlowProject project;
    AddVariable(project, "Pwd", Variant("s3cret"));
    AddVariable(project, "NoPwd", Variant(""));
    AddVariable(project, "Plain", Variant("visible"));
    project.Variables()->GetItem(0)->SetPassword(true);
    project.Variables()->GetItem(1)->SetPassword(true);
    TProjectVariablesForm form(&project);
    form.show();
    QTreeWidget* list = form.eVariables;
    // Reads the value column afresh at each call, so it shows the list as the latest edit left it.
    auto valueCells = [list] {
        QStringList cells;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            cells << list->topLevelItem(i)->text(1);
        return cells;
    };
    // The mask has eight stars for a six-character value, and later also for the seven characters
    // of "visible", so its width does not give the length away.
    EXPECT_EQ(valueCells(), QStringList({"********", "", "visible"}));
    // Looks through all columns, as the value could also turn up outside its own cell.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        for (int c = 0; c < list->columnCount(); ++c)
            EXPECT_FALSE(list->topLevelItem(i)->text(c).contains("s3cret")) << i << "," << c;

    // The editor hides the value while the password box is ticked, and shows it without.
    struct Step {
        int Row;
        bool Password;
        QStringList Cells;
    } steps[] = {
        {0, true, {"********", "", "visible"}},
        {0, false, {"s3cret", "", "visible"}},
        {2, true, {"s3cret", "", "********"}},
    };
    for (const Step& step : steps) {
        list->setCurrentItem(list->topLevelItem(step.Row));
        QTimer::singleShot(0, [step] {
            auto* editor = qobject_cast<TVariableEditForm*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            // text() gives the real content whatever the echo mode, so this checks the value
            // handed to the editor and not how it looks.
            EXPECT_EQ(editor->eValue->text(), step.Row == 0 ? "s3cret" : "visible");
            editor->cbPassword->setChecked(step.Password);
            // Read right after the box changes: the field follows the tick at once, before OK.
            EXPECT_EQ(editor->eValue->echoMode(),
                      step.Password ? QLineEdit::Password : QLineEdit::Normal);
            editor->btnOk->click();
        });
        form.btnEdit->click();
        EXPECT_EQ(valueCells(), step.Cells) << step.Row << step.Password;
    }

    form.ListToProject();
    ASSERT_EQ(project.Variables()->Count(), 3);
    EXPECT_EQ(project.Variables()->GetItem(0)->GetDefaultValue().ToString(), "s3cret");
    // The flags come from the editor steps: row 0 ended unticked and row 2 ticked, while row 1 was
    // never opened and keeps what it had.
    EXPECT_FALSE(project.Variables()->GetItem(0)->Password());
    EXPECT_EQ(project.Variables()->GetItem(1)->GetDefaultValue().ToString(), "");
    EXPECT_TRUE(project.Variables()->GetItem(1)->Password());
    EXPECT_EQ(project.Variables()->GetItem(2)->GetDefaultValue().ToString(), "visible");
    EXPECT_TRUE(project.Variables()->GetItem(2)->Password());
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

// OK without any change gives every variable back as it was: the kind of value it declares
// and a default of that kind, which the list does not show.
TEST_F(Dialogs, ProjectVariables_OkKeepsDataTypesAndTheirValues) {
    TFlowProject project;
    AddVariable(project, "Code", Variant("007"), vdtString);
    AddVariable(project, "Count", Variant(3), vdtInteger);
    AddVariable(project, "Ratio", Variant(2.5), vdtNumber);
    AddVariable(project, "Loose", Variant("12"), vdtAny);
    TProjectVariablesForm form(&project);
    form.ListToProject();
    // "007" must keep its zeros, which a detour through a number would lose. "Loose" goes in as a
    // string too, but with type vdtAny it is expected back as 12 and not as a string.
    struct Expect {
        TVariableDataType Type;
        QString Text;
        bool IsString;
    } expected[] = {{vdtString, "007", true},
                    {vdtInteger, "3", false},
                    {vdtNumber, "2.5", false},
                    {vdtAny, "12", false}};
    ASSERT_EQ(project.Variables()->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TFlowVariable* v = project.Variables()->GetItem(i);
        EXPECT_EQ(v->DataType(), expected[i].Type) << i;
        EXPECT_EQ(v->GetDefaultValue().ToString(), expected[i].Text) << i;
        // The text alone cannot tell the kinds apart: the integer 3 and the string "3" both read
        // "3".
        EXPECT_EQ(v->GetDefaultValue().IsString(), expected[i].IsString) << i;
    }
}

TEST_F(Dialogs, ProjectVariables_EditProjectVariables_WritesBackOnlyOnOk) {
    TInstalledRecorder recorder;
    recorder.service->answer = mrYes;
    for (const bool ok : {false, true}) {
        TFlowProject project;
        AddVariable(project, "A", Variant(1));
        // Queued before EditProjectVariables, which blocks until a button closes its dialog. Both
        // passes delete the row, so the button is the only difference.
        QTimer::singleShot(0, [ok] {
            auto* form = qobject_cast<TProjectVariablesForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->eVariables->setCurrentItem(form->eVariables->topLevelItem(0));
            form->btnDelete->click();
            (ok ? form->btnOk : form->btnCancel)->click();
        });
        // The result says whether OK was pressed. Of the one variable, 0 are left after OK and 1
        // after Cancel.
        EXPECT_EQ(EditProjectVariables(&project), ok);
        EXPECT_EQ(project.Variables()->Count(), ok ? 0 : 1);
    }
}

} // namespace

// Every column shows its whole header and its rows' texts, and the last one ends inside the
// list: the "Password" column used to be cut at the window's edge.
TEST_F(Dialogs, ProjectVariables_EveryColumnShowsItsText) {
    TFlowProject project;
    AddVariable(project, "ACustomerNumberFromTheOrders", Variant("a default value long enough"));
    // Makes the value cell show the mask, so the mask is the text measured for that column, while
    // the name stays long.
    project.Variables()->GetItem(0)->SetPassword(true);
    TProjectVariablesForm form(&project);
    // Shown first, because column and viewport widths count only after the layout has run.
    form.show();
    QTreeWidget* list = form.eVariables;
    // Header and rows may use different fonts, so each text is measured with the font it is drawn
    // in.
    const QFontMetrics header(list->header()->font());
    const QFontMetrics rows(list->font());
    QTreeWidgetItem* item = list->topLevelItem(0);
    for (int column = 0; column < list->columnCount(); ++column) {
        const QString title = list->headerItem()->text(column);
        EXPECT_GE(list->columnWidth(column), header.horizontalAdvance(title))
            << title.toStdString();
        EXPECT_GE(list->columnWidth(column), rows.horizontalAdvance(item->text(column)))
            << title.toStdString();
    }
    const int last = list->columnCount() - 1;
    // Left edge plus width is the right edge of the last column, in viewport coordinates. Staying
    // within the viewport's width means no scrolling sideways is needed to read it.
    EXPECT_LE(list->header()->sectionViewportPosition(last) + list->columnWidth(last),
              list->viewport()->width());
}
