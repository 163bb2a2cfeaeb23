/*
 * Drives the property editors' windows and the property inspector as a user would, with keys,
 * clicks and accepted or cancelled dialogs, and checks what reaches the edited objects. Most tests
 * ask EditorFor for the editor of one property on sample objects and pass a recording designer
 * that notes changes, opened windows and selections. Modal dialogs block inside Edit, so their
 * actions are queued beforehand; the collection editor and the menu designer stay open after Edit
 * returns and are fetched through static accessors. The inspector tests need no recording
 * designer, since the inspector plays that part for its own editors.
 */
#include "PropFixtures.h"

#include "report/OrvaneReportsClasses.h"
#include "report/controls/OrvaneReportCtrls.h"
#include "report/controls/qzCollectionEditor.h"
#include "report/controls/qzColorButton.h"
#include "report/controls/qzMenuDesigner.h"
#include "report/controls/qzPropInspector.h"
#include "report/controls/qzStringsEditor.h"
#include "report/controls/qzVariableProperty.h"
#include "report/qzReport.h"
#include "support/RecordingInteraction.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Objects created as children of root are freed with it. TearDown runs before the members are
// destroyed, and designer is destroyed before root, so no test may leave something behind that
// still needs the designer once its objects are going.
class PropDialogs : public ::testing::Test {
protected:
    void SetUp() override { RegisterInputFormPropertyEditors(); }
    void TearDown() override {
        // Editor windows that stay open after Edit belong to no test. Any that are left are
        // deleted here, while root and designer still exist, because a closing window reports to
        // its designer.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TqzEditorForm*>(w))
                delete w;
    }
    QObject root;
    TRecordingDesigner designer;
};

// Runs action on the modal dialog that the next call opens.
template <class Dialog> void OnModal(std::function<void(Dialog&)> action) {
    // The zero timer fires only once an event loop runs, and that is the loop of the dialog opened
    // afterwards. OnModal must therefore come before the blocking call. Locals that action
    // captures by reference remain valid, since the test is still waiting inside that call.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            // Whatever other dialog is open has to be closed, or the blocking call would never
            // return and the test would hang instead of failing.
            if (QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        action(*dialog);
    });
}

TEST_F(PropDialogs, StringsEditor_OkWritesTheLinesToEveryObject) {
    TSample a, b;
    a.m_lines = {"one", "two"};
    b.m_lines = {"other"};
    auto lines = EditorFor({&a, &b}, "Lines", &designer);
    ASSERT_TRUE(lines);
    QStringList shown;
    // Starts as true, the opposite of what is expected, so that the check below also fails if the
    // dialog action never ran.
    bool toolBarShown = true;
    OnModal<TStringsEditorForm>([&](TStringsEditorForm& form) {
        shown = form.Lines();
        toolBarShown = form.ToolBar->isVisible();
        EXPECT_EQ(form.windowTitle(), "Edit strings");
        form.RichEdit1->setPlainText("alpha\nbeta\ngamma");
        form.accept();
    });
    lines->Edit();
    // The dialog starts with the first object's lines although the second holds others; accepting
    // then overwrites both.
    EXPECT_EQ(shown, QStringList({"one", "two"}));
    EXPECT_FALSE(toolBarShown);
    EXPECT_EQ(a.m_lines, QStringList({"alpha", "beta", "gamma"}));
    EXPECT_EQ(b.m_lines, QStringList({"alpha", "beta", "gamma"}));
    // Two objects were written, but it is one edit, so the designer hears of it once.
    EXPECT_EQ(designer.modified, 1);
}

TEST_F(PropDialogs, StringsEditor_CancelChangesNothing) {
    TSample a;
    a.m_lines = {"keep"};
    auto lines = EditorFor({&a}, "Lines", &designer);
    OnModal<TStringsEditorForm>([](TStringsEditorForm& form) {
        form.RichEdit1->setPlainText("lost");
        form.reject();
    });
    lines->Edit();
    EXPECT_EQ(a.m_lines, QStringList({"keep"}));
    // Cancelling must not even report a change, or the designer would take an untouched form for a
    // modified one.
    EXPECT_EQ(designer.modified, 0);
}

