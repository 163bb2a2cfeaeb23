#include "HotKeys.h"

#include <QStringList>

namespace {

// The low word of a value: the key's code as the system's virtual keys number them (letters
// and digits by their upper-case character, F1 from 0x70 on).
constexpr quint32 VkF1 = 0x70;

} // namespace

quint32 TextToHotKey(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('+'));
    quint32 modifiers = 0;
    quint32 key = 0;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            return 0;
        quint32 modifier = 0;
        if (part.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
            modifier = hkControl;
        else if (part.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            modifier = hkAlt;
        else if (part.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            modifier = hkShift;
        else if (part.compare(QLatin1String("Win"), Qt::CaseInsensitive) == 0)
            modifier = hkWin;
        if (modifier) {
            if (key || (modifiers & modifier))
                return 0; // modifiers come first, each once
            modifiers |= modifier;
            continue;
        }
        if (key)
            return 0; // one key only
        const QString upper = part.toUpper();
        if (upper.size() == 1 && ((upper[0] >= QLatin1Char('A') && upper[0] <= QLatin1Char('Z')) ||
                                  (upper[0] >= QLatin1Char('0') && upper[0] <= QLatin1Char('9')))) {
            key = upper[0].unicode();
        } else if (upper.size() >= 2 && upper[0] == QLatin1Char('F')) {
            bool ok = false;
            const int number = upper.mid(1).toInt(&ok);
            if (!ok || number < 1 || number > 24 || upper.mid(1).startsWith(QLatin1Char('0')))
                return 0;
            key = VkF1 + quint32(number - 1);
        } else {
            return 0;
        }
    }
    return key ? (modifiers << 16) | key : 0;
}

QString HotKeyToText(quint32 value) {
    const quint32 key = value & 0xFFFF;
    const quint32 modifiers = value >> 16;
    if (!key)
        return QString();
    QStringList parts;
    if (modifiers & hkControl)
        parts << QStringLiteral("Ctrl");
    if (modifiers & hkAlt)
        parts << QStringLiteral("Alt");
    if (modifiers & hkShift)
        parts << QStringLiteral("Shift");
    if (modifiers & hkWin)
        parts << QStringLiteral("Win");
    if (key >= VkF1 && key < VkF1 + 24)
        parts << QStringLiteral("F%1").arg(key - VkF1 + 1);
    else
        parts << QString(QChar(char16_t(key)));
    return parts.join(QLatin1Char('+'));
}
