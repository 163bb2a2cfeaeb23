/*
 * Turns a selected year, month and day into a month grid and a month list, and drives both from
 * keys and the mouse. The models hold the state and do the geometry in pixels, so painting and hit
 * testing use the same cell sizes and offsets. In the calendar a position becomes a date through
 * DateAtPos, a move goes through ChangeDate, which asks DateAllowed first, and the callbacks then
 * tell the owner. The widgets forward events to their model and repaint. A date of 0 means "none"
 * throughout: no limit, no block, no hit.
 */
#include "qzCalendar.h"

#include <algorithm>
#include <cmath>

// The list is built on the first call, so it can be filled from any place at any time. It is
// handed out by reference and changing it repaints nothing by itself.
QList<THoliday>& CalendarHolidays() {
    static QList<THoliday> holidays;
    return holidays;
}

int IsoWeekNumber(TDateTime date) {
    const TDateTime day = std::floor(date);
    // A week belongs to the year its Thursday falls in, so the count is made from that Thursday.
    // Friday 1 January 2021 gives Thursday 31 December 2020, 365 days after 1 January 2020, and
    // 365 / 7 + 1 = week 53.
    const TDateTime thursday = day - DayOfWeekMon(day) + 3;
    int year, month, d;
    DecodeDate(thursday, year, month, d);
    return int(thursday - EncodeDate(year, 1, 1)) / 7 + 1;
}

namespace {

// The same day a number of months on, clamped to the target month's length.
void ShiftMonths(int& year, int& month, int& day, int months) {
    // Months are counted from year 0 with January as 0, so year borders need no special case.
    // January 2024 less one month is 24288 - 1 = 24287, which splits into year 2023 and remainder
    // 11, December. 31 January 2024 plus one month is clamped to 29 February.
    const int index = year * 12 + (month - 1) + months;
    year = index / 12;
    month = index % 12 + 1;
    day = std::min(day, DaysInMonth(year, month));
}

} // namespace

// ---------------------------------------------------------------------------------------
// TCalendarModel

TCalendarModel::TCalendarModel() {
    // The :: is needed because the member Date() hides the global one. Clock plays no part here,
    // so a Clock set later does not change the starting date.
    DecodeDate(::Date(), m_year, m_month, m_day);
}

TDateTime TCalendarModel::Date() const {
    return EncodeDate(m_year, m_month, m_day);
}

// Takes the value unchecked: the limits and OnCanChangeDate are not asked, and an existing block
// stays as it was. ChangeDate relies on this to set the date after its own checks.
void TCalendarModel::SetDate(TDateTime value) {
    DecodeDate(value, m_year, m_month, m_day);
}

// The day's number within its year, from 1: the full months before it plus the day. 1 March 2024
// gives 1 + 31 + 29 = 61.
int TCalendarModel::DayNumber() const {
    int days = m_day;
    for (int m = 1; m < m_month; ++m)
        days += DaysInMonth(m_year, m);
    return days;
}

QSize TCalendarModel::Size() const {
    // The 10 pixels are the 5 pixel margins left and right that CellRect and GridRect also count
    // on.
    return QSize(NumCols() * CellWidth + 10, NumRows() * CellHeight + 6);
}

int TCalendarModel::DayOffset() const {
    // 1 Sunday ... 7 Saturday, as DayOfWeek counts.
    const int firstDay = (int(FirstDayOfWeek) + 1) % 7 + 1;
    // The difference runs from -6 to 6, and 0 or less is moved up by 7. With Monday first
    // (firstDay 2), a month starting on Sunday gives 1 - 2 = -1, so 6; one starting on Monday
    // gives 0, so 7. The first row therefore always shows at least one day of the previous month,
    // and 7 + 31 = 38 days still fit the 42 cells.
    const int offset = DayOfWeek(EncodeDate(m_year, m_month, 1)) - firstDay;
    return offset > 0 ? offset : offset + 7;
}

TDateTime TCalendarModel::CellDate(int row, int column) const {
    // The 1st lies in the cell where row * 7 + column equals DayOffset(); cells before and after
    // it run on into the neighbouring months.
    return EncodeDate(m_year, m_month, 1) - DayOffset() + row * 7 + column;
}