TEST_F(PropDialogs, StringsEditor_ColourDropDownStaysOpenOnItsBackgroundAndClosesOnASwatch) {
    TStringsEditorForm form;
    form.show();
    // Visibility and mouse clicks are tested below, so the window must really be on the screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.RichEdit1->setPlainText("coloured");
    form.RichEdit1->selectAll();
    form.ShowColorDropDown();
    QFrame* dropDown = form.ColorDropDown();
    ASSERT_TRUE(dropDown && dropDown->isVisible());
    const auto swatches = dropDown->findChildren<TqzDropDownButton*>();
    ASSERT_EQ(swatches.size(), 16);
    // Colours are stored blue-green-red, so 0x0000FF is red, the same colour as QColor(255, 0, 0)
    // further down. With four swatches to a row, index 4 is the first of the second row.
    EXPECT_EQ(swatches[4]->Color(), 0x0000FF);
    EXPECT_EQ(swatches[4]->size(), QSize(20, 20));
    // four per row
    EXPECT_EQ(swatches[4]->y(), swatches[7]->y());
    EXPECT_LT(swatches[3]->y(), swatches[4]->y());
    // opening again while it shows keeps the same one
    form.ShowColorDropDown();
    EXPECT_EQ(form.ColorDropDown(), dropDown);
    // The point 1, 1 lies in the margin of the drop-down, beside the swatches, and a click there
    // must not count as a choice.
    QTest::mouseClick(dropDown, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(dropDown->isVisible());
    QTest::mouseClick(swatches[4], Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(10);
    // After a choice the drop-down may be either hidden or already gone, so both are accepted, and
    // the old dropDown pointer is not used again.
    EXPECT_TRUE(!form.ColorDropDown() || !form.ColorDropDown()->isVisible());
    EXPECT_EQ(form.SelectedColor(), 0x0000FF);
    // the picture's bottom bar shows the colour
    EXPECT_EQ(form.ColorPicture().pixelColor(8, 14), QColor(255, 0, 0));
    QTextCursor c = form.RichEdit1->textCursor();
    // A cursor reports the format of the character before it. At position 0 there is none, so the
    // cursor is moved inside the text first.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
}

TEST_F(PropDialogs, StringsEditor_FormattingActionsFollowTheSelection) {
    TStringsEditorForm form;
    form.show();
    form.RichEdit1->setPlainText("plain bold");
    QTextCursor c = form.RichEdit1->textCursor();
    // In "plain bold" the characters from 6 up to 10 are the word "bold". Position 2 then lies
    // inside the first word and position 8 inside the bold one.
    c.setPosition(6);
    c.setPosition(10, QTextCursor::KeepAnchor);
    form.RichEdit1->setTextCursor(c);
    form.Action("Bold")->trigger();
    // The button state must come from the text at the cursor, not from the last click: it is
    // checked on the selection, cleared in "plain" and set again when the cursor returns.
    EXPECT_TRUE(form.Action("Bold")->isChecked());
    c.setPosition(2);
    form.RichEdit1->setTextCursor(c);
    EXPECT_FALSE(form.Action("Bold")->isChecked());
    c.setPosition(8);
    form.RichEdit1->setTextCursor(c);
    EXPECT_TRUE(form.Action("Bold")->isChecked());
    form.Action("Center")->trigger();
    EXPECT_EQ(form.RichEdit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Called with false, the list offers sizes: twelve entries, the sixth of them 14.
    form.ShowFontList(false);
    ASSERT_TRUE(form.FontList());
    EXPECT_EQ(form.FontList()->count(), 12);
    EXPECT_EQ(form.FontList()->item(5)->text(), "14");
    // Nothing is selected at this point, so the size goes to the format at the cursor. Applying it
    // also closes the list.
    form.ApplyFontListItem(5);
    EXPECT_EQ(form.RichEdit1->textCursor().charFormat().fontPointSize(), 14);
    EXPECT_FALSE(form.FontList() && form.FontList()->isVisible());
}

TEST_F(PropDialogs, StringsEditor_FontListPagesStopAtTheEndsAndEnterApplies) {
    TStringsEditorForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.RichEdit1->setPlainText("sized");
    form.RichEdit1->selectAll();
    form.ShowFontList(false);
    QListWidget* list = form.FontList();
    ASSERT_TRUE(list);
    // Makes the list exactly four rows high plus its frame, so that the length of a page step is
    // known whatever the font.
    list->setFixedHeight(4 * list->sizeHintForRow(0) + 2 * list->frameWidth());
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_EQ(list->currentRow(), 3); // four rows in view: a page is three
    QTest::keyClick(list, Qt::Key_PageUp);
    // The first step goes back from row 3 to 0; this second one has nowhere to go and must stay
    // there.
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(10);
    QTest::keyClick(list, Qt::Key_PageDown);
    // A full step from row 10 would lead to 13, but the list ends at row 11.
    EXPECT_EQ(list->currentRow(), 11);
    // Up leads back to row 10, and Return applies that row to the selected text, which gives the
    // 48 points checked below.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QTextCursor c = form.RichEdit1->textCursor();
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontPointSize(), 48);
}

TEST_F(PropDialogs, FontDialog_OkWritesNameAndSizeCancelKeepsThem) {
    TSample a, b;
    a.Font()->SetName("Liberation Sans");
    a.Font()->SetSize(10);
    auto font = EditorFor({&a, &b}, "Font", &designer);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->GetAttributes().Has(paDialog));
    QString preset;
    // The family is noted before the dialog is changed. It must be that of the first object, since
    // the second was never given a font name.
    OnModal<QFontDialog>([&](QFontDialog& dialog) {
        preset = dialog.currentFont().family();
        dialog.setCurrentFont(QFont("Liberation Serif", 18));
        dialog.accept();
    });
    font->Edit();
    EXPECT_EQ(preset, "Liberation Sans");
    for (TSample* s : {&a, &b}) {
        EXPECT_EQ(s->Font()->Name(), "Liberation Serif");
        EXPECT_EQ(s->Font()->Size(), 18);
    }
    EXPECT_EQ(designer.modified, 1);
    OnModal<QFontDialog>([](QFontDialog& dialog) {
        dialog.setCurrentFont(QFont("Liberation Mono", 30));
        dialog.reject();
    });
    font->Edit();
    EXPECT_EQ(a.Font()->Name(), "Liberation Serif");
    EXPECT_EQ(a.Font()->Size(), 18);
    // The count still stands at one from the accepted dialog, so the cancelled one reported
    // nothing.
    EXPECT_EQ(designer.modified, 1);
}

TEST_F(PropDialogs, ColorDialog_OtherPresetsTheColourAndCancelKeepsIt) {
    TSample a;
    a.m_color = 0x0000FF; // red, stored blue-green-red
    auto color = EditorFor({&a}, "Color", &designer);
    QColor preset;
    OnModal<QColorDialog>([&](QColorDialog& dialog) {
        preset = dialog.currentColor();
        dialog.setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog.accept();
    });
    // "Other..." is not stored as a value: it opens the colour dialog, which starts with the
    // present colour.
    color->SetValue("Other...");
    EXPECT_EQ(preset, QColor(255, 0, 0));
    // Red 0x10 goes into the lowest byte, green 0x20 into the middle and blue 0x30 into the
    // highest, which gives 0x302010.
    EXPECT_EQ(a.m_color, 0x302010);
    OnModal<QColorDialog>([](QColorDialog& dialog) {
        dialog.setCurrentColor(Qt::green);
        dialog.reject();
    });
    color->SetValue("Other...");
    EXPECT_EQ(a.m_color, 0x302010);
    EXPECT_EQ(designer.modified, 1);
}

TEST_F(PropDialogs, DropDownButton_OnlyOneOfAGroupShowsTheHoverEdge) {
    QWidget parent;
    auto* first = new TqzDropDownButton(&parent);
    auto* second = new TqzDropDownButton(&parent);
    EXPECT_EQ(first->size(), QSize(20, 20));
    EXPECT_EQ(first->Border(), 2);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(first, &enter);
    EXPECT_TRUE(first->MouseInControl());
    // The two buttons share a parent. Entering the second has to clear the mark on the first, or
    // both would show the hover edge until the mouse passed over the first again.
    QApplication::sendEvent(second, &enter); // the first missed its leave
    EXPECT_FALSE(first->MouseInControl());
    EXPECT_TRUE(second->MouseInControl());
    int clicks = 0;
    second->OnClick = [&](TqzDropDownButton&) { ++clicks; };
    parent.show();
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->Down());
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(second->Down());
    // Press and release together make one click; the press alone only sets the button down.
    EXPECT_EQ(clicks, 1);
}

