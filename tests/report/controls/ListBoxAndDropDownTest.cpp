/*
 * Drives the list box, the drop-down form, the persistent form placement, the memo window and the
 * row colours through their public calls and simulated keys and clicks. The drop-down functions
 * take no form argument and work on one current drop-down, so a test creates it, fills and moves
 * it, and then shows it. Placement tests go through the ini file named by AppIniName(), which is
 * process-wide state, so they point it at a folder of their own and clear it at the end. Objects
 * that free themselves are watched with QPointer and checked after Settle().
 */
#include "report/controls/FLookupMemo.h"
#include "report/controls/qzColors.h"
#include "report/controls/qzDropDownForm3.h"
#include "report/controls/qzForms.h"
#include "report/controls/qzListBox.h"
#include "support/TestSupport.h"

#include "core/qzIniUtils.h"
#include "ui/qzWindowUtils.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Lines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

// Lets deleteLater run.
void Settle() {
    // The tests run outside an event loop, where processEvents() alone leaves deferred deletions
    // waiting, so these are sent by name first. The second call then handles whatever the
    // destruction has posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

TEST(ListBox, MovesTheSelectedLineAndReportsIt) {
    struct Case {
        int selected;
        bool up;
        QStringList lines;
        // The OnReorder calls expected, as (from, to) pairs. An empty list means that the move is
        // refused and must not be reported either.
        QList<QPair<int, int>> events;
    } cases[] = {
        {1, true, {"b", "a", "c"}, {{1, 0}}}, {1, false, {"a", "c", "b"}, {{1, 2}}},
        {0, true, {"a", "b", "c"}, {}},  // the first line goes no higher
        {2, false, {"a", "b", "c"}, {}}, // the last no lower
        {-1, true, {"a", "b", "c"}, {}},
    };
    for (const Case& c : cases) {
        TqzListBox list;
        list.addItems({"a", "b", "c"});
        // Row -1 clears the selection, so that case checks that a move without a current line
        // changes nothing and calls no handler.
        list.setCurrentRow(c.selected);
        QList<QPair<int, int>> events;
        list.OnReorder = [&](int from, int to) { events.append({from, to}); };
        c.up ? list.MoveItemUp() : list.MoveItemDown();
        EXPECT_EQ(Lines(list), c.lines) << c.selected << c.up;
        EXPECT_EQ(events, c.events) << c.selected << c.up;
        // Without a move there is no first event to index, so the selection is compared only for
        // the cases that report one.
        if (!c.events.isEmpty()) {
            EXPECT_EQ(list.currentRow(), c.events[0].second) << "the line stays selected";
        }
    }
    TqzListBox list;
    list.addItems({"a", "b", "c", "d"});
    QList<QPair<int, int>> events;
    list.OnReorder = [&](int from, int to) { events.append({from, to}); };
    // The second index is the place the line has when the move is done, not an insert-before
    // position: 0 to 3 turns a, b, c, d into b, c, d, a.
    list.MoveItem(0, 3); // a drop of the first line on the last
    EXPECT_EQ(Lines(list), (QStringList{"b", "c", "d", "a"}));
    EXPECT_EQ(events, (QList<QPair<int, int>>{{0, 3}}));
    list.MoveItem(1, 7); // not on a line: nothing moves
    EXPECT_EQ(events.size(), 1);
}

TEST(ListBox, HintsOnlyForLinesTooLongToShow) {
    TqzListBox list;
    // The hint depends on the width on screen, so the size is fixed and the list is shown before
    // asking. At 120 pixels "short" fits and eighty W's do not.
    list.resize(120, 100);
    list.addItems({"short", QString(80, 'W')});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.HintFor(0), "");
    EXPECT_EQ(list.HintFor(1), QString(80, 'W'));
    EXPECT_EQ(list.HintFor(5), "");
    list.AlwaysShowHint = true;
    EXPECT_EQ(list.HintFor(0), "short");
    list.OnGetHintText = [](int index, QString& hint) { hint = QString("#%1 ").arg(index) + hint; };
    EXPECT_EQ(list.HintFor(0), "#0 short");
}