QRect TCalendarModel::CellRect(int row, int column) const {
    // The title takes two rows and the weekday names one more above the grid, and week numbers
    // take one column to its left. DateAtPos undoes this same layout, so the two must change
    // together.
    const int t = ShowOptions & soTitle ? 2 : 0, w = ShowOptions & soWeekNumbers ? 1 : 0;
    return QRect(CellWidth * (column + w) + 5, (row + t + 1) * CellHeight, CellWidth, CellHeight);
}

QRect TCalendarModel::GridRect() const {
    const int t = ShowOptions & soTitle ? 2 : 0;
    const int top = (t + 1) * CellHeight;
    const int left = ShowOptions & soWeekNumbers ? CellWidth + 5 : 5;
    // This constructor takes the last pixel inside the rectangle, hence the - 1 on both sides.
    // With 28 pixel cells and no week numbers the width is 206 and the grid spans x 5 to 200,
    // exactly seven cells.
    return QRect(QPoint(left, top), QPoint(Size().width() - 5 - 1, top + 6 * CellHeight - 1));
}

TDateTime TCalendarModel::DateAtPos(QPoint pos) const {
    // This test must come first: positions left of or above the grid would otherwise divide into
    // cells that do not exist and give a plausible but wrong date.
    if (!GridRect().contains(pos))
        return 0;
    const int t = ShowOptions & soTitle ? 2 : 0, w = ShowOptions & soWeekNumbers ? 1 : 0;
    const int row = pos.y() / CellHeight - (t + 1);
    const int column = (pos.x() - 5) / CellWidth - w;
    // Date() - m_day + 1 is the 1st of the month, so this matches CellDate. With the title shown
    // and 28 by 22 cells, (40, 70) gives row 70 / 22 - 3 = 0 and column 35 / 28 = 1.
    return Date() + (row * 7 + column - DayOffset() - m_day + 1);
}

QRect TCalendarModel::DownButtonRect() const {
    // The button is 20 pixels square and centred on y = CellHeight, the middle of the two-row
    // title.
    return QRect(Size().width() - 5 - 20, CellHeight - 10, 20, 20);
}

QRect TCalendarModel::UpButtonRect() const {
    return DownButtonRect().translated(-25, 0);
}

// Compares day and month only, so an entry returns every year. The first match wins, and the
// result points into the list, so it must not be kept across a change to that list.
const THoliday* TCalendarModel::IsHoliday(TDateTime date) const {
    int y, m, d;
    DecodeDate(date, y, m, d);
    for (const QList<THoliday>* list :
         {static_cast<const QList<THoliday>*>(&CalendarHolidays()), &Holidays})
        for (const THoliday& h : *list)
            if (h.Day == d && h.Month == m)
                return &h;
    return nullptr;
}

// Both limits are themselves allowed. With CanChangeMonthYear off, only days of the month now
// selected pass, so the answer depends on the current date. OnCanChangeDate is asked last, for
// dates that passed the rest.
bool TCalendarModel::DateAllowed(TDateTime date) const {
    if ((MinDate != 0 && date < MinDate) || (MaxDate != 0 && date > MaxDate))
        return false;
    if (!CanChangeMonthYear) {
        int y, m, d;
        DecodeDate(date, y, m, d);
        if (y != m_year || m != m_month)
            return false;
    }
    return !OnCanChangeDate || OnCanChangeDate(date);
}

// The one way to move the date with checks and events. A refused move puts from back and fires
// nothing. With clearBlock the old block is gone before OnDateChange runs, and in block mode a new
// one-day block starts on the target afterwards, which later serves as the anchor for Shift moves
// and drags.
bool TCalendarModel::ChangeDate(bool clearBlock, TDateTime from, TDateTime to) {
    if (!DateAllowed(to)) {
        SetDate(from);
        return false;
    }
    if (clearBlock)
        m_blockStart = m_blockEnd = 0;
    SetDate(to);
    if (OnDateChange)
        OnDateChange(from, to);
    if (clearBlock && SelectType == stBlockSelect)
        m_blockStart = m_blockEnd = to;
    return true;
}

void TCalendarModel::MoveDays(int days, bool block) {
    const TDateTime from = Date(), to = from + days;
    if (block) {
        // The first extending move anchors the block at the old date; later ones keep that anchor.
        // Only the date moves here, and Key brings m_blockEnd after it. From the 10th, two
        // Shift+Right give a block from the 10th to the 12th.
        if (!HasBlock())
            m_blockStart = m_blockEnd = from;
        ChangeDate(false, from, to);
    } else if (DateAllowed(to)) {
        ChangeDate(true, from, to);
    }
}

