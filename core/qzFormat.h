#pragma once

// Numbers and dates as text: one set of format settings and the Delphi-style routines that
// read and write them. Dates are TDateTime values: days since 30 December 1899, the time
// of day as the fraction.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>

class Variant;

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
    // Placement of the currency symbol: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; negative amounts
    // 0 "($1)" ... 15 "(1 $)" as the class library numbers them.
    int CurrencyFormat = 0;
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames; // Sunday first, as the class library has them
    QStringList LongDayNames;

    TFormatSettings();
    // The settings of the process's locale (LC_ALL / LANG); the POSIX locale gives the
    // defaults above.
    static TFormatSettings FromSystemLocale();
};

// The settings every reader and writer of numbers and dates uses: the process-wide ones, or
// those the calling thread put in their place. Tests set them to pin the output.
TFormatSettings& FormatSettings();
// Settings of its own for the calling thread in place of the process-wide ones (a script
// engine runs its script with the settings that script changed); null restores the
// process-wide ones. The caller keeps them alive while they are in place.
TFormatSettings* ThreadFormatSettings();
void SetThreadFormatSettings(TFormatSettings* settings);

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
// The shortest general form with up to `precision` significant digits (FloatToStr uses 15).
QString FloatToStrGeneral(double value, int precision);
// A number under a mask: "0" digit, "#" optional digit, "." decimal point, "," thousands,
// "E+"/"E-" exponent, quoted literal texts, up to three sections "positive;negative;zero".
QString FormatFloat(const QString& format, double value);
// printf-like formatting with the class library's specifiers: %[index:][-][width][.prec]type
// with type d, u, e, f, g, n, m, p, s or x; "*" takes width or precision from the arguments.
// Raises EConvertError "Format '%s' invalid or incompatible with argument" and
// "No argument for format '%s'".
QString Format(const QString& format, const QList<Variant>& args);
// A text of the system translated and filled with its arguments ("%s" a text, "%d" a whole
// number).
QString TranslateFormat(const char* text, std::initializer_list<Variant> args = {});
QString CurrToStr(qint64 scaledBy10000);
QString FormatDateTime(const QString& format, TDateTime value);
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);

// Reading numbers and dates; the Str* forms raise EConvertError with the class library's
// messages ("'%s' is not a valid floating point value", "'%s' is not a valid date", ...).
bool TryStrToFloat(const QString& text, double& value);
// The same with a given decimal separator instead of the settings' one.
bool TryStrToFloat(const QString& text, double& value, QChar decimalSeparator);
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
