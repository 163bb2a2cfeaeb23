/*
 * Implements the expression language's built-in functions as small classes, private to this
 * translation unit, that pair descriptive text with the code that computes a result. Two macros
 * declare nearly all of them. An ordinary function reads its parameters from m_params in Calc,
 * while an aggregate takes in one value per Aggregate call and builds its result up in m_value.
 * RegisterExprFunctions makes the classes known to an environment, and InlineFunctionOf lets other
 * code recognise the two it may compute itself. The process-wide state is the random generator,
 * used under a mutex, and the registration hook, which has to be set before the environments that
 * need it are registered.
 */
#include "qzExprFunctions.h"

#include "core/VariantOps.h"
#include "core/qzDateUtils.h"
#include "core/qzStringUtils.h"
#include "core/qzUtils.h"
#include "qzExpr.h"

#include <QDateTime>

#include <cmath>
#include <mutex>
#include <random>
#include <typeinfo>

namespace {

// Group names the function builder lists.
const char* const GroupLogical = "Logical";
const char* const GroupDateTime = "Date & Time";
const char* const GroupString = "String";
const char* const GroupConvert = "Convert";
const char* const GroupMath = "Math";
const char* const GroupSystem = "System";

// Declares a function class whose only missing piece is Calc, to be defined further down. Types
// holds one letter per parameter, in the order Calc indexes m_params: COPY has "SNN" and reads a
// string at 0 and numbers at 1 and 2, so the two must change together. Name, Types, Names and Desc
// go into QStringLiteral and must be string literals, while GroupText is one of the pointer
// constants above and therefore goes through QLatin1String.
#define OF_EXPR_FUNCTION(Class, Base, Name, Types, GroupText, Names, Desc)                         \
    class Class : public Base {                                                                    \
    public:                                                                                        \
        using Base::Base;                                                                          \
        QString FunctionName() const override { return QStringLiteral(Name); }                     \
        QString ParamTypes() const override { return QStringLiteral(Types); }                      \
        QString Group() const override { return QLatin1String(GroupText); }                        \
        QString ParamNames() const override { return QStringLiteral(Names); }                      \
        QString Description() const override { return QStringLiteral(Desc); }                      \
        Variant Calc() override;                                                                   \
    };

// Declares an aggregate that differs from its siblings only in how Aggregate takes in a value.
// Calc is not overridden, so the final result comes from the base class; AVERAGE needs its own
// Calc and is written out by hand for that reason. The group is fixed to Math and the parameter
// type to a single "N".
#define OF_AGGREGATE_FUNCTION(Class, Name, Desc)                                                   \
    class Class : public TAggregateFunction {                                                      \
    public:                                                                                        \
        using TAggregateFunction::TAggregateFunction;                                              \
        QString FunctionName() const override { return QStringLiteral(Name); }                     \
        QString ParamTypes() const override { return QStringLiteral("N"); }                        \
        QString Group() const override { return QLatin1String(GroupMath); }                        \
        QString Description() const override { return QStringLiteral(Desc); }                      \
        void Aggregate(int index) override;                                                        \
    };

// A function added to this list also needs its Calc or Aggregate body below and a line in
// RegisterExprFunctions; declaring the class alone does not make it available to expressions.
OF_EXPR_FUNCTION(TIfFunction, TRPNFunction, "IF", "BAA", GroupLogical,
                 "logicaltest; value if true; value if false",
                 "Returns one value if a condition you specify evaluates to TRUE and another "
                 "value if it evaluates to FALSE.")
OF_EXPR_FUNCTION(TDateFunction, TRPNFunction, "DATE", "", GroupDateTime, "",
                 "Returns current date.")
OF_EXPR_FUNCTION(TTimeFunction, TRPNFunction, "TIME", "", GroupDateTime, "",
                 "Returns current time.")
OF_EXPR_FUNCTION(TNowFunction, TRPNFunction, "NOW", "", GroupDateTime, "",
                 "Returns current date and time.")
OF_EXPR_FUNCTION(TDayFunction, TRPNFunction, "DAY", "D", GroupDateTime, "date",
                 "Extracts day from the given date.")
OF_EXPR_FUNCTION(TMonthFunction, TRPNFunction, "MONTH", "D", GroupDateTime, "date",
                 "Extracts month from the given date.")
OF_EXPR_FUNCTION(TYearFunction, TRPNFunction, "YEAR", "D", GroupDateTime, "date",
                 "Extracts year from the given date.")
OF_EXPR_FUNCTION(TEncodeDateFunction, TRPNFunction, "ENCODEDATE", "NNN", GroupDateTime,
                 "year; month; day", "Returns date encoded from the given year, month and day.")
OF_EXPR_FUNCTION(TEncodeTimeFunction, TRPNFunction, "ENCODETIME", "NNN", GroupDateTime,
                 "hour; minutes; seconds",
                 "Returns time encoded from the given hour, minutes and seconds.")
OF_EXPR_FUNCTION(TStrToNumFunction, TRPNFunction, "STRTONUM", "S", GroupConvert, "",
                 "Converts string to number.")
OF_EXPR_FUNCTION(TStrToDateFunction, TRPNFunction, "STRTODATE", "S", GroupConvert, "",
                 "Converts string to date.")
OF_EXPR_FUNCTION(TStrToTimeFunction, TRPNFunction, "STRTOTIME", "S", GroupConvert, "",
                 "Converts string to time.")
OF_EXPR_FUNCTION(TNumToStrFunction, TRPNFunction, "NUMTOSTR", "N", GroupConvert, "number",
                 "Converts number to string.")
OF_EXPR_FUNCTION(TDateToStrFunction, TRPNFunction, "DATETOSTR", "D", GroupConvert, "date",
                 "Converts date to string.")
OF_EXPR_FUNCTION(TTimeToStrFunction, TRPNFunction, "TIMETOSTR", "D", GroupConvert, "time",
                 "Converts time to string.")
OF_EXPR_FUNCTION(TChrFunction, TRPNFunction, "CHR", "N", GroupString, "ascii code",
                 "Returns charecter with given ascii code.")
OF_EXPR_FUNCTION(TUpperFunction, TRPNFunction, "UPPER", "S", GroupString, "",
                 "Converts given string to upper case.")
OF_EXPR_FUNCTION(TLowerFunction, TRPNFunction, "LOWER", "S", GroupString, "",
                 "Converts given string to lower case.")
OF_EXPR_FUNCTION(TCopyFunction, TRPNFunction, "COPY", "SNN", GroupString, "string; index; length",
                 "Returns substring of the given string, starting at index and with given "
                 "length.")
OF_EXPR_FUNCTION(TPosFunction, TRPNFunction, "POS", "SS", GroupString, "substring; string",
                 "Returns the position of the given substring in the given string. If not found "
                 "function retuns 0.")
OF_EXPR_FUNCTION(TStringOfCharFunction, TRPNFunction, "STRINGOFCHAR", "SN", GroupString,
                 "characted; length", "Returns string of the given length with given characters.")
OF_EXPR_FUNCTION(TTrimFunction, TRPNFunction, "TRIM", "S", GroupString, "",
                 "Trims the given string.")
OF_EXPR_FUNCTION(TLenFunction, TRPNFunction, "LEN", "S", GroupString, "",
                 "Returns the length of the given string.")
OF_EXPR_FUNCTION(TIncStringFunction, TRPNFunction, "INCSTRING", "S", GroupString, "",
                 "Increments given string.")
OF_EXPR_FUNCTION(TReplaceFunction, TRPNFunction, "REPLACE", "SSS", GroupString,
                 "string; old string; new string",
                 "Replaces all occurences of the old string with new string in the given string.")
OF_EXPR_FUNCTION(TAbsFunction, TRPNFunction, "ABS", "N", GroupMath, "",
                 "Returns absolute value for the given number.")
OF_EXPR_FUNCTION(TDivFunction, TRPNFunction, "DIV", "NN", GroupMath, "dividend; divisor",
                 "Returns the whole number result of dividing the dividend by the divisor.")
OF_EXPR_FUNCTION(TModFunction, TRPNFunction, "MOD", "NN", GroupMath, "dividend; divisor",
                 "Returns the remainder from dividing the dividend by the divisor.")
OF_EXPR_FUNCTION(TRoundFunction, TRPNFunction, "ROUND", "N", GroupMath, "",
                 "Round given number to two decimal places.")
OF_EXPR_FUNCTION(TRandomFunction, TRPNFunction, "RANDOM", "N", GroupMath, "",
                 "Returns random number in the range from 0 to the given number.")
OF_EXPR_FUNCTION(TFormatFunction, TRPNFunction, "FORMAT", "SV", GroupConvert, "format; value",
                 "Formats given value with given format.")
OF_EXPR_FUNCTION(TNewLineFunction, TRPNFunction, "NEWLINE", "", GroupString, "",
                 "Inserts new line.")
OF_EXPR_FUNCTION(TUTF8DecodeFunction, TRPNFunction, "UTF8DECODE", "S", GroupString, "utf-8 string",
                 "Decodes utf-8 string.")
OF_EXPR_FUNCTION(TDayOfWeekFunction, TRPNFunction, "DAYOFWEEK", "D", GroupDateTime, "date",
                 "Returs which day of week is given date.")
OF_EXPR_FUNCTION(TLastWeekDayFunction, TRPNFunction, "LASTWEEKDAY", "N", GroupDateTime,
                 "week day (0-Monday, 1-Tuesday,...6-Sunday",
                 "Returns date of the last given week day")
OF_EXPR_FUNCTION(TDaysInMonthFunction, TRPNFunction, "DAYSINMONTH", "NN", GroupDateTime,
                 "year; month", "Returns number of days in the given year and month.")
OF_AGGREGATE_FUNCTION(TSumFunction, "SUM", "Returns the sum of all given values")
OF_AGGREGATE_FUNCTION(TMaxFunction, "MAX", "Returns max value of all the given values.")
OF_AGGREGATE_FUNCTION(TMinFunction, "MIN", "Returns min value of all the given values.")
OF_AGGREGATE_FUNCTION(TCountFunction, "COUNT", "Counts given values")
OF_EXPR_FUNCTION(TEnvVarFunction, TRPNFunction, "ENVVAR", "S", GroupSystem, "",
                 "Returns the value of the given environment variable name.")

class TAverageFunction : public TAggregateFunction {
public:
    using TAggregateFunction::TAggregateFunction;
    QString FunctionName() const override { return QStringLiteral("AVERAGE"); }
    QString ParamTypes() const override { return QStringLiteral("N"); }
    QString Group() const override { return QLatin1String(GroupMath); }
    QString Description() const override {
        return QStringLiteral("Returns average of all the given values.");
    }
    // Sums like SUM does; the division waits until Calc, when the number of values is known.
    void Aggregate(int index) override;
    Variant Calc() override;
};

} // namespace

