#pragma once

// The month calendar and the month list without their windows: the selected date, its
// limits, the six-week grid with its offset, positions to dates, ISO week numbers, holidays,
// the block (range) selection and the moves by day, week, month and year that keys and
// clicks make. The widgets paint what these hold.

#include "core/qzDateUtils.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

struct THoliday {
    int Day = 1;
    int Month = 1;
    QString Name;
};

// Holidays every calendar shows, searched before a calendar's own.
QList<THoliday>& CalendarHolidays();

enum TShowOption {
    soHolidays = 1 << 0,
    soSundays = 1 << 1,
    soSaturdays = 1 << 2,
    soTitle = 1 << 3,
    soYear = 1 << 4,
    soWeekNumbers = 1 << 5,
    soToday = 1 << 6,
    soTodayCircle = 1 << 7,
};
using TShowOptions = int;

enum TSelectType { stDateSelect, stBlockSelect };
enum TCalendarKey { ckEnter, ckSpace, ckPageUp, ckPageDown, ckLeft, ckUp, ckRight, ckDown };

// The ISO 8601 week number of a date (weeks start on Monday; week 1 holds the first Thursday).
int IsoWeekNumber(TDateTime date);

class TCalendarModel {
public:
    TCalendarModel();

    std::function<TDateTime()> Clock = [] { return ::Date(); };
    TDateTime MinDate = 0; // 0: no limit
    TDateTime MaxDate = 0;
    TDayOfWeek FirstDayOfWeek = dwMonday;
    TShowOptions ShowOptions = soHolidays | soSundays | soTitle | soYear | soToday | soTodayCircle;
    TSelectType SelectType = stDateSelect;
    bool CanChangeMonthYear = true;
    int CellWidth = 28;
    int CellHeight = 22;
    QList<THoliday> Holidays;
    // May veto a date.
    std::function<bool(TDateTime)> OnCanChangeDate;
    std::function<void(TDateTime from, TDateTime to)> OnDateChange;
    std::function<void()> OnDateSelect;
    std::function<void()> OnBlockSelect;

    TDateTime Date() const;
    void SetDate(TDateTime value); // no events
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    int DayNumber() const;
    TDateTime StartDate() const { return std::min(m_blockStart, m_blockEnd); }
    TDateTime EndDate() const { return std::max(m_blockStart, m_blockEnd); }
    bool HasBlock() const { return m_blockStart != 0 && m_blockEnd != 0; }

    int NumCols() const { return ShowOptions & soWeekNumbers ? 8 : 7; }
    int NumRows() const {
        return (ShowOptions & soTitle ? 8 : 6) + (ShowOptions & soToday ? 2 : 1);
    }
    QSize Size() const;
    // Cells of the previous month before day 1: 1..7.
    int DayOffset() const;
    // The date in grid row 0..5, column 0..6 (neighbouring months' days included).
    TDateTime CellDate(int row, int column) const;
    QRect CellRect(int row, int column) const;
    QRect GridRect() const;
    TDateTime DateAtPos(QPoint pos) const; // 0 outside the day grid
    QRect UpButtonRect() const;
    QRect DownButtonRect() const;
    const THoliday* IsHoliday(TDateTime date) const;
    bool DateAllowed(TDateTime date) const;

    bool ChangeDate(bool clearBlock, TDateTime from, TDateTime to);
    void NextDay(bool block = false) { MoveDays(1, block); }
    void PriorDay(bool block = false) { MoveDays(-1, block); }
    void NextWeek(bool block = false) { MoveDays(7, block); }
    void PriorWeek(bool block = false) { MoveDays(-7, block); }
    void NextMonth() { MoveMonths(1, true); }
    void PriorMonth() { MoveMonths(-1, true); }
    void NextYear() { MoveMonths(12, true); }
    void PriorYear() { MoveMonths(-12, true); }
    void NextPage() { MoveMonths(1, false); } // the page buttons
    void PriorPage() { MoveMonths(-1, false); }
    void JumpToToday();
    void Key(TCalendarKey key, bool shift = false, bool ctrl = false);
    // A click in the day grid: the clicked date with clearing; a date of the same month
    // selects it. In block mode a successful click starts a drag: moves over the grid
    // stretch the block and the release reports it.
    void Click(QPoint pos);
    bool Dragging() const { return m_dragging; }
    void Drag(QPoint pos);
    void EndDrag();
    // The month menu: the same day (clamped) of that month; only while the month can change.
    void SelectMonth(int month);

private:
    void MoveDays(int days, bool block);
    void MoveMonths(int months, bool checkChangeable);

