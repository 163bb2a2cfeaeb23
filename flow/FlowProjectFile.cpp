/*
 * Loads and saves a project's text and keeps its persistent variable values in a separate XML file
 * next to it. Both load paths go through ReadProjectText, which types the decoded passwords and
 * then lets LoadVariables put the stored values over the project's own. LoadVariables and
 * SaveVariables share the snapshot m_variablesAsRead, which tells a save what this project
 * changed, so a load should come before the first save. The free functions code passwords with one
 * process-wide, mutex-guarded key and turn variable names and awkward values into text that XML
 * can hold.
 */
#include "FlowProjectFile.h"

#include "FlowProject.h"
#include "core/qzCrypto.h"
#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "stream/qzComponentStream.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

#ifndef OF_PROJECT_FILE_KEY
// A build may define its own key text; this one is only the starting value, which
// SetProjectFileKeyText can replace at run time.
#define OF_PROJECT_FILE_KEY "qzorvaneflow"
#endif

namespace {

QMutex& KeyLock() {
    // A function-local static is built on first use, under the language's own guard, so the lock
    // also works when another unit's static initialiser calls in.
    static QMutex lock;
    return lock;
}

// Hands out a reference to the shared string, so the caller must hold KeyLock() for as long as it
// uses it.
QString& KeyText() {
    static QString key = QStringLiteral(OF_PROJECT_FILE_KEY);
    return key;
}

// Marks a coded value of a persistent password variable; plain values never start with it.
const QChar CodedMark(0x01);

QString VariablesRootName() {
    return QStringLiteral("Variables");
}

// Compares decoded names without regard to case, so an element written as "Total_x0020_1" is found
// for the variable "total 1". The first match wins, and a null element means there is none.
QDomElement FindVariableElement(const QDomElement& parent, const QString& variableName) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (DecodeXmlName(e.tagName()).compare(variableName, Qt::CaseInsensitive) == 0)
            return e;
    return QDomElement();
}

// Raises both when the file cannot be opened and when its XML is damaged. LoadVariables turns that
// into a warning; SaveVariables lets it pass before anything is written, so a damaged file is not
// replaced.
QDomDocument ReadVariablesDocument(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(file.readAll(), &message, &line, &column))
        throw Exception(QStringLiteral("%1 (line %2, column %3) in \"%4\"")
                            .arg(message, QString::number(line), QString::number(column),
                                 QDir::toNativeSeparators(fileName)));
    return doc;
}

// Both ends belong to the range. InRanges searches the tables by bisection, so their entries must
// stay in ascending order and must not overlap.
struct TCharRange {
    char16_t first, last;
};

// The characters Qt's XML reader takes in element names: the letter and name-character
// tables of XML 1.0 before its fifth edition. ":" is left out, as namespaces give it a
// meaning. A test holds these against the reader over the whole Basic Multilingual Plane.
const TCharRange NameStartRanges[] = {
    {0x0041, 0x005A}, {0x005F, 0x005F}, {0x0061, 0x007A}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6},
    {0x00F8, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148}, {0x014A, 0x017E}, {0x0180, 0x01C3},
    {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8}, {0x02BB, 0x02C1},
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE},
    {0x03D0, 0x03D6}, {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0},
    {0x03E2, 0x03F3}, {0x0401, 0x040C}, {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481},
    {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04D0, 0x04EB}, {0x04EE, 0x04F5},
    {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586}, {0x05D0, 0x05EA},
    {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x06B7}, {0x06BA, 0x06BE},
    {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939},
    {0x093D, 0x093D}, {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8},
    {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1},
    {0x09F0, 0x09F1}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10}, {0x0A13, 0x0A28}, {0x0A2A, 0x0A30},
    {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E},
    {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8},
    {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0},
    {0x0B05, 0x0B0C}, {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33},
    {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A},
    {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A}, {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F},
    {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9}, {0x0C05, 0x0C0C},
    {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C60, 0x0C61},
    {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9},
    {0x0CDE, 0x0CDE}, {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28},
    {0x0D2A, 0x0D39}, {0x0D60, 0x0D61}, {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33},
    {0x0E40, 0x0E45}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84}, {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A},
    {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3}, {0x0EA5, 0x0EA5},
    {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3},
    {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69}, {0x10A0, 0x10C5},
    {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109},
    {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140},
    {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159},
    {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169},
    {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8},
    {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2},
    {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9},
    {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57},
    {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4},
    {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3},
    {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126},
    {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007}, {0x3021, 0x3029},
    {0x3041, 0x3094}, {0x30A1, 0x30FA}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};

