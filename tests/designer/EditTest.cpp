// The designer's tree commands: adding, editing, moving, dragging, cutting and pasting
// actions; the tree and the project's child lists always agree, and a saved and reopened
// project is as it was written.

#include "DesignerTestSupport.h"
#include "core/qzInteraction.h"
#include "designer/FNewAction.h"
#include "flow/forms/FActionEdit.h"
#include "startup/EngineStartup.h"

#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

#include <memory>

// Starts the engine once before the first test of the suite, since the tests below create their
// actions by registered class name. A test builds a small tree, selects rows and calls the main
// form's command handlers directly, or sends the model the same drag data a view would. The result
// is then read twice, as an outline of the project's child lists and as an outline of the tree
// model, so that a change reaching just one of them fails. Dialogs that a command opens are
// answered by handlers which have to be registered before the command runs.
void DesignerTest::SetUpTestSuite() {
    StartEngine(TEngineHost::Windows);
}

namespace {

// Drags the actions as the view would: the model's own drag data, dropped at row in parent
// (row -1: onto parent).
bool Drag(TActionTreeModel* model, const QList<TFlowAction*>& actions, int row,
          TFlowAction* parent) {
    // One index per action, in column 0, is enough to name the dragged rows.
    QModelIndexList indexes;
    for (TFlowAction* a : actions)
        indexes << model->IndexOf(a, 0);
    // mimeData() hands its result over to the caller, so the pointer frees it on each way out.
    std::unique_ptr<QMimeData> data(model->mimeData(indexes));
    // An invalid index stands for the top level of the tree.
    const QModelIndex target = parent ? model->IndexOf(parent, 0) : QModelIndex();
    // A view asks this before it lets go of the data, so a refusal here ends the drag without
    // dropMimeData() being tried. The result is therefore false for a refusal at either stage.
    if (!model->canDropMimeData(data.get(), Qt::MoveAction, row, 0, target))
        return false;
    return model->dropMimeData(data.get(), Qt::MoveAction, row, 0, target);
}

} // namespace

TEST_F(DesignerTest, NewEditMoveDragCutPasteSaveReopen_FileIsAsWritten) {
    TFlowAction* a = Add("TExpressionAction", "A");
    TFlowAction* group = Add("TGroupAction", "G", a);
    TFlowAction* b = Add("TExpressionAction", "B", group);
    TFlowAction* c = Add("TExpressionAction", "C", b);
    ASSERT_EQ(Outline(Project()), "A G[] B C");
    EXPECT_TRUE(Project()->Modified());

    // Edit through the action's own editor, as the user would.
    Select(group);
    // The handler has to be in place before the edit command runs, because the editor is modal and
    // the command does not return until it is closed.
    WhenModalOpens([this](QWidget* modal) {
        auto* editor = qobject_cast<TActionEditForm*>(modal);
        ASSERT_NE(editor, nullptr) << modal->metaObject()->className();
        editor->eName->setText("G2");
        editor->eDescription->setText("second");
        editor->btnOk->click();
        // An editor still visible after OK has refused its input. It is closed here, with the
        // messages as the failure text, because the modal loop would otherwise keep the test
        // waiting.
        if (editor->isVisible()) {
            ADD_FAILURE() << Boxes->Messages.join('\n').toStdString();
            editor->reject();
        }
    });
    Form->acEditActionExecute();
    EXPECT_EQ(group->DisplayName(), "G2");
    EXPECT_EQ(group->Description(), "second");

    Select(a);
    Form->acMoveRightExecute(); // into G, its first child
    // C stands last in "G2[A] B C", so one step up swaps it with B and leaves the group alone.
    Select(c);
    Form->acMoveUpExecute();
    EXPECT_EQ(Outline(Project()), "G2[A] C B");
    ASSERT_TRUE(Drag(Model(), {b}, -1, group)); // onto the group: its last child
    EXPECT_EQ(Outline(Project()), "G2[A B] C");

    Select(a);
    Form->acCutExecute();
    // With no row selected the paste goes to the end of the top level. The pasted action becomes
    // A1 even though the cut has already taken the name A out of the project.
    SelectNone();
    Form->acPasteExecute();
    EXPECT_EQ(Outline(Project()), "G2[B] C A1");
    // The tree's caption adds the description after the name, so the two outlines differ here.
    // They can be compared directly where no action has a description.
    EXPECT_EQ(ModelOutline(Model()), "G2 - second[B] C A1");

    // The name is set first so that the save has a file to write to; a project without one asks
    // for it in a dialog.
    const QString file = DesignerDir("roundtrip") + "/p.ovproj";
    Project()->SetFileName(file);
    ASSERT_TRUE(Form->SaveProject());
    EXPECT_FALSE(Project()->Modified());
    const QByteArray written = ReadBytes(file);

    // A new window takes the place of the old one, so what follows can come only from the file.
    // The action pointers taken above belong to the earlier project and are not used from here on.
    Form = std::make_unique<Designer::TMainForm>();
    ASSERT_TRUE(Form->OpenProjectFile(file));
    EXPECT_EQ(Outline(Project()), "G2[B] C A1");
    EXPECT_EQ(ModelOutline(Model()), "G2 - second[B] C A1");
    // A modified project has " *" after its file name, so this ending also shows that opening
    // counts as no change.
    EXPECT_TRUE(Form->windowTitle().endsWith(" - p.ovproj"));
    // Saving the reopened project writes the same bytes.
    Project()->SetModified(true);
    ASSERT_TRUE(Form->SaveProject());
    EXPECT_EQ(ReadBytes(file), written);
}