void TCalendarModel::MoveMonths(int months, bool checkChangeable) {
    if (checkChangeable && !CanChangeMonthYear)
        return;
    int y = m_year, m = m_month, d = m_day;
    ShiftMonths(y, m, d, months);
    const TDateTime from = Date();
    if (!checkChangeable) {
        // The page buttons are hidden when the month cannot change; they need no check.
        const bool saved = CanChangeMonthYear;
        // DateAllowed refuses another month while this flag is off, so it is raised for the one
        // call and then put back. MinDate, MaxDate and OnCanChangeDate still apply. Callbacks run
        // during the call see the flag as true.
        CanChangeMonthYear = true;
        ChangeDate(true, from, EncodeDate(y, m, d));
        CanChangeMonthYear = saved;
        return;
    }
    ChangeDate(true, from, EncodeDate(y, m, d));
}

void TCalendarModel::JumpToToday() {
    // Clock may carry a time of day, and floor leaves the plain date that the grid compares with.
    // The limits hold here too: if today is not allowed, nothing moves and no block is reported.
    if (ChangeDate(false, Date(), std::floor(Clock())) && SelectType == stBlockSelect) {
        m_blockStart = m_blockEnd = Date();
        if (OnBlockSelect)
            OnBlockSelect();
    }
}

void TCalendarModel::Key(TCalendarKey key, bool shift, bool ctrl) {
    // Shift extends only in block mode and only with the arrow keys; the page keys always clear
    // the block through MoveMonths.
    const bool block = SelectType == stBlockSelect && shift;
    switch (key) {
    case ckEnter:
        if (SelectType == stDateSelect && OnDateSelect)
            OnDateSelect();
        else if (SelectType == stBlockSelect && OnBlockSelect)
            OnBlockSelect();
        break;
    case ckSpace:
        JumpToToday();
        break;
    case ckPageUp:
        // Page Up goes forward in time and Page Down back, here as in the month list and the
        // drop-down.
        ctrl ? NextYear() : NextMonth();
        break;
    case ckPageDown:
        ctrl ? PriorYear() : PriorMonth();
        break;
    case ckLeft:
        PriorDay(block);
        break;
    case ckUp:
        PriorWeek(block);
        break;
    case ckRight:
        NextDay(block);
        break;
    case ckDown:
        NextWeek(block);
        break;
    }
    // The free end of the block follows the date after a Shift move. Plain moves have already put
    // both ends on the new date in ChangeDate.
    if (SelectType == stBlockSelect && HasBlock() && Date() != m_blockEnd)
        m_blockEnd = Date();
}

void TCalendarModel::Click(QPoint pos) {
    const TDateTime clicked = DateAtPos(pos);
    if (clicked == 0)
        return;
    // The month is kept before the change so that a click on a neighbouring month's day only turns
    // to that month; OnDateSelect needs a click within the month already shown.
    const int month = m_month;
    const bool changed = ChangeDate(true, Date(), clicked);
    if (month == m_month && SelectType == stDateSelect && Date() == clicked && OnDateSelect)
        OnDateSelect();
    m_dragging = changed && SelectType == stBlockSelect;
}

void TCalendarModel::Drag(QPoint pos) {
    const TDateTime pointed = DateAtPos(pos);
    // Many mouse moves fall within one cell, and skipping the current date keeps OnDateChange to
    // real changes.
    if (!m_dragging || pointed == 0 || pointed == Date())
        return;
    ChangeDate(false, Date(), pointed);
    // The start stays where the press was and the end may lie before it: pressing on the 14th and
    // dragging to the 10th leaves start 14 and end 10, which StartDate and EndDate put in order.
    if (HasBlock() && Date() != m_blockEnd)
        m_blockEnd = Date();
}

void TCalendarModel::EndDrag() {
    if (!m_dragging)
        return;
    // Cleared before the callback, so a handler already sees Dragging() as false.
    m_dragging = false;
    if (OnBlockSelect)
        OnBlockSelect();
}

void TCalendarModel::SelectMonth(int month) {
    if (!CanChangeMonthYear || month < 1 || month > 12)
        return;
    ChangeDate(true, Date(),
               EncodeDate(m_year, month, std::min(m_day, DaysInMonth(m_year, month))));
}