// Digits, combining marks and extenders, "-" and ".": name characters that may not start a name.
const TCharRange NameOnlyRanges[] = {
    {0x002D, 0x002E}, {0x0030, 0x0039}, {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0300, 0x0345},
    {0x0360, 0x0361}, {0x0387, 0x0387}, {0x0483, 0x0486}, {0x0591, 0x05A1}, {0x05A3, 0x05B9},
    {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x0640, 0x0640},
    {0x064B, 0x0652}, {0x0660, 0x0669}, {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x06F0, 0x06F9}, {0x0901, 0x0903}, {0x093C, 0x093C}, {0x093E, 0x094D},
    {0x0951, 0x0954}, {0x0962, 0x0963}, {0x0966, 0x096F}, {0x0981, 0x0983}, {0x09BC, 0x09BC},
    {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3},
    {0x09E6, 0x09EF}, {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48},
    {0x0A4B, 0x0A4D}, {0x0A66, 0x0A71}, {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC}, {0x0ABE, 0x0AC5},
    {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0AE6, 0x0AEF}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C},
    {0x0B3E, 0x0B43}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B66, 0x0B6F},
    {0x0B82, 0x0B83}, {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7},
    {0x0BE7, 0x0BEF}, {0x0C01, 0x0C03}, {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D},
    {0x0C55, 0x0C56}, {0x0C66, 0x0C6F}, {0x0C82, 0x0C83}, {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8},
    {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0CE6, 0x0CEF}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D43},
    {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57}, {0x0D66, 0x0D6F}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E46, 0x0E4E}, {0x0E50, 0x0E59}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9},
    {0x0EBB, 0x0EBC}, {0x0EC6, 0x0EC6}, {0x0EC8, 0x0ECD}, {0x0ED0, 0x0ED9}, {0x0F18, 0x0F19},
    {0x0F20, 0x0F29}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F},
    {0x0F71, 0x0F84}, {0x0F86, 0x0F8B}, {0x0F90, 0x0F95}, {0x0F97, 0x0F97}, {0x0F99, 0x0FAD},
    {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x3005, 0x3005},
    {0x302A, 0x302F}, {0x3031, 0x3035}, {0x3099, 0x309A}, {0x309D, 0x309E}, {0x30FC, 0x30FE},
};

// Finds the first range whose end is not below c, then checks that the range has begun by c. For
// 0x0060 the search passes 0x005F and stops at 0x0061 to 0x007A; 0x0061 lies above 0x0060, so the
// answer is false.
bool InRanges(const TCharRange* begin, const TCharRange* end, char16_t c) {
    const TCharRange* r =
        std::lower_bound(begin, end, c, [](const TCharRange& r, char16_t v) { return r.last < v; });
    return r != end && r->first <= c;
}

// Tests one UTF-16 unit. Surrogates lie in none of the ranges, so a character beyond the Basic
// Multilingual Plane becomes two escapes in EncodeXmlName.
bool IsNameStart(QChar c) {
    return InRanges(std::begin(NameStartRanges), std::end(NameStartRanges), c.unicode());
}

bool IsNameChar(QChar c) {
    return IsNameStart(c) ||
           InRanges(std::begin(NameOnlyRanges), std::end(NameOnlyRanges), c.unicode());
}

// An empty view gives true, so the caller has to settle the length first, as IsEscapeAt does with
// its size check.
bool IsHexDigits(QStringView s) {
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

// "_xHHHH_" at position i.
bool IsEscapeAt(const QString& s, qsizetype i) {
    // An escape is exactly seven units long, and the size test comes first so that the at() calls
    // stay within the string. The "x" must be lower case, while the digits may have either case.
    return i + 7 <= s.size() && s.at(i) == QLatin1Char('_') && s.at(i + 1) == QLatin1Char('x') &&
           s.at(i + 6) == QLatin1Char('_') && IsHexDigits(QStringView(s).mid(i + 2, 4));
}

// "_xHHHH_" for the character.
QString EscapeOf(QChar c) {
    // The number is padded to four digits, because IsEscapeAt accepts no other length: a space
    // gives "_x0020_". Only the digits are put in upper case; the "x" has to stay small to be
    // recognised again.
    return QStringLiteral("_x") +
           QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('_');
}

bool IsXmlBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Whether text[i] may stand in XML 1.0 text: tab, line ends, and the rest from U+0020 on
// without the non-characters U+FFFE and U+FFFF and without a surrogate that has no partner.
bool IsXmlChar(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c == 0xFFFE || c == 0xFFFF)
        return false;
    // Each half of a surrogate pair looks at its neighbour, so both halves of a whole pair pass
    // and a lone half fails.
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i > 0 && text.at(i - 1).isHighSurrogate();
    return true;
}