TEST_F(DesignerTest, Drag_PlacesAboveBelowOntoAndRefusesItsOwnInside) {
    TFlowAction* a = Add("TExpressionAction", "A");
    TFlowAction* b = Add("TExpressionAction", "B", a);
    TFlowAction* c = Add("TExpressionAction", "C", b);
    TFlowAction* d = Add("TExpressionAction", "D", c);

    ASSERT_TRUE(Drag(Model(), {c}, 0, nullptr)); // the third above the first
    EXPECT_EQ(Outline(Project()), "C A B D");
    // Rows are gaps counted before the moved row leaves its place: with four rows, 4 is the gap
    // below the last, and C ends at index 3.
    ASSERT_TRUE(Drag(Model(), {c}, 4, nullptr)); // the first below the last
    EXPECT_EQ(Outline(Project()), "A B D C");
    EXPECT_EQ(ModelOutline(Model()), "A B D C");

    // Onto an action that holds no children: refused, nothing moves.
    EXPECT_FALSE(Drag(Model(), {a}, -1, b));
    // G is added after C, the last row at this point, which gives "A B D C G".
    TFlowAction* g = Add("TGroupAction", "G", c);
    TFlowAction* inner = MakeAction("TExpressionAction", "I");
    Model()->Insert(g, 0, inner);
    // A group onto itself or into its own child list: refused.
    EXPECT_FALSE(Drag(Model(), {g}, -1, g));
    // Row 0 names a gap inside G and not G itself, so this is a separate case from the drop onto
    // it above.
    EXPECT_FALSE(Drag(Model(), {g}, 0, g));
    EXPECT_EQ(Outline(Project()), "A B D C G[I]");
    // Several rows at once keep their order; afterwards exactly the moved rows are selected,
    // whole, whatever was selected before.
    Select(b);
    // A and D are not neighbours in "A B D C G[I]". Row 1 in G is the gap after I, so both land
    // there in their old order.
    ASSERT_TRUE(Drag(Model(), {a, d}, 1, g));
    EXPECT_EQ(Outline(Project()), "B C G[I A D]");
    EXPECT_EQ(ModelOutline(Model()), "B C G[I A D]");
    EXPECT_EQ(Form->SelectedAction(), a);
    QSet<TFlowAction*> selected;
    for (const QModelIndex& i : Form->TreeActions->selectionModel()->selectedRows(0))
        selected.insert(Model()->ActionAt(i));
    EXPECT_EQ(selected, (QSet<TFlowAction*>{a, d}));
    // selectedIndexes() counts cells, not rows: two whole rows give twice the column count, and a
    // partly selected row would give less.
    EXPECT_EQ(Form->TreeActions->selectionModel()->selectedIndexes().size(),
              2 * TActionTreeModel::colCount);
}

