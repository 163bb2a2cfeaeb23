/*
 * Checks the calendar's date arithmetic, grid layout, limits, block selection and holidays on the
 * bare model, then repeats the main paths through the widgets with real keys and clicks. The month
 * list gets the same two-level treatment. Positions come from the models' own rectangles, so
 * layout and hit testing are checked against each other. At gives tests a model whose clock is
 * fixed, which makes the key that jumps to today predictable. The library-wide holiday list is
 * shared state, and the test that fills it empties it again.
 */
#include "report/controls/qzCalendar.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a model set to the given date whose clock stands at 18 December 2026, the day that the
// space key jumps to.
TCalendarModel At(int y, int m, int d) {
    TCalendarModel c;
    c.Clock = [] { return EncodeDate(2026, 12, 18); };
    c.SetDate(EncodeDate(y, m, d));
    return c;
}

} // namespace

// ISO weeks start on Monday and belong to the year that holds their Thursday. So Sunday 3 January
// 2021 is still in week 53, the next day opens week 1, and Monday 30 December 2019 is already in
// week 1.
TEST(Calendar, IsoWeekNumbers) {
    struct TCase {
        int y, m, d, week;
    } cases[] = {
        {2026, 1, 1, 1},    {2020, 12, 31, 53}, {2021, 1, 3, 53},  {2021, 1, 4, 1},
        {2015, 12, 31, 53}, {2019, 12, 30, 1},  {2024, 12, 30, 1}, {2027, 1, 1, 53},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsoWeekNumber(EncodeDate(c.y, c.m, c.d)), c.week)
            << c.y << "-" << c.m << "-" << c.d;
}

TEST(Calendar, GridOffsetAndCellDates) {
    // June 2026 starts on a Monday: a whole row of May comes first.
    TCalendarModel june = At(2026, 6, 10);
    // The offset is the number of cells before the 1st. A month that starts on the first weekday
    // gets 7 rather than 0, so cell (0, 0) is 1 June less 7 days, 25 May.
    EXPECT_EQ(june.DayOffset(), 7);
    EXPECT_EQ(june.CellDate(0, 0), EncodeDate(2026, 5, 25));
    EXPECT_EQ(june.CellDate(1, 0), EncodeDate(2026, 6, 1));
    // With weeks starting on Sunday, only 31 May comes before Monday 1 June.
    june.FirstDayOfWeek = dwSunday;
    EXPECT_EQ(june.DayOffset(), 1);
    // February 2026 begins on a Sunday.
    TCalendarModel feb = At(2026, 2, 1);
    EXPECT_EQ(feb.DayOffset(), 6);
    // Row 5, column 6 has index 5 * 7 + 6 = 41. Less the offset of 6 that is 35 days after 1
    // February, which is 8 March.
    EXPECT_EQ(feb.CellDate(5, 6), EncodeDate(2026, 3, 8)); // the 42nd cell
}

// DateAtPos must undo CellRect for all 42 cells, grey days of the neighbouring months included; 0
// stands for no date.
TEST(Calendar, DateAtPosGivesTheDaysOfEveryCell) {
    TCalendarModel c = At(2026, 6, 10);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(c.DateAtPos(c.CellRect(row, column).center()), c.CellDate(row, column));
    EXPECT_EQ(c.DateAtPos(QPoint(10, 5)), 0) << "the title is no day";
    // The week numbers take a column at the left, so x = 10 no longer hits a day, while CellRect
    // moves along and its centre still finds 1 June.
    c.ShowOptions |= soWeekNumbers;
    EXPECT_EQ(c.DateAtPos(QPoint(10, c.CellRect(1, 0).center().y())), 0) << "nor a week number";
    EXPECT_EQ(c.DateAtPos(c.CellRect(1, 0).center()), EncodeDate(2026, 6, 1));
}

TEST(Calendar, SizeFollowsTheOptions) {
    TCalendarModel c;
    // The default width is 7 columns of 28 plus 10, which is 206. Without title and today line the
    // height is 7 * 22 + 6 = 160, so those two account for 66 of the 226.
    EXPECT_EQ(c.Size(), QSize(206, 226));
    c.ShowOptions &= ~(soTitle | soToday);
    EXPECT_EQ(c.Size().height(), 7 * 22 + 6);
    c.ShowOptions |= soWeekNumbers;
    EXPECT_EQ(c.Size().width(), 8 * 28 + 10);
}