TSampleItem* AddItem(TSample& sample, const QString& name) {
    auto* item = static_cast<TSampleItem*>(sample.Items()->AddItem());
    item->SetDisplayName(name);
    return item;
}

// Reads the names from the collection itself, not from the editor's list, so the tests can check
// the data and the display separately.
QStringList ItemNames(const TSample& sample) {
    QStringList names;
    for (int i = 0; i < sample.Items()->Count(); ++i)
        names << static_cast<TSampleItem*>(sample.Items()->Item(i))->DisplayName();
    return names;
}

TEST_F(PropDialogs, CollectionEditor_AddDeleteUpDown) {
    auto* sample = new TSample(&root);
    sample->setObjectName("Sample1");
    AddItem(*sample, "a");
    AddItem(*sample, "b");
    AddItem(*sample, "c");
    auto items = EditorFor({sample}, "Items", &designer);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->GetAttributes(), TPropertyAttributes({paDialog}));
    items->Edit();
    // Edit has already returned and the window stays open beside the designer, so it is taken from
    // the list of open editors.
    ASSERT_EQ(TCollectionEditorForm::OpenEditors().size(), 1);
    TCollectionEditorForm* form = TCollectionEditorForm::OpenEditors().first();
    EXPECT_EQ(designer.opened, QList<QWidget*>({form}));
    EXPECT_EQ(form->windowTitle(), "Editing Sample1.Items");
    QListWidget* list = form->List();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "c");

    // nothing selected: down does nothing; on the last item neither
    form->MoveDown();
    EXPECT_EQ(ItemNames(*sample), QStringList({"a", "b", "c"}));
    list->setCurrentRow(2);
    form->MoveDown();
    EXPECT_EQ(ItemNames(*sample), QStringList({"a", "b", "c"}));
    // "c" moves from row 2 to row 1, and the selection moves with it, so that repeated calls carry
    // the same item further up.
    form->MoveUp();
    EXPECT_EQ(ItemNames(*sample), QStringList({"a", "c", "b"}));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->item(1)->text(), "c");
    list->setCurrentRow(0);
    form->MoveUp();
    // The first item has nothing above it, so the order stays as it was.
    EXPECT_EQ(ItemNames(*sample), QStringList({"a", "c", "b"}));

    form->show();
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Delete);
    // Row 0 was "a", so "c" and "b" remain. The new item from Insert then goes to the end, as row
    // 2.
    EXPECT_EQ(ItemNames(*sample), QStringList({"c", "b"}));
    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_EQ(sample->Items()->Count(), 3);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "TSampleItem"); // no display name: the class name

    // clicking an item hands it to the designer
    const QRect r = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_FALSE(designer.selectedItems.isEmpty());
    EXPECT_EQ(designer.selectedItems.last(), sample->Items()->Item(1));

    // emptied: delete, up and down go grey
    for (int i = 0; i < 3; ++i) {
        // The selection is set anew before each deletion, so the loop does not depend on which row
        // the editor selects afterwards.
        list->setCurrentRow(0);
        form->DeleteItem();
    }
    EXPECT_FALSE(form->DeleteAction->isEnabled());
    EXPECT_FALSE(form->DownAction->isEnabled());
    form->AddItem();
    // A single item cannot move, yet the action is enabled again: its state depends on whether the
    // list is empty, not on the position.
    EXPECT_TRUE(form->DownAction->isEnabled());

    // closing hands the component back to the designer
    designer.selected.clear();
    form->close();
    QApplication::processEvents();
    EXPECT_EQ(designer.selected, QList<QObject*>({sample}));
}

