/*
 * Drives a TqzEdit through its embedded widgets and synthetic key presses, checking layout,
 * numeric entry, the drop-down calendar and the half-hour time list. Tests whose results depend on
 * separators or date order keep a TPinnedEnglish alive for their whole body. The input type is set
 * before any text or keys, because it decides how typing is handled and which drop-down opens.
 */
#include "report/controls/qzCalendar.h"
#include "report/controls/qzEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Copies the global settings before overwriting five fields and puts the copy back on destruction,
// so an ASSERT that returns early restores them too.
class TPinnedEnglish {
public:
    TPinnedEnglish() : m_saved(FormatSettings()) {
        FormatSettings().DecimalSeparator = '.';
        FormatSettings().ThousandSeparator = ',';
        FormatSettings().DateSeparator = '/';
        FormatSettings().TimeSeparator = ':';
        FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    }
    ~TPinnedEnglish() { FormatSettings() = m_saved; }

private:
    TFormatSettings m_saved;
};

} // namespace

TEST(EditWidget, PartsAndGeometry) {
    TqzEdit edit;
    edit.SetLabelCaption("&Amount");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    EXPECT_EQ(edit.size(), QSize(169, 20));
    EXPECT_EQ(edit.ELabel()->width(), 50);
    EXPECT_EQ(edit.ELabel()->toolTip(), "Amount");
    EXPECT_TRUE(edit.EButton()->isHidden());
    EXPECT_TRUE(edit.ECheck()->isHidden());
    edit.SetButtonVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(edit.EButton()->width(), 20);
    EXPECT_LE(edit.EEditor()->geometry().right(), edit.EButton()->geometry().left());
    edit.SetLabelPosition(lpTop);
    EXPECT_EQ(edit.height(), 40);
}

TEST(EditWidget, KeysGoThroughTheValidator) {
    TPinnedEnglish locale;
    TqzEdit edit;
    edit.SetInputType(itFloat);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.EEditor()->setFocus();
    QTest::keyClicks(edit.EEditor(), "1234");
    EXPECT_EQ(edit.EEditor()->text(), "1,234.00");
    // The cursor stands after the typed digits, not after the added ".00": "1,234" is five
    // characters long.
    EXPECT_EQ(edit.EEditor()->cursorPosition(), 5);
    QTest::keyClick(edit.EEditor(), Qt::Key_Period);
    // The period jumps to the existing decimals and selects them, so the next digits replace "00".
    EXPECT_EQ(edit.EEditor()->selectedText(), "00");
    QTest::keyClick(edit.EEditor(), Qt::Key_X);
    EXPECT_EQ(edit.EEditor()->text(), "1,234.00");
    EXPECT_EQ(edit.Core().Beeps(), 1);
}

TEST(EditWidget, F5OpensTheCalendarAndEnterTakesTheDate) {
    TPinnedEnglish locale;
    TqzEdit edit;
    edit.SetInputType(itDate);
    edit.SetText("14/03/2026");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.EEditor()->setFocus();
    QTest::keyClick(edit.EEditor(), Qt::Key_F5);
    ASSERT_NE(edit.DropDownForm(), nullptr);
    auto* cal = edit.DropDownForm()->findChild<TqzCalendar*>();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->size(), QSize(206, 226));
    EXPECT_EQ(cal->Model().Date(), EncodeDate(2026, 3, 14));
    // Below the panel, its left edge at the panel's (the window manager may add its frame).
    const QPoint under = edit.mapToGlobal(QPoint(0, edit.height()));
    EXPECT_LE((edit.DropDownForm()->pos() - under).manhattanLength(), 4);
    // Right adds a day and Down a week: 14 + 1 + 7 gives the 22nd.
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Down);
    QTest::keyClick(cal, Qt::Key_Return);
    EXPECT_EQ(edit.Text(), "22/03/2026");
    EXPECT_EQ(edit.DropDownForm(), nullptr);
}

TEST(EditWidget, TimeListStartsAtTheTextsHalfHour) {
    TPinnedEnglish locale;
    TqzEdit edit;
    edit.SetInputType(itTime);
    edit.SetText("09:45");
    edit.show();
    edit.ButtonClick();
    ASSERT_NE(edit.DropDownForm(), nullptr);
    auto* list = edit.DropDownForm()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 48);
    // 09:45 is rounded down to its half hour, row 19 of 48.
    EXPECT_EQ(list->currentItem()->text(), "09:30");
    // Row 20 is 20 × 30 minutes after midnight, hence 10:00.
    emit list->itemActivated(list->item(20));
    EXPECT_EQ(edit.Text(), "10:00");
}