TEST_F(DesignerTest, MoveLeftRight_FollowTheNearestContainer) {
    TFlowAction* a = Add("TExpressionAction", "A");
    TFlowAction* x = Add("TExpressionAction", "X", a);
    TFlowAction* g1 = Add("TGroupAction", "G1", x);
    Add("TGroupAction", "G2", g1);

    // The rows are "A X G1[] G2[]". Move right is possible although the next row, X, holds no
    // children, because a container further down is enough.
    Select(a);
    EXPECT_FALSE(Form->acMoveLeft->isEnabled()); // a top-level row has no container above
    EXPECT_TRUE(Form->acMoveRight->isEnabled());
    EXPECT_FALSE(Form->acMoveUp->isEnabled());
    // A passes over X and goes into G1, the first group below it.
    Form->acMoveRightExecute();
    EXPECT_EQ(Outline(Project()), "X G1[A] G2[]");
    EXPECT_EQ(Form->SelectedAction(), a);
    EXPECT_TRUE(Form->acMoveLeft->isEnabled());
    // Moving out puts A directly above the group it leaves, not back in its first place above X.
    Form->acMoveLeftExecute();
    EXPECT_EQ(Outline(Project()), "X A G1[] G2[]");
    // Index 3 is G2, the last top-level row: there is no group below to enter and no row to move
    // past.
    Select(Project()->GetAction(3));
    EXPECT_FALSE(Form->acMoveRight->isEnabled());
    EXPECT_FALSE(Form->acMoveDown->isEnabled());
    EXPECT_EQ(ModelOutline(Model()), Outline(Project()));
}

TEST_F(DesignerTest, Paste_NamesWithTheSmallestFreeNumberAndIgnoresOtherText) {
    TFlowAction* copy = Add("TExpressionAction", "Copy");
    Select(copy);
    Form->acCopyExecute();
    const QString clip = Interaction().ClipboardText();
    EXPECT_TRUE(clip.startsWith("object TExpressionAction"));
    // With the flag cleared, acNewExecute() in the loop replaces the project without asking about
    // changes. The end of each round clears it again for the same reason.
    Project()->SetModified(false);

    struct {
        QStringList others;
        QString expected;
    } cases[] = {
        {{}, "Copy1"},
        {{"Copy1"}, "Copy2"},
        {{"copy1", "Copy2", "Copy4"}, "Copy3"},
    };
    // The first case shows that a number is added even when the plain name is free. In the last,
    // "copy1" takes 1 whatever its case and Copy2 takes 2, so the gap at 3 is used before going
    // past 4.
    for (const auto& c : cases) {
        Form->acNewExecute();
        for (const QString& name : c.others)
            Add("TExpressionAction", name);
        SelectNone();
        Interaction().SetClipboardText(clip);
        Form->acPasteExecute();
        // The count is asserted because the next line reads the pasted action by its index, right
        // after the others.
        ASSERT_EQ(Project()->ActionsCount(), c.others.size() + 1);
        EXPECT_EQ(Project()->GetAction(int(c.others.size()))->DisplayName(), c.expected);
        Project()->SetModified(false);
    }

    // Text that is not an action's changes nothing.
    for (const QString& text :
         {QString("hello"), QString("object TFlowProject\nend"),
          QString("object TNoSuchAction\n  DisplayName = 'x'\nend"), clip.left(clip.size() / 2)}) {
        const QString before = Outline(Project());
        // The last text is the first half of a real copy, so a good beginning alone must not add
        // an action.
        Interaction().SetClipboardText(text);
        Form->acPasteExecute();
        EXPECT_EQ(Outline(Project()), before) << text.toStdString();
    }
}

TEST_F(DesignerTest, Paste_GroupRenamesItsChildrenAfterTheSelectedRow) {
    TFlowAction* a = Add("TExpressionAction", "A");
    TFlowAction* g = Add("TGroupAction", "G", a);
    Model()->Insert(g, 0, MakeAction("TExpressionAction", "In"));
    Select(g);
    Form->acCopyExecute();
    Select(a);
    // The copy goes directly after A, the selected row, and not after its source G. The child
    // becomes In1 although it sits in another list than In, so names are kept apart across groups.
    Form->acPasteExecute();
    EXPECT_EQ(Outline(Project()), "A G1[In1] G[In]");
    EXPECT_EQ(ModelOutline(Model()), Outline(Project()));
}