// LoadVariables and SaveVariables must agree on these attribute names, and files already written
// carry them.
const QString EscapedAttribute = QStringLiteral("escaped");
// A byte array's element holds its bytes in hexadecimal.
const QString BinaryAttribute = QStringLiteral("binary");

// A value that the element's text would not give back: characters XML cannot hold, or only
// blanks (the reader drops text made of blanks alone). Such a value is written escaped and
// marked; any other value is written as it is.
bool MustEscapeValue(const QString& text) {
    // Empty text starts as false and so is written unmarked. Text that merely looks like an
    // escape, such as "_x0041_", needs no marking either, since LoadVariables decodes escapes only
    // in marked elements.
    bool blanksOnly = !text.isEmpty();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsXmlChar(text, i))
            return true;
        blanksOnly = blanksOnly && IsXmlBlank(text.at(i));
    }
    return blanksOnly;
}

// Once a value is marked, the whole text will be decoded, so an underscore that already looks like
// the start of an escape is escaped too: "_x0041_" becomes "_x005F_x0041_" and reads back as
// "_x0041_". Blanks are escaped only when there is nothing else, so two spaces become
// "_x0020__x0020_".
QString EscapeValue(const QString& text) {
    const bool blanksOnly =
        std::all_of(text.begin(), text.end(), [](QChar c) { return IsXmlBlank(c); });
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!IsXmlChar(text, i) || (blanksOnly && IsXmlBlank(c)) || IsEscapeAt(text, i))
            result += EscapeOf(c);
        else
            result += c;
    }
    return result;
}

} // namespace

// Returns a string of the caller's own, taken under the lock, so a later key change does not reach
// it.
QString ProjectFileKeyText() {
    QMutexLocker guard(&KeyLock());
    return KeyText();
}

// Affects only coding and decoding done from now on; text coded under the former key still needs
// that key to be read.
void SetProjectFileKeyText(const QString& keyText) {
    QMutexLocker guard(&KeyLock());
    KeyText() = keyText;
}

// Each coded byte becomes one character from U+0000 to U+00FF, which the toLatin1 in DecryptString
// turns back into the same byte. Empty text stays empty in both directions.
QString EncryptString(const QString& text, const QString& keyText) {
    if (text.isEmpty())
        return text;
    return QString::fromLatin1(EncryptBytes(text.toUtf8(), keyText));
}

QString DecryptString(const QString& text, const QString& keyText) {
    if (text.isEmpty())
        return text;
    const QByteArray plain = DecryptBytes(text.toLatin1(), keyText);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion runs when the result is assigned to the QString, so hasError has an answer
    // only after this line. Bytes that are not valid UTF-8 are then taken as Latin-1.
    const QString result = utf8.decode(plain);
    // Files of older writers coded 8-bit text.
    return utf8.hasError() ? QString::fromLatin1(plain) : result;
}

// Looks only at the nodes given, not at their children, and ignores case. With raiseIfMissing
// false the caller gets a null node, whose toElement() is null as well.
QDomNode FindChildNode(const QDomNodeList& nodes, const QString& name, bool raiseIfMissing) {
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomNode node = nodes.at(i);
        if (node.nodeName().compare(name, Qt::CaseInsensitive) == 0)
            return node;
    }
    if (raiseIfMissing)
        throw Exception(QStringLiteral("Can't find node ") + name + QStringLiteral("."));
    return QDomNode();
}

// The first character is held to the stricter table: "1st" becomes "_x0031_st", while "Total 1"
// becomes "Total_x0020_1" and keeps its digit. An empty name gives an empty result, which is no
// element name, so SaveVariables leaves out unnamed variables beforehand.
QString EncodeXmlName(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool fits = i == 0 ? IsNameStart(c) : IsNameChar(c);
        // An underscore that would read as the start of an escape is escaped itself.
        if (fits && !IsEscapeAt(name, i))
            result += c;
        else
            result += EscapeOf(c);
    }
    return result;
}

