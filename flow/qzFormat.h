#pragma once

// Numbers and dates as text: one set of format settings and the Delphi-style routines that
// read and write them. Dates are TDateTime values: days since 30 December 1899, the time
// of day as the fraction.

#include <QDateTime>
#include <QString>
#include <QStringList>

using TDateTime = double;

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString = QStringLiteral("$");
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames; // Sunday first, as the class library has them
    QStringList LongDayNames;

    TFormatSettings();
    // The settings of the process's locale (LC_ALL / LANG); the POSIX locale gives the
    // defaults above.
    static TFormatSettings FromSystemLocale();
};

// The process-wide settings every reader and writer of numbers and dates uses. Tests set
// them to pin the output.
TFormatSettings& FormatSettings();

// Dates.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value); // 1 = Sunday .. 7 = Saturday
bool IsLeapYear(int year);
TDateTime Now();
TDateTime Date();
TDateTime Time();
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);

// Text of numbers and dates.
QString FloatToStr(double value);
QString CurrToStr(qint64 scaledBy10000);
QString FormatDateTime(const QString& format, TDateTime value);
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);

// Reading numbers and dates; the Str* forms raise EConvertError with the class library's
// messages ("'%s' is not a valid floating point value", "'%s' is not a valid date", ...).
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToInt(const QString& text, int& value);
bool TryStrToInt64(const QString& text, qint64& value);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value);
double StrToFloat(const QString& text);
int StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);
TDateTime StrToDate(const QString& text);
TDateTime StrToTime(const QString& text);
TDateTime StrToDateTime(const QString& text);
