#include "qzStringUtils.h"

#include <QStringDecoder>

#include <atomic>

int BackPos(const QString& subStr, const QString& s, int start) {
    if (subStr.isEmpty() || s.isEmpty())
        return 0;
    // Occurrences must begin before `start`: the last candidate index is start - 2 (0-based).
    qsizetype from = start <= 0 ? s.size() - 1 : start - 2;
    if (from < 0)
        return 0;
    const qsizetype i = s.lastIndexOf(subStr, from);
    return i < 0 ? 0 : int(i) + 1;
}

int ItemCount(const QString& s, QChar sep) {
    if (s.isEmpty())
        return 0;
    int count = 1;
    for (qsizetype i = 0; i < s.size() - 1; ++i)
        if (s[i] == sep)
            ++count;
    return count;
}

QString ItemAt(const QString& s, QChar sep, int n) {
    if (n < 0)
        return QString();
    qsizetype start = 0;
    for (int item = 0; item < n; ++item) {
        const qsizetype next = s.indexOf(sep, start);
        if (next < 0)
            return QString();
        start = next + 1;
    }
    if (start >= s.size())
        return QString();
    const qsizetype end = s.indexOf(sep, start);
    return end < 0 ? s.mid(start) : s.mid(start, end - start);
}

QString IncString(const QString& s, const QString& defaultValue) {
    if (s.isEmpty())
        return defaultValue;
    enum TCarry { None, Digit, Upper, Lower, Other } carry = None;
    QString r = s;
    qsizetype i = r.size() - 1;
    for (; i >= 0; --i) {
        const char16_t c = r[i].unicode();
        if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y')) {
            r[i] = QChar(char16_t(c + 1));
            carry = None;
            break;
        }
        if (c == '9') {
            r[i] = QLatin1Char('0');
            carry = Digit;
        } else if (c == 'Z') {
            r[i] = QLatin1Char('A');
            carry = Upper;
        } else if (c == 'z') {
            r[i] = QLatin1Char('a');
            carry = Lower;
        } else {
            carry = Other;
        }
    }
    switch (carry) {
    case Digit:
        r.prepend(QLatin1Char('1'));
        break;
    case Upper:
        r.prepend(QLatin1Char('Z'));
        break;
    case Lower:
        r.prepend(QLatin1Char('z'));
        break;
    case Other:
        r.prepend(QLatin1Char('A'));
        break;
    case None:
        break;
    }
    return r;
}

QChar CharAt(const QString& s, int index) {
    if (s.isEmpty())
        return QChar(0);
    if (index < 1)
        return s[0];
    if (index > s.size())
        return QChar(0);
    return s[index - 1];
}

void NextField(const QString& line, QChar sep, int& pos, QString& field, bool quoted) {
    const int start = pos < 1 ? 1 : pos;
    const int n = int(line.size());
    bool inQuotes = false, wasQuoted = false;
    int i = start;
    for (; i <= n; ++i) {
        const QChar c = line[i - 1];
        if (quoted && c == QLatin1Char('"')) {
            if (i == start) {
                inQuotes = wasQuoted = true;
            } else if (inQuotes && i < n && line[i] == QLatin1Char('"')) {
                ++i; // a doubled quote belongs to the field
            } else {
                inQuotes = false;
            }
            continue;
        }
        if (c == sep && !inQuotes) {
            field = line.mid(start - 1, i - start);
            pos = i + 1;
            break;
        }
    }
    if (i > n) {
        field = start > n ? QString() : line.mid(start - 1);
        pos = n + 1;
    }
    if (wasQuoted) {
        field = field.mid(1);
        if (field.endsWith(QLatin1Char('"')))
            field.chop(1);
        field.replace(QLatin1String("\"\""), QLatin1String("\""));
    }
}

namespace {

std::atomic<qint64>& TextSizeLimit() {
    static std::atomic<qint64> limit{qint64(256) * 1024 * 1024};
    return limit;
}

} // namespace

qint64 MaxTextSize() {
    return TextSizeLimit().load(std::memory_order_relaxed);
}

void SetMaxTextSize(qint64 bytes) {
    TextSizeLimit().store(bytes, std::memory_order_relaxed);
}

void CheckTextLength(qint64 characters) {
    const qint64 allowed = MaxTextSize() / qint64(sizeof(QChar));
    if (characters > allowed)
        throw ETextTooLong(QStringLiteral("Text too long: %1 characters, at most %2 allowed.")
                               .arg(QString::number(characters), QString::number(allowed)));
}

namespace {

// 0x80 to 0x9F of Windows-1252; the rest of the page is Latin-1.
const char16_t Ansi80To9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString AnsiToString(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        text[i] = QChar(b >= 0x80 && b <= 0x9F ? Ansi80To9F[b - 0x80] : char16_t(b));
    }
    return text;
}

bool StringToAnsi(const QString& text, QByteArray& bytes) {
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int code = -1;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            code = c;
        } else {
            for (int k = 0; k < 32 && code < 0; ++k)
                if (Ansi80To9F[k] == c)
                    code = 0x80 + k;
        }
        if (code < 0)
            return false;
        bytes[i] = char(code);
    }
    return true;
}

QString DecodeStoredText(const QByteArray& bytes) {
    // Stateless: a sequence cut off by the end is an error, not bytes kept for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? AnsiToString(bytes) : text;
}
