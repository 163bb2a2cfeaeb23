/*
 * Looks translations up in a list of "Id=Text" lines and adds each text it cannot find. m_strings
 * keeps the lines in file order and m_index maps a name to its line, so both change together under
 * m_lock. Reindex and SetValue take no lock themselves: their callers hold it, and locking again
 * would deadlock. Loading replaces all lines at once; saving works on a copy, so the lock is not
 * held while the file is written.
 */
#include "qzTranslatorStrings.h"

#include "qzFileUtils.h"
#include "qzIniUtils.h"
#include "qzInteraction.h"
#include "qzStringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

const QString LineBreakCode = QStringLiteral("#13#10");
const QString LineBreak = QStringLiteral("\r\n");

// Empty for a line without "=" or one that starts with it; Reindex leaves such lines out of the
// index.
QString NameOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

} // namespace

TqzTranslateEngineStrings::TqzTranslateEngineStrings(QObject* owner) : TqzTranslateEngine(owner) {}

QString TqzTranslateEngineStrings::EncodeLineBreaks(const QString& text) {
    QString s = text;
    // The pair goes first, or CR LF would turn into two codes. A lone CR or LF gets the same code,
    // so decoding gives CR LF for it.
    s.replace(LineBreak, LineBreakCode);
    s.replace(QLatin1Char('\n'), LineBreakCode);
    s.replace(QLatin1Char('\r'), LineBreakCode);
    return s;
}

QString TqzTranslateEngineStrings::DecodeLineBreaks(const QString& text) {
    QString s = text;
    return s.replace(LineBreakCode, LineBreak);
}

void TqzTranslateEngineStrings::Reindex() {
    m_index.clear();
    for (int i = 0; i < m_strings.size(); ++i) {
        const QString name = NameOf(m_strings[i]);
        if (!name.isEmpty() && !m_index.contains(name))
            m_index.insert(name, i);
    }
}

void TqzTranslateEngineStrings::SetValue(const QString& name, const QString& value) {
    const QString line = name + QLatin1Char('=') + value;
    const auto it = m_index.constFind(name);
    if (it != m_index.constEnd()) {
        m_strings[*it] = line;
    } else {
        m_index.insert(name, int(m_strings.size()));
        m_strings.append(line);
    }
}

void TqzTranslateEngineStrings::Translate(qint32 id, const QString& def, QString& result) {
    const QString name = QString::number(id);
    {
        QMutexLocker locker(&m_lock);
        // Language files also write the identifier unsigned; both forms name the same text.
        auto it = m_index.constFind(name);
        // Remembers which form matched, since its length tells where the text starts: id -2 is
        // tried as "-2", then as "4294967294", whose text begins at position 11.
        QString found = name;
        if (it == m_index.constEnd() && id < 0) {
            found = QString::number(quint32(id));
            it = m_index.constFind(found);
        }
        if (it != m_index.constEnd()) {
            const QString& line = m_strings[*it];
            result = DecodeLineBreaks(line.mid(found.size() + 1));
        } else {
            result.clear();
        }
        // An empty text counts as missing, so a line "5=" is filled in below.
        if (!result.isEmpty())
            return;
    }
    result = def;
    if (m_onTheFly) {
        // Asked outside the lock: the question runs in the main thread, which may translate.
        QString answer = def;
        if (Interaction().InputQuery(QStringLiteral("Translate"), QStringLiteral("Translate this:"),
                                     answer))
            result = answer;
    }
    // The lock was released meanwhile, so another thread may have added this name; SetValue looks
    // again and replaces that line instead of adding a second.
    QMutexLocker locker(&m_lock);
    SetValue(name, EncodeLineBreaks(result));
    m_newStrings = true;
}

QStringList TqzTranslateEngineStrings::Strings() const {
    QMutexLocker locker(&m_lock);
    return m_strings;
}

void TqzTranslateEngineStrings::SetStrings(const QStringList& lines) {
    QMutexLocker locker(&m_lock);
    m_strings = lines;
    Reindex();
}

bool TqzTranslateEngineStrings::NewStrings() const {
    QMutexLocker locker(&m_lock);
    return m_newStrings;
}

void TqzTranslateEngineStrings::SetNewStrings(bool value) {
    QMutexLocker locker(&m_lock);
    m_newStrings = value;
}

bool TqzTranslateEngineStrings::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // Files written by the Windows builds are 8-bit; ours are UTF-8.
    QString text = DecodeStoredText(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A final line break leaves an empty piece after the split; kept, it would add a blank line at
    // every load and save.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SetStrings(lines);
    return true;
}

bool TqzTranslateEngineStrings::SaveToFile(const QString& fileName, QString* why) const {
    QByteArray data;
    for (const QString& line : Strings())
        data += line.toUtf8() + "\r\n";
    return SafeRewriteFile(fileName, data, why);
}