TEST(ListBox, EditsALineInPlace) {
    TqzListBox list;
    list.addItems({"one", "two"});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setCurrentRow(1);
    list.EditItem();
    // This pointer is used again after Return has ended the first edit, so the list has to hide
    // its editor and reuse it, not delete it.
    QLineEdit* editor = list.ItemEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "two");
    EXPECT_EQ(editor->geometry(), list.visualItemRect(list.item(1)));
    editor->setText("zwei");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Lines(list), (QStringList{"one", "zwei"}));
    EXPECT_TRUE(editor->isHidden());
    list.EditItem();
    editor->setText("drei");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(Lines(list), (QStringList{"one", "zwei"})) << "Esc writes nothing";
    EXPECT_TRUE(editor->isHidden());
}

TEST(ListBox, TakesItsFocusColourWhileFocused) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* list = new TqzListBox(&window);
    list->move(0, 40);
    list->ColorOnFocus = QColor(0xFF, 0xFF, 0xE1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Focus is put on the other widget first, so that the colour remembered next is the unfocused
    // one whichever child took focus when the window opened.
    other->setFocus();
    const QColor before = list->palette().color(QPalette::Base);
    list->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(list->palette().color(QPalette::Base), list->ColorOnFocus);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(list->palette().color(QPalette::Base), before);
}

TEST(DropDownForm, MovesUpWhenItWouldPassTheScreenBottom) {
    struct Case {
        // The form stays while top + height is at most bottom, and otherwise moves to top -
        // height. For the last case 590 + 314 = 904 is past 600, so the result is 590 - 314 = 276.
        int top, height, bottom, expected;
    } cases[] = {
        {100, 200, 600, 100},
        {400, 200, 600, 400}, // ends exactly at the bottom
        {401, 200, 600, 201}, // one pixel past: up by its own height
        {590, 314, 600, 276},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropDownTop(c.top, c.height, c.bottom), c.expected) << c.top;

    QWidget owner;
    owner.setGeometry(0, 0, 100, 20);
    owner.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TDropDownForm3* form = CreateDropDownForm();
    auto* content = new QWidget;
    content->setFixedSize(100, 150);
    form->SetControl(content);
    // Only about 40 pixels remain below this point and the content is 150 high, so showing the
    // form has to flip it upwards by its full height, including whatever it adds around the
    // content.
    form->move(10, screen.bottom() - 40);
    ShowDropDownForm();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->y(), screen.bottom() - 40 - form->height());
    CloseDropDownForm();
}

TEST(DropDownForm, ClicksAndKeysGoToTheOwnersHandlers) {
    QWidget owner;
    auto* edit = new QLineEdit(&owner);
    owner.resize(200, 40);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    edit->setFocus();

    // A second drop-down frees the first.
    QPointer<TDropDownForm3> first = CreateDropDownForm();
    QPointer<TDropDownForm3> form = CreateDropDownForm();
    Settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(form.isNull());
    auto* content = new QWidget;
    content->setFixedSize(80, 80);
    form->SetControl(content);
    form->move(owner.mapToGlobal(QPoint(0, 40)));
    ShowDropDownForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

    QStringList seen;
    // The two flags are independent: handled keeps the key from the owner, close ends the
    // drop-down. Down is handled, so the edit does not see it; A is not, so the edit receives the
    // letter.
    form->OnDropDownKey = [&](QKeyEvent& e, bool& close, bool& handled) {
        seen << QKeySequence(e.key()).toString();
        handled = e.key() == Qt::Key_Down;
        close = e.key() == Qt::Key_Return;
    };
    form->OnDropDownClick = [&](QObject*, QMouseEvent&, bool& close, bool&) {
        seen << "click";
        close = false; // a click on no line keeps it open
    };
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(seen, (QStringList{"Down", "A"}));
    EXPECT_EQ(edit->text(), "a") << "an unhandled key reaches the owner";
    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(seen.last(), "click");
    EXPECT_TRUE(IsDropDownShowing());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(IsDropDownShowing()) << "Esc closes it";
    EXPECT_EQ(seen.size(), 3) << "Esc does not reach the handler";
    Settle();
    EXPECT_TRUE(form.isNull());

    // A press outside closes it without the handler.
    form = CreateDropDownForm();
    form->OnDropDownClick = [&](QObject*, QMouseEvent&, bool&, bool&) { seen << "inside"; };
    form->move(owner.mapToGlobal(QPoint(0, 40)));
    ShowDropDownForm();
    // The press lands on the owner's edit, outside the drop-down. Had it been passed to the click
    // handler, "inside" would now be the last entry of seen.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(IsDropDownShowing());
    EXPECT_NE(seen.last(), "inside");
}

