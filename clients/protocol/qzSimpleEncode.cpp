#include "qzSimpleEncode.h"

namespace {

constexpr int AlphabetLength = 64;
static_assert(sizeof(SimpleEncodeAlphabet) == AlphabetLength + 1);

// 1-based position in the alphabet, 0 when the character is not in it.
int Pos(QChar ch) {
    if (ch.unicode() > 0x7F)
        return 0;
    for (int i = 0; i < AlphabetLength; ++i)
        if (SimpleEncodeAlphabet[i] == char(ch.unicode()))
            return i + 1;
    return 0;
}

QString Apply(const QString& text, const QString& key, QChar (*step)(QChar, QChar)) {
    if (key.isEmpty())
        return text;
    QString result = text;
    qsizetype j = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        result[i] = step(text.at(i), key.at(j));
        j = j + 1 < key.size() ? j + 1 : 0;
    }
    return result;
}

} // namespace

QChar SimpleEncodeChar(QChar ch, QChar key) {
    int a = Pos(ch);
    if (a == 0)
        return ch;
    a += Pos(key);
    if (a > AlphabetLength)
        a -= AlphabetLength;
    return QChar(SimpleEncodeAlphabet[a - 1]);
}

QChar SimpleDecodeChar(QChar ch, QChar key) {
    int a = Pos(ch);
    if (a == 0)
        return ch;
    a -= Pos(key);
    if (a <= 0)
        a += AlphabetLength;
    return QChar(SimpleEncodeAlphabet[a - 1]);
}

QString SimpleEncode(const QString& text, const QString& key) {
    return Apply(text, key, SimpleEncodeChar);
}

QString SimpleDecode(const QString& text, const QString& key) {
    return Apply(text, key, SimpleDecodeChar);
}
