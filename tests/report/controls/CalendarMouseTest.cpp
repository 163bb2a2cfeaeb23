/*
 * Drives the calendar with mouse gestures and with its month and year pickers, then checks the
 * dates that result. Days are aimed at by date: CellCentre looks up the cell that shows the date,
 * and the point goes to Click, Drag or a mouse event. Model tests need no window, while widget
 * tests show the calendar and wait until it is exposed before sending events, then read the
 * outcome from Model(). A block drag needs SelectType set first and runs as press, moves, release.
 */
#include "report/controls/qzCalendar.h"

#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Searches the 6 by 7 grid for the date and returns the middle of its cell. A date outside the
// shown page gives a null point, so ask for dates of the displayed month, and ask again once the
// month changes.
QPoint CellCentre(const TCalendarModel& m, TDateTime date) {
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 7; ++column)
            if (m.CellDate(row, column) == date)
                return m.CellRect(row, column).center();
    return {};
}

} // namespace

// The day survives a change of month unless the new month is shorter: 31 January becomes 28
// February in 2026 and 29 February in leap year 2024.
TEST(CalendarMonthMenu, KeepsTheDayClampedToTheMonth) {
    struct Case {
        int y, m, d, month, expectedDay;
    } cases[] = {
        {2026, 1, 31, 2, 28},  {2024, 1, 31, 2, 29},  {2026, 3, 31, 4, 30},
        {2026, 5, 15, 12, 15}, {2026, 7, 31, 13, 31}, // no such month: unchanged
    };
    for (const Case& c : cases) {
        TCalendarModel m;
        m.SetDate(EncodeDate(c.y, c.m, c.d));
        m.SelectMonth(c.month);
        // Month 13 is refused, so that case expects its starting month: 31 July 2026 stays.
        const int month = c.month <= 12 ? c.month : c.m;
        EXPECT_EQ(m.Date(), EncodeDate(c.y, month, c.expectedDay)) << c.month;
    }
    TCalendarModel fixed;
    fixed.SetDate(EncodeDate(2026, 5, 15));
    // Here June is a valid month with a 15th, so only the flag can be what refuses it.
    fixed.CanChangeMonthYear = false;
    fixed.SelectMonth(6);
    EXPECT_EQ(fixed.Date(), EncodeDate(2026, 5, 15));
}

// In block mode a press starts a drag, each move stretches the block to the pointed day and
// the release reports the block once.
TEST(CalendarDrag, BlockFollowsTheMouse) {
    TCalendarModel m;
    m.SetDate(EncodeDate(2026, 3, 10));
    m.SelectType = stBlockSelect;
    int reported = 0;
    m.OnBlockSelect = [&] { ++reported; };
    m.Click(CellCentre(m, EncodeDate(2026, 3, 12)));
    ASSERT_TRUE(m.Dragging());
    EXPECT_EQ(m.StartDate(), EncodeDate(2026, 3, 12));
    EXPECT_EQ(m.EndDate(), EncodeDate(2026, 3, 12));
    m.Drag(CellCentre(m, EncodeDate(2026, 3, 20)));
    m.Drag(QPoint(-50, -50)); // outside the grid: nothing
    EXPECT_EQ(m.EndDate(), EncodeDate(2026, 3, 20));
    // The pressed day stays the fixed end of the block. Pointing before it swaps the roles, so 12
    // to 20 March becomes 5 to 12 March.
    m.Drag(CellCentre(m, EncodeDate(2026, 3, 5))); // back past the start
    EXPECT_EQ(m.StartDate(), EncodeDate(2026, 3, 5));
    EXPECT_EQ(m.EndDate(), EncodeDate(2026, 3, 12));
    EXPECT_EQ(reported, 0);
    m.EndDrag();
    EXPECT_FALSE(m.Dragging());
    EXPECT_EQ(reported, 1);
    // With no drag under way, ending it again must not report the block twice.
    m.EndDrag();
    EXPECT_EQ(reported, 1);

    // A limit stops the block where the dates stop.
    m.MaxDate = EncodeDate(2026, 3, 14);
    m.Click(CellCentre(m, EncodeDate(2026, 3, 13)));
    // The 18th lies past the limit of the 14th, so the move is ignored as a whole: the block ends
    // on the 13th, not on the limit.
    m.Drag(CellCentre(m, EncodeDate(2026, 3, 18)));
    EXPECT_EQ(m.EndDate(), EncodeDate(2026, 3, 13));
    m.EndDrag();

    // A model left in its default selection mode takes the same click without starting a drag.
    TCalendarModel single;
    single.SetDate(EncodeDate(2026, 3, 10));
    single.Click(CellCentre(single, EncodeDate(2026, 3, 12)));
    EXPECT_FALSE(single.Dragging()) << "date selection never drags";
}