    int m_year, m_month, m_day;
    bool m_dragging = false;
    TDateTime m_blockStart = 0;
    TDateTime m_blockEnd = 0;
};

// The month list: the twelve months of a year, one row each.
class TMonthsModel {
public:
    TMonthsModel();
    std::function<TDateTime()> Clock = [] { return ::Date(); };
    TDateTime MinDate = 0;
    TDateTime MaxDate = 0;
    bool ShowTitle = true;
    int CellHeight = 22;
    int Width = 153;

    TDateTime Date() const { return EncodeDate(m_year, m_month, 1); }
    bool ChangeDate(TDateTime to);
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int NumRows() const { return ShowTitle ? 14 : 12; }
    QRect MonthRect(int month) const;
    TDateTime MonthAtPos(QPoint pos) const;
    void NextMonth() { ChangeDate(Shifted(1)); }
    void PriorMonth() { ChangeDate(Shifted(-1)); }
    void NextYear() { ChangeDate(Shifted(12)); }
    void PriorYear() { ChangeDate(Shifted(-12)); }
    void JumpToThisMonth() { ChangeDate(Clock()); }

private:
    TDateTime Shifted(int months) const;
    int m_year, m_month;
};

// ---------------------------------------------------------------------------------------
// The widgets

#include <QColor>
#include <QFont>
#include <QWidget>

class QMenu;
class QSpinBox;
class QTimer;

struct TqzCalendarColors {
    QColor Background = QColor(0xFF, 0xFF, 0xE1); // info background
    QColor Title = QColor(0, 0, 0x80);
    QColor Circle = QColor(0xFF, 0, 0);
    QColor Holidays = QColor(0xFF, 0, 0);
    QColor Sundays = QColor(0xFF, 0, 0);
    QColor TrailingDays = QColor(0xC0, 0xC0, 0xC0);
};

// The month calendar: title with page buttons, weekday names, the six-week grid, week
// numbers, today line; keys and clicks go to its model.
class TqzCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TqzCalendar(QWidget* parent = nullptr);
    TCalendarModel& Model() { return m_model; }
    TqzCalendarColors Colors;
    QString TodayString = QStringLiteral("Today: ");
    bool TransparentCursor = false;
    // Re-reads the size from the model's options and cell size.
    void UpdateSize();
    // Where the title shows the month's name and the year (clicks there open the month
    // menu and the year spinner).
    QRect MonthNameRect() const;
    QRect YearRect() const;
    // The month menu while it is open, the year spinner (hidden until the year is clicked).
    QMenu* MonthMenu() const { return m_monthMenu; }
    QSpinBox* YearSpinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QFont TitleFont() const;
    void HideSpinner();
    TCalendarModel m_model;
    QMenu* m_monthMenu = nullptr;
    QSpinBox* m_spinner = nullptr;
    QTimer* m_repeat = nullptr;
    int m_repeatDirection = 0;
};

// The twelve months of a year, one row each.
class TqzMonths : public QWidget {
    Q_OBJECT
public:
    explicit TqzMonths(QWidget* parent = nullptr);
    TMonthsModel& Model() { return m_model; }
    TqzCalendarColors Colors;
    std::function<void()> OnSelectMonth;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TMonthsModel m_model;
};

class TDropDownForm3;

// A calendar on the shared drop-down form below owner (its left edge at owner's), starting at
// date unless it is 0. A click on a day or Enter hands the date to onSelect and closes the
// form; the page buttons, Space, Page Up/Down (with Ctrl by years) and the arrows move it.
TDropDownForm3* DropDownCalendar(QWidget* owner, TDateTime date,
                                 const std::function<void(TDateTime)>& onSelect);