TEST_F(DesignerTest, DeleteAction_AsksAndRemovesTheRowWithItsChildren) {
    TFlowAction* g = Add("TGroupAction", "G");
    Model()->Insert(g, 0, MakeAction("TExpressionAction", "In"));
    Add("TExpressionAction", "B", g);
    Select(g);
    // The answer is set beforehand because the command asks its question while it runs; No must
    // leave both the group and its child.
    Boxes->Answer = mrNo;
    Form->acDeleteActionExecute();
    EXPECT_EQ(Outline(Project()), "G[In] B");
    Boxes->Answer = mrYes;
    Form->acDeleteActionExecute();
    EXPECT_EQ(Outline(Project()), "B");
    EXPECT_EQ(ModelOutline(Model()), "B");
    EXPECT_TRUE(Boxes->Messages.last().contains("Delete action G?"));
}

TEST_F(DesignerTest, NewActionEditorCancelled_LeavesNothingBehind) {
    Add("TExpressionAction", "A");
    // Adding A has set the flag. Clearing it lets the last check tell whether the cancelled action
    // marked the project.
    Project()->SetModified(false);
    WhenModalOpens([](QWidget* modal) {
        auto* editor = qobject_cast<TActionEditForm*>(modal);
        ASSERT_NE(editor, nullptr) << modal->metaObject()->className();
        editor->btnCancel->click();
    });
    EXPECT_FALSE(Form->AddNewAction(MakeAction("TExpressionAction", "New")));
    EXPECT_EQ(Outline(Project()), "A");
    EXPECT_EQ(Model()->rowCount(), 1);
    EXPECT_FALSE(Project()->Modified());
}

TEST_F(DesignerTest, GutterAndEnabledClicks_ToggleAndMarkModified) {
    TFlowAction* a = Add("TExpressionAction", "A");
    Project()->SetModified(false);
    QTreeView* tree = Form->TreeActions;
    const QModelIndex gutter = Model()->IndexOf(a, TActionTreeModel::colMarker);
    // The signal is emitted directly, so the form's handler runs without a shown window or mouse
    // positions.
    Q_EMIT tree->clicked(gutter);
    EXPECT_TRUE(a->BreakPoint());
    Q_EMIT tree->clicked(gutter.siblingAtColumn(TActionTreeModel::colEnabled));
    EXPECT_FALSE(a->Enabled());
    EXPECT_TRUE(Project()->Modified());
}

TEST_F(DesignerTest, NewActionCommand_ThroughTheDialogAndTheEditor) {
    TFlowAction* a = Add("TExpressionAction", "A");
    Add("TExpressionAction", "B", a);
    Select(a);
    Project()->SetModified(false);
    // The command opens two dialogs in turn. The handler for the second is registered inside the
    // first, before its OK click, because that click lets the command go on to the editor.
    WhenModalOpens([](QWidget* modal) {
        auto* form = qobject_cast<TNewActionForm*>(modal);
        ASSERT_NE(form, nullptr) << modal->metaObject()->className();
        form->eFilter->setText("Group");
        const QList<QTreeWidgetItem*> rows =
            form->eActions->findItems("Group", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(rows.size(), 1);
        form->eActions->setCurrentItem(rows.first());
        // Then the new action's own editor, with the name it proposes.
        WhenModalOpens([](QWidget* editor) {
            auto* edit = qobject_cast<TActionEditForm*>(editor);
            ASSERT_NE(edit, nullptr) << editor->metaObject()->className();
            edit->btnOk->click();
        });
        form->btnOk->click();
    });
    Form->acNewActionExecute();
    // The new action goes after A, the selected row, and not to the end of the list.
    EXPECT_EQ(Outline(Project()), "A Group1[] B");
    EXPECT_EQ(ModelOutline(Model()), "A Group1[] B");
    EXPECT_EQ(Form->SelectedAction()->DisplayName(), "Group1");
    EXPECT_TRUE(Project()->Modified());
}