TEST(CalendarWidget, MouseDragSelectsABlock) {
    TqzCalendar cal;
    cal.Model().SetDate(EncodeDate(2026, 3, 10));
    cal.Model().SelectType = stBlockSelect;
    cal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal));
    QTest::mousePress(&cal, Qt::LeftButton, {}, CellCentre(cal.Model(), EncodeDate(2026, 3, 3)));
    // A move event names no button as its cause; the held left button is passed separately, as the
    // state that makes it a drag.
    QMouseEvent move(QEvent::MouseMove, CellCentre(cal.Model(), EncodeDate(2026, 3, 18)),
                     cal.mapToGlobal(CellCentre(cal.Model(), EncodeDate(2026, 3, 18))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&cal, &move);
    QTest::mouseRelease(&cal, Qt::LeftButton, {}, CellCentre(cal.Model(), EncodeDate(2026, 3, 18)));
    EXPECT_EQ(cal.Model().StartDate(), EncodeDate(2026, 3, 3));
    EXPECT_EQ(cal.Model().EndDate(), EncodeDate(2026, 3, 18));
    EXPECT_FALSE(cal.Model().Dragging());
}

TEST(CalendarWidget, MonthMenuAndYearSpinner) {
    TqzCalendar cal;
    // The last day of January in a leap year shows the clamp twice: to 29 February here, then to
    // 28 February a year on.
    cal.Model().SetDate(EncodeDate(2024, 1, 31));
    cal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal));
    EXPECT_GT(cal.YearRect().left(), cal.MonthNameRect().right());

    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.MonthNameRect().center());
    ASSERT_NE(cal.MonthMenu(), nullptr);
    const QList<QAction*> months = cal.MonthMenu()->actions();
    ASSERT_EQ(months.size(), 12);
    // The expected name comes from the default locale, so the check holds whatever language the
    // tests run in.
    EXPECT_EQ(months[1]->text(), QLocale().standaloneMonthName(2, QLocale::LongFormat));
    months[1]->trigger();
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2024, 2, 29));
    cal.MonthMenu()->close();

    QSpinBox* spinner = cal.YearSpinner();
    EXPECT_TRUE(spinner->isHidden());
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.YearRect().center());
    ASSERT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->size(), QSize(24, 20));
    EXPECT_EQ(spinner->x(), cal.YearRect().right() + 5);
    EXPECT_EQ(spinner->minimum(), 1800);
    EXPECT_EQ(spinner->maximum(), 9999);
    spinner->stepUp();
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2025, 2, 28)) << "a year on, the day clamped";
    // Two steps from 2025 pass through 2024 to 2023. The 29th lost earlier does not matter, as
    // February 2023 has 28 days.
    spinner->stepDown();
    spinner->stepDown();
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2023, 2, 28));
    // The key does both jobs: it closes the spinner and still moves the date, from 28 February to
    // 1 March.
    QTest::keyClick(&cal, Qt::Key_Right);
    EXPECT_TRUE(spinner->isHidden()) << "a key hides the spinner";
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2023, 3, 1));

    // With a fixed month neither opens.
    cal.Model().CanChangeMonthYear = false;
    // The old menu object may still exist, so the check is that a refused click leaves the same
    // pointer, not a null one.
    QMenu* before = cal.MonthMenu();
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.MonthNameRect().center());
    EXPECT_EQ(cal.MonthMenu(), before);
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.YearRect().center());
    EXPECT_TRUE(spinner->isHidden());
}
