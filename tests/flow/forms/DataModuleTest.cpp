// The shared image lists and the editors' pop-up menu with its Variable submenu.

#include "FormsTestSupport.h"
#include "flow/forms/DMFlow.h"
#include "flow/forms/FActionEdit.h"
#include "ui/DMMessages.h"
#include "ui/ImageList.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

TEST(DataModules, ImageLists_EveryUsedIndexPaints) {
    TImageList* actions = GetActionImages();
    // The highest index in the list below is 101, so at least 102 images are needed. ASSERT ends
    // the test here instead of letting the loop fail on a short list.
    ASSERT_GE(actions->Count(), 102);
    for (int index : {0,  1,  4,  6,  7,  11, 12, 13, 15, 16, 18, 24, 34,  57,  79,
                      80, 81, 82, 83, 85, 86, 87, 88, 89, 95, 96, 97, 100, 101, 55}) {
        const QPixmap pixmap = actions->Pixmap(index);
        ASSERT_FALSE(pixmap.isNull()) << index;
        EXPECT_EQ(pixmap.size(), QSize(20, 20)) << index;
    }
    // The two values just outside the range 0 to Count() - 1 must give a null pixmap, so a caller
    // may pass -1 for no picture.
    EXPECT_TRUE(actions->Pixmap(-1).isNull());
    EXPECT_TRUE(actions->Pixmap(actions->Count()).isNull());

    TImageList* messages = GetMessageImages();
    for (int index : {0, 1, 2, 6})
        EXPECT_FALSE(messages->Pixmap(index).isNull()) << index;
    EXPECT_GE(DataModuleFlow()->ImagesTriggers()->Count(), 14);
    // Created once, owned by the application.
    EXPECT_EQ(DataModuleFlow(), DataModuleFlow());
    EXPECT_EQ(DataModuleFlow()->parent(), qApp);
}

TEST(DataModules, TriggerImages_RunStatesShowTheMessagePictures) {
    TImageList* triggers = DataModuleFlow()->ImagesTriggers();
    TImageList* messages = GetMessageImages();
    // Run state pictures 9 to 12: ended well, failed, aborted (information), running.
    const int messageOfRunImage[][2] = {{9, 0}, {10, 1}, {11, 2}, {12, 6}};
    for (const auto& pair : messageOfRunImage) {
        // The same theme picture (its name), or both drawn where the theme has none.
        EXPECT_EQ(triggers->Icon(pair[0]).name(), messages->Icon(pair[1]).name()) << pair[0];
        EXPECT_EQ(triggers->FromTheme(pair[0]), messages->FromTheme(pair[1])) << pair[0];
    }
}

TEST(DataModules, ImageLists_ThemeIconsWhenInstalled_DrawnOtherwise) {
    EnsureIconTheme();
    TImageList list(20, 20);
    list.AddSpec({"folder", Qt::red, "G"});
    // A name that no theme is expected to have forces the drawn picture, whatever is installed on
    // the machine.
    list.AddSpec({"no-such-icon-anywhere", Qt::red, "G"});
    // The install script puts an icon theme on the machine; "folder" is in every theme.
    EXPECT_EQ(list.FromTheme(0), QIcon::hasThemeIcon(QStringLiteral("folder")));
    EXPECT_FALSE(list.FromTheme(1));
    const QImage drawn = list.Pixmap(1).toImage();
    EXPECT_EQ(drawn.pixelColor(10, 3).red(), 255); // the stand-in's colour
}

// A dialog that answers variable names, as an editor does.
class TNamesDialog : public QDialog, public IVariableListSource {
public:
    QStringList Names;
    // Starts at -1 so that a test can tell "never asked" from real flags. GetVariableNames
    // overwrites it on each call.
    int LastFlags = -1;
    // Replaces the caller's list instead of appending to it. With a separator wanted, {"Counter",
    // "ProjectDir"} becomes {"Counter", "-", "ProjectDir"}. Names needs at least one entry in that
    // case, because inserting at index 1 of an empty list is out of range.
    void GetVariableNames(QStringList& names, int flags, bool separator) override {
        LastFlags = flags;
        names = Names;
        if (separator)
            names.insert(1, QStringLiteral("-"));
    }
};