QString DecodeXmlName(const QString& name) {
    if (!name.contains(QLatin1String("_x")))
        return name;
    QString result;
    result.reserve(name.size());
    // The step depends on what is found: seven units for an escape, otherwise one. "_x0031_st"
    // gives "1" from 0x0031, goes on at index 7 and copies "st".
    for (qsizetype i = 0; i < name.size();) {
        if (IsEscapeAt(name, i)) {
            result += QChar(ushort(name.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 7;
        } else {
            result += name.at(i++);
        }
    }
    return result;
}

// Never refuses a text: one that does not parse as the declared type comes back as it is. Empty
// text means no value for the typed kinds but stays an empty string for vdtAny and vdtString.
Variant ValueOfDataType(const QString& text, TVariableDataType type) {
    if (type == vdtAny || type == vdtString)
        return Variant(text);
    if (text.isEmpty())
        return Variant();
    switch (type) {
    case vdtInteger: {
        qint64 value = 0;
        // Uses the narrower type where it fits: 2147483647 becomes an int and 2147483648 a 64-bit
        // value.
        if (TryStrToInt64(text, value))
            return value >= INT_MIN && value <= INT_MAX ? Variant(int(value)) : Variant(value);
        break;
    }
    case vdtNumber: {
        double value = 0;
        if (TryStrToFloat(text, value))
            return Variant(value);
        break;
    }
    case vdtDate:
    case vdtTime: {
        TDateTime value = 0;
        // The combined form is tried first for both types, so a text holding date and time keeps
        // both parts; only then is the single form for the declared type tried.
        if (TryStrToDateTime(text, value) ||
            (type == vdtDate ? TryStrToDate(text, value) : TryStrToTime(text, value)))
            return Variant::FromDateTime(value);
        break;
    }
    default:
        break;
    }
    return Variant(text);
}

// An empty or null value stays what it is rather than becoming a coded text. Any other value is
// coded as text and loses its type, which PrepareReadVariables restores from the variable's
// declared type.
Variant EncodePasswordDefault(const Variant& value) {
    if (value.IsEmptyOrNull())
        return value;
    return Variant(EncryptString(value.ToString(), ProjectFileKeyText()));
}

Variant DecodePasswordDefault(const Variant& value) {
    if (!value.IsString())
        return value;
    return Variant(DecryptString(value.ToString(), ProjectFileKeyText()));
}

// The mark stands in front of the coded text, not inside it, so the reader can tell coded from
// plain values before decoding.
Variant EncodePersistentPassword(const Variant& value) {
    if (value.IsEmptyOrNull())
        return value;
    return Variant(CodedMark + EncryptString(value.ToString(), ProjectFileKeyText()));
}

Variant DecodePersistentPassword(const Variant& value) {
    if (!value.IsString())
        return value;
    const QString text = value.ToString();
    // A text without the mark was stored plain and is passed on unchanged, since decoding it would
    // garble it.
    if (!text.startsWith(CodedMark))
        return value;
    return Variant(DecryptString(text.mid(1), ProjectFileKeyText()));
}

// ---------------------------------------------------------------- TFlowProject

void TFlowProject::LoadFromFile() {
    // Opening and reading come before ReadProjectText, so a file that cannot be opened raises
    // while the project's variables are still untouched.
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(m_fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    ReadProjectText([&] { ReadComponentFromBytes(this, bytes); });
}

// The variables file is still looked up through m_fileName; with no file name set, the project
// keeps the values found in the lines.
void TFlowProject::LoadFromStrings(const QStringList& lines) {
    ReadProjectText([&] { ReadComponentFromStrings(this, lines); });
}

void TFlowProject::ReadProjectText(const std::function<void()>& read) {
    try {
        read();
    } catch (const EParserError&) {
        // A damaged text still gives its first part, with the values prepared as below.
        PrepareReadVariables();
        // The caller still learns of the damage, though the project now holds what could be read.
        // Exceptions of other kinds pass through without the variables being prepared.
        throw;
    }
    PrepareReadVariables();
}

void TFlowProject::PrepareReadVariables() {
    // Coded values are texts; give them back the type their variable declares.
    for (int i = 0; i < m_variables->Count(); ++i) {
        TFlowVariable* v = m_variables->GetItem(i);
        if (!v->Password())
            continue;
        // A persistent variable carries its current value in the project text, so that value gets
        // the type; for the others it is the stored default.
        if (v->Persistent()) {
            if (v->GetValue().IsString())
                v->SetValue(ValueOfDataType(v->GetValue().ToString(), v->DataType()));
        } else if (v->StoredDefault().IsString()) {
            v->SetDefaultValue(ValueOfDataType(v->StoredDefault().ToString(), v->DataType()));
        }
    }
    // Has to come last, so that values from the variables file replace those of the project text
    // instead of being overwritten by them.
    LoadVariables();
}

void TFlowProject::SaveToStream(QIODevice& stream) {
    stream.write(WriteComponentToText(this).toUtf8());
}

void TFlowProject::SaveToFile() {
    // The whole text is made before the file is touched, so an exception while writing the
    // components leaves the old file as it was.
    const QByteArray data = WriteComponentToText(this).toUtf8();
    QString why;
    if (!SafeRewriteFile(m_fileName, data, &why))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(m_fileName), why));
    // Reached only after a successful write; a failed save raises above and the project still
    // counts as modified.
    m_modified = false;
    BuildSystemVariables();
}

QString TFlowProject::VariablesFileName() const {
    const QFileInfo info(m_fileName);
    const QString suffix = info.suffix();
    // Only the last suffix is replaced, and the extra 1 takes off its dot: "job.v2.flow" gives
    // "job.v2.ovvars", and "job" gives "job.ovvars".
    const QString base =
        suffix.isEmpty() ? m_fileName : m_fileName.left(m_fileName.size() - suffix.size() - 1);
    return base + QStringLiteral(".ovvars");
}

// What a persistent variable's element holds for its value: the text and whether it is
// coded (a password).
QString TFlowProject::PersistentText(const TFlowVariable& v) {
    // The prefix keeps apart values whose texts are equal: the single byte 0x41 gives "b:41", the
    // string "41" gives "v:41". Switching Password on for a text value changes "v:" to "p:", so
    // SaveVariables sees a change and writes the value again in coded form.
    try {
        const Variant value = v.GetValue();
        if (value.IsBytes())
            return QStringLiteral("b:") + QString::fromLatin1(value.ToBytes().toHex());
        return (v.Password() ? QStringLiteral("p:") : QStringLiteral("v:")) + value.ToString();
    } catch (const Exception&) {
        return QString(); // a value without a text (an array) matches no stored one
    }
}

void TFlowProject::RememberVariablesAsRead() {
    // Rebuilt from nothing, so variables that were renamed or are no longer persistent leave no
    // entry behind. The case-folded keys match the case-blind lookup of elements.
    m_variablesAsRead.clear();
    for (int i = 0; i < m_variables->Count(); ++i) {
        const TFlowVariable* v = m_variables->GetItem(i);
        if (v->Persistent())
            m_variablesAsRead.insert(v->VariableName().toCaseFolded(), PersistentText(*v));
    }
}

void TFlowProject::LoadVariables() {
    if (m_fileName.isEmpty())
        return;
    const QString fileName = VariablesFileName();
    if (!QFileInfo::exists(fileName)) {
        // These values still reach a new file later, because SaveVariables passes over a value
        // only when its element already exists.
        RememberVariablesAsRead();
        return;
    }
    QDomDocument doc;
    try {
        doc = ReadVariablesDocument(fileName);
    } catch (const Exception& e) {
        // The project stays usable with its own values; the file is left for the user.
        ShowWarning(e.Message());
        RememberVariablesAsRead();
        return;
    }
    const QDomElement root =
        FindChildNode(doc.childNodes(), VariablesRootName(), false).toElement();
    // A file without the expected root leaves all values alone, and a variable with no element
    // keeps the value from the project.
    for (int i = 0; i < m_variables->Count() && !root.isNull(); ++i) {
        TFlowVariable* v = m_variables->GetItem(i);
        if (!v->Persistent())
            continue;
        const QDomElement e = FindVariableElement(root, v->VariableName());
        if (e.isNull())
            continue;
        QString text = e.text();
        // Bytes are restored directly from the hexadecimal text; passing them through
        // ValueOfDataType would turn them into text or a number.
        if (e.attribute(BinaryAttribute) == QLatin1String("true")) {
            v->SetValue(Variant::FromBytes(QByteArray::fromHex(text.toLatin1())));
            continue;
        }
        // Undoes SaveVariables in reverse order: MIME text to bytes, bytes to Latin-1 characters,
        // then decryption. SaveVariables sets at most one of the three marks on an element, so a
        // coded text needs no unescaping.
        if (e.attribute(QStringLiteral("coded")) == QLatin1String("true"))
            text = DecryptString(QString::fromLatin1(MimeDecode(text.toLatin1())),
                                 ProjectFileKeyText());
        else if (e.attribute(EscapedAttribute) == QLatin1String("true"))
            text = DecodeXmlName(text);
        v->SetValue(ValueOfDataType(text, v->DataType()));
    }
    // Taken after the values are set, so the snapshot describes what was loaded and later
    // differences are this project's own changes.
    RememberVariablesAsRead();
}

void TFlowProject::SaveVariables() {
    bool any = false;
    for (int i = 0; i < m_variables->Count() && !any; ++i)
        any = m_variables->GetItem(i)->Persistent();
    // Leaves before the lock is taken, so a project without persistent variables creates neither a
    // lock file nor a variables file.
    if (!any || m_fileName.isEmpty())
        return;
    const QString fileName = VariablesFileName();
    // Runs of one project may end at the same time: each reads the file, puts in what it
    // changed and writes it back while holding the lock, so no run loses another's values.
    const TFileLock lock(fileName + QStringLiteral(".lock"));
    QDomDocument doc;
    if (QFileInfo::exists(fileName))
        doc = ReadVariablesDocument(fileName);
    else
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\"")));
    QDomElement root = FindChildNode(doc.childNodes(), VariablesRootName(), false).toElement();
    if (root.isNull())
        root = doc.appendChild(doc.createElement(VariablesRootName())).toElement();
    QStringList notKept;
    for (int i = 0; i < m_variables->Count(); ++i) {
        const TFlowVariable* v = m_variables->GetItem(i);
        if (!v->Persistent() || v->VariableName().isEmpty())
            continue;
        QString text;
        // A password holding bytes is deliberately not treated as binary, because plain
        // hexadecimal would leave it readable; it is taken as text and goes to the coded branch.
        const bool binary = v->GetValue().IsBytes() && !v->Password();
        try {
            text = binary ? QString::fromLatin1(v->GetValue().ToBytes().toHex())
                          : v->GetValue().ToString();
        } catch (const Exception& e) {
            // One value without a text keeps its old one in the file; the others are saved.
            notKept << QStringLiteral("%1: %2").arg(v->VariableName(), e.Message());
            continue;
        }
        QDomElement e = FindVariableElement(root, v->VariableName());
        // A value this project did not change since it read the file leaves the file's own,
        // which another run may have written meanwhile.
        const auto asRead = m_variablesAsRead.constFind(v->VariableName().toCaseFolded());
        // If this run read 5 and another has since stored 6, an unchanged 5 leaves the 6 in place,
        // while a change to 7 overwrites it. A variable without a snapshot entry, such as one made
        // persistent since, is written.
        if (!e.isNull() && asRead != m_variablesAsRead.constEnd() && *asRead == PersistentText(*v))
            continue;
        if (e.isNull())
            e = root.appendChild(doc.createElement(EncodeXmlName(v->VariableName()))).toElement();
        while (e.hasChildNodes())
            e.removeChild(e.firstChild());
        // Marks from an earlier save must go, or LoadVariables would decode a value that is now
        // plain, for example after Password was switched off.
        e.removeAttribute(QStringLiteral("coded"));
        e.removeAttribute(EscapedAttribute);
        e.removeAttribute(BinaryAttribute);
        // A password stays coded here as in the project file.
        if (binary) {
            e.setAttribute(BinaryAttribute, QStringLiteral("true"));
        } else if (v->Password() && !text.isEmpty()) {
            // The encrypted characters may include some that XML cannot hold, so they are written
            // in MIME coding. An empty password skips this branch and is stored as an empty,
            // unmarked element.
            text = QString::fromLatin1(
                MimeEncode(EncryptString(text, ProjectFileKeyText()).toLatin1()));
            e.setAttribute(QStringLiteral("coded"), QStringLiteral("true"));
        } else if (MustEscapeValue(text)) {
            text = EscapeValue(text);
            e.setAttribute(EscapedAttribute, QStringLiteral("true"));
        }
        e.appendChild(doc.createTextNode(text));
    }
    const QByteArray data = doc.toByteArray(2);
    QString why;
    // A failure raises before the snapshot is renewed, so the changed values still count as
    // changed and the next save tries them again.
    if (!SafeRewriteFile(fileName, data, &why))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(fileName), why));
    RememberVariablesAsRead();
    // Raised only after the file is written, so the remaining values are already stored when the
    // caller hears which ones were not.
    if (!notKept.isEmpty())
        throw Exception(QStringLiteral("Persistent value not saved: ") +
                        notKept.join(QStringLiteral("; ")));
}
