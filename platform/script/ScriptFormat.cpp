/*
 * Turns values into text in two ways: a percent format with a list of variants, and a number
 * picture such as "#,##0.00" with one double. ScriptFormat walks its format once, moving a cursor
 * through the arguments, and leaves most floating-point output to Fixed and Scientific.
 * ScriptFormatFloat first picks a section by the sign of the value, then reads it into digit
 * counts and literal parts, and only then builds the number. Both take separators from
 * FormatSettings() during the call, so a changed setting shows in the next result.
 */
#include "ScriptFormat.h"

#include "flow/qzExceptions.h"
#include "flow/qzFormat.h"

#include <cmath>

namespace {

[[noreturn]] void Invalid(const QString& format) {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Expects bare digits without a sign, because it counts from the right end of the string. For
// "1234567" n is 7, so a separator goes in before k = 1 and k = 4. A null separator setting
// switches grouping off.
QString GroupThousands(const QString& digits) {
    QString out;
    const QChar sep = FormatSettings().ThousandSeparator;
    const qsizetype n = digits.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0 && !sep.isNull())
            out += sep;
        out += digits[k];
    }
    return out;
}

// Fixed notation with the settings' decimal separator; grouping for %n and %m.
QString Fixed(double v, int prec, bool group) {
    // The digits come from the absolute value so that GroupThousands never sees a sign; the minus
    // is added at the end.
    QString s = QString::number(std::fabs(v), 'f', prec);
    QString intPart = s, frac;
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = s.left(dot);
        frac = s.mid(dot + 1);
    }
    if (group)
        intPart = GroupThousands(intPart);
    QString r = intPart;
    if (!frac.isEmpty())
        r += FormatSettings().DecimalSeparator + frac;
    // -0.00 prints as 0.00.
    bool nonZero = false;
    for (QChar c : s)
        if (c.isDigit() && c != QLatin1Char('0'))
            nonZero = true;
    return (v < 0 && nonZero) ? QLatin1Char('-') + r : r;
}

// prec counts all significant digits, so one less goes to the decimals, and the exponent is padded
// to at least three digits: 1234 with prec 3 gives 1.23E+003. A prec outside 1 to 18 becomes 15.
QString Scientific(double v, int prec) {
    if (prec <= 0 || prec > 18)
        prec = 15;
    QString s = QString::number(v, 'E', prec - 1); // d.dddE+xx
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    const QChar sign = exp.at(0);
    QString digits = exp.mid(1);
    while (digits.size() < 3)
        digits.prepend(QLatin1Char('0'));
    mant.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return mant + QLatin1Char('E') + sign + digits;
}

} // namespace

QString ScriptFormat(const QString& format, const QList<Variant>& args) {
    QString out;
    int next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++i >= n)
            Invalid(format);
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Reads digits, or a '*' that takes its value from the next argument and moves the cursor.
        // Without either it returns false and moves nothing, so the optional parts of a specifier
        // can be tried in turn.
        auto number = [&](int& value) -> bool {
            if (format[i] == QLatin1Char('*')) {
                if (next >= args.size() || !args[next].IsOrdinal())
                    Invalid(format);
                value = args[next++].ToInt();
                ++i;
                return true;
            }
            if (!format[i].isDigit())
                return false;
            value = 0;
            while (i < n && format[i].isDigit())
                value = value * 10 + format[i++].digitValue();
            return true;
        };
        int width = -1, prec = -1, index = -1;
        bool left = false;
        int v = 0;
        // A leading number is an index if a colon follows, otherwise the width. In "%1:-8.3d" it
        // is index 1, and the width 8 is read after the minus; in "%8d" it is the width at once.
        if (number(v)) {
            if (i < n && format[i] == QLatin1Char(':')) {
                index = v;
                ++i;
            } else {
                width = v;
            }
        }
        if (i < n && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        if (width < 0 && i < n)
            number(width);
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            if (!number(prec))
                prec = 0;
        }
        if (i >= n)
            Invalid(format);
        // An index moves the cursor itself, so later specifiers go on from there: "%1:s %s" uses
        // arguments 1 and 2, counted from 0.
        if (index >= 0)
            next = index;
        if (next >= args.size())
            Invalid(format);
        const Variant& a = args[next++];
        const QChar type = format[i].toLower();
        QString text;
        // The groups are not converted into each other: a whole number given to %f raises, and so
        // does a double given to %d.
        const bool isInt = a.Type() == TVarType::Integer || a.Type() == TVarType::Int64;
        const bool isFloat = a.Type() == TVarType::Double || a.Type() == TVarType::Currency ||
                             a.Type() == TVarType::Date;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!isInt)
                Invalid(format);
            qint64 x = a.ToInt64();
            // An Integer -1 prints as 4294967295 under u.
            if (type == QLatin1Char('u') && x < 0)
                x = qint64(quint32(x));
            QString digits = QString::number(x < 0 ? -x : x);
            // The zeros go in before the sign, so -7 with "%.3d" becomes -007.
            if (prec > 0)
                digits = digits.rightJustified(prec, QLatin1Char('0'));
            text = x < 0 ? QLatin1Char('-') + digits : digits;
            break;
        }
        case 'x': {
            if (!isInt)
                Invalid(format);
            text = QString::number(quint64(a.ToInt64()), 16).toUpper();
            // An Integer is cut to 32 bits so that -1 shows as FFFFFFFF; by way of Int64 it would
            // be sixteen Fs.
            if (a.Type() == TVarType::Integer)
                text = QString::number(quint32(a.ToInt()), 16).toUpper();
            if (prec > 0)
                text = text.rightJustified(prec, QLatin1Char('0'));
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            if (!isFloat)
                Invalid(format);
            const double x = a.ToDouble();
            // A precision that was not given is still -1 and means two decimals, while "%.0f" asks
            // for none.
            if (type == QLatin1Char('f'))
                text = Fixed(x, prec < 0 ? 2 : prec, false);
            else if (type == QLatin1Char('n'))
                text = Fixed(x, prec < 0 ? 2 : prec, true);
            else if (type == QLatin1Char('m'))
                text = (x < 0 ? QStringLiteral("-") : QString()) + FormatSettings().CurrencyString +
                       Fixed(std::fabs(x), prec < 0 ? 2 : prec, true);
            else if (type == QLatin1Char('e'))
                text = Scientific(x, prec);
            else {
                text = QString::number(x, 'g', prec <= 0 ? 15 : prec);
                text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
                text.replace(QLatin1String("e+"), QLatin1String("E+"));
                text.replace(QLatin1String("e-"), QLatin1String("E-"));
            }
            break;
        }
        case 's':
            if (!a.IsString())
                Invalid(format);
            text = a.ToString();
            // For text the precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
            if (prec >= 0)
                text = text.left(prec);
            break;
        case 'p':
            text = QString::number(quint64(a.ToInt64()), 16).toUpper().rightJustified(8, QLatin1Char('0'));
            break;
        default: Invalid(format);
        }
        // The width is a minimum; longer text is kept whole.
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