// Flattens the submenu as the last EditorsPopupPopup left it, writing separators as "-", the same
// notation the name list uses, so that order and separators can be compared in one step.
QStringList SubmenuTexts(TDataModuleFlow* dm) {
    QStringList texts;
    for (QAction* a : dm->VariableMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

TEST(EditorsPopup, VariableSubmenu_ListsOwnerNamesAndInsertsReference) {
    TDataModuleFlow* dm = DataModuleFlow();
    TNamesDialog dialog;
    dialog.Names = {QStringLiteral("Counter"), QStringLiteral("ProjectDir")};
    auto* edit = new QLineEdit(&dialog);
    edit->setText(QStringLiteral("copy OLD now"));
    // Start 5 and length 3 cover "OLD", so the inserted reference has to replace the selection and
    // leave the words on both sides alone.
    edit->setSelection(5, 3);
    // The control is set before EditorsPopupPopup, which works out the submenu and the enabled
    // items from it. The two calls stand in for opening the menu on that control.
    dm->SetPopupComponent(edit);
    dm->EditorsPopupPopup();
    EXPECT_EQ(dialog.LastFlags, 3);
    EXPECT_EQ(SubmenuTexts(dm), (QStringList{QStringLiteral("Counter"), QStringLiteral("-"),
                                             QStringLiteral("ProjectDir")}));
    // The label and the inserted text differ: the menu shows "Counter" while the item carries
    // "%Counter%". The cast gives null for a plain QAction, hence the ASSERT before it is used.
    auto* item = qobject_cast<TVarMenuItem*>(dm->VariableMenu()->actions().first());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->InsertText(), QStringLiteral("%Counter%"));
    // One handler serves the whole menu and acts on the item it is given: a variable item here,
    // mnuDelete2 in a later test.
    dm->mnuUndo2Click(item);
    EXPECT_EQ(edit->text(), QStringLiteral("copy %Counter% now"));

    // In a memo the reference goes in at the caret.
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setPlainText(QStringLiteral("ab"));
    QTextCursor caret = memo->textCursor();
    // Position 1 lies between "a" and "b", so text put at either end of the memo would be noticed.
    caret.setPosition(1);
    memo->setTextCursor(caret);
    dm->SetPopupComponent(memo);
    dm->EditorsPopupPopup();
    // The action is fetched again after the second popup, so nothing relies on an item from the
    // earlier filling still existing.
    dm->mnuUndo2Click(dm->VariableMenu()->actions().first());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("a%Counter%b"));
}

// A plain QDialog does not implement IVariableListSource, so there is nobody to ask for names. The
// data module is shared within the process, so names listed for an earlier control must not remain
// either.
TEST(EditorsPopup, ControlOutsideAnEditor_EmptySubmenu) {
    TDataModuleFlow* dm = DataModuleFlow();
    QDialog plain;
    auto* edit = new QLineEdit(&plain);
    dm->SetPopupComponent(edit);
    dm->EditorsPopupPopup();
    EXPECT_TRUE(dm->VariableMenu()->actions().isEmpty());
}

TEST(EditorsPopup, ItemsFollowTheControlState) {
    TDataModuleFlow* dm = DataModuleFlow();
    QDialog plain;
    auto* edit = new QLineEdit(&plain);
    edit->setText(QStringLiteral("abc"));
    // Without a selection, cut, copy and delete have nothing to act on, while select all stays
    // enabled because the edit holds text.
    edit->deselect();
    QApplication::clipboard()->setText(QString());
    dm->SetPopupComponent(edit);
    dm->EditorsPopupPopup();
    EXPECT_FALSE(dm->Item("mnuCut2")->isEnabled());
    EXPECT_FALSE(dm->Item("mnuCopy2")->isEnabled());
    EXPECT_FALSE(dm->Item("mnuDelete2")->isEnabled());
    EXPECT_TRUE(dm->Item("mnuSelectAll2")->isEnabled());

    edit->selectAll();
    // Selecting text does not update the items by itself in this test. The popup step is run again
    // so that they are worked out from the new selection.
    dm->EditorsPopupPopup();
    EXPECT_TRUE(dm->Item("mnuCut2")->isEnabled());
    dm->mnuUndo2Click(dm->Item("mnuDelete2"));
    EXPECT_EQ(edit->text(), QString());

    // Anything but an edit or a memo: every edit command is off.
    auto* button = new QWidget(&plain);
    dm->SetPopupComponent(button);
    dm->EditorsPopupPopup();
    for (const char* name :
         {"mnuUndo2", "mnuCut2", "mnuCopy2", "mnuPaste2", "mnuDelete2", "mnuSelectAll2"})
        EXPECT_FALSE(dm->Item(name)->isEnabled()) << name;
}

TEST(EditorsPopup, MenuLayout_ItemsTagsAndSubmenu) {
    QMenu* menu = GetEditorsPopup();
    QStringList layout;
    for (QAction* a : menu->actions())
        layout << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(layout, (QStringList{"mnuUndo2", "-", "mnuCut2", "mnuCopy2", "mnuPaste2",
                                   "mnuDelete2", "-", "mnuSelectAll2", "-", "mnuSelectVariable2"}));
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Variable"));
}

} // namespace