// ---------------------------------------------------------------------------------------
// TMonthsModel

TMonthsModel::TMonthsModel() {
    int d;
    DecodeDate(::Date(), m_year, m_month, d);
}

bool TMonthsModel::ChangeDate(TDateTime to) {
    int y, m, d;
    DecodeDate(to, y, m, d);
    // Any date stands for its month, and the limits are compared with the 1st of it. A MinDate of
    // 15 March thus leaves out March, since 1 March lies before it.
    const TDateTime first = EncodeDate(y, m, 1);
    if ((MinDate != 0 && first < MinDate) || (MaxDate != 0 && first > MaxDate))
        return false;
    m_year = y;
    m_month = m;
    return true;
}

QRect TMonthsModel::MonthRect(int month) const {
    const int top = (ShowTitle ? 2 * CellHeight : 0) + (month - 1) * CellHeight;
    return QRect(5, top, Width - 10, CellHeight);
}

// The reverse of MonthRect, for the year shown; 0 on the title or in the side margins.
TDateTime TMonthsModel::MonthAtPos(QPoint pos) const {
    for (int m = 1; m <= 12; ++m)
        if (MonthRect(m).contains(pos))
            return EncodeDate(m_year, m, 1);
    return 0;
}

TDateTime TMonthsModel::Shifted(int months) const {
    int y = m_year, m = m_month, d = 1;
    ShiftMonths(y, m, d, months);
    return EncodeDate(y, m, 1);
}

// ---------------------------------------------------------------------------------------
// The widgets

#include "qzDropDownForm3.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>

namespace {

// The pen and brush set here stay on the painter, so set them again before drawing something else.
void DrawCursor(QPainter& p, const QRect& cell, const QColor& title, bool transparent) {
    p.setPen(title);
    p.setBrush(transparent ? Qt::NoBrush : QBrush(title));
    p.drawEllipse(cell.adjusted(2, 2, -2, -2));
}

QString LongMonthName(int month) {
    return QLocale().standaloneMonthName(month, QLocale::LongFormat);
}

} // namespace

TqzCalendar::TqzCalendar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background under this attribute, so paintEvent must fill the whole
    // rectangle before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Qt counts Monday as 1 to Sunday as 7 and the model from Monday as 0, so Sunday gives (7 + 6)
    // % 7 = 6.
    m_model.FirstDayOfWeek = TDayOfWeek((int(QLocale().firstDayOfWeek()) + 6) % 7);
    // Assigning another OnDateChange through Model() replaces this repaint.
    m_model.OnDateChange = [this](TDateTime, TDateTime) { update(); };
    // Holding a page button pages on: first after 500 ms, then every 200 ms.
    m_repeat = new QTimer(this);
    connect(m_repeat, &QTimer::timeout, this, [this] {
        m_repeat->setInterval(200);
        m_repeatDirection > 0 ? m_model.NextPage() : m_model.PriorPage();
        update();
    });
    // The year spinner: its arrows step the year; it shows after a click on the year.
    m_spinner = new QSpinBox(this);
    m_spinner->setRange(1800, 9999);
    m_spinner->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_spinner->setFixedSize(24, 20);
    // Taking the focus would send the calendar a focusOutEvent, which hides the spinner at the
    // first click on it.
    m_spinner->setFocusPolicy(Qt::NoFocus);
    m_spinner->hide();
    connect(m_spinner, &QSpinBox::valueChanged, this, [this](int year) {
        // Only the direction counts: the model moves by one year through its own checks, so 29
        // February 2024 steps to 28 February 2025.
        if (year > m_model.Year())
            m_model.NextYear();
        else if (year < m_model.Year())
            m_model.PriorYear();
        update();
    });
    setMouseTracking(false);
    UpdateSize();
}

QFont TqzCalendar::TitleFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

// Measured in the bold font paintEvent draws the title with, from the same left margin, so a click
// on the text hits. Changing the title's font or text there means changing it here and in
// YearRect.
QRect TqzCalendar::MonthNameRect() const {
    const QFontMetrics fm(TitleFont());
    const int ch = m_model.CellHeight;
    return QRect(5, ch - fm.height() / 2, fm.horizontalAdvance(LongMonthName(m_model.Month())), ch);
}