TEST_F(PropDialogs, CollectionEditor_OneWindowPerComponentAndClosedWithIt) {
    auto* sample = new TSample(&root);
    sample->setObjectName("Sample1");
    auto items = EditorFor({sample}, "Items", &designer);
    items->Edit();
    // The second call must bring back the window already open for this component. Two windows on
    // one collection could show different states of it.
    items->Edit();
    EXPECT_EQ(TCollectionEditorForm::OpenEditors().size(), 1);
    EXPECT_EQ(designer.opened.size(), 1);
    // A QPointer becomes null when its object is deleted, so it can tell below whether the window
    // is gone without touching it.
    QPointer<TCollectionEditorForm> form = TCollectionEditorForm::OpenEditors().first();
    delete sample;
    QApplication::processEvents();
    // processEvents does not carry out deleteLater requests made outside a running event loop;
    // they have to be sent by name.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(TCollectionEditorForm::OpenEditors().isEmpty());
}

TEST_F(PropDialogs, MenuDesigner_AddsNestsDeletesAndRenames) {
    designer.root = &root;
    auto* menu = new TMenu(&root);
    menu->setObjectName("MainMenu1");
    root.setObjectName("Form1");
    auto* file = new TMenuItem(&root);
    file->setObjectName("FileItem");
    // The ampersand marks the shortcut letter. The tree leaves it out, so the node reads "File".
    file->SetCaption("&File");
    menu->Items()->Add(file);

    auto items = EditorFor({menu}, "Items", &designer);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->GetAttributes(), TPropertyAttributes({paDialog}));
    items->Edit();
    TMenuDesignerForm* form = TMenuDesignerForm::Current();
    ASSERT_TRUE(form);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Form1.MainMenu1");
    EXPECT_EQ(designer.opened, QList<QWidget*>({form}));
    QTreeWidget* tree = form->Tree;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "File");
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));

    // The new item goes below the current node, which is File since opening the designer selected
    // it.
    form->NewSubmenu();
    ASSERT_EQ(file->Count(), 1);
    TMenuItem* sub = file->Items(0);
    EXPECT_EQ(sub->Caption(), "Menu item");
    EXPECT_EQ(sub->objectName(), "MenuItem1");
    EXPECT_EQ(sub->parent(), &root); // owned by the menu's owner
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "MenuItem");
    EXPECT_EQ(designer.componentsChanged, 1);

    // File is selected again because NewMenu adds its item beside the current node; from the
    // submenu it would not land at the top level.
    tree->setCurrentItem(tree->topLevelItem(0));
    form->NewMenu(); // beside File, at the top level
    ASSERT_EQ(menu->Items()->Count(), 2);
    EXPECT_EQ(menu->Items()->Items(1)->objectName(), "MenuItem2");

    sub->SetCaption("&Open && more");
    // The caption was set behind the designer's back, so it must be told to read the captions
    // again. A single ampersand disappears from the node, while a doubled one stays as it is.
    form->Change();
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Open && more");

    // deleting the selected node frees its item
    QPointer<TMenuItem> watched(sub);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    form->DeleteItem();
    // Removing the item from the menu would not be enough: it belongs to root and would live on
    // there, unseen.
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(file->Count(), 0);

    // a second designer replaces the first
    QPointer<TMenuDesignerForm> first(form);
    items->Edit();
    // No events are processed between the two lines, so the first window must be deleted at once,
    // inside Edit.
    EXPECT_TRUE(first.isNull());
    TMenuDesignerForm::Current()->close();
    QApplication::processEvents();
    // Two windows existed, but the designer has been told of one closing in all.
    EXPECT_EQ(designer.closed, 1);
}

