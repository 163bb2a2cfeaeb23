#pragma once

// Date helpers: month lengths, days of the week counted from Monday, dates and times read
// by simple masks ("dd.mm.yyyy", "d.m.yyyy", "hh:nn:ss", "h:n:s").

#include "qzFormat.h"

enum TDayOfWeek { dwMonday, dwTuesday, dwWednesday, dwThursday, dwFriday, dwSaturday, dwSunday };

// Days of the month in that year; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
// 0 Monday ... 6 Sunday.
int DayOfWeekMon(TDateTime value);
// The platform's day number (1 Sunday ... 7 Saturday) counted from Monday; other values
// raise an Exception with an empty message.
int DayOfWeekToMon(int day);
int YearOf(TDateTime value);
// Raise "Unable to parse date mask %s." / "Unable to parse time mask %s." for masks they
// cannot use, and the conversion errors for texts that do not fit.
TDateTime ParseDateByMask(const QString& text, const QString& mask);
TDateTime ParseTimeByMask(const QString& text, const QString& mask);