QString ScriptFormatFloat(const QString& format, double value) {
    // Sections: positive;negative;zero.
    QStringList sections;
    // Quote marks stay in the section text, because the second pass needs them to tell literals
    // from digits. A semicolon inside quotes does not split.
    QString cur;
    bool quoted = false;
    QChar quote;
    for (QChar c : format) {
        if (quoted) {
            cur += c;
            if (c == quote)
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quoted = true;
            quote = c;
            cur += c;
            continue;
        }
        if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    QString section = sections[0];
    bool useAbs = false;
    // A negative section supplies its own sign, so the minus is dropped: "0.00;(0.00)" shows -1.5
    // as (1.50). If it is missing or empty, the first section is used and the minus is kept.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        useAbs = true;
    }
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        section = sections[2];
    if (section.isEmpty())
        return FloatToStr(value);

    // Read the pattern: literal prefix, digits, decimals, literal suffix.
    int minInt = 0, minDec = 0, maxDec = 0;
    bool group = false, inDec = false, seenDigit = false;
    QString prefix, suffix;
    for (qsizetype k = 0; k < section.size(); ++k) {
        const QChar c = section[k];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = section.indexOf(c, k + 1);
            const QString lit = section.mid(k + 1, (end < 0 ? section.size() : end) - k - 1);
            (seenDigit ? suffix : prefix) += lit;
            k = end < 0 ? section.size() : end;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            if (!suffix.isEmpty()) // digits after a literal part: keep it simple
                continue;
            // maxDec counts the decimal places, and minDec remembers the place of the last '0'
            // among them. "0.0##" gives maxDec 3 and minDec 1.
            if (inDec) {
                ++maxDec;
                if (c == QLatin1Char('0'))
                    minDec = maxDec;
            } else if (c == QLatin1Char('0')) {
                ++minInt;
            }
            continue;
        }
        if (c == QLatin1Char('.') && !inDec) {
            inDec = true;
            seenDigit = true;
            continue;
        }
        // A comma anywhere before the decimal point turns grouping on; its place does not matter
        // and it is not printed.
        if (c == QLatin1Char(',') && !inDec) {
            group = true;
            continue;
        }
        (seenDigit ? suffix : prefix) += c;
    }
    // From here on v decides the sign alone, as the digits are taken from its absolute value.
    const double v = useAbs ? std::fabs(value) : value;
    QString s = QString::number(std::fabs(v), 'f', maxDec);
    QString intPart = s, frac;
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = s.left(dot);
        frac = s.mid(dot + 1);
    }
    // Rounding made maxDec decimals; the optional ones go while they are zero. With "0.###" 1.5 is
    // first 1.500 and ends as 1.5.
    while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Without a '0' before the point a zero whole part is left out, so "#.##" shows 0.5 as .5.
    if (intPart == QLatin1String("0") && minInt == 0)
        intPart.clear();
    // Padding comes before grouping so that the added zeros are grouped too: 12 with "0,000"
    // becomes 0,012.
    if (intPart.size() < minInt)
        intPart = intPart.rightJustified(minInt, QLatin1Char('0'));
    if (group)
        intPart = GroupThousands(intPart);
    QString r = intPart;
    if (!frac.isEmpty())
        r += FormatSettings().DecimalSeparator + frac;
    // A picture of '#' alone leaves nothing for zero, so one digit is put back.
    if (r.isEmpty())
        r = QStringLiteral("0");
    // The rounded digits decide about the minus: -0.001 with "0.00" shows as 0.00.
    bool nonZero = false;
    for (QChar c : r)
        if (c.isDigit() && c != QLatin1Char('0'))
            nonZero = true;
    if (v < 0 && nonZero)
        r.prepend(QLatin1Char('-'));
    return prefix + r + suffix;
}