// ---------------------------------------------------------------- the inspector

TEST_F(PropDialogs, Inspector_ShowsSharedRowsEditsAllAndRefusesBadValues) {
    // Takes the place of the message service, so that errors are recorded for the checks and no
    // message box holds up the test.
    TInstalledRecorder recorder;
    TqzPropertyInspector inspector;
    inspector.resize(320, 480);
    inspector.SetRoot(&root);
    auto* a = new TSample(&root);
    a->setObjectName("SampleA");
    auto* b = new TOther(&root);
    b->setObjectName("OtherB");
    // Equal values let the shared row show one text, "4", for both objects.
    a->m_count = 4;
    b->m_count = 4;
    inspector.SetSelection({a, b});
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    QTreeWidget* tree = inspector.Tree();
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << tree->topLevelItem(i)->text(0);
    // Count exists on both objects. Extra appears later when a TOther is selected alone, so with
    // mixed kinds it must be missing; Name is left out because two objects cannot take the same
    // one.
    EXPECT_TRUE(rows.contains("Count"));
    EXPECT_FALSE(rows.contains("Extra"));
    EXPECT_FALSE(rows.contains("Name"));
    QTreeWidgetItem* count = inspector.Row("Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(1), "4");

    // typing into the value column
    tree->setCurrentItem(count, 1);
    // Opens the editor in the value column. Whether it is a line or a list, it carries the object
    // name "value", by which the tests find it.
    tree->editItem(count, 1);
    auto* line = tree->findChild<QLineEdit*>("value");
    ASSERT_TRUE(line);
    line->selectAll();
    QTest::keyClicks(line, "12");
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the editor's data queued
    EXPECT_EQ(a->m_count, 12);
    EXPECT_EQ(b->m_count, 12);
    EXPECT_EQ(count->text(1), "12");

    // The number is far beyond a 32-bit integer. The row refuses it with false and a message, and
    // the 12 stays in the object.
    EXPECT_FALSE(inspector.SetRowValue(count, "99999999999"));
    EXPECT_EQ(a->m_count, 12);
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].contains("Value must be between"))
        << recorder.service->shown[0].toStdString();
}

