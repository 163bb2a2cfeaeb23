/*
 * Holds an INI file in memory as raw byte lines and parses a line anew whenever a lookup passes
 * over it, so that lines no write touches go back to disk with the bytes they came with. The
 * constructor splits the file, FindSection and FindKey locate a line by index, and Parse yields
 * its name and value. WriteString and EraseSection change only the line list; Save puts it on
 * disk. The free readers and writers build a fresh object for each call under one process-wide
 * mutex, which the class itself does not take.
 */
#include "qzIniUtils.h"

#include "qzFileUtils.h"
#include "qzStringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

namespace {

// The profile functions of the system serialise access to a file; so do we, for every file.
QMutex& IniLock() {
    // This mutex is not recursive: a function that holds it must not call another that takes it.
    // ReadIniBool and WriteIniInteger therefore leave the locking to the function they call.
    static QMutex lock;
    return lock;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString StripQuotes(const QString& value) {
    // At least two characters, or a lone quote would count as its own partner. One pair is removed
    // and no more.
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Our files are UTF-8; files written by the Windows builds are 8-bit, in the ANSI code page.
// Each line is read on its own, so a file with lines of both kinds reads right.
QString DecodeLine(const QByteArray& raw, bool* ansi = nullptr) {
    // A line's leading U+FEFF is text (a key may start with it), not a byte-order mark:
    // fromUtf8 would drop it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(raw);
    if (ansi)
        *ansi = decoder.hasError();
    return decoder.hasError() ? AnsiToString(raw) : text;
}

bool HasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// The leading whole number of a text as the profile-integer reader takes it: blanks, an
// optional sign, decimal digits up to the first other character; the number wraps at 32 bits.
int LeadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Unsigned arithmetic makes an overflow wrap instead of being undefined: "4294967297" gives 1.
    // For " -12px" the digits give 12, 0 - 12 wraps to 4294967284, and the cast makes it -12. A
    // text without leading digits gives 0.
    quint32 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = value * 10u + quint32(text[i].unicode() - '0');
    if (negative)
        value = 0u - value;
    return int(value);
}

} // namespace

TqzIniFile::TqzIniFile(const QString& fileName) : m_fileName(fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) {
        m_bom = data.left(3);
        data.remove(0, 3);
    }
    // The first line end decides what added lines get. The test for a position above 0 keeps the
    // look at the preceding byte inside the data.
    const qsizetype firstLf = data.indexOf('\n');
    if (firstLf > 0 && data.at(firstLf - 1) == '\r')
        m_eol = "\r\n";
    // Text and line end together hold each byte read: "a\r\nb" gives "a" with "\r\n" and "b" with
    // an empty end. Data that ends in a line feed gives no extra empty line.
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype lf = data.indexOf('\n', pos);
        TLine line;
        if (lf < 0) {
            line.text = data.mid(pos);
            pos = data.size();
        } else {
            line.text = data.mid(pos, lf - pos);
            line.eol = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            pos = lf + 1;
        }
        bool ansi = false;
        // Decoded only for the flag; one line that is not UTF-8 marks the whole file as 8-bit.
        DecodeLine(line.text, &ansi);
        m_ansi = m_ansi || ansi;
        m_lines.append(line);
    }
}

QByteArray TqzIniFile::EncodeLine(const QString& text) const {
    // An 8-bit file keeps its code page wherever the line reads back the same in it.
    QByteArray bytes;
    // The read-back test catches 8-bit text whose bytes also form valid UTF-8: in code page 1252
    // "Ã©" is C3 A9, which DecodeLine would read as "é", so that line is written as UTF-8.
    if (m_ansi && StringToAnsi(text, bytes) && DecodeLine(bytes) == text)
        return bytes;
    return text.toUtf8();
}

