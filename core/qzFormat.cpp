/*
 * Converts dates, numbers and currency amounts to text and back, following a set of separators,
 * names and patterns that is either installed for the thread or shared and taken from the system
 * locale. Dates are doubles counting days from 30 December 1899 with the time as fraction, and
 * decoding first turns them into whole milliseconds. Numbers under masks and fixed formats pass
 * through a decimal digit string that is rounded once and then laid out. The Try functions report
 * bad input as false, while their counterparts without Try throw EConvertError.
 */
#include "qzFormat.h"

#include "VariantOps.h"
#include "qzExceptions.h"
#include "qzTranslate.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// TryEncodeDate gives 1 January 0001 the number 1, and on that count 30 December 1899 is 693594,
// so subtracting this makes that day 0.
constexpr qint64 DateDelta = 693594; // days from 1 January 0001 to 30 December 1899
constexpr double MSecsPerDay = 86400000.0;

QStringList EnglishNames(const char* const* names, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromLatin1(names[i]);
    return list;
}

} // namespace

// Fills in English names, which stay in force when the system locale is "C". The day lists begin
// with Sunday because DayOfWeek counts from there.
TFormatSettings::TFormatSettings() {
    static const char* const shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const longMonths[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
    static const char* const shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const longDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    ShortMonthNames = EnglishNames(shortMonths, 12);
    LongMonthNames = EnglishNames(longMonths, 12);
    ShortDayNames = EnglishNames(shortDays, 7);
    LongDayNames = EnglishNames(longDays, 7);
}

// Qt's date pattern letters mostly match ours; minutes are "mm" in Qt and "nn" here.
static QString QtTimePatternToOurs(QString pattern) {
    // "h:mm AP" becomes "h:nn ampm", and "HH:mm:ss t" becomes "HH:nn:ss": the time-zone letter is
    // dropped, since "t" would insert a time format here, and the blank before it is trimmed.
    pattern.replace(QLatin1String("mm"), QLatin1String("nn"));
    pattern.replace(QLatin1String("AP"), QLatin1String("ampm"));
    pattern.replace(QLatin1String("ap"), QLatin1String("ampm"));
    pattern.replace(QLatin1Char('t'), QString());
    return pattern.trimmed();
}

// "dd.MM.yyyy" becomes "dd.mm.yyyy"; day and year letters are the same on both sides.
static QString QtDatePatternToOurs(QString pattern) {
    pattern.replace(QLatin1Char('M'), QLatin1Char('m'));
    return pattern;
}

TFormatSettings TFormatSettings::FromSystemLocale() {
    TFormatSettings fs;
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return fs;
    fs.DecimalSeparator = locale.decimalPoint().at(0);
    // Some locales have no group separator, and at(0) on an empty text is out of range, so a blank
    // stands in.
    fs.ThousandSeparator =
        locale.groupSeparator().isEmpty() ? QChar(QLatin1Char(' ')) : locale.groupSeparator().at(0);
    fs.ShortDateFormat = QtDatePatternToOurs(locale.dateFormat(QLocale::ShortFormat));
    fs.LongDateFormat = QtDatePatternToOurs(locale.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = QtTimePatternToOurs(locale.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = QtTimePatternToOurs(locale.timeFormat(QLocale::LongFormat));
    // The first character that is not a letter serves as separator: "dd.mm.yyyy" gives ".".
    for (QChar c : fs.ShortDateFormat)
        if (!c.isLetter()) {
            fs.DateSeparator = c;
            break;
        }
    fs.TimeAMString = locale.amText();
    fs.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday = 1 .. Sunday = 7
        fs.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return fs;
}

namespace {
// Points to settings owned by whoever installed them; a new thread starts with none.
thread_local TFormatSettings* t_threadSettings = nullptr;
} // namespace

// Hands out a reference that callers may change. The shared settings are read from the locale
// once, on the first call that finds none installed for its thread, and a change to them is seen
// by all threads without settings of their own.
TFormatSettings& FormatSettings() {
    if (t_threadSettings)
        return *t_threadSettings;
    static TFormatSettings settings = TFormatSettings::FromSystemLocale();
    return settings;
}

TFormatSettings* ThreadFormatSettings() {
    return t_threadSettings;
}

// Takes no ownership: the object has to outlive its use, and passing null returns the thread to
// the shared settings.
void SetThreadFormatSettings(TFormatSettings* settings) {
    t_threadSettings = settings;
}

// 2000 is a leap year and 1900 is not, as century years must divide by 400.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month indexes the table directly and has to be 1 to 12.
static int DaysInMonthOf(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    // The month is tested before DaysInMonthOf is called, which depends on it. On failure the
    // result is left unset.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonthOf(year, month))
        return false;
    qint64 days = day;
    for (int m = 1; m < month; ++m)
        days += DaysInMonthOf(year, m);
    const qint64 y = year - 1;
    // For 1 January 1900, y is 1899: 693135 + 474 - 18 + 4 + 1 = 693596, and less 693594 that
    // gives 2.
    days += y * 365 + y / 4 - y / 100 + y / 400;
    result = double(days - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

// Accepts 00:00:00.000 to 23:59:59.999, so the result stays below 1 and can be added to a date
// without changing its day. Noon is 43200000 / 86400000 = 0.5.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    result = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

// Milliseconds since 30 December 1899; negative values count the time forward from the
// day, as the class library does.
static qint64 ToTimeStampMs(TDateTime value) {
    // Far outside every calendar the milliseconds no longer fit in 64 bits; the class library
    // fails such a conversion as an invalid floating point operation.
    if (!(std::fabs(value) * MSecsPerDay < 9.2e18))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    // Day and time are split before rounding because the fraction of a negative value does not run
    // backwards: -1.25 is day -1 at 06:00, not 18:00 of the day before.
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * MSecsPerDay));
    qint64 days = qint64(whole);
    // A value such as 1.9999999999 rounds to a full 86400000 ms, which is moved to the next day,
    // or to the day before for a negative value, so the time part stays below 24 hours.
    if (ms >= qint64(MSecsPerDay)) { // rounding reached the next day
        ms -= qint64(MSecsPerDay);
        days += value < 0 ? -1 : 1;
    }
    // Day and time carry the same sign, so dividing by a day's milliseconds gives back the day and
    // the remainder the time: -1.25 is stored as -86400000 - 21600000 = -108000000.
    return days * qint64(MSecsPerDay) + (value < 0 ? -ms : ms);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const qint64 stamp = ToTimeStampMs(value);
    // Negative dates keep their whole day: the fraction is the time of that day.
    const qint64 days = stamp / qint64(MSecsPerDay) + DateDelta - 1; // since 1 January 0001
    // Days before 1 January 0001 have no calendar date here and give 0/0/0 instead of an
    // exception.
    if (days < 0) {
        year = month = day = 0;
        return;
    }
    // Counts from 0 here. For value 0 it is 693593: four 400-year blocks lead to 1601 with 109205
    // days left, two centuries to 1801 with 36157, 24 four-year groups to 1897 with 1093, and two
    // years to 1899 with 363, which is 30 December.
    qint64 d = days;
    qint64 y = 1;
    // Days in 400, 100 and 4 years of the Gregorian calendar; the century figure is for one whose
    // last year is not a leap year.
    const qint64 d400 = 146097, d100 = 36524, d4 = 1461;
    y += (d / d400) * 400;
    d %= d400;
    qint64 i = d / d100;
    // The last century of a block has one day more, so on its final day the division gives 4;
    // without the limit 31 December 2000 would fall into 2001.
    if (i == 4)
        i = 3;
    y += i * 100;
    d -= i * d100;
    y += (d / d4) * 4;
    d %= d4;
    i = d / 365;
    // The same for the extra day at the end of a leap year: 1460 / 365 is 4, but that day still
    // belongs to the group's fourth year.
    if (i == 4)
        i = 3;
    y += i;
    d -= i * 365;
    year = int(y);
    month = 1;
    // Ends within the year, because the steps above leave fewer days than the year has.
    while (d >= DaysInMonthOf(year, month)) {
        d -= DaysInMonthOf(year, month);
        ++month;
    }
    day = int(d) + 1;
}

// The remainder takes the sign of the stamp, and dropping it gives the time of day: both 0.25 and
// -1.25 are 06:00.
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    qint64 ms = ToTimeStampMs(value) % qint64(MSecsPerDay);
    if (ms < 0)
        ms = -ms;
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

// Returns 1 for Sunday to 7 for Saturday. Day 0 shows the alignment: 693594 % 7 is 6, plus 1 is 7,
// and 30 December 1899 was a Saturday.
int DayOfWeek(TDateTime value) {
    const qint64 days = ToTimeStampMs(value) / qint64(MSecsPerDay) + DateDelta;
    return int(days % 7) + 1;
}

// An invalid QDateTime has no valid year and makes EncodeDate throw EConvertError.
TDateTime QDateTimeToDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDate(d.year(), d.month(), d.day()) +
           EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// A value before the year 1 decodes to 0/0/0, which yields a QDateTime that is not valid, without
// an exception.
QDateTime DateTimeToQDateTime(TDateTime value) {
    int y, m, d, h, n, s, z;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}
TDateTime Date() {
    return std::trunc(Now());
}
// Reads the clock once, so that the whole part removed belongs to the same instant as the fraction
// that is kept.
TDateTime Time() {
    const TDateTime now = Now();
    return now - std::trunc(now);
}

// Fifteen digits are what a double holds reliably, so 0.1 + 0.2 shows as 0.3 without the noise in
// the digits after them.
QString FloatToStr(double value) {
    return FloatToStrGeneral(value, 15);
}

QString FloatToStrGeneral(double value, int precision) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches negative zero, which would otherwise show a minus sign.
    if (value == 0)
        return QStringLiteral("0");
    precision = qBound(1, precision, 18);
    // Fixed notation unless the exponent leaves -5..precision-1.
    char buf[64];
    // One digit stands before the point, so precision - 1 follow it. snprintf does the rounding,
    // and the code after it just rearranges the digits.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    QString mantissa = QString::fromLatin1(buf);
    const int ePos = mantissa.indexOf(QLatin1Char('e'));
    int exponent = mantissa.mid(ePos + 1).toInt();
    QString digits = mantissa.left(ePos);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    digits.remove(QLatin1Char('.'));
    // Leaves at least one digit for the branches below, which take the first one unconditionally.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const QChar dec = FormatSettings().DecimalSeparator;
    QString result;
    // With 15 digits 1e15 has exponent 15 and turns into "1E15", while 1e14 is still written out.
    if (exponent >= precision || exponent < -5) {
        result = digits.left(1);
        if (digits.size() > 1)
            result += dec + digits.mid(1);
        result += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        // 0.00001234 has exponent -5, so four zeros go between the decimal separator and "1234".
        result = QLatin1String("0") + dec + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        // The digits end before the units place: 1200 is "12" with exponent 3 and gets 3 + 1 - 2 =
        // 2 zeros.
        result = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        // 12.5 is "125" with exponent 1, so two digits go before the separator.
        result = digits.left(exponent + 1) + dec + digits.mid(exponent + 1);
    }
    return negative ? QLatin1Char('-') + result : result;
}

// The amount arrives as an integer in ten-thousandths, so 10500 stands for 1.05.
QString CurrToStr(qint64 scaled) {
    const bool negative = scaled < 0;
    // Adding 1 before the negation keeps the lowest qint64 from overflowing, as its magnitude has
    // no positive signed counterpart.
    const quint64 abs = negative ? quint64(-(scaled + 1)) + 1 : quint64(scaled);
    QString result = QString::number(abs / 10000);
    // Padding to four digits comes before trimming: 10500 leaves 500, which has to read "0500" and
    // then "05", not "5".
    QString frac = QStringLiteral("%1").arg(abs % 10000, 4, 10, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (!frac.isEmpty())
        result += FormatSettings().DecimalSeparator + frac;
    return negative ? QLatin1Char('-') + result : result;
}

namespace {

// One pass over a date-time format, the class library's specifiers.
class TDateFormatter {
public:
    // The value is decoded once, and nested formats run on the same object and reuse the parts.
    explicit TDateFormatter(TDateTime value) : m_value(value) {
        DecodeDate(value, m_year, m_month, m_day);
        DecodeTime(value, m_hour, m_min, m_sec, m_msec);
    }

    // Scans the format from left to right, and a run of one letter selects the form of a part.
    // Some letters insert a format from the settings by calling this method again; depth cuts this
    // off after two levels, so settings that refer to themselves cannot recurse without end.
    QString Format(const QString& format, int depth = 0) {
        QString out;
        const int n = format.size();
        // Remembers that an hour came before, so that "m" can mean minutes. ":" and "/" leave it
        // set, while a blank or another plain character clears it.
        bool lastWasHour = false;
        // am/pm anywhere in the format switches hours to 12-hour form.
        const QString lower = format.toLower();
        const bool twelve = lower.contains(QLatin1String("am/pm")) ||
                            lower.contains(QLatin1String("a/p")) ||
                            lower.contains(QLatin1String("ampm"));
        int i = 0;
        // Measures the run of the same letter at i, ignoring case, without moving i.
        auto count = [&](QChar c) {
            int k = i;
            while (k < n && format[k].toLower() == c.toLower())
                ++k;
            return k - i;
        };
        while (i < n) {
            const QChar c = format[i];
            const QChar lc = c.toLower();
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                // Quoted text is copied without its quotes and not interpreted; a missing closing
                // quote extends it to the end of the format.
                int j = format.indexOf(c, i + 1);
                if (j < 0)
                    j = n;
                out += format.mid(i + 1, j - i - 1);
                i = j + 1;
                continue;
            }
            if (lc == QLatin1Char('y')) {
                const int k = count(c);
                // One or two letters give the last two digits, as 05 for 2005; three or more give
                // at least four.
                out += k <= 2 ? QStringLiteral("%1").arg(m_year % 100, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("%1").arg(m_year, 4, 10, QLatin1Char('0'));
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == QLatin1Char('m')) {
                int k = count(c);
                // In "hh:mm" these are minutes, in "dd/mm" the month. Three letters or more are a
                // month name even after an hour.
                if (lastWasHour && k <= 2) {
                    out += k == 1 ? QString::number(m_min)
                                  : QStringLiteral("%1").arg(m_min, 2, 10, QLatin1Char('0'));
                } else if (k == 1) {
                    out += QString::number(m_month);
                } else if (k == 2) {
                    out += QStringLiteral("%1").arg(m_month, 2, 10, QLatin1Char('0'));
                } else if (k == 3) {
                    // value() gives an empty text when the index is out of range, which happens
                    // with month 0 of a date before the year 1.
                    out += FormatSettings().ShortMonthNames.value(m_month - 1);
                } else {
                    // At most four letters are consumed, so a fifth starts a specifier of its own.
                    k = qMin(k, 4);
                    out += FormatSettings().LongMonthNames.value(m_month - 1);
                }
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == QLatin1Char('d')) {
                // Six letters are the longest form, and further ones begin a new run.
                int k = qMin(count(c), 6);
                // Turns 1 to 7 into the 0 to 6 that index the Sunday-first name lists.
                const int dow = DayOfWeek(m_value) - 1;
                switch (k) {
                case 1:
                    out += QString::number(m_day);
                    break;
                case 2:
                    out += QStringLiteral("%1").arg(m_day, 2, 10, QLatin1Char('0'));
                    break;
                case 3:
                    out += FormatSettings().ShortDayNames.value(dow);
                    break;
                case 4:
                    out += FormatSettings().LongDayNames.value(dow);
                    break;
                case 5:
                    if (depth < 2)
                        out += Format(FormatSettings().ShortDateFormat, depth + 1);
                    break;
                default:
                    if (depth < 2)
                        out += Format(FormatSettings().LongDateFormat, depth + 1);
                }
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == QLatin1Char('h')) {
                const int k = count(c);
                int h = m_hour;
                if (twelve) {
                    // Maps 0 to 12, 13 to 1 and leaves 12 as it is.
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out += k == 1 ? QString::number(h)
                              : QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
                i += k;
                lastWasHour = true;
                continue;
            }
            if (lc == QLatin1Char('n') || lc == QLatin1Char('s')) {
                const int k = count(c);
                const int v = lc == QLatin1Char('n') ? m_min : m_sec;
                out += k == 1 ? QString::number(v)
                              : QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == QLatin1Char('z')) {
                const int k = count(c);
                // Three letters pad 7 ms to "007", which is needed after a decimal separator;
                // fewer give "7".
                out += k >= 3 ? QStringLiteral("%1").arg(m_msec, 3, 10, QLatin1Char('0'))
                              : QString::number(m_msec);
                i += k;
                continue;
            }
            if (lc == QLatin1Char('t')) {
                const int k = count(c);
                if (depth < 2)
                    out += Format(k == 1 ? FormatSettings().ShortTimeFormat
                                         : FormatSettings().LongTimeFormat,
                                  depth + 1);
                i += k;
                continue;
            }
            if (lc == QLatin1Char('c')) {
                if (depth < 2) {
                    out += Format(FormatSettings().ShortDateFormat, depth + 1);
                    // A value at exactly midnight shows its date alone.
                    if (m_hour || m_min || m_sec || m_msec)
                        out +=
                            QLatin1Char(' ') + Format(FormatSettings().LongTimeFormat, depth + 1);
                }
                ++i;
                continue;
            }
            if (lc == QLatin1Char('a')) {
                // Five characters are enough for the longest marker. The two slashed forms write
                // fixed letters in the case of the first one, while "ampm" takes the settings'
                // texts; an "a" that starts none of them is copied below as plain text.
                const QString rest = format.mid(i, 5).toLower();
                const bool pm = m_hour >= 12;
                if (rest.startsWith(QLatin1String("am/pm"))) {
                    const QString text = pm ? QStringLiteral("pm") : QStringLiteral("am");
                    out += format[i].isUpper() ? text.toUpper() : text;
                    i += 5;
                    continue;
                }
                if (rest.startsWith(QLatin1String("a/p"))) {
                    out += format[i].isUpper() ? (pm ? QStringLiteral("P") : QStringLiteral("A"))
                                               : (pm ? QStringLiteral("p") : QStringLiteral("a"));
                    i += 3;
                    continue;
                }
                if (rest.startsWith(QLatin1String("ampm"))) {
                    out += pm ? FormatSettings().TimePMString : FormatSettings().TimeAMString;
                    i += 4;
                    continue;
                }
            }
            if (c == QLatin1Char('/')) {
                out += FormatSettings().DateSeparator;
                ++i;
                continue;
            }
            if (c == QLatin1Char(':')) {
                out += FormatSettings().TimeSeparator;
                ++i;
                continue;
            }
            // Whatever is not a specifier stands for itself and ends the link between an hour and
            // a following "m".
            out += c;
            ++i;
            lastWasHour = false;
        }
        return out;
    }

private:
    TDateTime m_value;
    int m_year, m_month, m_day, m_hour, m_min, m_sec, m_msec;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime value) {
    // An empty format acts as "c", the short date followed by the time if there is one.
    return TDateFormatter(value).Format(format.isEmpty() ? QStringLiteral("c") : format);
}

QString DateTimeToStr(TDateTime value) {
    // A value with no date part shows only its time, like the system's own variant text.
    if (std::trunc(value) == 0 && value != 0)
        return TimeToStr(value);
    // Zero itself also comes here and shows the base date, since it has neither a date nor a time
    // part to prefer.
    return FormatDateTime(QStringLiteral("c"), value);
}

QString DateToStr(TDateTime value) {
    return FormatDateTime(QStringLiteral("ddddd"), value);
}
QString TimeToStr(TDateTime value) {
    // Two letters select the long time format in TDateFormatter.
    return FormatDateTime(QStringLiteral("tt"), value);
}

bool TryStrToFloat(const QString& text, double& value) {
    return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

bool TryStrToFloat(const QString& text, double& value, QChar dec) {
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (dec != QLatin1Char('.')) {
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(dec, QLatin1Char('.'));
    }
    // Plain digits, one optional point and an optional exponent: no hex, no "inf"/"nan".
    for (QChar c : s)
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return false;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (ok)
        value = v;
    return ok;
}

// Hexadecimal is accepted in two notations: "$FF" is 255 and "0x1F" is 31. Numbers beyond 64 bits
// fail the conversion, and value is written only on success.
bool TryStrToInt64(const QString& text, qint64& value) {
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool ok = false;
    qint64 v;
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toLongLong(&ok, 16);
    else
        v = s.toLongLong(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

// Parses with 64 bits and checks the range before narrowing, so "3000000000" is refused instead of
// wrapping to a negative number.
bool TryStrToInt(const QString& text, int& value) {
    qint64 v;
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int(v);
    return true;
}

namespace {

// Splits a date text into its numbers and reads them in the order the short date format
// gives (d, m, y); two numbers are day and month of this year.
bool ScanDate(const QString& text, TDateTime& value) {
    QList<int> numbers;
    QList<int> widths;
    QString cur;
    const QString s = text.trimmed();
    // Runs one step past the end, where the null character closes the last number just as a
    // separator would.
    for (int i = 0; i <= s.size(); ++i) {
        const QChar c = i < s.size() ? s[i] : QChar();
        if (c.isDigit()) {
            cur += c;
            continue;
        }
        if (!cur.isEmpty()) {
            // A run of digits too long for an int becomes 0, which TryEncodeDate refuses as day,
            // month or year.
            numbers << cur.toInt();
            // The number of digits typed is kept because it tells the year "24" from "0024", which
            // are the same integer.
            widths << int(cur.size());
            cur.clear();
        }
        // Only the settings' own separator: "2.5" is a number, not the 2nd of May.
        if (i < s.size() && c != FormatSettings().DateSeparator && c != QLatin1Char(' '))
            return false;
    }
    if (numbers.size() < 2 || numbers.size() > 3)
        return false;
    // Takes each letter at its first appearance, so "dd.mm.yyyy" gives "dmy". A format that lacks
    // one of the three falls back to year, month, day.
    QString order;
    for (QChar c : FormatSettings().ShortDateFormat.toLower())
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) &&
            !order.contains(c))
            order += c;
    if (order.size() != 3)
        order = QStringLiteral("ymd");
    int y = 0, m = 0, d = 0;
    if (numbers.size() == 2) {
        // With two numbers the year drops out of the order, "dmy" becoming "dm", so order and
        // numbers have the same length in the loop below.
        order.remove(QLatin1Char('y'));
        int yy, mm, dd;
        DecodeDate(::Date(), yy, mm, dd);
        y = yy;
    }
    for (int i = 0; i < numbers.size(); ++i) {
        const QChar part = order[i];
        if (part == QLatin1Char('d'))
            d = numbers[i];
        else if (part == QLatin1Char('m'))
            m = numbers[i];
        else {
            y = numbers[i];
            if (widths[i] <= 2) { // two-digit years fall within 50 years of now
                int cy, cm, cd;
                DecodeDate(::Date(), cy, cm, cd);
                // With 2024 as the current year "80" first becomes 2080, which is beyond 2074 and
                // so turns into 1980, while "30" stays 2030. The possible years run from 49 before
                // to 50 after the current one.
                const int century = cy / 100 * 100;
                y += century;
                if (y > cy + 50)
                    y -= 100;
                else if (y <= cy - 50)
                    y += 100;
            }
        }
    }
    // Rejects impossible combinations such as 31 February, and parts in the wrong order when they
    // leave the valid range.
    return TryEncodeDate(y, m, d, value);
}

bool ScanTime(const QString& text, TDateTime& value) {
    QString s = text.trimmed();
    bool pm = false, am = false;
    const QString upper = s.toUpper();
    // Removes a trailing marker from the text regardless of case. An empty marker is skipped,
    // because every text ends with it and the flag would be set wrongly.
    auto stripSuffix = [&](const QString& suffix, bool& flag) {
        if (!suffix.isEmpty() && upper.endsWith(suffix.toUpper())) {
            s.chop(suffix.size());
            s = s.trimmed();
            flag = true;
        }
    };
    stripSuffix(FormatSettings().TimePMString, pm);
    // The morning marker is tried only when the other was not found, so at most one flag is set.
    if (!pm)
        stripSuffix(FormatSettings().TimeAMString, am);
    const QStringList parts = s.split(FormatSettings().TimeSeparator);
    if (parts.isEmpty() || parts.size() > 3)
        return false;
    int values[3] = {0, 0, 0};
    int msec = 0;
    for (int i = 0; i < parts.size(); ++i) {
        QString p = parts[i].trimmed();
        if (i == 2 && p.contains(FormatSettings().DecimalSeparator)) {
            const int dot = p.indexOf(FormatSettings().DecimalSeparator);
            bool ok = false;
            // Reads the fraction as milliseconds: "5" is padded to 500, and "1239" is cut to 123
            // without rounding.
            msec = p.mid(dot + 1).left(3).leftJustified(3, QLatin1Char('0')).toInt(&ok);
            if (!ok)
                return false;
            p = p.left(dot);
        }
        bool ok = false;
        values[i] = p.toInt(&ok);
        // An empty piece, as in "12:", makes the whole text invalid. Minutes or seconds that were
        // left out altogether stay 0.
        if (!ok || p.isEmpty())
            return false;
    }
    // A lone number counts as a time only with a marker: "5 pm" is accepted and "5" is not.
    if (parts.size() == 1 && !am && !pm)
        return false;
    int h = values[0];
    // 3 pm becomes 15 and 12 pm stays 12, while 12 am becomes 0.
    if (pm && h < 12)
        h += 12;
    else if (am && h == 12)
        h = 0;
    return TryEncodeTime(h, values[1], values[2], msec, value);
}

} // namespace

bool TryStrToDate(const QString& text, TDateTime& value) {
    return ScanDate(text, value);
}

bool TryStrToTime(const QString& text, TDateTime& value) {
    return ScanTime(text, value);
}

bool TryStrToDateTime(const QString& text, TDateTime& value) {
    const QString s = text.trimmed();
    // The time starts at the first blank that is followed by a time separator further on.
    int split = -1;
    for (int i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char(' ') && s.indexOf(FormatSettings().TimeSeparator, i) > i) {
            split = i;
            break;
        }
    if (split < 0) {
        // Without such a blank the text is a date or a time alone, and the date is tried first.
        // "10:30 pm" arrives here because no separator follows its blank.
        if (ScanDate(s, value))
            return true;
        // The separator is required here, so "5 pm" is refused although TryStrToTime takes it.
        return s.contains(FormatSettings().TimeSeparator) && ScanTime(s, value);
    }
    TDateTime d, t;
    if (!ScanDate(s.left(split), d) || !ScanTime(s.mid(split + 1), t))
        return false;
    // Before the base date the time is subtracted, matching ToTimeStampMs: day -1 at 06:00 has to
    // be -1.25.
    value = d < 0 ? d - t : d + t;
    return true;
}

// Reads by the current settings and, on failure, puts the text as typed into the message; the
// functions that follow do the same for their types.
double StrToFloat(const QString& text) {
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

int StrToInt(const QString& text) {
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

qint64 StrToInt64(const QString& text) {
    qint64 v;
    if (!TryStrToInt64(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

TDateTime StrToDate(const QString& text) {
    TDateTime v;
    if (!TryStrToDate(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

TDateTime StrToTime(const QString& text) {
    TDateTime v;
    if (!TryStrToTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return v;
}

TDateTime StrToDateTime(const QString& text) {
    TDateTime v;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}

// ---------------------------------------------------------------------------------------
// Numbers under masks and format strings.

#include "Variant.h"

namespace {

// A number as decimal digits: value = 0.d1d2d3... x 10^exponent; no digits means zero.
struct TDecimal {
    bool negative = false;
    // Without zeros at the end, which is what lets an empty text mean zero and IsZero test no more
    // than that.
    QByteArray digits;
    // 123.45 is "12345" with exponent 3, and 0.05 is "5" with exponent -1.
    int exponent = 0;

    bool IsZero() const { return digits.isEmpty(); }
};

// Fifteen significant digits, as the class library's conversions of doubles give.
TDecimal ToDecimal(double value, int precision = 15) {
    TDecimal d;
    d.negative = std::signbit(value);
    // Infinity and NaN come out as zero here, so callers that want to show them have to test
    // beforehand.
    if (value == 0 || !std::isfinite(value))
        return d;
    char buf[64];
    // Prints one digit before the point and precision - 1 after it, so the value is rounded to
    // precision digits at this step.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    const char* e = std::strchr(buf, 'e');
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits += *p;
    // The printed exponent belongs to d.ddd; moving the point before the first digit adds 1, so
    // 123.45 with "e+02" gets 3.
    d.exponent = std::atoi(e + 1) + 1;
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundKeep(TDecimal& d, int keep) {
    // Nothing to cut when there are no more digits than asked for; the missing ones are read as
    // zeros later.
    if (keep >= d.digits.size())
        return;
    // The last place kept lies more than one position above the first digit, as with 0.004 at one
    // decimal, so the value vanishes without rounding up.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // With keep at 0 the first digit itself decides: 0.6 without decimals becomes 1, through the
    // branch that prepends a digit.
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        // Carries through nines: 9.96 at one decimal keeps "99", which turns into "00" and then
        // "100" with the exponent raised from 1 to 2, that is 10.
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.digits[i] = char(d.digits[i] + 1);
        } else {
            d.digits.prepend('1');
            ++d.exponent;
        }
    }
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
}

// Integer digits (no leading zeros, empty for zero) and exactly `decimals` fraction digits.
void SplitFixed(TDecimal d, int decimals, QString& intPart, QString& fracPart) {
    // Exponent plus decimals is the number of leading digits up to the last decimal. The decimal
    // comes in by value, so the caller's copy is not rounded.
    RoundKeep(d, d.exponent + decimals);
    intPart.clear();
    fracPart.clear();
    // The integer part stays empty for zero, and callers add a "0" where they want one.
    if (d.IsZero()) {
        fracPart = QString(decimals, QLatin1Char('0'));
        return;
    }
    // Places beyond the stored digits are zeros: 1200 is "12" with exponent 4. With an exponent of
    // 0 or less there are no integer digits.
    for (int i = 0; i < d.exponent; ++i)
        intPart += QLatin1Char(i < d.digits.size() ? d.digits[i] : '0');
    for (int i = 0; i < decimals; ++i) {
        // A negative index is a zero between the point and the first digit: 0.05 with two decimals
        // has indexes -1 and 0 and gives "05".
        const int idx = d.exponent + i;
        fracPart += QLatin1Char(idx >= 0 && idx < d.digits.size() ? d.digits[idx] : '0');
    }
}

QString GroupThousands(const QString& digits) {
    const QChar sep = FormatSettings().ThousandSeparator;
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        // Counts the digits still to come, so "1234567" gets its separators with 6 and with 3
        // left.
        const int fromRight = n - 1 - i;
        if (fromRight > 0 && fromRight % 3 == 0)
            out += sep;
    }
    return out;
}

// Splits a mask into its sections at ";" outside quotes.
QStringList MaskSections(const QString& format) {
    // The quotes stay in the sections because AnalyseMask and ApplyMask interpret them again. The
    // list holds at least one entry, and empty sections are kept so that positions do not shift.
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// What AnalyseMask learns from a mask before any digit is placed. "#,##0.0#" gives four integer
// places with at least one digit shown, two decimal places with at least one shown, and thousands
// grouping.
struct TMaskInfo {
    int intPlaces = 0; // placeholders before the decimal point
    int minInt = 0;    // digits shown at least before the point
    int maxDec = 0;    // placeholders after the point
    int minDec = 0;    // digits shown at least after the point
    bool thousands = false;
    bool scientific = false;
    int expDigits = 0;
    bool hasPoint = false;
};

// Has to skip quotes and read exponents exactly as ApplyMask does, since that one places digits by
// the counts made here.
TMaskInfo AnalyseMask(const QString& mask) {
    TMaskInfo info;
    QChar quote;
    int firstZero = -1; // placeholder index of the first "0" before the point
    int lastDecZero = 0;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (info.hasPoint) {
                ++info.maxDec;
                if (c == QLatin1Char('0'))
                    lastDecZero = info.maxDec;
            } else {
                // The first zero fixes the minimum, and a "#" after it counts as well: "0#" shows
                // at least two digits.
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = info.intPlaces;
                ++info.intPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            info.hasPoint = true;
        } else if (c == QLatin1Char(',')) {
            info.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < mask.size() &&
                   (mask[i + 1] == QLatin1Char('+') || mask[i + 1] == QLatin1Char('-'))) {
            // The zeros right after it are the exponent's digits, as ApplyMask reads them;
            // placeholders after those are digit places like any other.
            int k = i + 2;
            while (k < mask.size() && mask[k] == QLatin1Char('0'))
                ++k;
            // The first exponent decides the digit count, limited to four; a shorter exponent is
            // padded with zeros to that width.
            if (!info.scientific)
                info.expDigits = qMin(k - (i + 2), 4);
            info.scientific = true;
            // Stops on the last character consumed, since the loop steps forward once more.
            i = k - 1;
        }
    }
    info.minInt = firstZero < 0 ? 0 : info.intPlaces - firstZero;
    info.minDec = lastDecZero;
    return info;
}

QString ApplyMask(const QString& mask, const TMaskInfo& info, double value, bool withSign) {
    TDecimal dec = ToDecimal(value);
    QString intDigits, fracDigits, expText;
    if (info.scientific) {
        const int places = qMax(info.intPlaces, 1);
        int exponent = 0;
        if (!dec.IsZero()) {
            // Rounds before the exponent is taken, because a carry changes it: 9.999 under
            // "0.00E+00" becomes 1 with exponent 1, shown as 1.00E+01.
            RoundKeep(dec, places + info.maxDec);
            // Moves the point behind the integer places: 12345 under "0.00E+00" has exponent 5 and
            // one place, which leaves 1.23 and an exponent of 4, written "+04".
            exponent = dec.exponent - places;
            dec.exponent = places;
        }
        SplitFixed(dec, info.maxDec, intDigits, fracDigits);
        expText =
            QString::number(std::abs(exponent)).rightJustified(info.expDigits, QLatin1Char('0'));
        if (exponent < 0)
            expText.prepend(QLatin1Char('-'));
        else
            expText.prepend(QLatin1String("+")); // dropped below for "E-"
    } else {
        SplitFixed(dec, info.maxDec, intDigits, fracDigits);
    }
    // Optional decimals lose their zeros: 1.5 under "0.0##" is split as "500" and shortened to
    // "5".
    while (fracDigits.size() > info.minDec && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits.size() < info.minInt)
        intDigits = QString(info.minInt - intDigits.size(), QLatin1Char('0')) + intDigits;
    // Judged by the digits left after rounding, so -0.004 under "0.00" shows no minus sign.
    const bool allZero = !intDigits.contains(QRegularExpression(QStringLiteral("[1-9]"))) &&
                         !fracDigits.contains(QRegularExpression(QStringLiteral("[1-9]")));

    QString out;
    if (withSign && value < 0 && !allZero)
        out += QLatin1Char('-');
    const int n = int(intDigits.size());
    const QChar sep = FormatSettings().ThousandSeparator;
    // Writes one integer digit and, if the mask asks for grouping, the separator due after it.
    auto emitInt = [&](int idx) {
        out += intDigits[idx];
        const int fromRight = n - 1 - idx;
        if (info.thousands && fromRight > 0 && fromRight % 3 == 0)
            out += sep;
    };
    int intPlace = 0, decPlace = 0;
    bool afterPoint = false;
    QChar quote;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                // Once the remaining decimals are used up, further placeholders print nothing.
                if (decPlace < fracDigits.size())
                    out += fracDigits[decPlace];
                ++decPlace;
            } else {
                // The first placeholder takes every digit the mask has no place for.
                const int idx = n - info.intPlaces + intPlace;
                // 12345 under "0-00" has five digits for three places, so the first place writes
                // "123" and the others "4" and "5", giving "123-45". With fewer digits than places
                // the index is negative and nothing is written.
                if (intPlace == 0) {
                    for (int k = 0; k <= idx && k < n; ++k)
                        emitInt(k);
                } else if (idx >= 0 && idx < n) {
                    emitInt(idx);
                }
                ++intPlace;
            }
        } else if (c == QLatin1Char('.')) {
            // The point appears only if decimals remain: 5 under "0.##" gives "5". Later points in
            // the mask are dropped.
            if (!afterPoint && !fracDigits.isEmpty())
                out += FormatSettings().DecimalSeparator;
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            // thousands separators are placed by the digits themselves
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && info.scientific &&
                   i + 1 < mask.size() &&
                   (mask[i + 1] == QLatin1Char('+') || mask[i + 1] == QLatin1Char('-'))) {
            out += c;
            // "E+" writes either sign, "E-" just a minus.
            if (mask[i + 1] == QLatin1Char('+') || expText.startsWith(QLatin1Char('-')))
                out += expText;
            else
                out += expText.mid(1);
            i += 2;
            while (i < mask.size() && mask[i] == QLatin1Char('0'))
                ++i;
            // Steps back for the same reason as in AnalyseMask: the loop adds 1 itself.
            --i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value) {
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value);
    const QStringList sections = MaskSections(format);
    int section = 0;
    // An empty second section does not count, and negative values then use the first one with a
    // minus sign.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        section = 1;
    const TMaskInfo info = AnalyseMask(sections[section]);
    // A value that rounds to zero under its mask takes the zero section when there is one.
    if (sections.size() > 2 && !sections[2].isEmpty()) {
        // Rounds a copy of the value under the mask already chosen, so the test sees the digits
        // that would be shown and not the exact value.
        QString i, f;
        TDecimal d = ToDecimal(value);
        if (info.scientific)
            RoundKeep(d, qMax(info.intPlaces, 1) + info.maxDec);
        SplitFixed(d, info.scientific ? 15 : info.maxDec, i, f);
        if (!i.contains(QRegularExpression(QStringLiteral("[1-9]"))) &&
            !f.contains(QRegularExpression(QStringLiteral("[1-9]"))))
            return ApplyMask(sections[2], AnalyseMask(sections[2]), 0, false);
    }
    // The second section receives the positive amount and no automatic sign, because its own text
    // marks the value: -3.5 under "0.00;(0.00)" gives "(3.50)".
    return ApplyMask(sections[section], info, section == 1 ? -value : value, section == 0);
}

namespace {

[[noreturn]] void RaiseFormatError(const QString& format) {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

QString FixedText(const TDecimal& d, bool negative, int decimals, bool thousands) {
    QString i, f;
    SplitFixed(d, decimals, i, f);
    // SplitFixed leaves the integer part empty below 1, and fixed notation wants "0.50" rather
    // than ".50".
    if (i.isEmpty())
        i = QStringLiteral("0");
    QString out = thousands ? GroupThousands(i) : i;
    if (decimals > 0)
        out += FormatSettings().DecimalSeparator + f;
    // An amount that rounds to zero loses its minus sign: -0.004 with two decimals is "0.00".
    const bool zero = !i.contains(QRegularExpression(QStringLiteral("[1-9]"))) &&
                      !f.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative && !zero ? QLatin1Char('-') + out : out;
}

QString FixedText(double value, int decimals, bool thousands) {
    return FixedText(ToDecimal(value), value < 0, decimals, thousands);
}

// A currency has all its digits: no detour through a double's fifteen.
TDecimal CurrencyDecimal(qint64 scaled) {
    TDecimal d;
    d.negative = scaled < 0;
    // Subtracting from 0 in unsigned arithmetic gives the magnitude of the lowest qint64 too.
    const quint64 abs = d.negative ? 0 - quint64(scaled) : quint64(scaled);
    if (abs == 0)
        return d;
    d.digits = QByteArray::number(abs);
    // The amount is in ten-thousandths, which moves the point four places: 12345 gets exponent 1
    // and means 1.2345, and 5 gets -3 and means 0.0005.
    d.exponent = int(d.digits.size()) - 4;
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    return d;
}

// Fixed text of a number argument: currencies exactly, everything else as a double.
QString FixedArgText(const Variant& arg, int decimals, bool thousands) {
    // A currency can have up to 19 digits, and going through a double would alter the last ones of
    // large amounts.
    if (arg.Type() == TVarType::Currency) {
        const qint64 c = arg.ToCurrency();
        return FixedText(CurrencyDecimal(c), c < 0, decimals, thousands);
    }
    return FixedText(arg.ToDouble(), decimals, thousands);
}

QString ScientificText(double value, int precision) {
    precision = qBound(1, precision, 18);
    // Seventeen digits identify a double completely; places asked for beyond that are filled with
    // zeros below.
    TDecimal d = ToDecimal(value, qMin(precision, 17));
    int exponent = 0;
    QString mantissa;
    if (d.IsZero()) {
        mantissa = QStringLiteral("0");
        if (precision > 1)
            mantissa +=
                FormatSettings().DecimalSeparator + QString(precision - 1, QLatin1Char('0'));
    } else {
        // Goes back to one digit before the point: 12345.678 with precision 3 has exponent 5 here
        // and gives "1.23E+004".
        exponent = d.exponent - 1;
        QByteArray digits = d.digits;
        digits = digits.leftJustified(precision, '0');
        mantissa = QLatin1Char(digits[0]);
        if (precision > 1)
            mantissa += FormatSettings().DecimalSeparator + QString::fromLatin1(digits.mid(1));
    }
    QString out = mantissa + QLatin1Char('E') +
                  (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                  QString::number(std::abs(exponent)).rightJustified(3, QLatin1Char('0'));
    return std::signbit(value) && !d.IsZero() ? QLatin1Char('-') + out : out;
}

QString MoneyText(const Variant& arg, int decimals) {
    const TFormatSettings& fs = FormatSettings();
    QString amount = FixedArgText(arg, decimals, true);
    // The sign is taken off the text and not off the argument, so an amount rounded to zero
    // follows the positive formats.
    const bool negative = amount.startsWith(QLatin1Char('-'));
    if (negative)
        amount.remove(0, 1);
    const QString cur = fs.CurrencyString;
    if (!negative || !amount.contains(QRegularExpression(QStringLiteral("[1-9]")))) {
        switch (fs.CurrencyFormat) {
        case 1:
            return amount + cur;
        case 2:
            return cur + QLatin1Char(' ') + amount;
        case 3:
            return amount + QLatin1Char(' ') + cur;
        default:
            return cur + amount;
        }
    }
    static const char* const patterns[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                           "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                           "$ -1", "1- $", "($ 1)", "(1 $)"};
    // "$" marks the currency text and "1" the amount. A setting outside 0 to 15 is moved to the
    // nearest end, as it indexes the table.
    const QString pattern = QString::fromLatin1(patterns[qBound(0, fs.NegCurrFormat, 15)]);
    QString out;
    // Replaces in a single pass, so a "$" or "1" inside the inserted texts is not taken for a
    // placeholder.
    for (QChar c : pattern) {
        if (c == QLatin1Char('$'))
            out += cur;
        else if (c == QLatin1Char('1'))
            out += amount;
        else
            out += c;
    }
    return out;
}

bool IsWholeArg(const Variant& v) {
    return v.Type() == TVarType::Integer || v.Type() == TVarType::Int64;
}

bool IsNumberArg(const Variant& v) {
    return v.IsNumeric() || v.IsDate();
}

} // namespace

// Copies the pattern and expands %[index:][-][width][.precision]type, where type ignores case.
// argIndex advances with each argument consumed, including those taken by "*", so width and
// precision come before the value in the list. A missing argument or one of the wrong kind throws
// EConvertError.
QString Format(const QString& format, const QList<Variant>& args) {
    QString out;
    int argIndex = 0;
    const int n = int(format.size());
    int i = 0;
    auto nextArg = [&](int index) -> const Variant& {
        if (index < 0 || index >= args.size())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
        return args[index];
    };
    // Reads digits or takes the number from the next argument for "*". When neither is there it
    // returns false and leaves value alone, which keeps the caller's default.
    auto readNumber = [&](int& value) -> bool {
        if (i < n && format[i] == QLatin1Char('*')) {
            const Variant& v = nextArg(argIndex++);
            if (!IsWholeArg(v))
                RaiseFormatError(format);
            value = v.ToInt();
            ++i;
            return true;
        }
        if (i >= n || !format[i].isDigit())
            return false;
        value = 0;
        while (i < n && format[i].isDigit()) {
            value = value * 10 + format[i].digitValue();
            // Stops long before the multiplication could overflow an int.
            if (value > 100000)
                RaiseFormatError(format);
            ++i;
        }
        return true;
    };
    while (i < n) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index:]
        {
            // Looks ahead without moving i, because digits may turn out to be the width: only a
            // colon after them makes them an index.
            int k = i, number = 0;
            while (k < n && format[k].isDigit() && number <= 100000)
                number = number * 10 + format[k++].digitValue();
            if (k > i && k < n && format[k] == QLatin1Char(':')) {
                // Later specifiers go on from here, so in "%1:s %s" the second one takes argument
                // 2.
                argIndex = number;
                i = k + 1;
            }
        }
        bool left = false;
        if (i < n && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            // A point without a number means precision 0, while no point at all leaves -1 and
            // selects the default of the type.
            if (!readNumber(precision))
                precision = 0;
        }
        if (i >= n)
            RaiseFormatError(format);
        const QChar type = format[i].toLower();
        ++i;
        const Variant& arg = nextArg(argIndex++);
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!IsWholeArg(arg))
                RaiseFormatError(format);
            qint64 v = arg.ToInt64();
            if (arg.IsUInt64()) {
                text = QString::number(quint64(v));
                // The text is already complete, and 0 keeps the sign test below from adding a
                // minus to values above the signed range.
                v = 0;
            } else {
                // Shows a negative number as its unsigned 32-bit pattern, so -1 becomes
                // 4294967295.
                if (type == QLatin1Char('u') && v < 0)
                    v = qint64(quint32(v));
                // Works on the magnitude so that the zeros of the precision come before the sign
                // is added: -5 under "%.3d" gives "-005".
                text = QString::number(v < 0 ? 0 - quint64(v) : quint64(v));
            }
            if (precision > text.size())
                text = text.rightJustified(precision, QLatin1Char('0'));
            if (v < 0)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'x':
        case 'p': {
            if (!IsWholeArg(arg))
                RaiseFormatError(format);
            const qint64 v = arg.ToInt64();
            // Cuts a 32-bit integer to its own width, so -1 shows as FFFFFFFF and not with sixteen
            // digits.
            const quint64 bits = arg.Type() == TVarType::Integer ? quint64(quint32(v)) : quint64(v);
            text = QString::number(bits, 16).toUpper();
            // A pointer is padded to the sixteen digits of 64 bits whatever the precision says.
            const int minDigits = type == QLatin1Char('p') ? 16 : precision;
            if (minDigits > text.size())
                text = text.rightJustified(minDigits, QLatin1Char('0'));
            break;
        }
        case 'e':
            if (!IsNumberArg(arg))
                RaiseFormatError(format);
            // Precision counts all the digits of the mantissa here, not those after the point.
            text = ScientificText(arg.ToDouble(), precision < 0 ? 15 : precision);
            break;
        case 'f':
        case 'n':
            if (!IsNumberArg(arg))
                RaiseFormatError(format);
            // Two decimals by default and 18 at most; a negative precision passed through "*" also
            // selects the default.
            text = FixedArgText(arg, precision < 0 ? 2 : qMin(precision, 18),
                                type == QLatin1Char('n'));
            break;
        case 'g':
            if (!IsNumberArg(arg))
                RaiseFormatError(format);
            text = FloatToStrGeneral(arg.ToDouble(), precision < 0 ? 15 : precision);
            break;
        case 'm':
            if (!IsNumberArg(arg))
                RaiseFormatError(format);
            text = MoneyText(arg, precision < 0 ? FormatSettings().CurrencyDecimals
                                                : qMin(precision, 18));
            break;
        case 's':
            if (arg.IsArray())
                RaiseFormatError(format);
            text = arg.ToString();
            // For texts the precision is a maximum length.
            if (precision >= 0)
                text.truncate(precision);
            break;
        default:
            RaiseFormatError(format);
        }
        // Width is a minimum: a longer text is not cut, and a negative width taken from "*" has no
        // effect.
        if (text.size() < width)
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

// The pattern is translated with its placeholders still in it, so a translation can reorder the
// arguments by index.
QString TranslateFormat(const char* text, std::initializer_list<Variant> args) {
    const QString pattern = TranslateText(QString::fromUtf8(text));
    // Without arguments the text skips Format, so percent signs in it stay as written and "%%" is
    // not reduced to one.
    if (args.size() == 0)
        return pattern;
    return Format(pattern, QList<Variant>(args));
}
