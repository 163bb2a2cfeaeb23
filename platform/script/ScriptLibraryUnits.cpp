// More of what the class library's SysUtils, StrUtils, Math and DateUtils units give a
// script: the routines a Delphi user reaches for next to the basic ones.

#include "ScriptEngine.h"
#include "ScriptObjects.h"
#include "ScriptOps.h"

#include "core/qzFormat.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

// Registers a second, larger set of native routines for scripts: variant codes, mathematics,
// number and currency texts, string helpers, list members, date arithmetic and the format settings
// object. The helpers at the top do the work that several registrations share, and the lambdas
// move values between them and the TScriptCall. Many routines come from small tables, where a loop
// builds the declaration text from a name and captures the matching function, factor or member
// pointer by value. Date arithmetic tends to go through whole milliseconds, because fractions of a
// day are not exact in a double. TStrings must already be a known class when RegisterUnitLibrary
// runs, since methods are added to it.
constexpr double MsPerDay = 86400000.0;

double Num(const Variant& v) {
    return v.ToDouble();
}

// Whole milliseconds between two dates, so that whole units are not lost to rounding.
qint64 MsBetween(double a, double b) {
    // The result is a distance without direction. Two hours may come out of the subtraction as
    // slightly less than 7200000 ms, and rounding restores the whole number.
    return std::llround(std::fabs(a - b) * MsPerDay);
}

// Throws if either the date or the time is out of range. Before the origin the time is taken away
// instead of added, since the fraction there runs away from zero: 29 December 1899 at 06:00 is -1
// - 0.25 = -1.25.
TDateTime EncodeDateTimeChecked(int y, int mo, int d, int h, int mi, int s, int ms) {
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, ms, time))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return date >= 0 ? date + time : date - time;
}

int DaysIn(int year, int month) {
    // The month indexes this table unchecked and must be 1 to 12. Months from DecodeDate are in
    // range; a month that comes straight from a script has to be tested first, as DaysInAMonth
    // does.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// ISO 8601: Monday 1 .. Sunday 7.
int IsoDayOfWeek(double d) {
    // DayOfWeek starts the week on Sunday, so Monday moves from 2 to 1 and Sunday from 1 to 7.
    const int w = DayOfWeek(d); // Sunday 1
    return w == 1 ? 7 : w - 1;
}

int IsoWeekOf(double d) {
    // The week belongs to the year that holds its Thursday.
    const double thursday = std::floor(d) - IsoDayOfWeek(d) + 4;
    int y, m, dd;
    DecodeDate(thursday, y, m, dd);
    // Counts whole weeks from 1 January of the Thursday's year. Friday 1 January 2021 has its
    // Thursday on 31 December 2020, 365 days into that year: 365 / 7 is 52, plus 1 gives week 53.
    return int((thursday - EncodeDate(y, 1, 1)) / 7) + 1;
}

// "Extended" texts of FloatToStrF and Format's %e: mantissa of the given digits, exponent
// with at least minExp digits.
QString ExponentText(double v, int precision, int minExp) {
    // The format counts digits after the point, so one is taken off for the digit before it.
    // 1234.5 with precision 3 gives "1.23E+03".
    QString m = QString::asprintf("%.*E", std::clamp(precision, 1, 18) - 1, v);
    const qsizetype e = m.indexOf(QLatin1Char('E'));
    // The exponent is read back as a number to drop the zeros the C format put in, then padded to
    // the width asked for. The sign is written apart so that the zeros fall behind it: with minExp
    // 4 the example above becomes "1.23E+0003".
    const int exp = m.mid(e + 1).toInt();
    QString mant = m.left(e);
    mant.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return mant + QLatin1Char('E') + (exp < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QString::number(std::abs(exp)).rightJustified(minExp, QLatin1Char('0'));
}

// Takes bare digits; a sign would be counted as one.
QString GroupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype k = 0; k < n; ++k) {
        // A separator goes in where the digits still to come are a multiple of three. In "1234567"
        // that is before the 2 and before the 5. The test on k keeps one from leading a text such
        // as "123".
        if (k > 0 && (n - k) % 3 == 0)
            out += FormatSettings().ThousandSeparator;
        out += digits[k];
    }
    return out;
}

QString FixedText(double v, int digits, bool grouped) {
    // Works on the absolute value so that grouping sees digits alone; the sign is put back at the
    // end.
    QString s = QString::number(std::fabs(v), 'f', std::clamp(digits, 0, 18));
    QString intPart = s.section(QLatin1Char('.'), 0, 0);
    const QString frac = s.section(QLatin1Char('.'), 1);
    if (grouped)
        intPart = GroupThousands(intPart);
    QString out = intPart;
    if (!frac.isEmpty())
        out += FormatSettings().DecimalSeparator + frac;
    // Finds a text made of nothing but zeros and separators, so that a value rounded away loses
    // its minus: -0.001 with two digits gives "0.00", whose three zeros and one separator add up
    // to its four characters.
    const bool zero = out.count(QLatin1Char('0')) + (frac.isEmpty() ? 0 : 1) +
                          (grouped ? out.count(FormatSettings().ThousandSeparator) : 0) ==
                      out.size();
    return v < 0 && !zero ? QLatin1Char('-') + out : out;
}

// Scripts pass these as ordinals, so the order must match the TFloatFormat type declared in
// RegisterUnitLibrary.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The meaning of digits depends on the format: the smallest number of exponent digits for
// ffExponent, the number of decimals for the fixed and currency forms, and unused in the general
// form. NaN and the infinities are answered first, before they can reach the digit handling.
QString FloatToStrF(double v, int format, int precision, int digits) {
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Clamped before the power of ten below is taken from it. With precision 3 the limit is 1000,
    // so 999.9 still fits the fixed forms and 1000 does not.
    precision = std::clamp(precision, 1, 18);
    // Fixed forms fall back to the exponent form when the integer part has more digits
    // than the precision.
    const bool tooBig = std::fabs(v) >= std::pow(10.0, precision);
    switch (format) {
    case ffExponent:
        return ExponentText(v, precision, std::clamp(digits, 0, 4));
    case ffFixed:
    // ffFixed and ffNumber differ in the thousand separators alone, which the last argument of
    // FixedText switches on.
    case ffNumber:
        if (tooBig)
            return FloatToStrGeneral(v, precision);
        return FixedText(v, digits, format == ffNumber);
    case ffCurrency:
        // Format's %m places the sign and the currency by NegCurrFormat and CurrencyFormat.
        return Format(QStringLiteral("%.*m"), {Variant(std::clamp(digits, 0, 18)), Variant(v)});
    // Takes ffGeneral and also ordinals outside the enumeration.
    default:
        return FloatToStrGeneral(v, precision);
    }
}

// The text serves as a set of single characters, compared with regard to case.
bool InSetOf(QChar c, const QString& chars) {
    return chars.contains(c);
}

QString WrapLines(const QString& line, const QString& breakStr, int maxCol) {
    QString out;
    QString current;
    // Splitting at spaces and skipping empty parts means that runs of spaces shrink to one and
    // spaces at the ends disappear.
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The extra 1 is the joining space. With maxCol 5, "ab cd ef" gives "ab cd" (2 + 1 + 2 = 5
        // still fits) and then "ef". The test for an empty line lets a word longer than maxCol
        // stand whole on a line of its own, without a blank line before it.
        if (!current.isEmpty() && current.size() + 1 + word.size() > maxCol) {
            out += current + breakStr;
            current.clear();
        }
        current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + current;
}

} // namespace

