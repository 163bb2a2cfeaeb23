/*
 * Applies operators to Variants of mixed types. VarBinaryOp answers comparisons first, where Null
 * takes part as a value, then returns Null if either side is Null, and passes the rest to
 * WholeDivision, Logic or Arithmetic. Arithmetic and number comparisons read both sides through
 * ToNum into a TNum, whose kind decides how the result is computed and typed. VarNegate and VarNot
 * handle the single-operand cases by type. No state is kept between calls.
 */
#include "VariantOps.h"

#include "qzStringUtils.h"

#include <cmath>
#include <limits>

namespace {

// A variant read as a number for arithmetic: the kinds in rising order of generality.
enum class TNumKind : quint8 { Int, Int64, Currency, Double, Date };

// Only the field that belongs to kind is filled, so check kind before reading i, c or d directly,
// or go through AsDouble or AsCurrency. A fresh TNum is the whole number 0, which is also how
// Empty reads.
struct TNum {
    TNumKind kind = TNumKind::Int;
    qint64 i = 0; // Int, Int64
    qint64 c = 0; // Currency, scaled by 10000
    double d = 0; // Double, Date

    double AsDouble() const {
        switch (kind) {
        case TNumKind::Int:
        case TNumKind::Int64:
            return double(i);
        case TNumKind::Currency:
            return double(c) / 10000.0;
        default:
            return d;
        }
    }
    // Brings a whole number to the scale of c, 3 becoming 30000, so both sides can be added as
    // integers.
    qint64 AsCurrency() const {
        if (kind == TNumKind::Currency)
            return c;
        if (kind == TNumKind::Int || kind == TNumKind::Int64)
            return i * 10000;
        return qint64(std::llround(d * 10000.0));
    }
};

[[noreturn]] void RaiseInvalidOp() {
    throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
}

[[noreturn]] void RaiseDivByZero() {
    throw EDivByZero(QStringLiteral("Division by zero"));
}

// value is written only on a match, so callers must preset it or test the result first. A text
// such as "1" is not a Boolean here, although Variant::ToBool reads it as true.
bool IsBoolText(const Variant& v, bool& value) {
    if (!v.IsString())
        return false;
    const QString s = v.ToString().trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

// Reads v as a number; "other" decides what a text is read as (a date beside a date).
TNum ToNum(const Variant& v, const Variant& other) {
    TNum n;
    switch (v.Type()) {
    case TVarType::Empty:
        return n;
    case TVarType::Boolean:
        // True counts as -1, so True + True is -2.
        n.i = v.ToBool() ? -1 : 0;
        return n;
    case TVarType::Integer:
        n.i = v.ToInt();
        return n;
    case TVarType::Int64:
        n.kind = TNumKind::Int64;
        n.i = v.ToInt64();
        return n;
    case TVarType::Currency:
        n.kind = TNumKind::Currency;
        n.c = v.ToCurrency();
        return n;
    case TVarType::Double:
        n.kind = TNumKind::Double;
        n.d = v.ToDouble();
        return n;
    case TVarType::Date:
        n.kind = TNumKind::Date;
        n.d = v.ToDateTime();
        return n;
    case TVarType::String:
        if (other.IsDate()) {
            n.kind = TNumKind::Date;
            n.d = v.ToDateTime();
        } else {
            // A text counts as Double even when it holds a whole number, so "12" * 2 gives the
            // Double 24.
            n.kind = TNumKind::Double;
            n.d = v.ToDouble();
        }
        return n;
    case TVarType::Null:
    case TVarType::Array:
        break;
    }
    // Null and arrays have no number. The callers deal with Null earlier, so it is an array handed
    // straight to VarCompareValues that ends here.
    v.RaiseCastError(TVarType::Double);
}

// Narrows only when the caller allows it and the value fits: the Integers 2147483647 and 1 add up
// to an Int64.
Variant FromWhole(qint64 value, bool allowInteger) {
    if (allowInteger && value >= std::numeric_limits<qint32>::min() &&
        value <= std::numeric_limits<qint32>::max())
        return Variant(int(value));
    return Variant(value);
}

// A result that is not finite becomes an exception here instead of travelling on inside a Variant.
Variant CheckedDouble(double value) {
    if (std::isnan(value))
        RaiseInvalidOp();
    if (std::isinf(value))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    return Variant(value);
}

// The order of the tests decides the result: joining texts, division, dates, then the more general
// of the two kinds. "1" + "2" is "12", but "1" + 2 is the Double 3, and two Empty values give the
// Integer 0.
Variant Arithmetic(TVarOp op, const Variant& left, const Variant& right) {
    // Two texts (or a text and Empty) join under "+".
    if (op == TVarOp::Add && (left.IsString() || left.IsEmpty()) &&
        (right.IsString() || right.IsEmpty()) && (left.IsString() || right.IsString())) {
        const QString l = left.ToString(), r = right.ToString();
        // The length is checked before the join allocates the new text.
        CheckTextLength(qint64(l.size()) + r.size());
        return Variant(l + r);
    }

    const TNum a = ToNum(left, right);
    const TNum b = ToNum(right, left);

    // Division gives a Double whatever the operands are, so 6 / 3 is 2.0 and a Date or Currency
    // type is dropped.
    if (op == TVarOp::Divide) {
        const double x = a.AsDouble(), y = b.AsDouble();
        if (y == 0) {
            // Zero by zero has no meaning and raises EInvalidOp; any other number by zero raises
            // EZeroDivide.
            if (x == 0 || std::isnan(x))
                RaiseInvalidOp();
            throw EZeroDivide(QStringLiteral("Floating point division by zero"));
        }
        return CheckedDouble(x / y);
    }

    const bool aDate = a.kind == TNumKind::Date, bDate = b.kind == TNumKind::Date;
    if (aDate || bDate) {
        const double x = a.AsDouble(), y = b.AsDouble();
        switch (op) {
        case TVarOp::Add:
            return Variant::FromDateTime(x + y);
        case TVarOp::Subtract:
            // The gap between two dates is a number of days, not a date; a date less a number
            // remains a date.
            if (aDate && bDate)
                return CheckedDouble(x - y);
            return Variant::FromDateTime(x - y);
        default:
            return CheckedDouble(x * y);
        }
    }

    // Relies on the order in which TNumKind is declared. Dates are done with by now, so Double is
    // the highest kind left.
    const TNumKind kind = std::max(a.kind, b.kind);
    if (kind == TNumKind::Double) {
        const double x = a.AsDouble(), y = b.AsDouble();
        switch (op) {
        case TVarOp::Add:
            return CheckedDouble(x + y);
        case TVarOp::Subtract:
            return CheckedDouble(x - y);
        default:
            return CheckedDouble(x * y);
        }
    }
    if (kind == TNumKind::Currency) {
        const qint64 x = a.AsCurrency(), y = b.AsCurrency();
        qint64 r;
        switch (op) {
        case TVarOp::Add:
            if (!__builtin_add_overflow(x, y, &r))
                return Variant::FromCurrency(r);
            break;
        case TVarOp::Subtract:
            if (!__builtin_sub_overflow(x, y, &r))
                return Variant::FromCurrency(r);
            break;
        default:
            // A whole number times a currency stays exact; two currencies go through double.
            if (a.kind != TNumKind::Currency && !__builtin_mul_overflow(a.i, y, &r))
                return Variant::FromCurrency(r);
            // Only one factor carries the scale, so the product needs no rescaling: 1.25 * 3 is
            // 12500 * 3 = 37500, which is 3.75.
            if (b.kind != TNumKind::Currency && !__builtin_mul_overflow(x, b.i, &r))
                return Variant::FromCurrency(r);
            {
                // Multiplying two scaled values would apply the scale twice, so both are scaled
                // down first: 1.5 * 2.5 gives 3.75, stored as 37500. An exact product that
                // overflowed above also comes here.
                const double v = (double(x) / 10000.0) * (double(y) / 10000.0);
                // A qint64 scaled by 10000 reaches about 9.22e14, so this bound keeps the rounding
                // in FromCurrency within range.
                if (std::fabs(v) < 9.2e14)
                    return Variant::FromCurrency(v);
            }
            break;
        }
        throw EOverflow(QStringLiteral("Floating point overflow"));
    }
    // Whole numbers: Integer widens to Int64, Int64 to Double on overflow.
    qint64 r;
    bool overflow;
    switch (op) {
    case TVarOp::Add:
        overflow = __builtin_add_overflow(a.i, b.i, &r);
        break;
    case TVarOp::Subtract:
        overflow = __builtin_sub_overflow(a.i, b.i, &r);
        break;
    default:
        overflow = __builtin_mul_overflow(a.i, b.i, &r);
        break;
    }
    if (overflow) {
        // After an overflow r holds only the wrapped low 64 bits, so the result is computed again
        // from the operands.
        const double x = double(a.i), y = double(b.i);
        return Variant(op == TVarOp::Add ? x + y : op == TVarOp::Subtract ? x - y : x * y);
    }
    // Booleans and Empty have the kind Int too, so they do not widen the result; one Int64 operand
    // does.
    return FromWhole(r, kind == TNumKind::Int);
}

// Rounds instead of cutting off: 7.5 becomes 8, so 7.5 divided whole by 2 is 4. A failed
// conversion is raised again to name Integer as the target.
qint64 ToWhole(const Variant& v) {
    if (v.IsEmpty())
        return 0;
    try {
        return v.ToInt64();
    } catch (const EVariantTypeCastError&) {
        v.RaiseCastError(TVarType::Integer);
    }
}

bool IsNarrow(const Variant& v) {
    return v.IsEmpty() || v.IsBoolean() || v.Type() == TVarType::Integer;
}

Variant WholeDivision(TVarOp op, const Variant& left, const Variant& right) {
    const qint64 x = ToWhole(left), y = ToWhole(right);
    if (y == 0)
        RaiseDivByZero();
    // The smallest qint64 divided by -1 does not fit in 64 bits, and C++ leaves both / and %
    // undefined for it. The remainder is 0 by arithmetic, while the quotient has to raise.
    if (x == std::numeric_limits<qint64>::min() && y == -1) {
        if (op == TVarOp::Modulus)
            return Variant(0);
        throw EIntOverflow(QStringLiteral("Integer overflow"));
    }
    // C++ cuts the quotient toward zero and gives the remainder the sign of the dividend: -7 and 2
    // give -3 and -1.
    const qint64 r = op == TVarOp::IntDivide ? x / y : x % y;
    return FromWhole(r, left.Type() != TVarType::Int64 && right.Type() != TVarType::Int64);
}

Variant Logic(TVarOp op, const Variant& left, const Variant& right) {
    bool lb = false, rb = false;
    // The comma expression stores the Boolean and then yields true. For Empty, lb and rb keep
    // their false, so Empty acts as False beside a Boolean.
    const bool lBool = left.IsBoolean() ? (lb = left.ToBool(), true) : IsBoolText(left, lb);
    const bool rBool = right.IsBoolean() ? (rb = right.ToBool(), true) : IsBoolText(right, rb);
    // At least one side must be a real Boolean or its word; two Empty values go on to the bitwise
    // part and give the Integer 0.
    if ((lBool || left.IsEmpty()) && (rBool || right.IsEmpty()) && (lBool || rBool)) {
        switch (op) {
        case TVarOp::And:
            return Variant(lb && rb);
        case TVarOp::Or:
            return Variant(lb || rb);
        default:
            return Variant(lb != rb);
        }
    }
    // Beside a number a Boolean joins in as -1 or 0, so True And 6 is 6 and False And 6 is 0.
    const qint64 x = lBool ? (lb ? -1 : 0) : ToWhole(left);
    const qint64 y = rBool ? (rb ? -1 : 0) : ToWhole(right);
    const qint64 r = op == TVarOp::And ? (x & y) : op == TVarOp::Or ? (x | y) : (x ^ y);
    // A text is not narrow, so "True" And 6 gives 6 as an Int64, while a Boolean True gives an
    // Integer.
    return FromWhole(r, IsNarrow(left) && IsNarrow(right));
}

int Sign(double v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

int VarCompareValues(const Variant& left, const Variant& right) {
    // Null equals Null and sorts before everything else, so a comparison always has an answer for
    // it.
    if (left.IsNull() || right.IsNull())
        return left.IsNull() && right.IsNull() ? 0 : left.IsNull() ? -1 : 1;
    if (left.IsEmpty() && right.IsEmpty())
        return 0;
    if ((left.IsString() || left.IsEmpty()) && (right.IsString() || right.IsEmpty())) {
        // Texts compare by character code, not by number or language: "10" comes before "9" and
        // "B" before "a". Empty equals the empty text.
        const int c = left.ToString().compare(right.ToString(), Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // A text beside a Boolean is read as a Boolean, beside anything else as that kind.
    auto asNumber = [](const Variant& v, const Variant& other) -> TNum {
        // Makes "1" equal to True: both become -1, whereas the plain number 1 would differ from
        // True's -1.
        if (v.IsString() && other.IsBoolean()) {
            TNum n;
            n.i = v.ToBool() ? -1 : 0;
            return n;
        }
        return ToNum(v, other);
    };
    const TNum a = asNumber(left, right);
    const TNum b = asNumber(right, left);
    // Compared as integers because large neighbours, such as 9007199254740992 and
    // 9007199254740993, become the same double. The Currency case below stays exact for the same
    // reason.
    if ((a.kind == TNumKind::Int || a.kind == TNumKind::Int64) &&
        (b.kind == TNumKind::Int || b.kind == TNumKind::Int64))
        return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    if (a.kind == TNumKind::Currency && b.kind == TNumKind::Currency)
        return a.c < b.c ? -1 : a.c > b.c ? 1 : 0;
    return Sign(a.AsDouble() - b.AsDouble());
}

// Types may differ: Integer 1, Double 1.0 and the text "1" are the same value. A text that is no
// number raises when set beside a number.
bool VarSameValue(const Variant& left, const Variant& right) {
    if (left.IsNull() || right.IsNull())
        return left.IsNull() && right.IsNull();
    return VarCompareValues(left, right) == 0;
}

Variant VarBinaryOp(TVarOp op, const Variant& left, const Variant& right) {
    // Arrays are refused before Null is looked at, so an array beside Null raises instead of
    // giving Null.
    if (left.IsArray() || right.IsArray())
        (left.IsArray() ? left : right).RaiseCastError(TVarType::Double);
    // Comparisons must come before the Null check below, as they give a Boolean even for Null:
    // Null = Null is True.
    switch (op) {
    case TVarOp::CmpEQ:
        return Variant(VarSameValue(left, right));
    case TVarOp::CmpNE:
        return Variant(!VarSameValue(left, right));
    case TVarOp::CmpLT:
        return Variant(VarCompareValues(left, right) < 0);
    case TVarOp::CmpLE:
        return Variant(VarCompareValues(left, right) <= 0);
    case TVarOp::CmpGT:
        return Variant(VarCompareValues(left, right) > 0);
    case TVarOp::CmpGE:
        return Variant(VarCompareValues(left, right) >= 0);
    default:
        break;
    }
    // Null wins over the operator's own rules: False And Null is Null, and so is Null divided by
    // 0.
    if (left.IsNull() || right.IsNull())
        return Variant::Null();
    switch (op) {
    case TVarOp::IntDivide:
    case TVarOp::Modulus:
        return WholeDivision(op, left, right);
    case TVarOp::And:
    case TVarOp::Or:
    case TVarOp::Xor:
        return Logic(op, left, right);
    default:
        return Arithmetic(op, left, right);
    }
}

Variant VarNegate(const Variant& value) {
    switch (value.Type()) {
    case TVarType::Null:
        return value;
    case TVarType::Empty:
        return Variant(0);
    case TVarType::Boolean:
        // True counts as -1, so its negative is 1.
        return Variant(value.ToBool() ? 1 : 0);
    case TVarType::Integer: {
        const int i = value.ToInt();
        // Negating the smallest int overflows, so it is widened first and gives the Int64
        // 2147483648.
        if (i == std::numeric_limits<int>::min())
            return Variant(-qint64(i));
        return Variant(-i);
    }
    case TVarType::Int64: {
        const qint64 i = value.ToInt64();
        // No wider whole type is left, so the smallest Int64 turns into a Double.
        if (i == std::numeric_limits<qint64>::min())
            return Variant(-double(i));
        return Variant(-i);
    }
    case TVarType::Double:
        return Variant(-value.ToDouble());
    case TVarType::Currency:
        // The argument must stay a qint64, already scaled; a double would be multiplied by 10000
        // again.
        return Variant::FromCurrency(qint64(-value.ToCurrency()));
    case TVarType::Date:
        return Variant::FromDateTime(-value.ToDateTime());
    case TVarType::String:
        return Variant(-value.ToDouble());
    case TVarType::Array:
        break;
    }
    value.RaiseCastError(TVarType::Double);
}

Variant VarNot(const Variant& value) {
    bool b;
    switch (value.Type()) {
    case TVarType::Null:
        return value;
    case TVarType::Empty:
        // Empty counts as 0, and 0 with every bit turned over is -1.
        return Variant(-1);
    case TVarType::Boolean:
        return Variant(!value.ToBool());
    case TVarType::String:
        // The words come before numbers, so "True" gives the Boolean False and not the whole
        // number 0.
        if (IsBoolText(value, b))
            return Variant(!b);
        try {
            // "5" gives -6, kept as an Int64 although it would fit an Integer.
            return FromWhole(~value.ToInt64(), false);
        } catch (const EVariantTypeCastError&) {
            value.RaiseCastError(TVarType::Boolean);
        }
    case TVarType::Array:
        value.RaiseCastError(TVarType::Boolean);
    default:
        // Reals are rounded to a whole number first: 2.5 becomes 2 and gives the Int64 -3. Only an
        // Integer operand gives an Integer back.
        return FromWhole(~value.ToInt64(), value.Type() == TVarType::Integer);
    }
}