TqzIniFile::TParsed TqzIniFile::Parse(const QByteArray& raw) {
    TParsed p;
    const QString line = DecodeLine(raw).trimmed();
    if (line.isEmpty() || line.front() == QLatin1Char(';') || line.front() == QLatin1Char('#'))
        return p;
    if (line.front() == QLatin1Char('[')) {
        // The first "]" closes the name and what follows is ignored; without one the rest of the
        // line is the name. "[ Main ] x" has close at 7, and the 6 characters between, trimmed,
        // give "Main".
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        p.kind = TKind::Section;
        p.name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
        return p;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return p;
    p.name = line.left(eq).trimmed();
    if (p.name.isEmpty())
        return p;
    p.kind = TKind::Key;
    // The first "=" splits, so "a=b=c" has the value "b=c". Trimming comes before the quotes are
    // removed, which lets a quoted value keep its inner blanks.
    p.value = StripQuotes(line.mid(eq + 1).trimmed());
    return p;
}

int TqzIniFile::FindSection(const QString& section) const {
    const QString wanted = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        const TParsed p = Parse(m_lines[i].text);
        if (p.kind == TKind::Section && SameName(p.name, wanted))
            return i;
    }
    return -1;
}

int TqzIniFile::SectionEnd(int header) const {
    for (int i = header + 1; i < m_lines.size(); ++i)
        if (Parse(m_lines[i].text).kind == TKind::Section)
            return i;
    return int(m_lines.size());
}

// Expects the index of a section header. With -1 it would search the lines above the first header,
// so callers test the result of FindSection first.
int TqzIniFile::FindKey(int header, const QString& key) const {
    const QString wanted = key.trimmed();
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const TParsed p = Parse(m_lines[i].text);
        if (p.kind == TKind::Key && SameName(p.name, wanted))
            return i;
    }
    return -1;
}

bool TqzIniFile::KeyExists(const QString& section, const QString& key) const {
    const int header = FindSection(section);
    return header >= 0 && FindKey(header, key) >= 0;
}

QString TqzIniFile::ReadString(const QString& section, const QString& key, const QString& def,
                               int maxLength) const {
    const int header = FindSection(section);
    const int line = header < 0 ? -1 : FindKey(header, key);
    const QString value = line < 0 ? def : Parse(m_lines[line].text).value;
    // The limit cuts def as well as a stored value; a negative one means no limit.
    return maxLength >= 0 ? value.left(maxLength) : value;
}

int TqzIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString text = ReadString(section, key, QString());
    // An empty text stands for a missing key and an empty value alike. A value without leading
    // digits, such as "abc", gives 0 and not def.
    return text.isEmpty() ? def : LeadingInteger(text);
}

QStringList TqzIniFile::Sections() const {
    QStringList result;
    for (const TLine& line : m_lines) {
        const TParsed p = Parse(line.text);
        if (p.kind == TKind::Section)
            result.append(p.name);
    }
    return result;
}

QStringList TqzIniFile::SectionKeys(const QString& section) const {
    QStringList result;
    const int header = FindSection(section);
    if (header < 0)
        return result;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const TParsed p = Parse(m_lines[i].text);
        if (p.kind == TKind::Key)
            result.append(p.name);
    }
    return result;
}

bool TqzIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString sec = section.trimmed();
    const QString name = key.trimmed();
    // Anything that would read back as a different structure is refused rather than written.
    if (sec.isEmpty() || name.isEmpty() || HasLineBreak(sec) || HasLineBreak(name) ||
        HasLineBreak(value) || sec.contains(QLatin1Char(']')) || name.contains(QLatin1Char('=')) ||
        name.front() == QLatin1Char('[') || name.front() == QLatin1Char(';') ||
        name.front() == QLatin1Char('#'))
        return false;

    int header = FindSection(sec);
    if (header >= 0) {
        const int line = FindKey(header, name);
        if (line >= 0) {
            // Keep the key as the file spells it.
            const TParsed p = Parse(m_lines[line].text);
            // Only the text is replaced; the line's own end stays. The value goes in as given, so
            // one that needs its outer blanks must come with its quotes.
            m_lines[line].text = EncodeLine(p.name + QLatin1Char('=') + value);
            return true;
        }
        // After the section's last key, so that comments and blanks that follow it stay put.
        int insertAt = header + 1;
        const int end = SectionEnd(header);
        for (int i = header + 1; i < end; ++i)
            if (Parse(m_lines[i].text).kind == TKind::Key)
                insertAt = i + 1;
        // A last line without a line end would otherwise run together with the new one.
        if (insertAt == m_lines.size() && !m_lines.isEmpty() && m_lines.last().eol.isEmpty())
            m_lines.last().eol = m_eol;
        m_lines.insert(insertAt, TLine{EncodeLine(name + QLatin1Char('=') + value), m_eol});
        return true;
    }

    if (!m_lines.isEmpty()) {
        if (m_lines.last().eol.isEmpty())
            m_lines.last().eol = m_eol;
        if (!m_lines.last().text.trimmed().isEmpty())
            m_lines.append(TLine{QByteArray(), m_eol});
    }
    m_lines.append(TLine{EncodeLine(QLatin1Char('[') + sec + QLatin1Char(']')), m_eol});
    m_lines.append(TLine{EncodeLine(name + QLatin1Char('=') + value), m_eol});
    return true;
}