TEST(FormPlacement, ReadsAndWritesTheTextUnderWindowID) {
    const QString folder = NewTestFolder("placement");
    AppIniName() = folder + "/host.ini";
    TqzForm form;
    form.SetWindowID("Viewer");
    // The fields are left, top, right and bottom, then the maximized flag. The size is a
    // difference: 310 - 10 = 300 wide and 220 - 20 = 200 high. The same format is read with "|"
    // between fields further down.
    form.LoadPosition("10;20;310;220;0");
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200));
    EXPECT_FALSE(form.isMaximized());
    form.SavePosition();
    EXPECT_EQ(ReadIniString(AppIniName(), "FormPlacement", "Viewer", ""), GetFormPlacement(&form));

    // Shown with SavePosToIni, another form takes the stored place.
    TqzForm second;
    // The place was stored under "Viewer"; the lower-case ID must still find it, while WindowID()
    // returns the spelling it was given.
    second.SetWindowID("viewer");
    // This has to be set before show(), because the stored place is taken when the form is shown.
    second.SavePosToIni = true;
    second.show();
    EXPECT_EQ(second.pos(), QPoint(10, 20));
    EXPECT_EQ(second.WindowID(), "viewer");
    EXPECT_EQ(TqzForm().WindowID(), "TqzForm") << "the class name without an ID";

    // A fixed-size form takes only its place; a place off the screen comes back onto it.
    TqzForm fixed;
    fixed.setFixedSize(120, 80);
    // Right and bottom of 900 would mean 870 by 860, but the fixed 120 by 80 wins and just the
    // corner is used.
    fixed.LoadPosition("30|40|900|900|0");
    EXPECT_EQ(fixed.geometry(), QRect(30, 40, 120, 80));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    fixed.LoadPosition(QString("%1|%2|0|0|0").arg(screen.right() + 500).arg(screen.bottom() + 500));
    EXPECT_TRUE(screen.contains(fixed.frameGeometry().topLeft())) << fixed.pos().x();
    AppIniName().clear();
}

TEST(LookupMemo, ShowsTheTextReadOnlyAndClosesOnEsc) {
    AppIniName() = NewTestFolder("memo") + "/host.ini";
    // The form frees itself on closing, so it is created with plain new and held by a QPointer,
    // which turns null when that happens.
    QPointer<TLookupMemoForm> form = new TLookupMemoForm;
    EXPECT_EQ(form->windowTitle(), "Vrednost memo polja");
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_TRUE(form->SavePosToIni);
    form->Memo1->setPlainText("line one\nline two");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
    // Two lines of 8 characters and the paragraph separator between them: 8 + 1 + 8 = 17.
    EXPECT_EQ(form->Memo1->textCursor().selectedText().size(), 17);
    // The move comes before Esc because closing is what writes the place. No window ID is set, so
    // it is stored under the class name.
    form->move(33, 44);
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(form.isNull()) << "closing frees it";
    EXPECT_TRUE(
        ReadIniString(AppIniName(), "FormPlacement", "TLookupMemoForm", "").startsWith("33|44|"));
    AppIniName().clear();
}

TEST(RowColor, DefaultSchemeAndAssign) {
    const TqzRowColor& d = DefaultRowColor();
    EXPECT_EQ(d.Background, QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(d.SelectedRow, QColor(Qt::cyan));
    EXPECT_EQ(d.SelectedRowFont, QColor(Qt::black));
    EXPECT_EQ(d.SelectedCell, QColor(0, 0, 0x80));
    EXPECT_EQ(d.SelectedCellFont, QColor(Qt::white));
    EXPECT_EQ(d.QuickFilter, QColor(0x80, 0, 0x80));
    EXPECT_EQ(d.QuickFilterFont, QColor(Qt::white));
    TqzRowColor fresh;
    EXPECT_FALSE(fresh.Background.isValid()) << "a new scheme leaves its colours to default";
    EXPECT_EQ(fresh.DisplayName(), "TqzRowColor");
    // This is a copy, so the name and bold font set below do not reach the shared default scheme
    // that d refers to.
    TqzRowColor named = DefaultRowColor();
    named.Name = "Blue";
    named.Font.setBold(true);
    fresh.Assign(named);
    EXPECT_EQ(fresh.DisplayName(), "Blue");
    EXPECT_EQ(fresh.QuickFilter, d.QuickFilter);
    EXPECT_TRUE(fresh.Font.bold());
}