void TScriptEngine::RegisterUnitLibrary() {
    auto fn = [this](const char* decl, TNativeFn f) {
        AddFunction(QString::fromLatin1(decl), std::move(f));
    };
    // Used where one name has several parameter lists, as with IfThen, InRange and DivMod.
    auto over = [this](const char* decl, TNativeFn f) {
        AddOverload(QString::fromLatin1(decl), std::move(f));
    };

    // --- Variants: the varXxx codes VarType answers. --------------------------------------
    const std::pair<const char*, int> varCodes[] = {
        {"varEmpty", 0},        {"varNull", 1},       {"varSmallint", 2},   {"varInteger", 3},
        {"varSingle", 4},       {"varDouble", 5},     {"varCurrency", 6},   {"varDate", 7},
        {"varOleStr", 8},       {"varDispatch", 9},   {"varError", 10},     {"varBoolean", 11},
        {"varVariant", 12},     {"varUnknown", 13},   {"varShortInt", 16},  {"varByte", 17},
        {"varWord", 18},        {"varLongWord", 19},  {"varInt64", 20},     {"varUInt64", 21},
        {"varStrArg", 0x48},    {"varString", 0x100}, {"varAny", 0x101},    {"varUString", 0x102},
        {"varTypeMask", 0xFFF}, {"varArray", 0x2000}, {"varByRef", 0x4000},
    };
    for (const auto& [name, code] : varCodes)
        AddConstant(QString::fromLatin1(name), Variant(code));

    // --- Math -------------------------------------------------------------------------------
    AddConstant(QStringLiteral("NaN"), Variant(std::numeric_limits<double>::quiet_NaN()));
    AddConstant(QStringLiteral("Infinity"), Variant(std::numeric_limits<double>::infinity()));
    AddConstant(QStringLiteral("NegInfinity"), Variant(-std::numeric_limits<double>::infinity()));
    AddConstant(QStringLiteral("MaxDouble"), Variant(std::numeric_limits<double>::max()));
    // The smallest positive double, denormals included, and not the most negative one.
    AddConstant(QStringLiteral("MinDouble"), Variant(std::numeric_limits<double>::denorm_min()));
    AddConstant(QStringLiteral("MaxSingle"), Variant(double(std::numeric_limits<float>::max())));
    // Extended values are computed as doubles here, so the limit is the same as MaxDouble.
    AddConstant(QStringLiteral("MaxExtended"), Variant(std::numeric_limits<double>::max()));

    fn("function IsNan(const AValue: Extended): Boolean",
       [](TScriptCall& c) { c.Result(std::isnan(c.Float(0))); });
    fn("function IsInfinite(const AValue: Extended): Boolean",
       [](TScriptCall& c) { c.Result(std::isinf(c.Float(0))); });
    // SameValue with no epsilon allows for the last digits of a double.
    fn("function SameValue(const A, B: Extended; Epsilon: Extended = 0): Boolean",
       [](TScriptCall& c) {
           const double a = c.Float(0), b = c.Float(1);
           double eps = c.Float(2);
           // The allowance grows with the smaller of the two magnitudes and does not drop below
           // 1e-12. Around 1000000 it is about 1e-6, so 1000000 and 1000000.0000005 count as the
           // same.
           if (eps == 0)
               eps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
           // Plain equality is tested first for the infinities: subtracting one from itself gives
           // NaN, which fails the second test.
           c.Result(a == b || std::fabs(a - b) <= eps);
       });
    fn("function IsZero(const A: Extended; Epsilon: Extended = 0): Boolean", [](TScriptCall& c) {
        const double eps = c.Float(1) == 0 ? 1e-12 : c.Float(1);
        c.Result(std::fabs(c.Float(0)) <= eps);
    });
    fn("function ArcTan2(const Y, X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::atan2(c.Float(0), c.Float(1))); });
    // The lambdas hold no state and so convert to plain function pointers, which also settles
    // which overload of a std function is meant. An argument outside the domain gives NaN, as in
    // ArcSin(2), and not an exception.
    const std::pair<const char*, double (*)(double)> unary[] = {
        {"Tan", [](double x) { return std::tan(x); }},
        {"Cot", [](double x) { return 1.0 / std::tan(x); }},
        {"ArcSin", [](double x) { return std::asin(x); }},
        {"ArcCos", [](double x) { return std::acos(x); }},
        {"Sinh", [](double x) { return std::sinh(x); }},
        {"Cosh", [](double x) { return std::cosh(x); }},
        {"Tanh", [](double x) { return std::tanh(x); }},
        {"ArcSinh", [](double x) { return std::asinh(x); }},
        {"ArcCosh", [](double x) { return std::acosh(x); }},
        {"ArcTanh", [](double x) { return std::atanh(x); }},
        {"Log10", [](double x) { return std::log10(x); }},
        {"Log2", [](double x) { return std::log2(x); }},
        {"LnXP1", [](double x) { return std::log1p(x); }},
        {"RadToDeg", [](double x) { return x * 180.0 / M_PI; }},
        {"DegToRad", [](double x) { return x * M_PI / 180.0; }},
        {"Cbrt", [](double x) { return std::cbrt(x); }},
    };
    // The pointer is copied into the closure, because the table is gone once registration ends
    // while the closure is called later.
    for (const auto& [name, f] : unary)
        AddFunction(QStringLiteral("function %1(const X: Extended): Extended")
                        .arg(QString::fromLatin1(name)),
                    [f = f](TScriptCall& c) { c.Result(f(c.Float(0))); });
    // The base is the first argument, so it ends up in the divisor: LogN(2, 8) is ln 8 / ln 2, or
    // 3.
    fn("function LogN(const Base, X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::log(c.Float(1)) / std::log(c.Float(0))); });
    fn("function IntPower(const Base: Extended; const Exponent: Integer): Extended",
       [](TScriptCall& c) { c.Result(std::pow(c.Float(0), double(c.Int(1)))); });
    fn("function Hypot(const X, Y: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::hypot(c.Float(0), c.Float(1))); });
    fn("function Sign(const AValue: Extended): Integer", [](TScriptCall& c) {
        const double v = c.Float(0);
        // NaN fails both comparisons and answers 0.
        c.Result(qint64(v > 0 ? 1 : v < 0 ? -1 : 0));
    });
    over("function IfThen(AValue: Boolean; const ATrue: Integer; const AFalse: Integer = 0): "
         "Integer",
         [](TScriptCall& c) { c.Result(c.Bool(0) ? c.Int(1) : c.Int(2)); });
    over("function IfThen(AValue: Boolean; const ATrue: Int64; const AFalse: Int64 = 0): Int64",
         [](TScriptCall& c) { c.Result(c.Bool(0) ? c.Int(1) : c.Int(2)); });
    over("function IfThen(AValue: Boolean; const ATrue: Double; const AFalse: Double = 0): Double",
         [](TScriptCall& c) { c.Result(c.Bool(0) ? c.Float(1) : c.Float(2)); });
    over("function IfThen(AValue: Boolean; const ATrue: String; const AFalse: String = ''): "
         "String",
         [](TScriptCall& c) { c.Result(c.Bool(0) ? c.Str(1) : c.Str(2)); });
    // The upper limit is applied first, so with limits in the wrong order the lower one wins:
    // EnsureRange(5, 10, 1) goes to 1 and then to 10.
    over("function EnsureRange(const AValue, AMin, AMax: Int64): Int64",
         [](TScriptCall& c) { c.Result(std::max(c.Int(1), std::min(c.Int(0), c.Int(2)))); });
    over("function EnsureRange(const AValue, AMin, AMax: Double): Double",
         [](TScriptCall& c) { c.Result(std::max(c.Float(1), std::min(c.Float(0), c.Float(2)))); });
    // Both ends belong to the range.
    over("function InRange(const AValue, AMin, AMax: Int64): Boolean",
         [](TScriptCall& c) { c.Result(c.Int(0) >= c.Int(1) && c.Int(0) <= c.Int(2)); });
    over("function InRange(const AValue, AMin, AMax: Double): Boolean",
         [](TScriptCall& c) { c.Result(c.Float(0) >= c.Float(1) && c.Float(0) <= c.Float(2)); });
    // The last comparison supplies both remaining answers, since true converts to 1 and false to
    // 0.
    over("function CompareValue(const A, B: Int64): Integer",
         [](TScriptCall& c) { c.Result(qint64(c.Int(0) < c.Int(1) ? -1 : c.Int(0) > c.Int(1))); });
    over("function CompareValue(const A, B: Double; Epsilon: Double = 0): Integer",
         [](TScriptCall& c) {
             const double a = c.Float(0), b = c.Float(1);
             // An epsilon of 0 is taken literally here and asks for exact equality, unlike in
             // SameValue, where it selects a default allowance.
             const double eps = c.Float(2);
             c.Result(qint64(std::fabs(a - b) <= eps ? 0 : a < b ? -1 : 1));
         });
    // The quotient truncates toward zero and the remainder takes the dividend's sign; a
    // signed dividend wants signed results, so each width has its own version.
    auto divMod = [](TScriptCall& c) {
        if (c.Int(1) == 0)
            throw EDivByZero(QStringLiteral("Division by zero"));
        // Both operands are read before the results are stored. DivMod(-7, 2) gives -3 and -1.
        const qint64 x = c.Int(0), y = c.Int(1);
        // Dividing by -1 is done as an unsigned negation, because the smallest Int64 has no
        // positive counterpart and an ordinary division would overflow. In unsigned arithmetic it
        // wraps back to itself. The remainder of such a division is 0.
        c.SetArg(2, Variant(y == -1 ? qint64(0 - quint64(x)) : x / y));
        c.SetArg(3, Variant(y == -1 ? qint64(0) : x % y));
    };
    over("procedure DivMod(Dividend: Integer; Divisor: Word; var Result, Remainder: Word)", divMod);
    over("procedure DivMod(Dividend: Integer; Divisor: Word; var Result, Remainder: SmallInt)",
         divMod);
    over("procedure DivMod(Dividend: Integer; Divisor: Integer; var Result, Remainder: Integer)",
         divMod);
    over("procedure DivMod(Dividend: Int64; Divisor: Int64; var Result, Remainder: Int64)", divMod);
    // Fetches the array and refuses an empty one, for the routines that have no answer without
    // elements: the largest, the smallest and the mean. Sum and SumInt read the array directly and
    // answer 0 when it is empty.
    auto values = [](const TScriptCall& c) {
        const QList<Variant> items = c.Array(0);
        if (items.isEmpty())
            throw EConvertError(QStringLiteral("The array is empty"));
        return items;
    };
    fn("function MaxIntValue(const Data: array of Integer): Integer", [values](TScriptCall& c) {
        // The lowest value is a starting point that the first element replaces or equals, so it
        // does not show through as long as the array has elements.
        qint64 m = std::numeric_limits<qint64>::min();
        for (const Variant& v : values(c))
            m = std::max(m, v.ToInt64());
        c.Result(m);
    });
    fn("function MinIntValue(const Data: array of Integer): Integer", [values](TScriptCall& c) {
        qint64 m = std::numeric_limits<qint64>::max();
        for (const Variant& v : values(c))
            m = std::min(m, v.ToInt64());
        c.Result(m);
    });
    fn("function MaxValue(const Data: array of Double): Double", [values](TScriptCall& c) {
        // A NaN element loses the comparison inside std::max and is passed over; MinValue treats
        // one the same way.
        double m = -std::numeric_limits<double>::infinity();
        for (const Variant& v : values(c))
            m = std::max(m, Num(v));
        c.Result(m);
    });
    fn("function MinValue(const Data: array of Double): Double", [values](TScriptCall& c) {
        double m = std::numeric_limits<double>::infinity();
        for (const Variant& v : values(c))
            m = std::min(m, Num(v));
        c.Result(m);
    });
    fn("function Sum(const Data: array of Double): Extended", [](TScriptCall& c) {
        double s = 0;
        for (const Variant& v : c.Array(0))
            s += Num(v);
        c.Result(s);
    });
    fn("function SumInt(const Data: array of Integer): Integer", [](TScriptCall& c) {
        qint64 s = 0;
        for (const Variant& v : c.Array(0))
            s += v.ToInt64();
        c.Result(s);
    });
    fn("function Mean(const Data: array of Double): Extended", [values](TScriptCall& c) {
        // The list is kept because its size is needed again as the divisor, which the check in
        // values has shown not to be zero.
        const QList<Variant> items = values(c);
        double s = 0;
        for (const Variant& v : items)
            s += Num(v);
        c.Result(s / double(items.size()));
    });
    fn("function RandomRange(const AFrom, ATo: Integer): Integer", [](TScriptCall& c) {
        // The bounds may come in either order. The lower one can be drawn and the higher one
        // cannot: RandomRange(1, 7) and RandomRange(7, 1) both give 1 to 6. Equal bounds are
        // answered directly, because bounded needs a range above zero.
        const qint64 lo = std::min(c.Int(0), c.Int(1)), hi = std::max(c.Int(0), c.Int(1));
        c.Result(hi == lo ? lo : lo + qint64(QRandomGenerator::global()->bounded(hi - lo)));
    });
    over("function Random: Extended",
         [](TScriptCall& c) { c.Result(QRandomGenerator::global()->generateDouble()); });
    // RoundTo(1234.567, -2) = 1234.57, rounding halves to even like Round.
    fn("function RoundTo(const AValue: Extended; const ADigit: Integer): Extended",
       [](TScriptCall& c) {
           // A negative digit stands for decimals: -2 gives a factor of 100. nearbyint follows the
           // current rounding mode, which by default sends halves to the even neighbour, so
           // RoundTo(2.5, 0) is 2.
           const double f = std::pow(10.0, double(-c.Int(1)));
           c.Result(std::nearbyint(c.Float(0) * f) / f);
       });
    fn("function SimpleRoundTo(const AValue: Extended; const ADigit: Integer = -2): Extended",
       [](TScriptCall& c) {
           const double f = std::pow(10.0, double(-c.Int(1)));
           const double v = c.Float(0) * f;
           // Halves go away from zero on both sides: 2.5 becomes floor(3.0) = 3 and -2.5 becomes
           // ceil(-3.0) = -3.
           c.Result((v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)) / f);
       });
    fn("function Hi(X: Word): Byte", [](TScriptCall& c) { c.Result((c.Int(0) >> 8) & 0xFF); });
    fn("function Lo(X: Word): Byte", [](TScriptCall& c) { c.Result(c.Int(0) & 0xFF); });

    // --- SysUtils ---------------------------------------------------------------------------
    AddType(
        QStringLiteral("TFloatFormat = (ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency)"));
    // Also the type of TrueBoolStrs and FalseBoolStrs in RegisterRtlLibrary, and of the answer of
    // SplitString below.
    AddType(QStringLiteral("TStringDynArray = array of String"));
    AddType(QStringLiteral("TSysCharSet = set of Char"));
    // The character arrives as its code number, which is what the set is asked about.
    fn("function CharInSet(C: Char; const CharSet: TSysCharSet): Boolean",
       [](TScriptCall& c) { c.Result(TWideSet::From(c.Arg(1).s).Has(c.Int(0))); });
    fn("function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): "
       "String",
       [](TScriptCall& c) {
           c.Result(FloatToStrF(c.Float(0), int(c.Int(1)), int(c.Int(2)), int(c.Int(3))));
       });
    // Currency keeps its ten-thousandths: the fixed forms go through Format on the exact
    // value, not through a real.
    fn("function CurrToStrF(Value: Currency; Format: TFloatFormat; Digits: Integer): String",
       [](TScriptCall& c) {
           const Variant value = Variant::FromCurrency(c.Curr(0));
           // The number of decimals is clamped in 64 bits before it becomes an argument for the
           // "*" in the format texts below.
           const Variant digits(qint64(std::clamp<qint64>(c.Int(2), 0, 18)));
           switch (c.Int(1)) {
           case ffFixed:
               c.Result(Format(QStringLiteral("%.*f"), {digits, value}));
               break;
           case ffNumber:
               c.Result(Format(QStringLiteral("%.*n"), {digits, value}));
               break;
           case ffCurrency:
               c.Result(Format(QStringLiteral("%.*m"), {digits, value}));
               break;
           case ffExponent:
               // This branch does go through a real, and FloatToStrF cuts the precision of 19 to
               // its limit of 18.
               c.Result(FloatToStrF(c.Float(0), ffExponent, 19, int(c.Int(2))));
               break;
           // The general form ignores the number of digits.
           default:
               c.Result(CurrToStr(c.Curr(0)));
           }
       });
    fn("function TryStrToFloat(const S: String; var Value: Extended): Boolean", [](TScriptCall& c) {
        double v = 0;
        const bool ok = TryStrToFloat(c.Str(0), v);
        // On failure the script's variable keeps its old value, so a caller may set a default
        // beforehand. The integer and currency readers below work the same way.
        if (ok)
            c.SetArg(1, Variant(v));
        c.Result(ok);
    });
    fn("function TryStrToInt(const S: String; var Value: Integer): Boolean", [](TScriptCall& c) {
        // A 32-bit target, so a number too large for Integer is a failure here and needs
        // TryStrToInt64.
        int v = 0;
        const bool ok = TryStrToInt(c.Str(0), v);
        if (ok)
            c.SetArg(1, Variant(v));
        c.Result(ok);
    });
    fn("function TryStrToInt64(const S: String; var Value: Int64): Boolean", [](TScriptCall& c) {
        qint64 v = 0;
        const bool ok = TryStrToInt64(c.Str(0), v);
        if (ok)
            c.SetArg(1, Variant(v));
        c.Result(ok);
    });
    // Currencies are read digit by digit: a double has fewer digits than they do.
    fn("function StrToCurr(const S: String): Currency", [](TScriptCall& c) {
        // v holds the whole-number form of a Currency, the same that c.Curr reads and
        // c.ResultCurrency writes, so no step passes through a double.
        qint64 v = 0;
        if (!TryTextToCurr(c.Str(0), v, FormatSettings().DecimalSeparator))
            throw EConvertError(
                QStringLiteral("'%1' is not a valid floating point value").arg(c.Str(0)));
        c.ResultCurrency(v);
    });
    fn("function StrToCurrDef(const S: String; const Default: Currency): Currency",
       [](TScriptCall& c) {
           qint64 v = 0;
           c.ResultCurrency(
               TryTextToCurr(c.Str(0), v, FormatSettings().DecimalSeparator) ? v : c.Curr(1));
       });
    fn("function TryStrToCurr(const S: String; var Value: Currency): Boolean", [](TScriptCall& c) {
        qint64 v = 0;
        const bool ok = TryTextToCurr(c.Str(0), v, FormatSettings().DecimalSeparator);
        if (ok)
            c.SetArg(1, Variant::FromCurrency(v));
        c.Result(ok);
    });
    // The first text completes two declarations, TryStrTo... and StrTo...Def, so the three rows
    // give six functions.
    const std::pair<const char*, bool (*)(const QString&, TDateTime&)> dateReaders[] = {
        {"Date", TryStrToDate}, {"Time", TryStrToTime}, {"DateTime", TryStrToDateTime}};
    for (const auto& [what, reader] : dateReaders) {
        const QString w = QString::fromLatin1(what);
        AddFunction(QStringLiteral("function TryStrTo%1(const S: String; var Value: TDateTime): "
                                   "Boolean")
                        .arg(w),
                    [reader = reader](TScriptCall& c) {
                        TDateTime v = 0;
                        const bool ok = reader(c.Str(0), v);
                        // The value goes directly into the real field of the parameter's cell, and
                        // only after a successful read.
                        if (ok)
                            c.Arg(1).d = v;
                        c.Result(ok);
                    });
        AddFunction(QStringLiteral("function StrTo%1Def(const S: String; const Default: "
                                   "TDateTime): TDateTime")
                        .arg(w),
                    [reader = reader](TScriptCall& c) {
                        TDateTime v = 0;
                        c.Result(reader(c.Str(0), v) ? v : c.Float(1));
                    });
    }
    fn("function StrToBoolDef(const S: String; const Default: Boolean): Boolean",
       [this](TScriptCall& c) {
           // ReadBoolText does not trim, so it is done here. Its -1 has to be told apart from 0:
           // the default is for unreadable text, not for a text that says false.
           const int v = ReadBoolText(c.Str(0).trimmed());
           c.Result(v < 0 ? c.Bool(1) : v == 1);
       });
    fn("function TryStrToBool(const S: String; var Value: Boolean): Boolean",
       [this](TScriptCall& c) {
           const int v = ReadBoolText(c.Str(0).trimmed());
           // Both 0 and 1 are successful reads; the variable is left alone on -1.
           if (v >= 0)
               c.SetArg(1, Variant(v == 1));
           c.Result(v >= 0);
       });
    fn("function LastDelimiter(const Delimiters, S: String): Integer", [](TScriptCall& c) {
        const QString d = c.Str(0), s = c.Str(1);
        // Searches from the end and answers a position counted from 1: for the delimiter "." in
        // "a.b.c" the match is at index 3 and the answer 4. Zero means that none was found.
        for (qsizetype k = s.size() - 1; k >= 0; --k)
            if (InSetOf(s[k], d))
                return c.Result(qint64(k + 1));
        c.Result(qint64(0));
    });
    fn("function IsDelimiter(const Delimiters, S: String; Index: Integer): Boolean",
       [](TScriptCall& c) {
           const QString s = c.Str(1);
           const qint64 k = c.Int(2);
           // The bounds are tested before the character is fetched, so an Index of 0 or one past
           // the end is simply false.
           c.Result(k >= 1 && k <= s.size() && InSetOf(s[k - 1], c.Str(0)));
       });
    fn("function SameStr(const S1, S2: String): Boolean",
       [](TScriptCall& c) { c.Result(c.Str(0) == c.Str(1)); });
    // Compares the same way as SameStr: character by character, with case, and without the locale.
    fn("function AnsiSameStr(const S1, S2: String): Boolean",
       [](TScriptCall& c) { c.Result(c.Str(0) == c.Str(1)); });
    fn("function IsValidIdent(const Ident: String): Boolean", [](TScriptCall& c) {
        const QString s = c.Str(0);
        // The test for an empty text protects the access to the first character. Letters are those
        // of Unicode, not just A to Z, and a digit is accepted from the second character on.
        bool ok = !s.isEmpty() && (s[0].isLetter() || s[0] == QLatin1Char('_'));
        for (qsizetype k = 1; ok && k < s.size(); ++k)
            ok = s[k].isLetterOrNumber() || s[k] == QLatin1Char('_');
        c.Result(ok);
    });
    fn("function AnsiQuotedStr(const S: String; Quote: Char): String", [](TScriptCall& c) {
        const QString q = c.Str(1);
        QString s = c.Str(0);
        // Quotes inside the text are doubled before the outer pair is put on; the other way round
        // the outer ones would be doubled too. With a single quote, a'b becomes 'a''b'.
        s.replace(q, q + q);
        c.Result(q + s + q);
    });
    fn("function AnsiDequotedStr(const S: String; AQuote: Char): String", [](TScriptCall& c) {
        const QString s = c.Str(0), q = c.Str(1);
        // A text without quotes at both ends comes back unchanged. The size test stops a lone
        // quote character from counting as both the opening and the closing one.
        if (s.size() < 2 || !s.startsWith(q) || !s.endsWith(q))
            return c.Result(s);
        QString inner = s.mid(1, s.size() - 2);
        inner.replace(q + q, q);
        c.Result(inner);
    });
    fn("function AdjustLineBreaks(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        // The pair must go first. If single carriage returns were replaced before it, "\r\n" would
        // turn into two line breaks.
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        c.Result(s);
    });
    fn("function WrapText(const Line: String; MaxCol: Integer = 45): String",
       [](TScriptCall& c) { c.Result(WrapLines(c.Str(0), QStringLiteral("\n"), int(c.Int(1)))); });
    fn("function ExtractFileDir(const FileName: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        const qsizetype k =
            std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
        // The separator is dropped unless it is the first character, where it stands for the root:
        // "/a/b" gives "/a" and "/a" gives "/". Without a separator k is -1 and the answer is
        // empty.
        c.Result(k <= 0 ? s.left(k + 1) : s.left(k));
    });
    fn("function ExtractFileDrive(const FileName: String): String",
       [](TScriptCall& c) { c.Result(QString()); });
    fn("function IncludeTrailingBackslash(const S: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        // The slash is what is looked for and added, in spite of the name, and an empty text
        // becomes "/".
        c.Result(s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/'));
    });
    fn("function ExcludeTrailingBackslash(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        // A lone "/" is kept, since removing it would turn the root into an empty path.
        if (s.size() > 1 && s.endsWith(QLatin1Char('/')))
            s.chop(1);
        c.Result(s);
    });

    // --- StrUtils ---------------------------------------------------------------------------
    using TTest = bool (*)(const QString&, const QString&, Qt::CaseSensitivity);
    // The tests take the text first and the part to look for second; the registration below
    // rearranges the script's arguments to suit.
    const std::pair<const char*, TTest> tests[] = {
        {"Contains", [](const QString& t, const QString& s,
                        Qt::CaseSensitivity cs) { return t.contains(s, cs); }},
        {"Starts", [](const QString& t, const QString& s,
                      Qt::CaseSensitivity cs) { return t.startsWith(s, cs); }},
        {"Ends", [](const QString& t, const QString& s,
                    Qt::CaseSensitivity cs) { return t.endsWith(s, cs); }},
    };
    for (const auto& [what, test] : tests) {
        const QString w = QString::fromLatin1(what);
        // ContainsText(AText, ASubText) but StartsText(ASubText, AText).
        const bool subFirst = w != QLatin1String("Contains");
        // Two prefixes and two suffixes for three tests make twelve functions, from ContainsStr to
        // AnsiEndsText. The suffix decides on case; the prefix makes no difference to the
        // behaviour.
        for (const char* prefix : {"", "Ansi"})
            for (const auto& [suffix, cs] :
                 {std::pair{"Str", Qt::CaseSensitive}, std::pair{"Text", Qt::CaseInsensitive}}) {
                AddFunction(QStringLiteral("function %1%2%3(const A, B: String): Boolean")
                                .arg(QString::fromLatin1(prefix), w, QString::fromLatin1(suffix)),
                            [test = test, cs = cs, subFirst](TScriptCall& c) {
                                c.Result(subFirst ? test(c.Str(1), c.Str(0), cs)
                                                  : test(c.Str(0), c.Str(1), cs));
                            });
            }
    }
    for (const char* prefix : {"", "Ansi"}) {
        const QString p = QString::fromLatin1(prefix);
        for (const auto& [suffix, cs] :
             {std::pair{"Str", Qt::CaseSensitive}, std::pair{"Text", Qt::CaseInsensitive}}) {
            const QString sfx = QString::fromLatin1(suffix);
            AddFunction(QStringLiteral("function %1Index%2(const AText: String; const AValues: "
                                       "array of String): Integer")
                            .arg(p, sfx),
                        [cs = cs](TScriptCall& c) {
                            // Compares whole texts, not parts of them, and answers a position
                            // counted from 0, since it indexes an open array and not a string. The
                            // first match wins, and -1 means none.
                            const QList<Variant> items = c.Array(1);
                            for (qsizetype k = 0; k < items.size(); ++k)
                                if (items[k].ToString().compare(c.Str(0), cs) == 0)
                                    return c.Result(qint64(k));
                            c.Result(qint64(-1));
                        });
            AddFunction(QStringLiteral("function %1Match%2(const AText: String; const AValues: "
                                       "array of String): Boolean")
                            .arg(p, sfx),
                        [cs = cs](TScriptCall& c) {
                            for (const Variant& v : c.Array(1))
                                if (v.ToString().compare(c.Str(0), cs) == 0)
                                    return c.Result(true);
                            c.Result(false);
                        });
            AddFunction(QStringLiteral("function %1Replace%2(const AText, AFromText, AToText: "
                                       "String): String")
                            .arg(p.isEmpty() ? QString() : p, sfx),
                        [cs = cs](TScriptCall& c) {
                            QString s = c.Str(0);
                            // With an empty search text QString::replace would insert the new text
                            // around each character, so such a call leaves the text alone.
                            if (!c.Str(1).isEmpty())
                                s.replace(c.Str(1), c.Str(2), cs);
                            c.Result(s);
                        });
        }
    }
    fn("function StuffString(const AText: String; AStart, ALength: Cardinal; "
       "const ASubText: String): String",
       [](TScriptCall& c) {
           const QString s = c.Str(0);
           // Turns the 1-based start into an index and holds it inside the text, so that a start
           // past the end appends. StuffString('abcdef', 2, 3, 'X') keeps 'a', adds 'X' and goes
           // on from index 4: 'aXef'.
           const qint64 start = std::clamp<qint64>(c.Int(1), 1, s.size() + 1) - 1;
           c.Result(s.left(start) + c.Str(3) + s.mid(start + std::max<qint64>(c.Int(2), 0)));
       });
    fn("function SplitString(const S, Delimiters: String): TStringDynArray", [](TScriptCall& c) {
        const QString s = c.Str(0), d = c.Str(1);
        QList<Variant> parts;
        QString current;
        for (QChar ch : s) {
            // Each delimiter closes a part, even an empty one, so "a,,b" gives three parts with an
            // empty one in the middle.
            if (InSetOf(ch, d)) {
                parts << Variant(current);
                current.clear();
            } else {
                current += ch;
            }
        }
        // Adds what follows the last delimiter, which is an empty part when the text ends with
        // one. An empty text yields no parts at all.
        if (!s.isEmpty())
            parts << Variant(current);
        c.Result(Variant(parts));
    });
    // A negative count must become 0 first, because QString::left takes it to mean the whole text.
    // The right and middle versions guard against the same thing.
    fn("function AnsiLeftStr(const AText: String; const ACount: Integer): String",
       [](TScriptCall& c) { c.Result(c.Str(0).left(std::max<qint64>(c.Int(1), 0))); });
    fn("function AnsiRightStr(const AText: String; const ACount: Integer): String",
       [](TScriptCall& c) { c.Result(c.Str(0).right(std::max<qint64>(c.Int(1), 0))); });
    fn("function AnsiMidStr(const AText: String; const AStart, ACount: Integer): String",
       [](TScriptCall& c) {
           // The start counts from 1, and anything below that is treated as 1.
           c.Result(c.Str(0).mid(std::max<qint64>(c.Int(1), 1) - 1, std::max<qint64>(c.Int(2), 0)));
       });
    fn("function AnsiReverseString(const AText: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        std::reverse(s.begin(), s.end());
        c.Result(s);
    });

    // --- TStrings ---------------------------------------------------------------------------
    TScriptClass* strs = FindClass(QStringLiteral("TStrings"));
    // Resolves the object behind a call for the TStrings members below. The cast gives null for
    // nil and for an object of another class, and both end in the same error.
    auto list = [](const TScriptCall& c) {
        auto* l = qobject_cast<TScriptStringList*>(c.Self());
        if (!l)
            RaiseNilObject();
        return l;
    };
    // Nothing is drawn while a list changes, so updates only count.
    strs->AddMethod(QStringLiteral("procedure BeginUpdate"),
                    [list](TScriptCall& c) { ++list(c)->updateCount; });
    strs->AddMethod(QStringLiteral("procedure EndUpdate"), [list](TScriptCall& c) {
        TScriptStringList* l = list(c);
        // An EndUpdate too many stops at zero, so that the next BeginUpdate still counts to 1.
        l->updateCount = std::max(l->updateCount - 1, 0);
    });
    strs->AddMethod(
        QStringLiteral("procedure Move(CurIndex, NewIndex: Integer)"), [list](TScriptCall& c) {
            TScriptStringList* l = list(c);
            const qint64 from = c.Int(0), to = c.Int(1);
            // Equal positions return before the range check, so such a call does nothing even when
            // the index is outside the list.
            if (from == to)
                return;
            // Both positions are checked before anything moves. The error names the first bad one,
            // starting with CurIndex.
            for (qint64 k : {from, to})
                if (k < 0 || k >= l->lines.size())
                    throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(k));
            l->Move(int(from), int(to));
        });
    strs->AddProperty(
        QStringLiteral("property StrictDelimiter: Boolean"),
        [list](TScriptCall& c) { c.Result(list(c)->strictDelimiter); },
        [list](TScriptCall& c) { list(c)->strictDelimiter = c.Bool(0); });
    strs->AddProperty(
        QStringLiteral("property LineBreak: String"),
        [list](TScriptCall& c) { c.Result(list(c)->lineBreak); },
        [list](TScriptCall& c) { list(c)->lineBreak = c.Str(0); });
    // The declaration ends in "read" and no setter is passed, so scripts can look at the counter
    // but change it only through BeginUpdate and EndUpdate.
    strs->AddProperty(QStringLiteral("property UpdateCount: Integer read"),
                      [list](TScriptCall& c) { c.Result(qint64(list(c)->updateCount)); });

    // --- DateUtils --------------------------------------------------------------------------
    fn("function EncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, "
       "AMilliSecond: Word): TDateTime",
       [](TScriptCall& c) {
           // Wrong parts raise an error here, while TryEncodeDateTime answers False for them.
           c.Result(EncodeDateTimeChecked(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)),
                                          int(c.Int(3)), int(c.Int(4)), int(c.Int(5)),
                                          int(c.Int(6))));
       });
    fn("function TryEncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, "
       "AMilliSecond: Word; out AValue: TDateTime): Boolean",
       [](TScriptCall& c) {
           TDateTime date = 0, time = 0;
           const bool ok =
               TryEncodeDate(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)), date) &&
               TryEncodeTime(int(c.Int(3)), int(c.Int(4)), int(c.Int(5)), int(c.Int(6)), time);
           if (ok)
               c.Arg(7).d = date + time;
           c.Result(ok);
       });
    fn("procedure DecodeDateTime(const AValue: TDateTime; out AYear, AMonth, ADay, AHour, "
       "AMinute, ASecond, AMilliSecond: Word)",
       [](TScriptCall& c) {
           int y, mo, d, h, mi, s, ms;
           DecodeDate(c.Float(0), y, mo, d);
           DecodeTime(c.Float(0), h, mi, s, ms);
           // The order must follow the out parameters of the declaration, because the loop stores
           // by position. Parameter 0 is the input, hence k + 1.
           const int parts[] = {y, mo, d, h, mi, s, ms};
           for (int k = 0; k < 7; ++k)
               c.SetArg(k + 1, Variant(parts[k]));
       });
    fn("function IsValidDate(const AYear, AMonth, ADay: Word): Boolean", [](TScriptCall& c) {
        TDateTime d = 0;
        c.Result(TryEncodeDate(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)), d));
    });
    fn("function IsValidTime(const AHour, AMinute, ASecond, AMilliSecond: Word): Boolean",
       [](TScriptCall& c) {
           TDateTime d = 0;
           c.Result(TryEncodeTime(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)), int(c.Int(3)), d));
       });
    fn("function MilliSecondOf(const AValue: TDateTime): Word", [](TScriptCall& c) {
        int h, m, s, ms;
        DecodeTime(c.Float(0), h, m, s, ms);
        c.Result(qint64(ms));
    });
    fn("function DayOfTheWeek(const AValue: TDateTime): Word",
       [](TScriptCall& c) { c.Result(qint64(IsoDayOfWeek(c.Float(0)))); });
    fn("function DayOfTheYear(const AValue: TDateTime): Word", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        c.Result(qint64(std::floor(c.Float(0)) - EncodeDate(y, 1, 1)) + 1);
    });
    fn("function WeekOf(const AValue: TDateTime): Word",
       [](TScriptCall& c) { c.Result(qint64(IsoWeekOf(c.Float(0)))); });
    fn("function WeekOfTheYear(const AValue: TDateTime): Word",
       [](TScriptCall& c) { c.Result(qint64(IsoWeekOf(c.Float(0)))); });
    // Lengths in days, the unit of a date-time. The name also fills both places in the declaration
    // text, as in IncHour and ANumberOfHours.
    const std::pair<const char*, double> steps[] = {
        {"Week", 7.0},
        {"Hour", 1.0 / 24},
        {"Minute", 1.0 / 1440},
        {"Second", 1.0 / 86400},
        {"MilliSecond", 1.0 / MsPerDay},
    };
    for (const auto& [unit, days] : steps)
        AddFunction(QStringLiteral("function Inc%1(const AValue: TDateTime; const ANumberOf%1s: "
                                   "Int64 = 1): TDateTime")
                        .arg(QString::fromLatin1(unit)),
                    [days = days](TScriptCall& c) {
                        // Whole milliseconds keep "IncHour(d, 2)" exact.
                        const double ms = std::round(c.Float(0) * MsPerDay) +
                                          std::round(double(c.Int(1)) * days * MsPerDay);
                        c.Result(ms / MsPerDay);
                    });
    fn("function IncYear(const AValue: TDateTime; const ANumberOfYears: Integer = 1): TDateTime",
       [](TScriptCall& c) {
           int y, m, d;
           const double v = c.Float(0);
           DecodeDate(v, y, m, d);
           y += int(c.Int(1));
           // Keeps the day inside the target month: 29 February 2024 plus one year becomes 28
           // February 2025.
           d = std::min(d, DaysIn(y, m));
           c.Result(EncodeDate(y, m, d) + (v - std::floor(v)));
       });
    // Lengths in milliseconds, to match what MsBetween answers.
    const std::pair<const char*, double> spans[] = {
        {"Week", 7 * MsPerDay}, {"Hour", 3600000.0},  {"Minute", 60000.0},
        {"Second", 1000.0},     {"MilliSecond", 1.0},
    };
    for (const auto& [unit, ms] : spans)
        AddFunction(QStringLiteral("function %1sBetween(const ANow, AThen: TDateTime): Int64")
                        .arg(QString::fromLatin1(unit)),
                    [ms = ms](TScriptCall& c) {
                        // Drops the unfinished unit: 90 minutes are 5400000 ms, and divided by
                        // 3600000 that is 1.5, so HoursBetween answers 1. The order of the two
                        // dates does not matter.
                        c.Result(qint64(double(MsBetween(c.Float(0), c.Float(1))) / ms));
                    });
    // The class library's approximations: 30.4375 days a month, 365.25 a year.
    fn("function MonthsBetween(const ANow, AThen: TDateTime): Integer", [](TScriptCall& c) {
        // The small addition stops a quotient that lands just under a whole number from losing
        // one. By this average 30 days are no month yet (0.986), while 31 days are one.
        c.Result(qint64(std::trunc(std::fabs(c.Float(0) - c.Float(1)) / 30.4375 + 1e-9)));
    });
    fn("function YearsBetween(const ANow, AThen: TDateTime): Integer", [](TScriptCall& c) {
        // The average counts, not the calendar: 365 days are 0.9993 of a year and answer 0, while
        // 366 answer 1.
        c.Result(qint64(std::trunc(std::fabs(c.Float(0) - c.Float(1)) / 365.25 + 1e-9)));
    });
    // Cuts toward zero because the whole part alone names the day on both sides of the origin:
    // -1.25 belongs to day -1, where floor would give -2.
    fn("function DateOf(const AValue: TDateTime): TDateTime",
       [](TScriptCall& c) { c.Result(std::trunc(c.Float(0))); });
    // The fraction is negative before the origin, and its absolute value is the time: -1.25 gives
    // 0.25, six in the morning.
    fn("function TimeOf(const AValue: TDateTime): TDateTime",
       [](TScriptCall& c) { c.Result(std::fabs(c.Float(0) - std::trunc(c.Float(0)))); });
    fn("function StartOfTheDay(const AValue: TDateTime): TDateTime",
       [](TScriptCall& c) { c.Result(std::trunc(c.Float(0))); });
    fn("function EndOfTheDay(const AValue: TDateTime): TDateTime",
       [](TScriptCall& c) { c.Result(std::trunc(c.Float(0)) + EncodeTime(23, 59, 59, 999)); });
    fn("function StartOfTheMonth(const AValue: TDateTime): TDateTime", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        // Encoding the date afresh leaves the time of day behind, so the answer is midnight.
        c.Result(EncodeDate(y, m, 1));
    });
    fn("function EndOfTheMonth(const AValue: TDateTime): TDateTime", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        c.Result(EncodeDate(y, m, DaysIn(y, m)) + EncodeTime(23, 59, 59, 999));
    });
    fn("function StartOfTheYear(const AValue: TDateTime): TDateTime", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        c.Result(EncodeDate(y, 1, 1));
    });
    fn("function EndOfTheYear(const AValue: TDateTime): TDateTime", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        c.Result(EncodeDate(y, 12, 31) + EncodeTime(23, 59, 59, 999));
    });
    fn("function DaysInMonth(const AValue: TDateTime): Word", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        c.Result(qint64(DaysIn(y, m)));
    });
    fn("function DaysInAMonth(const AYear, AMonth: Word): Word", [](TScriptCall& c) {
        // This month comes straight from the script, and DaysIn uses it as a table index without a
        // check.
        if (c.Int(1) < 1 || c.Int(1) > 12)
            throw EConvertError(QStringLiteral("Invalid month"));
        c.Result(qint64(DaysIn(int(c.Int(0)), int(c.Int(1)))));
    });
    fn("function DaysInYear(const AValue: TDateTime): Word", [](TScriptCall& c) {
        int y, m, d;
        DecodeDate(c.Float(0), y, m, d);
        c.Result(qint64(IsLeapYear(y) ? 366 : 365));
    });
    fn("function DaysInAYear(const AYear: Word): Word",
       [](TScriptCall& c) { c.Result(qint64(IsLeapYear(int(c.Int(0))) ? 366 : 365)); });
    fn("function SameDate(const A, B: TDateTime): Boolean",
       [](TScriptCall& c) { c.Result(std::trunc(c.Float(0)) == std::trunc(c.Float(1))); });
    // Two values that round to a distance of zero milliseconds are the same, so noise in the last
    // digits of a double does not count.
    fn("function SameDateTime(const A, B: TDateTime): Boolean",
       [](TScriptCall& c) { c.Result(MsBetween(c.Float(0), c.Float(1)) == 0); });
    fn("function SameTime(const A, B: TDateTime): Boolean", [](TScriptCall& c) {
        const double a = c.Float(0), b = c.Float(1);
        c.Result(MsBetween(a - std::trunc(a), b - std::trunc(b)) == 0);
    });
    auto compare = [](double a, double b) { return qint64(a < b ? -1 : a > b ? 1 : 0); };
    fn("function CompareDate(const A, B: TDateTime): Integer", [compare](TScriptCall& c) {
        c.Result(compare(std::trunc(c.Float(0)), std::trunc(c.Float(1))));
    });
    fn("function CompareDateTime(const A, B: TDateTime): Integer", [compare](TScriptCall& c) {
        // Equality is settled to the millisecond first; a plain comparison of the doubles would
        // report a difference between values that are meant to be equal.
        c.Result(MsBetween(c.Float(0), c.Float(1)) == 0 ? 0 : compare(c.Float(0), c.Float(1)));
    });
    fn("function CompareTime(const A, B: TDateTime): Integer", [compare](TScriptCall& c) {
        // The absolute fraction is the time of day on either side of the origin, so the dates drop
        // out of the comparison.
        const double a = std::fabs(c.Float(0) - std::trunc(c.Float(0)));
        const double b = std::fabs(c.Float(1) - std::trunc(c.Float(1)));
        c.Result(MsBetween(a, b) == 0 ? 0 : compare(a, b));
    });
    fn("function IsToday(const AValue: TDateTime): Boolean",
       [](TScriptCall& c) { c.Result(std::trunc(c.Float(0)) == std::trunc(Date())); });
    fn("function IsPM(const AValue: TDateTime): Boolean", [](TScriptCall& c) {
        int h, m, s, ms;
        DecodeTime(c.Float(0), h, m, s, ms);
        // Noon itself counts as afternoon.
        c.Result(h >= 12);
    });
    fn("function Today: TDateTime", [](TScriptCall& c) { c.Result(Date()); });
    fn("function Yesterday: TDateTime", [](TScriptCall& c) { c.Result(Date() - 1); });
    fn("function Tomorrow: TDateTime", [](TScriptCall& c) { c.Result(Date() + 1); });
    // The position of each name is also the index of the part that is replaced after decoding, so
    // the order has to stay year, month, day.
    const char* const recodes[] = {"Year", "Month", "Day"};
    for (int which = 0; which < 3; ++which)
        AddFunction(QStringLiteral("function Recode%1(const AValue: TDateTime; const A%1: Word): "
                                   "TDateTime")
                        .arg(QString::fromLatin1(recodes[which])),
                    [which](TScriptCall& c) {
                        const double v = c.Float(0);
                        int parts[3];
                        DecodeDate(v, parts[0], parts[1], parts[2]);
                        parts[which] = int(c.Int(1));
                        TDateTime d = 0;
                        // A date that does not exist is an error and is not adjusted: RecodeMonth
                        // of 31 January to 2 raises one, whereas IncYear would shorten the day.
                        if (!TryEncodeDate(parts[0], parts[1], parts[2], d))
                            throw EConvertError(QStringLiteral("Invalid argument to date encode"));
                        c.Result(d + std::fabs(v - std::trunc(v)));
                    });
}