QRect TqzCalendar::YearRect() const {
    const QFontMetrics fm(TitleFont());
    const QRect name = MonthNameRect();
    return QRect(name.width() + 6, name.top(),
                 fm.horizontalAdvance(QLatin1Char(' ') + QString::number(m_model.Year())),
                 name.height());
}

void TqzCalendar::HideSpinner() {
    m_spinner->hide();
}

void TqzCalendar::leaveEvent(QEvent* event) {
    // The spinner must stay while the pointer is on it, or its arrows could not be used.
    if (!m_spinner->underMouse())
        HideSpinner();
    QWidget::leaveEvent(event);
}

void TqzCalendar::focusOutEvent(QFocusEvent* event) {
    HideSpinner();
    QWidget::focusOutEvent(event);
}

// Call this after changing ShowOptions or the cell size through Model(): those are plain fields
// that tell the widget nothing.
void TqzCalendar::UpdateSize() {
    setFixedSize(m_model.Size());
    update();
}

void TqzCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TCalendarModel& m = m_model;
    const int cw = m.CellWidth, ch = m.CellHeight;
    p.fillRect(rect(), Colors.Background);
    const int t = m.ShowOptions & soTitle ? 2 : 0;
    if (m.ShowOptions & soTitle) {
        p.fillRect(QRect(0, 0, width(), 2 * ch), Colors.Title);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::white);
        QString title = LongMonthName(m.Month());
        if (m.ShowOptions & soYear)
            title += QLatin1Char(' ') + QString::number(m.Year());
        p.drawText(QRect(5, 0, width() - 60, 2 * ch), Qt::AlignVCenter | Qt::AlignLeft, title);
        if (m.CanChangeMonthYear) {
            p.drawText(m.UpButtonRect(), Qt::AlignCenter, QStringLiteral("<"));
            p.drawText(m.DownButtonRect(), Qt::AlignCenter, QStringLiteral(">"));
        }
        p.setFont(font());
    }
    // Weekday names from the first day of the week on.
    const int w = m.ShowOptions & soWeekNumbers ? 1 : 0;
    p.setPen(Colors.Title);
    p.drawLine(5, (t + 1) * ch - 1, width() - 5, (t + 1) * ch - 1);
    for (int c = 0; c < 7; ++c) {
        const int qtDay = (int(m.FirstDayOfWeek) + c) % 7 + 1; // 1 Monday ... 7 Sunday
        p.drawText(QRect(cw * (c + w) + 5, t * ch, cw, ch), Qt::AlignCenter,
                   QLocale().dayName(qtDay, QLocale::ShortFormat));
    }
    const TDateTime today = std::floor(m.Clock());
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            const TDateTime date = m.CellDate(row, column);
            const QRect cell = m.CellRect(row, column);
            int y, mo, d;
            DecodeDate(date, y, mo, d);
            QColor color = palette().color(QPalette::WindowText);
            const int dow = DayOfWeek(date);
            // The first match decides: days of other months stay in the trailing colour even on a
            // holiday, and a holiday goes before a weekend day. Saturdays share the Sunday colour.
            if (mo != m.Month())
                color = Colors.TrailingDays;
            else if ((m.ShowOptions & soHolidays) && m.IsHoliday(date))
                color = Colors.Holidays;
            else if (((m.ShowOptions & soSundays) && dow == 1) ||
                     ((m.ShowOptions & soSaturdays) && dow == 7))
                color = Colors.Sundays;
            const bool inBlock = m.HasBlock() && date >= m.StartDate() && date <= m.EndDate();
            // The selected date is marked in both modes, other days only as part of a block.
            if (date == m.Date() || (m.SelectType == stBlockSelect && inBlock)) {
                DrawCursor(p, cell, Colors.Title, TransparentCursor);
                color = mo != m.Month()     ? Colors.TrailingDays
                        : TransparentCursor ? Qt::black
                                            : Qt::white;
            }
            p.setPen(color);
            p.drawText(cell, Qt::AlignCenter, QString::number(d));
            if (date == today && (m.ShowOptions & soTodayCircle)) {
                p.setPen(QPen(Colors.Circle, 3));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(cell.adjusted(1, 1, -1, -1));
            }
        }
        if (m.ShowOptions & soWeekNumbers) {
            p.setPen(Colors.Title);
            p.drawText(QRect(5, (row + t + 1) * ch, cw - 5, ch), Qt::AlignCenter,
                       QString::number(IsoWeekNumber(m.CellDate(row, 0))));
        }
    }
    if (m.ShowOptions & soToday) {
        // The today line starts here, and mousePressEvent tests clicks against the same height.
        // With the title, 22 pixel rows give a height of 226, so it starts at 201, just below the
        // grid's end at 198.
        const int top = height() - 3 - ch;
        p.setPen(Colors.Title);
        p.drawLine(5, top, m.NumCols() * cw + 5, top);
        p.setPen(QPen(Colors.Circle, 3));
        p.drawEllipse(QRect(5, top, cw, ch).adjusted(2, 2, -2, -2));
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(cw + 10, top, width() - cw - 10, ch), Qt::AlignVCenter,
                   TodayString + DateToStr(today));
    }
}