void TqzIniFile::EraseSection(const QString& section) {
    // Indexes shift with each removal, so the search starts over. A pass removes at least the
    // header, which is what ends the loop. Comments above the next header go too.
    for (int header = FindSection(section); header >= 0; header = FindSection(section))
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + SectionEnd(header));
}

bool TqzIniFile::Save() {
    QFileInfo info(m_fileName);
    // The folder of the file a link points to, which is the one rewritten.
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : m_fileName);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    QByteArray data = m_bom;
    for (const TLine& line : m_lines)
        data += line.text + line.eol;
    // The user's settings are the user's alone.
    const bool inSettings =
        target.absolutePath() == QDir::cleanPath(UserAppDataRoot() + QStringLiteral("/OrvaneFlow"));
    // Private needs the file to lie directly in that folder; one in a subfolder counts as Usual.
    return SafeRewriteFile(m_fileName, data, nullptr,
                           inSettings ? TFileAccess::Private : TFileAccess::Usual);
}

QString GetIniFileName() {
    const QFileInfo exe(GetExeFileName());
    const QString name = exe.completeBaseName() + QStringLiteral(".ini");
    const QString beside = exe.absolutePath() + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside) || QFileInfo(exe.absolutePath()).isWritable())
        return beside;
    return GetUserIniFileName(QStringLiteral("OrvaneFlow"));
}

QString GetUserIniFileName(const QString& name) {
    const QFileInfo exe(GetExeFileName());
    return UserAppDataRoot() + QLatin1Char('/') + name + QLatin1Char('/') + exe.completeBaseName() +
           QStringLiteral(".ini");
}

QString ReadIniString(const QString& fileName, const QString& section, const QString& key,
                      const QString& def) {
    QMutexLocker locker(&IniLock());
    return TqzIniFile(fileName).ReadString(section, key, def);
}

int ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int def) {
    QMutexLocker locker(&IniLock());
    return TqzIniFile(fileName).ReadInteger(section, key, def);
}

bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def) {
    // True is a leading number other than 0, so "2" is true and "yes" false. The default travels
    // as 1 or 0.
    return ReadIniInteger(fileName, section, key, def ? 1 : 0) != 0;
}

bool WriteIniString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value) {
    // Held from reading to saving, so that two threads of the program cannot drop each other's
    // changes.
    QMutexLocker locker(&IniLock());
    TqzIniFile ini(fileName);
    return ini.WriteString(section, key, value) && ini.Save();
}

bool WriteIniInteger(const QString& fileName, const QString& section, const QString& key,
                     int value) {
    return WriteIniString(fileName, section, key, QString::number(value));
}

void ReadIniSections(const QString& fileName, QStringList& list) {
    QMutexLocker locker(&IniLock());
    list.append(TqzIniFile(fileName).Sections());
}

void ReadIniSectionKeys(const QString& fileName, const QString& section, QStringList& list) {
    QMutexLocker locker(&IniLock());
    list.append(TqzIniFile(fileName).SectionKeys(section));
}
