#include "qzDateUtils.h"

#include "qzExceptions.h"

#include <algorithm>
#include <cmath>

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DayOfWeekMon(TDateTime value) {
    return DayOfWeekToMon(DayOfWeek(value));
}

int DayOfWeekToMon(int day) {
    if (day < 1 || day > 7)
        throw Exception(QString());
    return day == 1 ? 6 : day - 2;
}

int YearOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

namespace {

int Find(const QString& mask, const char* what) {
    return int(mask.indexOf(QLatin1String(what))); // 0-based, -1 when absent
}

// The three parts of a separated text, in the order their letters stand in the mask.
struct TPart {
    int position;
    int* value;
};

void ReadSeparated(const QString& text, QChar sep, std::vector<TPart> parts) {
    std::sort(parts.begin(), parts.end(),
              [](const TPart& a, const TPart& b) { return a.position < b.position; });
    const qsizetype s1 = text.indexOf(sep);
    const qsizetype s2 = s1 < 0 ? -1 : text.indexOf(sep, s1 + 1);
    const QString texts[3] = {s1 < 0 ? text : text.left(s1),
                              s1 < 0   ? QString()
                              : s2 < 0 ? text.mid(s1 + 1)
                                       : text.mid(s1 + 1, s2 - s1 - 1),
                              s2 < 0 ? QString() : text.mid(s2 + 1)};
    for (int i = 0; i < 3; ++i)
        *parts[i].value = StrToInt(texts[i]);
}

} // namespace

TDateTime ParseDateByMask(const QString& text, const QString& mask) {
    const int pd = Find(mask, "d"), pm = Find(mask, "m"), pdd = Find(mask, "dd"),
              pmm = Find(mask, "mm"), pyy = Find(mask, "yy"), pyyyy = Find(mask, "yyyy");
    int day = 0, month = 0, year = 0;
    if (pdd >= 0 && pmm >= 0) {
        day = StrToInt(text.mid(pdd, 2));
        month = StrToInt(text.mid(pmm, 2));
        if (pyyyy >= 0) {
            year = StrToInt(text.mid(pyyyy, 4));
        } else if (pyy >= 0) {
            year = StrToInt(text.mid(pyy, 2));
            year += year < 80 ? 2000 : 1900;
        } else {
            year = YearOf(Date());
        }
    } else if (pd >= 0 && pm >= 0 && pdd < 0 && pmm < 0) {
        const int py = pyyyy >= 0 ? pyyyy : pyy;
        // Without a year the parts cannot be told apart.
        if (py < 0)
            throw Exception(QStringLiteral("Unable to parse date mask %1.").arg(mask));
        const int later = std::max(pd, pm);
        if (later < 1)
            throw Exception(QStringLiteral("Unable to parse date mask %1.").arg(mask));
        const QChar sep = mask[later - 1];
        if (pd != 0 && pm != 0 && py != 0)
            throw Exception(QStringLiteral("Unable to parse date mask %1.").arg(mask));
        ReadSeparated(text, sep, {{pd, &day}, {pm, &month}, {py, &year}});
    } else {
        throw Exception(QStringLiteral("Unable to parse date mask %1.").arg(mask));
    }
    return EncodeDate(year, month, day);
}

TDateTime ParseTimeByMask(const QString& text, const QString& mask) {
    const int ph = Find(mask, "h"), pn = Find(mask, "n"), ps = Find(mask, "s"),
              phh = Find(mask, "hh"), pnn = Find(mask, "nn"), pss = Find(mask, "ss");
    int hour = 0, min = 0, sec = 0;
    if (phh >= 0 && pnn >= 0 && pss >= 0) {
        hour = StrToInt(text.mid(phh, 2));
        min = StrToInt(text.mid(pnn, 2));
        sec = StrToInt(text.mid(pss, 2));
    } else if (ph >= 0 && pn >= 0 && ps >= 0 && phh < 0 && pnn < 0 && pss < 0) {
        const int later = std::max(ph, pn);
        if (later < 1)
            throw Exception(QStringLiteral("Unable to parse time mask %1.").arg(mask));
        ReadSeparated(text, mask[later - 1], {{ph, &hour}, {pn, &min}, {ps, &sec}});
    } else {
        throw Exception(QStringLiteral("Unable to parse time mask %1.").arg(mask));
    }
    return EncodeTime(hour, min, sec, 0);
}