// "FormatSettings.DecimalSeparator" and the bare "DecimalSeparator": the engine's own settings
// (the compiler finds the bare names as members of the record).
void TScriptEngine::RegisterFormatSettings() {
    // The engine owns this object through the unique pointer, while the symbol made at the end is
    // given a bare pointer to it. The object therefore has to live as long as scripts can reach
    // that symbol.
    m_formatSettings = std::make_unique<TScriptFormatSettings>();
    TScriptClass* cls = AddClass(QStringLiteral("TFormatSettings"), QStringLiteral("TObject"),
                                 &TScriptFormatSettings::staticMetaObject);
    // The cast is not checked, so these accessors must be called on a TScriptFormatSettings
    // object. Getters below go through Read and setters through Write.
    auto settings = [](TScriptCall& c) { return static_cast<TScriptFormatSettings*>(c.Self()); };
    // Member pointers let one pair of accessors serve a whole group of fields of the same type; a
    // new setting of that type needs just another row.
    const std::pair<const char*, QChar TFormatSettings::*> chars[] = {
        {"DecimalSeparator", &TFormatSettings::DecimalSeparator},
        {"ThousandSeparator", &TFormatSettings::ThousandSeparator},
        {"DateSeparator", &TFormatSettings::DateSeparator},
        {"TimeSeparator", &TFormatSettings::TimeSeparator},
    };
    for (const auto& [name, field] : chars)
        cls->AddProperty(
            QStringLiteral("property %1: Char").arg(QLatin1String(name)),
            [settings, field = field](TScriptCall& c) {
                // A Char crosses over to the script as its code number, and the setter turns the
                // number back into a character.
                c.Result(qint64((settings(c)->Read().*field).unicode()));
            },
            [settings, field = field](TScriptCall& c) {
                settings(c)->Write().*field = QChar(char16_t(c.Int(0)));
            });
    const std::pair<const char*, QString TFormatSettings::*> texts[] = {
        {"ShortDateFormat", &TFormatSettings::ShortDateFormat},
        {"LongDateFormat", &TFormatSettings::LongDateFormat},
        {"ShortTimeFormat", &TFormatSettings::ShortTimeFormat},
        {"LongTimeFormat", &TFormatSettings::LongTimeFormat},
        {"TimeAMString", &TFormatSettings::TimeAMString},
        {"TimePMString", &TFormatSettings::TimePMString},
        {"CurrencyString", &TFormatSettings::CurrencyString},
    };
    for (const auto& [name, field] : texts)
        cls->AddProperty(
            QStringLiteral("property %1: String").arg(QLatin1String(name)),
            [settings, field = field](TScriptCall& c) { c.Result(settings(c)->Read().*field); },
            [settings, field = field](TScriptCall& c) { settings(c)->Write().*field = c.Str(0); });
    const std::pair<const char*, int TFormatSettings::*> numbers[] = {
        {"CurrencyFormat", &TFormatSettings::CurrencyFormat},
        {"NegCurrFormat", &TFormatSettings::NegCurrFormat},
        {"CurrencyDecimals", &TFormatSettings::CurrencyDecimals},
    };
    for (const auto& [name, field] : numbers)
        cls->AddProperty(
            QStringLiteral("property %1: Byte").arg(QLatin1String(name)),
            [settings, field = field](TScriptCall& c) {
                c.Result(qint64(settings(c)->Read().*field));
            },
            [settings, field = field](TScriptCall& c) {
                settings(c)->Write().*field = int(c.Int(0));
            });
    // One list of names with the number of entries a script may address, which is also the length
    // the setter fills the list up to.
    struct TNames {
        const char* name;
        QStringList TFormatSettings::*field;
        qint64 count;
    };
    const TNames names[] = {
        {"ShortMonthNames", &TFormatSettings::ShortMonthNames, 12},
        {"LongMonthNames", &TFormatSettings::LongMonthNames, 12},
        {"ShortDayNames", &TFormatSettings::ShortDayNames, 7},
        {"LongDayNames", &TFormatSettings::LongDayNames, 7},
    };
    for (const TNames& n : names) {
        // Copied out of the row because the accessors keep these values after the local table is
        // gone.
        const qint64 count = n.count;
        auto field = n.field;
        cls->AddProperty(
            QStringLiteral("property %1[Index: Integer]: String").arg(QLatin1String(n.name)),
            [settings, field, count](TScriptCall& c) {
                const qint64 k = c.Int(0);
                // Scripts count from 1, so January is 1 and sits at position 0 of the list.
                if (k < 1 || k > count)
                    RaiseRangeError();
                // The list may be shorter than count, in which case value answers an empty text
                // instead of reading past the end.
                c.Result((settings(c)->Read().*field).value(k - 1));
            },
            [settings, field, count](TScriptCall& c) {
                const qint64 k = c.Int(0);
                if (k < 1 || k > count)
                    RaiseRangeError();
                QStringList& list = settings(c)->Write().*field;
                // Fills a short list with empty texts so that the assignment below has an element
                // to write to: setting month 3 in an empty list first makes twelve entries and
                // then changes the one at position 2.
                while (list.size() < count)
                    list << QString();
                // For an indexed property the index is argument 0 and the new value argument 1.
                list[k - 1] = c.Str(1);
            });
    }
    TSymbol sym;
    sym.kind = TSymKind::Const;
    sym.name = QStringLiteral("FormatSettings");
    // Looks up the type by the name of the class added above, so that step has to come first.
    sym.type = FindType(cls->Name());
    SetValueObject(sym.value, m_formatSettings.get());
    // The key is in lower case, as Pascal names do not depend on case, while the symbol itself
    // keeps its spelling.
    m_decls->symbols.insert(sym.name.toLower(), sym);
}
