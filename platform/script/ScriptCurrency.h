#pragma once

// Currency in scripts: a 64-bit whole number of ten-thousandths. Sums and whole-number
// products are exact; a product of two currencies and every real stored in a currency round
// half to even, as the processor's default rounding does; leaving the range raises EOverflow.

#include <QString>
#include <QtGlobal>

#include <cmath>
#include <limits>

[[noreturn]] void RaiseCurrencyOverflow();

constexpr qint64 CurrencyScale = 10000;

inline qint64 CurrAdd(qint64 a, qint64 b) {
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        RaiseCurrencyOverflow();
    return r;
}

inline qint64 CurrSub(qint64 a, qint64 b) {
    qint64 r;
    if (__builtin_sub_overflow(a, b, &r))
        RaiseCurrencyOverflow();
    return r;
}

inline qint64 CurrNeg(qint64 a) {
    return CurrSub(0, a);
}

// A whole number as currency.
inline qint64 CurrFromInt(qint64 v) {
    qint64 r;
    if (__builtin_mul_overflow(v, CurrencyScale, &r))
        RaiseCurrencyOverflow();
    return r;
}

inline qint64 CurrFromUInt(quint64 v) {
    if (v > quint64(std::numeric_limits<qint64>::max() / CurrencyScale))
        RaiseCurrencyOverflow();
    return qint64(v) * CurrencyScale;
}

// Quotient of a 128-bit value by a positive divisor, rounded half to even.
inline qint64 CurrRoundDiv(__int128 n, __int128 d) {
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0)
        r = -r;
    const __int128 twice = r * 2;
    if (twice > d || (twice == d && (q & 1)))
        q += n < 0 ? -1 : 1;
    if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min())
        RaiseCurrencyOverflow();
    return qint64(q);
}

inline qint64 CurrMul(qint64 a, qint64 b) {
    return CurrRoundDiv(__int128(a) * b, CurrencyScale);
}

// A whole number times a currency stays exact.
inline qint64 CurrMulInt(qint64 curr, qint64 whole) {
    qint64 r;
    if (__builtin_mul_overflow(curr, whole, &r))
        RaiseCurrencyOverflow();
    return r;
}

inline qint64 CurrFromDouble(double v) {
    // Scaled in extended precision, so that 0.1 and its like land on whole ten-thousandths.
    const long double scaled = static_cast<long double>(v) * CurrencyScale;
    if (!(std::fabs(scaled) < 9223372036854775808.0L))
        RaiseCurrencyOverflow();
    const long double r = std::nearbyintl(scaled); // the default rounding: half to even
    if (r >= 9223372036854775808.0L || r < -9223372036854775808.0L)
        RaiseCurrencyOverflow();
    return qint64(r);
}

inline double CurrToDouble(qint64 c) {
    return double(static_cast<long double>(c) / CurrencyScale);
}

// Round and Trunc of a currency, exactly.
inline qint64 CurrRound(qint64 c) {
    return CurrRoundDiv(c, CurrencyScale);
}

inline qint64 CurrTrunc(qint64 c) {
    return c / CurrencyScale;
}

// Reads a decimal number ("-12.3456", "1.5E2", with the given decimal separator) exactly;
// more than four decimals round half to even. False when the text is no number or the value
// is out of range.
bool TryTextToCurr(const QString& text, qint64& value, QChar decimalSeparator);