// Maps a function object to the in-line form the evaluator may use instead of calling Calc. It
// sits outside the unnamed namespace because the header exports it, and between the two halves of
// that namespace because it needs the class declarations above. A change to the Calc of IF or ABS
// has to be matched by the in-line computation, or the same expression could give different
// results on the two paths.
TInlineFunction InlineFunctionOf(const TRPNFunction& function) {
    // The exact classes only: a subclass may compute otherwise.
    if (typeid(function) == typeid(TIfFunction))
        return TInlineFunction::If;
    if (typeid(function) == typeid(TAbsFunction))
        return TInlineFunction::Abs;
    return TInlineFunction::None;
}

namespace {

// Both candidate values are already in m_params when this runs, so choosing one does not stop the
// other from having been evaluated on this path.
Variant TIfFunction::Calc() {
    // The chosen value is moved out to save a copy, which leaves that parameter in a moved-from
    // state; nothing may read it again until it has been given a new value.
    return std::move(m_params[0].ToBool() ? m_params[1] : m_params[2]);
}
Variant TDateFunction::Calc() {
    return Variant::FromDateTime(Date());
}
Variant TTimeFunction::Calc() {
    return Variant::FromDateTime(Time());
}
Variant TNowFunction::Calc() {
    return Variant::FromDateTime(Now());
}

// Common step of DAY, MONTH and YEAR: converts the parameter to a date and splits it once, and
// each caller keeps the one part it needs.
void DecodeParam(const Variant& v, int& y, int& m, int& d) {
    DecodeDate(v.ToDateTime(), y, m, d);
}

Variant TDayFunction::Calc() {
    int y, m, d;
    DecodeParam(m_params[0], y, m, d);
    return Variant(d);
}
Variant TMonthFunction::Calc() {
    int y, m, d;
    DecodeParam(m_params[0], y, m, d);
    return Variant(m);
}
Variant TYearFunction::Calc() {
    int y, m, d;
    DecodeParam(m_params[0], y, m, d);
    return Variant(y);
}
Variant TEncodeDateFunction::Calc() {
    return Variant::FromDateTime(
        EncodeDate(m_params[0].ToInt(), m_params[1].ToInt(), m_params[2].ToInt()));
}
// The fourth argument is fixed at 0 because the expression function offers nothing finer than
// seconds.
Variant TEncodeTimeFunction::Calc() {
    return Variant::FromDateTime(
        EncodeTime(m_params[0].ToInt(), m_params[1].ToInt(), m_params[2].ToInt(), 0));
}
Variant TStrToNumFunction::Calc() {
    return Variant(TolerantStrToFloat(m_params[0].ToString()));
}
Variant TStrToDateFunction::Calc() {
    return Variant::FromDateTime(StrToDate(m_params[0].ToString()));
}
Variant TStrToTimeFunction::Calc() {
    return Variant::FromDateTime(StrToTime(m_params[0].ToString()));
}
// The number passes through a double, so an integer beyond 2^53 can lose its last digits in the
// text.
Variant TNumToStrFunction::Calc() {
    return Variant(FloatToStr(m_params[0].ToDouble()));
}
Variant TDateToStrFunction::Calc() {
    return Variant(DateToStr(m_params[0].ToDateTime()));
}
Variant TTimeToStrFunction::Calc() {
    return Variant(TimeToStr(m_params[0].ToDateTime()));
}
// Only the low eight bits of the code count, so out-of-range numbers wrap around instead of
// failing: 321 gives the same character as 65, "A", and -1 the same as 255.
Variant TChrFunction::Calc() {
    // Codes are those of the 8-bit text: 128-255 are the Latin-1 characters.
    return Variant(QString(QChar(char16_t(m_params[0].ToInt() & 0xFF))));
}
// The Unicode case rules of QString apply, so the result can be longer than the input: a German
// sharp s becomes "SS".
Variant TUpperFunction::Calc() {
    return Variant(m_params[0].ToString().toUpper());
}
Variant TLowerFunction::Calc() {
    return Variant(m_params[0].ToString().toLower());
}
// Positions are 1-based, as in POS, so a position found there can be passed straight in.
// COPY("abcdef", 3, 2) becomes mid(2, 2) and gives "cd".
Variant TCopyFunction::Calc() {
    const QString s = m_params[0].ToString();
    int index = m_params[1].ToInt();
    const int count = m_params[2].ToInt();
    // A start before the text is moved to the first character without shortening the count: index
    // 0 with length 3 on "abcdef" gives "abc", not "ab".
    if (index < 1)
        index = 1;
    // This test also keeps a negative count away from mid, where it would mean everything up to
    // the end. A count that is merely too large needs no test, since mid stops at the end of the
    // text.
    if (index > s.size() || count <= 0)
        return Variant(QString());
    return Variant(s.mid(index - 1, count));
}
// indexOf is 0-based and returns -1 for no match, so adding 1 gives both the 1-based position and
// the 0 that means not found: "cd" in "abcd" is at index 2 and gives 3. The comparison is
// case-sensitive, unlike the one in REPLACE.
Variant TPosFunction::Calc() {
    const QString sub = m_params[0].ToString();
    // An empty substring counts as not found; indexOf would report a match at index 0, which would
    // come out as position 1.
    if (sub.isEmpty())
        return Variant(0);
    return Variant(int(m_params[1].ToString().indexOf(sub, 0, Qt::CaseSensitive)) + 1);
}
Variant TStringOfCharFunction::Calc() {
    // No character to repeat gives an empty text.
    const QString c = m_params[0].ToString();
    // Zero and negative lengths give an empty text, so the length check and the QString
    // constructor below see positive counts only.
    const int count = m_params[1].ToInt();
    if (c.isEmpty() || count <= 0)
        return Variant(QString());
    // The length comes straight from the expression, so it is checked before QString allocates
    // that much memory.
    CheckTextLength(count);
    // Only the first UTF-16 unit is repeated: "ab" with length 3 gives "aaa".
    return Variant(QString(count, c[0]));
}
// Strips everything up to code 32 from both ends, which covers tabs, line breaks and other control
// characters as well as spaces. QString::trimmed is not equivalent, because it also removes
// Unicode spaces such as the no-break space, which stay here.
Variant TTrimFunction::Calc() {
    const QString s = m_params[0].ToString();
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    // The bound is b and not 0, so for a text of blanks alone the first loop has already reached
    // e, this one does not run, and the result is empty.
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return Variant(s.mid(b, e - b));
}
// Counts UTF-16 units, so a character outside the basic plane counts as two.
Variant TLenFunction::Calc() {
    return Variant(int(m_params[0].ToString().size()));
}
Variant TIncStringFunction::Calc() {
    return Variant(IncString(m_params[0].ToString(), QStringLiteral("00001")));
}
// Matches without regard to case and replaces every occurrence in one pass over the text; inserted
// text is not searched again, so a new string that contains the old one does not loop.
Variant TReplaceFunction::Calc() {
    QString s = m_params[0].ToString();
    const QString old = m_params[1].ToString();
    // An empty search string would match between all characters, so the text is returned
    // unchanged.
    if (old.isEmpty())
        return Variant(s);
    const QString by = m_params[2].ToString();
    // Only a longer replacement can make the text grow, so only then is the resulting length
    // worked out before replacing. For "aXbx" with "x" replaced by "123" it is 4 + 2 * (3 - 1) =
    // 8. QString::count includes overlapping matches, so the figure can be higher than the real
    // length but not lower.
    if (by.size() > old.size())
        CheckTextLength(s.size() + s.count(old, Qt::CaseInsensitive) * (by.size() - old.size()));
    return Variant(s.replace(old, by, Qt::CaseInsensitive));
}
// The result is a double even when the parameter is an integer.
Variant TAbsFunction::Calc() {
    return Variant(std::fabs(m_params[0].ToDouble()));
}
// DIV and MOD leave everything to the shared variant operators, so the treatment of a zero divisor
// or of mixed types is decided there and not here.
Variant TDivFunction::Calc() {
    return VarBinaryOp(TVarOp::IntDivide, m_params[0], m_params[1]);
}
Variant TModFunction::Calc() {
    return VarBinaryOp(TVarOp::Modulus, m_params[0], m_params[1]);
}
// Scales by 100, rounds to a whole number and scales back: 0.125 becomes 12.5, then 12, and gives
// 0.12, while 0.375 becomes 37.5, then 38, and gives 0.38. nearbyint follows the current
// floating-point rounding mode, whose default sends halves to the even neighbour.
Variant TRoundFunction::Calc() {
    // Halves go to the even neighbour, as the platform's rounding does.
    const double scaled = m_params[0].ToDouble() * 100;
    // A very large number such as 1e307 overflows when multiplied by 100; without this test the
    // function would return infinity.
    if (std::isinf(scaled))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    return Variant(std::nearbyint(scaled) / 100);
}

// One generator for the process, seeded once from the clock; runs in parallel threads share
// it under the lock.
std::mt19937_64& RandomGenerator(std::unique_lock<std::mutex>& lock) {
    static std::mutex mutex;
    static std::mt19937_64 generator(quint64(QDateTime::currentMSecsSinceEpoch()) ^
                                     quint64(std::random_device{}()));
    // The caller must not already hold this mutex, as it is not recursive.
    lock = std::unique_lock<std::mutex>(mutex);
    return generator;
}

// Gives a whole number from 0 up to but not including the parameter: RANDOM(6) yields 0 to 5. The
// distribution includes both of its bounds, hence range - 1.
Variant TRandomFunction::Calc() {
    const int range = m_params[0].ToInt();
    // Returns before touching the generator, because a distribution whose upper bound lies below
    // its lower one is not allowed.
    if (range <= 0)
        return Variant(0);
    // Declared here so that it is released only after the return expression has drawn its number.
    std::unique_lock<std::mutex> lock;
    std::mt19937_64& generator = RandomGenerator(lock);
    return Variant(int(std::uniform_int_distribution<int>(0, range - 1)(generator)));
}
// The value's own type decides how the format text is interpreted. Anything that is neither a date
// nor a number is returned as it is, with the format ignored and the type unchanged.
Variant TFormatFunction::Calc() {
    const Variant& v = m_params[1];
    // Dates are tested first, so a value that also counts as numeric is still formatted as a date.
    if (v.IsDate())
        return Variant(FormatDateTime(m_params[0].ToString(), v.ToDateTime()));
    if (v.IsNumeric())
        return Variant(FormatFloat(m_params[0].ToString(), v.ToDouble()));
    return v;
}
// The pair is the same on every platform, and LEN counts it as two characters.
Variant TNewLineFunction::Calc() {
    return Variant(QStringLiteral("\r\n"));
}
// For example, the two characters U+00C3 and U+00A9 become the bytes C3 A9, which decode to the
// single character U+00E9.
Variant TUTF8DecodeFunction::Calc() {
    // The text's characters are the bytes to decode; a text that already holds characters
    // beyond one byte is decoded already.
    const QString s = m_params[0].ToString();
    // This must come before toLatin1, which cannot represent characters above 0xFF and would lose
    // them.
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return Variant::FromWideString(s);
    return Variant::FromWideString(QString::fromUtf8(s.toLatin1()));
}
Variant TDayOfWeekFunction::Calc() {
    return Variant(DayOfWeekMon(m_params[0].ToDateTime()));
}
// Finds the latest date that falls on the given week day, with today included, by stepping back
// from today. If today is Wednesday (2) and the parameter is 4, the search passes 1, 0, 6 and 5
// and stops at Friday, five days back.
Variant TLastWeekDayFunction::Calc() {
    const double v = m_params[0].ToDouble();
    // No other value names a day; refusing it keeps the search from running forever.
    if (v != std::trunc(v) || v < 0 || v > 6)
        throw EExprException(
            QStringLiteral(
                "Parameter 1 should be a week day from 0 to 6. Value of parameter is %1.")
                .arg(VarToStrSafe(m_params[0])));
    // Today is read once, so the search keeps its starting point even if midnight passes
    // meanwhile.
    TDateTime day = Date();
    // Seven consecutive days cover every week day, so a value from 0 to 6 is reached after at most
    // six steps.
    while (DayOfWeekMon(day) != int(v))
        day -= 1;
    return Variant::FromDateTime(day);
}
Variant TDaysInMonthFunction::Calc() {
    return Variant(DaysInMonth(m_params[0].ToInt(), m_params[1].ToInt()));
}

// As in the other aggregates, the base class's Aggregate runs first and does the common
// bookkeeping; the class then adds its own part to m_value.
void TSumFunction::Aggregate(int index) {
    TAggregateFunction::Aggregate(index);
    m_value += ParamValue(index).ToDouble();
}
// Counts calls and does not convert the value, so unlike SUM it does not need the value to be a
// number.
void TCountFunction::Aggregate(int index) {
    TAggregateFunction::Aggregate(index);
    m_value += 1;
}
// The first value is taken whatever m_value held before. Without that, the values -5 and -2
// compared with a starting 0 would give 0 instead of -2. The test for the first value reads
// m_count after the base call, so that call has to stay ahead of it.
void TMaxFunction::Aggregate(int index) {
    TAggregateFunction::Aggregate(index);
    const double v = ParamValue(index).ToDouble();
    if (m_count == 1 || v > m_value)
        m_value = v;
}
// Mirror image of MAX, with the same dependence on m_count: for 5 and 2 the first value replaces
// the starting one, then 2 replaces 5.
void TMinFunction::Aggregate(int index) {
    TAggregateFunction::Aggregate(index);
    const double v = ParamValue(index).ToDouble();
    if (m_count == 1 || v < m_value)
        m_value = v;
}
void TAverageFunction::Aggregate(int index) {
    TAggregateFunction::Aggregate(index);
    m_value += ParamValue(index).ToDouble();
}
// The count is turned into a double so that both operands have the same type. With no values at
// all, VarDiv decides what dividing by zero does.
Variant TAverageFunction::Calc() {
    return VarDiv(Variant(m_value), Variant(double(m_count)));
}

// A variable that is not set gives a null QString and not an error, so expressions cannot tell it
// from one set to an empty text. The temporary byte array behind constData lives until the call
// has returned.
Variant TEnvVarFunction::Calc() {
    return Variant(qEnvironmentVariable(m_params[0].ToString().toLocal8Bit().constData()));
}

// Holding the hook in a function-local static means it is constructed on first use, so it can be
// set even from another file's static initialiser.
TRegisterExprFunctionsHook& Hook() {
    static TRegisterExprFunctionsHook hook;
    return hook;
}

} // namespace