void TqzCalendar::keyPressEvent(QKeyEvent* event) {
    HideSpinner();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    static const std::pair<int, TCalendarKey> keys[] = {
        {Qt::Key_Return, ckEnter},  {Qt::Key_Enter, ckEnter},       {Qt::Key_Space, ckSpace},
        {Qt::Key_PageUp, ckPageUp}, {Qt::Key_PageDown, ckPageDown}, {Qt::Key_Left, ckLeft},
        {Qt::Key_Up, ckUp},         {Qt::Key_Right, ckRight},       {Qt::Key_Down, ckDown}};
    for (const auto& [qtKey, key] : keys)
        if (event->key() == qtKey) {
            m_model.Key(key, shift, ctrl);
            update();
            return;
        }
    // Keys not in the table go to the base class, which lets the parent have them.
    QWidget::keyPressEvent(event);
}

void TqzCalendar::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const bool title = m_model.ShowOptions & soTitle;
    const bool canChange = m_model.CanChangeMonthYear;
    // The title's parts are tested first, then the grid, then the today line, and the first hit
    // takes the click.
    if (title && canChange &&
        (m_model.UpButtonRect().contains(pos) || m_model.DownButtonRect().contains(pos))) {
        HideSpinner();
        // The button at the right edge pages forward.
        m_repeatDirection = m_model.DownButtonRect().contains(pos) ? 1 : -1;
        m_repeatDirection > 0 ? m_model.NextPage() : m_model.PriorPage();
        // Each press starts again with the longer wait, which the timer handler shortens;
        // mouseReleaseEvent ends the paging.
        m_repeat->start(500);
    } else if (title && MonthNameRect().contains(pos)) {
        HideSpinner();
        if (canChange) {
            // The menu is built anew on each click, and a closed one stays until then. popup
            // returns at once, so the month is chosen later, in the action's handler.
            delete m_monthMenu;
            m_monthMenu = new QMenu(this);
            for (int month = 1; month <= 12; ++month)
                m_monthMenu->addAction(LongMonthName(month), this, [this, month] {
                    m_model.SelectMonth(month);
                    update();
                });
            m_monthMenu->popup(mapToGlobal(pos));
        }
    } else if (title && (m_model.ShowOptions & soYear) && YearRect().contains(pos)) {
        if (canChange && m_spinner->isHidden()) {
            // Loading the year is not a step by the user, so the valueChanged handler is kept from
            // running.
            const QSignalBlocker quiet(m_spinner);
            m_spinner->setValue(m_model.Year());
            m_spinner->move(YearRect().right() + 5, m_model.CellHeight - 12);
            m_spinner->show();
            m_spinner->raise();
        }
    } else if (m_model.DateAtPos(pos) != 0) {
        HideSpinner();
        m_model.Click(pos);
    } else if ((m_model.ShowOptions & soToday) && pos.y() >= height() - 3 - m_model.CellHeight) {
        HideSpinner();
        m_model.JumpToToday();
    }
    update();
}

void TqzCalendar::mouseMoveEvent(QMouseEvent* event) {
    // Without mouse tracking, moves arrive only while a button is held; only those after a
    // successful Click in block mode count.
    if (m_model.Dragging()) {
        m_model.Drag(event->position().toPoint());
        update();
    }
}

void TqzCalendar::mouseReleaseEvent(QMouseEvent*) {
    m_repeat->stop();
    if (m_model.Dragging()) {
        m_model.EndDrag();
        update();
    }
}

TqzMonths::TqzMonths(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The size is taken once, from the model's default values.
    setFixedSize(m_model.Width, m_model.NumRows() * m_model.CellHeight);
}

