// The rest of the run-time library scripts reach for: time stamps and the time constants,
// ISO and Julian dates, byte order, path and Boolean-text constants, points and rectangles,
// and the small types (TShiftState, TIntegerSet, TVarType) that declarations use.

#include "ScriptEngine.h"
#include "ScriptOps.h"

#include "core/qzFormat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// Hands scripts native functions, constants, types and variables by pairing a Pascal declaration
// text with a C++ lambda that reads its arguments from a TScriptCall and writes the answer back to
// it. A date-time is a double counting days from 30 December 1899, with the time of day as the
// fraction, and the ISO, Julian and time-stamp functions are conversions of that number. Record
// values travel as boxes whose fields are reached by position, so the record declarations and the
// helpers must agree on field order. The two Boolean-text variables registered at the end are read
// back by BoolStrs and, through it, by ReadBoolText, which the Boolean conversions of
// RegisterUnitLibrary call.
constexpr qint64 MSecsPerDay = 86400000;
// Days from 1 January 0001 to the day before the date-time origin, 30 December 1899.
constexpr qint64 DateDelta = 693594;
// The Julian date of midnight on day 0. The half is there because Julian days begin at noon. Day
// 25569, 1 January 1970, becomes 25569 + 2415018.5 = 2440587.5.
constexpr double JulianDateDelta = 2415018.5;

// Writes the whole-number fields of a record result in declaration order.
void ResultRecord(const TScriptCall& c, std::initializer_list<qint64> fields) {
    // InitValue comes first because it gives the cell a value of the result type, and the cast
    // below relies on that being a record box. The number of values is not checked against the
    // box, so a caller must list no more values than the record has fields, and the fields must be
    // of integer kind.
    TValue& cell = c.ResultCell();
    InitValue(cell, c.ResultType());
    auto* box = static_cast<TRecordBox*>(cell.box.Get());
    size_t k = 0;
    for (qint64 v : fields)
        box->fields[k++].i = v;
}

// Field k counts from 0 in declaration order and is not range checked. For TTimeStamp 0 is Time
// and 1 is Date.
qint64 RecordField(const TValue& v, size_t k) {
    return static_cast<const TRecordBox*>(v.box.Get())->fields[k].i;
}

// "yyyy-mm-dd", "yyyymmdd", with "Thh:nn[:ss[.zzz]]" and "Z" or "+hh[:nn]" after it.
// Answers the date-time as written and, when a zone is given, its offset in minutes.
bool ParseIso(const QString& text, TDateTime& value, int& offsetMinutes, bool& hasZone) {
    // Groups 1 to 3 hold the date, 4 to 6 hours, minutes and seconds, 7 the fraction and 8 the
    // zone. The separators are optional one by one, so a mixed form such as "2024-0131" matches
    // too. Being static, the pattern is built once.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-?(\d{2})-?(\d{2})(?:[T ](\d{2}):?(\d{2})(?::?(\d{2})(?:[.,](\d{1,9}))?)?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    // The outputs are written after both encoders have accepted the numbers, so a refused text
    // leaves the caller's variables as they were.
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), date))
        return false;
    // Pads the fraction to three digits and cuts the rest off without rounding: "5" becomes "500",
    // and "1239" becomes "123".
    const int ms =
        m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    // Groups that took no part in the match are empty and toInt reads them as 0, so a bare date
    // means midnight.
    if (!TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms,
                       time))
        return false;
    value = date + time;
    const QString zone = m.captured(8);
    hasZone = !zone.isEmpty();
    offsetMinutes = 0;
    if (hasZone && zone != QLatin1String("Z")) {
        // With the sign and colon gone, two digits of hours are left and perhaps two of minutes:
        // "+05:30" gives 5 * 60 + 30 = 330, while "+05" gives 300 because the empty minutes read
        // as 0.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        offsetMinutes = digits.left(2).toInt() * 60 + digits.mid(2).toInt();
        if (zone[0] == QLatin1Char('-'))
            offsetMinutes = -offsetMinutes;
    }
    return true;
}