// Steps by month or year keep the day if the target month has it and otherwise take its last day.
// Steps by day or week are plain date arithmetic and cross months and years freely.
TEST(Calendar, MonthAndYearStepsClampTheDay) {
    struct TCase {
        int y, m, d;
        std::function<void(TCalendarModel&)> step;
        int ey, em, ed;
    } cases[] = {
        {2024, 2, 29, [](TCalendarModel& c) { c.NextYear(); }, 2025, 2, 28},
        {2024, 2, 29, [](TCalendarModel& c) { c.PriorYear(); }, 2023, 2, 28},
        {2026, 1, 31, [](TCalendarModel& c) { c.NextMonth(); }, 2026, 2, 28},
        {2024, 1, 31, [](TCalendarModel& c) { c.NextMonth(); }, 2024, 2, 29},
        {2026, 3, 31, [](TCalendarModel& c) { c.PriorMonth(); }, 2026, 2, 28},
        {2026, 12, 31, [](TCalendarModel& c) { c.NextDay(); }, 2027, 1, 1},
        {2024, 3, 1, [](TCalendarModel& c) { c.PriorDay(); }, 2024, 2, 29},
        {2026, 12, 28, [](TCalendarModel& c) { c.NextWeek(); }, 2027, 1, 4},
        {2026, 1, 15, [](TCalendarModel& c) { c.NextPage(); }, 2026, 2, 15},
    };
    for (const TCase& c : cases) {
        TCalendarModel cal = At(c.y, c.m, c.d);
        c.step(cal);
        EXPECT_EQ(cal.Date(), EncodeDate(c.ey, c.em, c.ed)) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(Calendar, LimitsAndFixedMonth) {
    TCalendarModel c = At(2026, 5, 1);
    c.SelectType = stBlockSelect;
    c.MinDate = EncodeDate(2026, 5, 1);
    // Left would lead to 30 April, below the minimum. The refused key must also leave no block
    // behind, although block mode is on.
    c.Key(ckLeft);
    EXPECT_EQ(c.Date(), EncodeDate(2026, 5, 1));
    EXPECT_FALSE(c.HasBlock());

    TCalendarModel fixed = At(2026, 6, 10);
    fixed.CanChangeMonthYear = false;
    fixed.Click(fixed.CellRect(0, 0).center()); // a grey day of May
    EXPECT_EQ(fixed.Date(), EncodeDate(2026, 6, 10));
    fixed.NextMonth();
    EXPECT_EQ(fixed.Date(), EncodeDate(2026, 6, 10));
    int selected = 0;
    fixed.OnDateSelect = [&] { ++selected; };
    // Cell (2, 2) has index 16; less the offset of 7 it is 10 June, the date already selected. The
    // click changes nothing but is still reported.
    fixed.Click(fixed.CellRect(2, 2).center());
    EXPECT_EQ(fixed.Date(), EncodeDate(2026, 6, 10));
    EXPECT_EQ(selected, 1);
}

TEST(Calendar, BlockSelectionByShiftedKeys) {
    TCalendarModel c = At(2026, 12, 30);
    c.SelectType = stBlockSelect;
    // The second argument stands for Shift: it moves the end and keeps the start, so three presses
    // from 30 December reach 2 January.
    for (int i = 0; i < 3; ++i)
        c.Key(ckRight, true);
    EXPECT_EQ(c.StartDate(), EncodeDate(2026, 12, 30));
    EXPECT_EQ(c.EndDate(), EncodeDate(2027, 1, 2)) << "four days, across the year";
    // Without Shift the block collapses to one day, the one after its former end.
    c.Key(ckRight);
    EXPECT_EQ(c.StartDate(), EncodeDate(2027, 1, 3));
    EXPECT_EQ(c.EndDate(), EncodeDate(2027, 1, 3));
    int blocks = 0;
    // Attached only now, so the earlier keys are not in the count.
    c.OnBlockSelect = [&] { ++blocks; };
    c.Key(ckSpace);
    EXPECT_EQ(c.Date(), EncodeDate(2026, 12, 18));
    EXPECT_EQ(c.StartDate(), c.EndDate());
    EXPECT_EQ(blocks, 1);
}

TEST(Calendar, HolidaysOfTheLibraryComeFirst) {
    // Entries hold day, month and name but no year, so Christmas is found in 2030 too. Both lists
    // have 25 December, and the shared one wins.
    CalendarHolidays() = {{25, 12, "Christmas"}};
    TCalendarModel c;
    c.Holidays = {{25, 12, "Own"}, {1, 5, "Labour"}};
    ASSERT_NE(c.IsHoliday(EncodeDate(2030, 12, 25)), nullptr);
    EXPECT_EQ(c.IsHoliday(EncodeDate(2030, 12, 25))->Name, "Christmas");
    EXPECT_EQ(c.IsHoliday(EncodeDate(2026, 5, 1))->Name, "Labour");
    EXPECT_EQ(c.IsHoliday(EncodeDate(2026, 5, 2)), nullptr);
    // The list outlives this test, so it is emptied to keep other tests independent of it.
    CalendarHolidays().clear();
}

TEST(Months, RowsAndSteps) {
    TMonthsModel m;
    m.ChangeDate(EncodeDate(2026, 12, 18));
    EXPECT_EQ(m.MonthAtPos(m.MonthRect(3).center()), EncodeDate(2026, 3, 1));
    EXPECT_EQ(m.MonthAtPos(QPoint(10, 5)), 0) << "the title";
    // Stepping lands on the first of the month: 18 December 2026 becomes 1 January 2027, not the
    // 18th.
    m.NextMonth();
    EXPECT_EQ(m.Date(), EncodeDate(2027, 1, 1));
    m.PriorYear();
    EXPECT_EQ(m.Date(), EncodeDate(2026, 1, 1));
    m.MaxDate = EncodeDate(2026, 1, 31);
    m.NextMonth();
    EXPECT_EQ(m.Date(), EncodeDate(2026, 1, 1)) << "past the limit";
    // Without the title the rows move up, so the point that hit the title before now hits January.
    m.ShowTitle = false;
    EXPECT_EQ(m.MonthAtPos(QPoint(10, 5)), EncodeDate(2026, 1, 1));
}

TEST(CalendarWidget, GeometryKeysAndClicks) {
    TqzCalendar cal;
    cal.Model().Clock = [] { return EncodeDate(2026, 12, 18); };
    cal.Model().SetDate(EncodeDate(2026, 6, 10));
    cal.Model().FirstDayOfWeek = dwMonday;
    EXPECT_EQ(cal.size(), QSize(206, 226));
    cal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal));
    QTest::keyClick(&cal, Qt::Key_Right);
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2026, 6, 11));
    // Page Up goes forward in time here, and with Ctrl it moves by a year.
    QTest::keyClick(&cal, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2027, 6, 11));
    QTest::keyClick(&cal, Qt::Key_Space);
    EXPECT_EQ(cal.Model().Date(), EncodeDate(2026, 12, 18));
    int selected = 0;
    cal.Model().OnDateSelect = [&] { ++selected; };
    // The page shows December 2026, whose 1st is a Tuesday, so cell (1, 0) is the 7th. The click
    // stays within the month and the grid does not shift before the comparison.
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.Model().CellRect(1, 0).center());
    EXPECT_EQ(cal.Model().Date(), cal.Model().CellDate(1, 0));
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.Model().DownButtonRect().center());
    EXPECT_EQ(cal.Model().Month(), 1) << "the button at the right edge pages forward";
    EXPECT_EQ(cal.grab().size(), QSize(206, 226));
    cal.Model().ShowOptions |= soWeekNumbers;
    // Options changed on the model reach the widget's size through this call: 8 * 28 + 10 = 234.
    cal.UpdateSize();
    EXPECT_EQ(cal.width(), 234);
}

TEST(MonthsWidget, ClickSelectsTheMonth) {
    TqzMonths months;
    months.Model().ChangeDate(EncodeDate(2026, 12, 18));
    int selected = 0;
    months.OnSelectMonth = [&] { ++selected; };
    months.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&months));
    QTest::mouseClick(&months, Qt::LeftButton, {}, months.Model().MonthRect(4).center());
    EXPECT_EQ(months.Model().Date(), EncodeDate(2026, 4, 1));
    EXPECT_EQ(selected, 1);
    // Page Down goes back a year, in line with Page Up going forward in the calendar.
    QTest::keyClick(&months, Qt::Key_PageDown);
    EXPECT_EQ(months.Model().Date(), EncodeDate(2025, 4, 1));
    EXPECT_EQ(months.height(), 14 * 22);
}
