/*
 * Parses a number after dropping grouping separators, first in the locale's format, then with a
 * decimal point.
 */
#include "qzUtils.h"

#include "qzExceptions.h"
#include "qzFormat.h"

double TolerantStrToFloat(const QString& text) {
    const QChar dec = FormatSettings().DecimalSeparator;
    const QChar thou = FormatSettings().ThousandSeparator;
    QString s = text;
    QChar mark;
    // With a decimal comma, "1.234,56" becomes "1234,56"; going backwards keeps the unvisited
    // positions valid.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s[i];
        if (c != dec && c != thou)
            continue;
        if (mark.isNull())
            mark = c;
        else if (c != mark)
            s.remove(i, 1);
    }
    double value;
    if (TryStrToFloat(s, value) || TryStrToFloat(s, value, QLatin1Char('.')))
        return value;
    throw Exception(QStringLiteral("Invalid number %1.").arg(s));
}