// Replaces the previous hook, so only one is active at a time, and an empty function switches it
// off. Environments registered earlier are not affected.
void SetRegisterExprFunctionsHook(const TRegisterExprFunctionsHook& hook) {
    Hook() = hook;
}

// Has to be called for each environment that should know these functions; env is used without a
// null test.
void RegisterExprFunctions(TqzExprEnvironment* env) {
    env->RegisterFunction<TIfFunction>();
    env->RegisterFunction<TDateFunction>();
    env->RegisterFunction<TTimeFunction>();
    env->RegisterFunction<TNowFunction>();
    env->RegisterFunction<TDayFunction>();
    env->RegisterFunction<TMonthFunction>();
    env->RegisterFunction<TYearFunction>();
    env->RegisterFunction<TEncodeDateFunction>();
    env->RegisterFunction<TEncodeTimeFunction>();
    env->RegisterFunction<TStrToNumFunction>();
    env->RegisterFunction<TStrToDateFunction>();
    env->RegisterFunction<TStrToTimeFunction>();
    env->RegisterFunction<TNumToStrFunction>();
    env->RegisterFunction<TDateToStrFunction>();
    env->RegisterFunction<TTimeToStrFunction>();
    env->RegisterFunction<TChrFunction>();
    env->RegisterFunction<TUpperFunction>();
    env->RegisterFunction<TLowerFunction>();
    env->RegisterFunction<TCopyFunction>();
    env->RegisterFunction<TPosFunction>();
    env->RegisterFunction<TStringOfCharFunction>();
    env->RegisterFunction<TTrimFunction>();
    env->RegisterFunction<TLenFunction>();
    env->RegisterFunction<TIncStringFunction>();
    env->RegisterFunction<TReplaceFunction>();
    env->RegisterFunction<TAbsFunction>();
    env->RegisterFunction<TDivFunction>();
    env->RegisterFunction<TModFunction>();
    env->RegisterFunction<TRoundFunction>();
    env->RegisterFunction<TRandomFunction>();
    env->RegisterFunction<TFormatFunction>();
    env->RegisterFunction<TNewLineFunction>();
    env->RegisterFunction<TUTF8DecodeFunction>();
    env->RegisterFunction<TDayOfWeekFunction>();
    env->RegisterFunction<TLastWeekDayFunction>();
    env->RegisterFunction<TDaysInMonthFunction>();
    env->RegisterFunction<TSumFunction>();
    env->RegisterFunction<TMaxFunction>();
    env->RegisterFunction<TMinFunction>();
    env->RegisterFunction<TAverageFunction>();
    env->RegisterFunction<TCountFunction>();
    env->RegisterFunction<TEnvVarFunction>();
    // Runs last, so the hook finds the built-in functions already registered. The test is needed
    // because calling an empty std::function throws.
    if (Hook())
        Hook()(env);
}