TEST_F(PropDialogs, Inspector_ValueListsSubPropertiesAndDoubleClick) {
    TqzPropertyInspector inspector;
    inspector.resize(320, 600);
    auto* a = new TSample(&root);
    inspector.SetSelection({a});
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    QTreeWidget* tree = inspector.Tree();

    QTreeWidgetItem* align = inspector.Row("Align");
    ASSERT_TRUE(align);
    tree->editItem(align, 1);
    auto* combo = tree->findChild<QComboBox*>("value");
    ASSERT_TRUE(combo);
    // sorted for the list
    EXPECT_EQ(combo->itemText(0), "alBottom");
    EXPECT_EQ(combo->count(), 4);
    // The choice alone does not change the object; Return commits it, and the queued events then
    // carry it over.
    combo->setCurrentText("alClient");
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(a->m_align, TSample::alClient);

    // Rows below another row are found by a path with dots: the set first, then its element.
    QTreeWidgetItem* element = inspector.Row("Options.soSecond");
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(1), "False");
    ASSERT_TRUE(inspector.SetRowValue(element, "True"));
    EXPECT_EQ(a->m_options, TSample::TOptions(TSample::soSecond));
    // Changing one element rewrites the whole set, and the parent row's text has to follow.
    EXPECT_EQ(inspector.Row("Options")->text(1), "[soSecond]");

    QTreeWidgetItem* size = inspector.Row("Font.Size");
    ASSERT_TRUE(size);
    ASSERT_TRUE(inspector.SetRowValue(size, "16"));
    EXPECT_EQ(a->Font()->Size(), 16);

    QTreeWidgetItem* visible = inspector.Row("Visible");
    // A row outside the visible part has no place in the viewport where a click could reach it.
    tree->scrollToItem(visible);
    const QRect r = tree->visualItemRect(visible);
    // a view reports a double click only on the row the first click pressed
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(20, r.center().y()));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(20, r.center().y()));
    for (auto* line : tree->findChildren<QLineEdit*>()) // names are not edited
        EXPECT_FALSE(line->isVisible() && line->text() == "Visible");
    // The double click on the name turned the value over, from True to False, without opening an
    // editor.
    EXPECT_FALSE(a->m_visible);
    EXPECT_EQ(visible->text(1), "False");
}