void TqzMonths::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors.Background);
    const int ch = m_model.CellHeight;
    if (m_model.ShowTitle) {
        p.fillRect(QRect(0, 0, width(), 2 * ch), Colors.Title);
        p.setPen(Qt::white);
        p.drawText(QRect(5, 0, width() - 10, 2 * ch), Qt::AlignVCenter,
                   QString::number(m_model.Year()));
    }
    int ty, tm, td;
    DecodeDate(m_model.Clock(), ty, tm, td);
    for (int month = 1; month <= 12; ++month) {
        const QRect r = m_model.MonthRect(month);
        QColor text = palette().color(QPalette::WindowText);
        if (month == m_model.Month()) {
            DrawCursor(p, r, Colors.Title, false);
            text = Qt::white;
        }
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, LongMonthName(month));
        // The frame marks the current month only while its own year is shown.
        if (ty == m_model.Year() && tm == month) {
            p.setPen(QPen(Colors.Circle, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(-2, -2, 2, 2));
        }
    }
}

void TqzMonths::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnSelectMonth)
            OnSelectMonth();
        break;
    case Qt::Key_Space:
        m_model.JumpToThisMonth();
        break;
    case Qt::Key_PageUp:
        m_model.NextYear();
        break;
    case Qt::Key_PageDown:
        m_model.PriorYear();
        break;
    case Qt::Key_Up:
        m_model.PriorMonth();
        break;
    case Qt::Key_Down:
        m_model.NextMonth();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

void TqzMonths::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const TDateTime month = m_model.MonthAtPos(event->position().toPoint());
    // The order matters: a miss must not reach ChangeDate as date 0, and a month the limits refuse
    // is not reported.
    if (month != 0 && m_model.ChangeDate(month) && OnSelectMonth)
        OnSelectMonth();
    update();
}

TDropDownForm3* DropDownCalendar(QWidget* owner, TDateTime date,
                                 const std::function<void(TDateTime)>& onSelect) {
    auto* cal = new TqzCalendar;
    // Without a date the calendar keeps today, set by its model's constructor.
    if (date != 0)
        cal->Model().SetDate(date);
    TDropDownForm3* form = CreateDropDownForm();
    form->DropDownControl = owner;
    form->SetControl(cal);
    form->move(owner->mapToGlobal(QPoint(0, owner->height())));
    // Both handlers hold cal as a plain pointer, so it must live as long as they can run, while
    // onSelect is copied because they run after this function has returned.
    form->OnDropDownClick = [cal, onSelect](QObject*, QMouseEvent& e, bool& close, bool&) {
        TCalendarModel& m = cal->Model();
        // The event's position may be relative to another widget, so it goes through screen
        // coordinates to the calendar's own.
        const QPoint pos = cal->mapFromGlobal(e.globalPosition().toPoint());
        const TDateTime day = m.DateAtPos(pos);
        if (day > 0) {
            m.SetDate(day);
            onSelect(day);
            // On a day, close keeps the value the form passed in; any other click sets it to false
            // so that paging leaves the form open.
            return;
        }
        close = false;
        // The button at the right edge pages forward.
        if (m.DownButtonRect().contains(pos))
            m.NextPage();
        else if (m.UpButtonRect().contains(pos))
            m.PriorPage();
        cal->update();
    };
    form->OnDropDownKey = [cal, onSelect](QKeyEvent& e, bool& close, bool& handled) {
        TCalendarModel& m = cal->Model();
        const bool ctrl = e.modifiers() & Qt::ControlModifier;
        // Keys count as handled unless the default case takes it back. Only Enter sets close.
        handled = true;
        switch (e.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            onSelect(m.Date());
            close = true;
            return;
        case Qt::Key_Space:
            m.JumpToToday();
            break;
        case Qt::Key_PageUp:
            ctrl ? m.NextYear() : m.NextMonth();
            break;
        case Qt::Key_PageDown:
            ctrl ? m.PriorYear() : m.PriorMonth();
            break;
        case Qt::Key_Left:
            m.PriorDay();
            break;
        case Qt::Key_Right:
            m.NextDay();
            break;
        case Qt::Key_Up:
            m.PriorWeek();
            break;
        case Qt::Key_Down:
            m.NextWeek();
            break;
        default:
            handled = false;
        }
        cal->update();
    };
    return form;
}