// The local time of a UTC date-time, by the zone rules of that day.
TDateTime UtcToLocal(TDateTime utc) {
    // 25569 is the day number of 1 January 1970, where Qt's epoch milliseconds start.
    const qint64 ms = std::llround((utc - 25569.0) * MSecsPerDay);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toLocalTime();
    // The offset is in seconds, so one hour ahead of UTC adds 3600 / 86400 of a day. It is asked
    // for at that very instant, which brings daylight saving in.
    return utc + local.offsetFromUtc() / 86400.0;
}

// Moves bytes from the low end of x to the low end of r, so the first byte taken ends up highest:
// for a Word, 0x1234 gives 0x34 and then 0x3412. T sets both the number of bytes and the sign of
// the answer: 0x0080 swaps to 0x8000, which is 32768 as quint16 but -32768 as qint16.
template <class T> qint64 Swapped(qint64 v) {
    T x = T(v);
    T r = 0;
    for (size_t k = 0; k < sizeof(T); ++k) {
        r = T((r << 8) | (x & 0xFF));
        x = T(x >> 8);
    }
    // A signed T is sign-extended here. An unsigned 64-bit value keeps its bits, so one with the
    // top bit set travels as a negative qint64.
    return qint64(r);
}

} // namespace

void TScriptEngine::RegisterRtlLibrary() {
    // For names with a single signature; the other helper is for names such as SwapEndian that
    // have several, told apart by their parameter types.
    auto fn = [this](const char* decl, TNativeFn f) {
        AddFunction(QString::fromLatin1(decl), std::move(f));
    };
    auto over = [this](const char* decl, TNativeFn f) {
        AddOverload(QString::fromLatin1(decl), std::move(f));
    };

    // --- Time constants and time stamps ----------------------------------------------------
    const std::pair<const char*, qint64> timeConsts[] = {
        {"HoursPerDay", 24},      {"MinsPerHour", 60},
        {"SecsPerMin", 60},       {"MSecsPerSec", 1000},
        {"MinsPerDay", 1440},     {"SecsPerHour", 3600},
        {"SecsPerDay", 86400},    {"MSecsPerDay", MSecsPerDay},
        {"DaysPerWeek", 7},       {"WeeksPerFortnight", 2},
        {"MonthsPerYear", 12},    {"YearsPerDecade", 10},
        {"YearsPerCentury", 100}, {"YearsPerMillennium", 1000},
        {"DateDelta", DateDelta}, {"UnixDateDelta", 25569},
        {"DayMonday", 1},         {"DaySunday", 7},
    };
    for (const auto& [name, value] : timeConsts)
        AddConstant(QString::fromLatin1(name), Variant(value));
    // Fractions of a day, so that adding OneHour to a date-time moves it by one hour.
    AddConstant(QStringLiteral("OneHour"), Variant(1.0 / 24));
    AddConstant(QStringLiteral("OneMinute"), Variant(1.0 / 1440));
    AddConstant(QStringLiteral("OneSecond"), Variant(1.0 / 86400));
    AddConstant(QStringLiteral("OneMillisecond"), Variant(1.0 / MSecsPerDay));

    // Time is field 0 and Date field 1, the order on which the ResultRecord and RecordField calls
    // below depend.
    AddType(QStringLiteral("TTimeStamp = record Time: Integer; Date: Integer; end"));
    fn("function DateTimeToTimeStamp(DateTime: TDateTime): TTimeStamp", [](TScriptCall& c) {
        // Milliseconds counted from the start of the day, whichever side of the origin.
        const qint64 ms = std::llround(std::fabs(c.Float(0)) * MSecsPerDay);
        // Rounding to whole milliseconds before the split keeps a value just short of midnight
        // from giving a Time of a full day. For -1.25 the count is 108000000: one day, made
        // negative again, and 21600000 ms, or six in the morning of the day before the origin.
        const qint64 days = ms / MSecsPerDay * (c.Float(0) < 0 ? -1 : 1);
        ResultRecord(c, {ms % MSecsPerDay, days + DateDelta});
    });
    fn("function TimeStampToDateTime(const TimeStamp: TTimeStamp): TDateTime", [](TScriptCall& c) {
        const qint64 time = RecordField(c.Arg(0), 0);
        const qint64 days = RecordField(c.Arg(0), 1) - DateDelta;
        // Date counts 1 January 0001 as day 1, hence the refusal of zero and below. Time must stay
        // under one full day.
        if (time < 0 || time >= MSecsPerDay || RecordField(c.Arg(0), 1) <= 0)
            throw EConvertError(QStringLiteral("Invalid date/time value"));
        const double frac = double(time) / MSecsPerDay;
        // Before the origin the fraction runs away from zero: Time 21600000 with Date 693593 gives
        // days = -1 and so -1.25, the value DateTimeToTimeStamp started from.
        c.Result(days < 0 ? days - frac : days + frac);
    });
    fn("function TimeStampToMSecs(const TimeStamp: TTimeStamp): Comp", [](TScriptCall& c) {
        // One number holding both fields, which MSecsToTimeStamp takes apart by quotient and
        // remainder: Date 1 with Time 5 is 86400005 and comes back as the same pair.
        c.Result(RecordField(c.Arg(0), 1) * MSecsPerDay + RecordField(c.Arg(0), 0));
    });
    fn("function MSecsToTimeStamp(MSecs: Comp): TTimeStamp", [](TScriptCall& c) {
        const qint64 ms = c.Int(0);
        ResultRecord(c, {ms % MSecsPerDay, ms / MSecsPerDay});
    });
    fn("procedure DateTimeToString(var Result: String; const Format: String; DateTime: "
       "TDateTime)",
       [](TScriptCall& c) { c.SetArg(0, Variant(FormatDateTime(c.Str(1), c.Float(2)))); });

    // --- ISO 8601 and Julian dates ----------------------------------------------------------
    fn("function TryISOStrToDateTime(const S: String; out Value: TDateTime): Boolean",
       [](TScriptCall& c) {
           // The offset is subtracted to reach UTC: "10:00+02:00" is 120 minutes ahead and gives
           // 08:00. On a text that does not parse the out parameter is not written.
           TDateTime v = 0;
           int offset = 0;
           bool zone = false;
           const bool ok = ParseIso(c.Str(0), v, offset, zone);
           if (ok)
               c.SetArg(1, Variant::FromDateTime(v - offset / 1440.0));
           c.Result(ok);
       });
    // The text's own zone is taken off, giving UTC; asked for local time, the local zone
    // of that day is put on. A text without a zone is UTC already.
    fn("function ISO8601ToDate(const AISODate: String; AReturnUTC: Boolean = True): TDateTime",
       [](TScriptCall& c) {
           TDateTime v = 0;
           int offset = 0;
           bool zone = false;
           if (!ParseIso(c.Str(0), v, offset, zone))
               throw EConvertError(
                   QStringLiteral("'%1' is not a valid date and time").arg(c.Str(0)));
           const TDateTime utc = v - offset / 1440.0;
           c.Result(c.Bool(1) ? utc : UtcToLocal(utc));
       });
    fn("function DateToISO8601(const ADate: TDateTime; AInputIsUTC: Boolean = True): String",
       [](TScriptCall& c) {
           c.Result(FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss.zzz\"Z\""), c.Float(0)));
       });
    fn("function DateTimeToJulianDate(const AValue: TDateTime): Double",
       [](TScriptCall& c) { c.Result(c.Float(0) + JulianDateDelta); });
    fn("function JulianDateToDateTime(const AValue: Double): TDateTime",
       [](TScriptCall& c) { c.Result(c.Float(0) - JulianDateDelta); });
    fn("function TryJulianDateToDateTime(const AValue: Double; out ADateTime: TDateTime): "
       "Boolean",
       [](TScriptCall& c) {
           // The date-time range runs from 1 January 0001 to 31 December 9999.
           const double v = c.Float(0) - JulianDateDelta;
           // Day 2958465 is 31 December 9999, so the strict upper bound one day later still admits
           // the times of that last day.
           const bool ok = v >= -693593 && v < 2958466;
           if (ok)
               c.SetArg(1, Variant::FromDateTime(v));
           c.Result(ok);
       });
    // A modified Julian date starts 2400000.5 days after the Julian one, and 2415018.5 - 2400000.5
    // leaves 15018. Day 25569 becomes 40587.
    fn("function DateTimeToModifiedJulianDate(const AValue: TDateTime): Double",
       [](TScriptCall& c) { c.Result(c.Float(0) + 15018.0); });
    fn("function ModifiedJulianDateToDateTime(const AValue: Double): TDateTime",
       [](TScriptCall& c) { c.Result(c.Float(0) - 15018.0); });

    // --- Numbers ----------------------------------------------------------------------------
    over("function SwapEndian(const AValue: SmallInt): SmallInt",
         [](TScriptCall& c) { c.Result(Swapped<qint16>(c.Int(0))); });
    over("function SwapEndian(const AValue: Word): Word",
         [](TScriptCall& c) { c.Result(Swapped<quint16>(c.Int(0))); });
    over("function SwapEndian(const AValue: Integer): Integer",
         [](TScriptCall& c) { c.Result(Swapped<qint32>(c.Int(0))); });
    over("function SwapEndian(const AValue: Cardinal): Cardinal",
         [](TScriptCall& c) { c.Result(Swapped<quint32>(c.Int(0))); });
    over("function SwapEndian(const AValue: Int64): Int64",
         [](TScriptCall& c) { c.Result(Swapped<qint64>(c.Int(0))); });
    over("function SwapEndian(const AValue: UInt64): UInt64",
         [](TScriptCall& c) { c.Result(Swapped<quint64>(c.Int(0))); });
    fn("procedure SinCos(const Theta: Extended; var Sin, Cos: Extended)", [](TScriptCall& c) {
        c.SetArg(1, Variant(std::sin(c.Float(0))));
        c.SetArg(2, Variant(std::cos(c.Float(0))));
    });
    auto toDWord = [](const QString& text, qint64& value) {
        qint64 v = 0;
        // Reading into 64 bits first lets 4294967295 through and makes "4294967296" and "-1"
        // detectable. On failure value stays untouched.
        if (!TryStrToInt64(text, v) || v < 0 || v > 0xFFFFFFFFLL)
            return false;
        value = v;
        return true;
    };
    fn("function TryStrToDWord(const S: String; out D: Cardinal): Boolean",
       [toDWord](TScriptCall& c) {
           qint64 v = 0;
           const bool ok = toDWord(c.Str(0), v);
           if (ok) // straight into the cell: a Variant would pass through Integer
               c.Arg(1).i = v;
           c.Result(ok);
       });
    fn("function StrToDWord(const S: String): Cardinal", [toDWord](TScriptCall& c) {
        qint64 v = 0;
        if (!toDWord(c.Str(0), v))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(c.Str(0)));
        c.Result(v);
    });
    fn("function StrToDWordDef(const S: String; Default: Cardinal): Cardinal",
       [toDWord](TScriptCall& c) {
           qint64 v = 0;
           // The default goes out as it was passed in, without the range test that the text
           // undergoes.
           c.Result(toDWord(c.Str(0), v) ? v : c.Int(1));
       });

    // --- Strings ----------------------------------------------------------------------------
    fn("procedure FmtStr(var Result: String; const Format: String; const Args: array of const)",
       [](TScriptCall& c) { c.SetArg(0, Variant(Format(c.Str(1), c.Array(2)))); });
    // The character-pointer comparisons take strings here; case counts in AnsiStrComp.
    fn("function AnsiStrComp(const S1, S2: String): Integer",
       [](TScriptCall& c) { c.Result(qint64(QString::localeAwareCompare(c.Str(0), c.Str(1)))); });
    // Both texts are lowered before the locale's ordering is applied. Callers should go by the
    // sign of the answer, not its size.
    fn("function AnsiStrIComp(const S1, S2: String): Integer", [](TScriptCall& c) {
        c.Result(qint64(QString::localeAwareCompare(c.Str(0).toLower(), c.Str(1).toLower())));
    });

    // --- Paths: the separators of this system ----------------------------------------------
    AddConstant(QStringLiteral("PathDelim"), Variant(QStringLiteral("/")));
    AddConstant(QStringLiteral("DirectorySeparator"), Variant(QStringLiteral("/")));
    AddConstant(QStringLiteral("DriveDelim"), Variant(QString()));
    AddConstant(QStringLiteral("PathSep"), Variant(QStringLiteral(":")));
    AddConstant(QStringLiteral("PathSeparator"), Variant(QStringLiteral(":")));
    AddConstant(QStringLiteral("ExtensionSeparator"), Variant(QStringLiteral(".")));

    // --- Types of declarations --------------------------------------------------------------
    AddType(QStringLiteral("TVarType = Word"));
    AddType(QStringLiteral(
        "TShiftState = set of (ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)"));
    AddType(QStringLiteral("TIntegerSet = set of 0..31"));
    AddType(QStringLiteral("TPoint = record X: Integer; Y: Integer; end"));
    // Right and Bottom are edges, not sizes. Rect, Bounds and PtInRect use these fields by
    // position, 0 to 3.
    AddType(QStringLiteral("TRect = record Left: Integer; Top: Integer; Right: Integer; "
                           "Bottom: Integer; end"));
    fn("function Point(X, Y: Integer): TPoint", [](TScriptCall& c) {
        ResultRecord(c, {c.Int(0), c.Int(1)});
    });
    fn("function Rect(Left, Top, Right, Bottom: Integer): TRect", [](TScriptCall& c) {
        ResultRecord(c, {c.Int(0), c.Int(1), c.Int(2), c.Int(3)});
    });
    fn("function Bounds(ALeft, ATop, AWidth, AHeight: Integer): TRect", [](TScriptCall& c) {
        // Turns sizes into edges: Bounds(10, 20, 30, 40) is the rectangle 10, 20, 40, 60.
        ResultRecord(c, {c.Int(0), c.Int(1), c.Int(0) + c.Int(2), c.Int(1) + c.Int(3)});
    });
    fn("function PtInRect(const Rect: TRect; const P: TPoint): Boolean", [](TScriptCall& c) {
        const qint64 x = RecordField(c.Arg(1), 0), y = RecordField(c.Arg(1), 1);
        // The left and top edges belong to the rectangle, the right and bottom ones do not:
        // Rect(0, 0, 10, 10) holds (9, 9) but not (10, 10), and a rectangle of no width holds no
        // point.
        c.Result(x >= RecordField(c.Arg(0), 0) && x < RecordField(c.Arg(0), 2) &&
                 y >= RecordField(c.Arg(0), 1) && y < RecordField(c.Arg(0), 3));
    });

    // A variant array: what a script passes where an array is expected.
    fn("function VarArrayOf(const Values: array of Variant): Variant",
       [](TScriptCall& c) { c.Result(Variant(c.Array(0))); });
    fn("function VarIsArray(const A: Variant): Boolean",
       [](TScriptCall& c) { c.Result(c.Var(0).IsArray()); });

    // --- The Boolean texts BoolToStr and StrToBool use --------------------------------------
    AddVariable(QStringLiteral("TrueBoolStrs"), QStringLiteral("TStringDynArray"));
    // TStringDynArray is declared by RegisterUnitLibrary, not here.
    AddVariable(QStringLiteral("FalseBoolStrs"), QStringLiteral("TStringDynArray"));
}

QStringList TScriptEngine::BoolStrs(bool value) const {
    // The variable is read at each call, so texts a script assigns count from the next conversion
    // on.
    const Variant list =
        GetHostVariable(value ? QStringLiteral("TrueBoolStrs") : QStringLiteral("FalseBoolStrs"));
    QStringList texts;
    if (list.IsArray())
        for (const Variant& v : list.ToArray())
            texts << v.ToString();
    // Covers a variable that holds no array as well as an empty one, so callers can rely on at
    // least one text.
    if (texts.isEmpty())
        texts << (value ? QStringLiteral("True") : QStringLiteral("False"));
    return texts;
}

// Answers 1 for true, 0 for false and -1 for a text that is neither, so the result must not be
// used as a plain bool. Numbers are tried first: "2" is true and "0" false, whatever the text
// lists say. The text is not trimmed here; callers do that.
int TScriptEngine::ReadBoolText(const QString& text) const {
    double n = 0;
    if (TryStrToFloat(text, n))
        return n != 0;
    // True texts are searched first, so a text found in both lists reads as true.
    for (const bool value : {true, false})
        for (const QString& t : BoolStrs(value))
            if (QString::compare(t, text, Qt::CaseInsensitive) == 0)
                return value;
    return -1;
}