TEST_F(PropDialogs, Inspector_IsTheDesignerOfItsEditors) {
    TqzPropertyInspector inspector;
    inspector.SetRoot(&root);
    auto* a = new TSample(&root);
    a->setObjectName("SampleA");
    auto* other = new TOther(&root);
    other->setObjectName("Other1");
    inspector.SetSelection({a});
    QTreeWidgetItem* link = inspector.Row("Link");
    ASSERT_TRUE(link);
    // The object is found by name whatever the case of the letters; the row then shows the name as
    // it is really written.
    ASSERT_TRUE(inspector.SetRowValue(link, "other1"));
    EXPECT_EQ(a->m_link, other);
    EXPECT_EQ(link->text(1), "Other1");
    // Other1 is taken by the object above, so the next free number is 2.
    EXPECT_EQ(inspector.UniqueName("Other"), "Other2");
    // selecting an object (as the collection editor does when it closes) shows its rows
    inspector.SelectObject(other);
    // Gives the inspector the chance to finish a queued rebuild of its rows before they are looked
    // at.
    QApplication::processEvents();
    EXPECT_EQ(inspector.Selection(), QList<QObject*>({other}));
    EXPECT_TRUE(inspector.Row("Extra"));
}

// An input-form edit in the inspector: its Variable offers the variables of the report being
// designed, its LookupTable the report's queries.
TEST_F(PropDialogs, Inspector_InputFormEditOffersTheReportsVariables) {
    TInstalledRecorder recorder;
    // The report and the form are declared before the inspector, so they are destroyed after it
    // and outlive the editors that refer to them.
    TOrvaneReport report;
    for (const char* name : {"Customer", "DateFrom", "DateTo", "Paid"})
        report.Variables()->Add()->SetName(name);
    report.Queries()->Add()->SetName("Customers");
    TForm form;
    form.setObjectName("Form1");
    auto* edit = new ToqEdit(&form);
    edit->setObjectName("CustomerEdit");
    edit->SetLeft(96);
    edit->SetTop(8);
    edit->SetWidth(200);
    edit->SetHeight(21);
    edit->SetVariable("Customer");
    edit->SetLookupTable("Customers");
    edit->SetLookupKeyField("ID");
    edit->SetLookupResultField("Name");

    TqzPropertyInspector inspector;
    inspector.setWindowTitle("Properties");
    inspector.resize(320, 400);
    inspector.SetRoot(&form);
    inspector.SetSelection({edit});
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    QTreeWidget* tree = inspector.Tree();
    QTreeWidgetItem* variable = inspector.Row("Variable");
    ASSERT_TRUE(variable);
    EXPECT_EQ(variable->text(1), "Customer");
    EXPECT_EQ(inspector.Row("InputType")->text(1), "itString");
    tree->setCurrentItem(variable, 1);
    tree->editItem(variable, 1);
    auto* combo = tree->findChild<QComboBox*>("value");
    ASSERT_TRUE(combo);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    // The names were added in alphabetical order already, so this checks which variables are
    // offered but cannot tell whether the list is sorted.
    EXPECT_EQ(offered, QStringList({"Customer", "DateFrom", "DateTo", "Paid"}));
    combo->setCurrentText("Paid");
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(edit->Variable(), "Paid");
    // A name that is not among the input types must leave the old type in place and produce one
    // message.
    EXPECT_FALSE(inspector.SetRowValue(inspector.Row("InputType"), "itColour"));
    EXPECT_EQ(edit->InputType(), ToqEdit::itString);
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].endsWith("Invalid property value"))
        << recorder.service->shown[0].toStdString();

    // Saved for the documentation when OF_SCREENSHOT_DIR names a folder (under Xvfb, so the
    // open list is on the screen too).
    const QString dir = qEnvironmentVariable("OF_SCREENSHOT_DIR");
    // Without the variable the test ends here, so an ordinary run writes no file.
    if (!dir.isEmpty()) {
        inspector.move(0, 0);
        // Until the closed editor is really deleted, the search for "value" below could find it
        // instead of the new one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor
        tree->editItem(variable, 1);
        auto* open = tree->findChild<QComboBox*>("value");
        ASSERT_TRUE(open);
        open->showPopup();
        // The open list is a window of its own, so it has to be waited for and measured separately
        // from the inspector.
        QWidget* popup = open->view()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        // The list may reach beyond the inspector's edge. The picture is cut from the screen
        // itself and covers the smallest rectangle around both windows.
        const QRect area = inspector.frameGeometry().united(popup->frameGeometry());
        screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(dir + "/property-inspector.png");
    }
}

} // namespace
