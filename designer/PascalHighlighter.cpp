/*
 * Colours Pascal source one line at a time. highlightBlock gives Scan the line and the state left
 * by the block before; Scan assigns a token kind to each character, and runs of equal kind are
 * then formatted from m_formats. The state is 0 in code, 1 inside a { comment and 2 inside a (*
 * comment. Qt goes on to the next block when a block's stored state changes, so opening a comment
 * recolours the lines below it.
 */
#include "PascalHighlighter.h"

#include "platform/script/ScriptCompiler.h"

TPascalHighlighter::TPascalHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    // tkText gets no format here, and highlightBlock skips that kind.
    m_formats[tkKeyword].setFontWeight(QFont::Bold);
    m_formats[tkKeyword].setForeground(QColor(0x00, 0x00, 0x80));
    m_formats[tkNumber].setForeground(QColor(0x00, 0x00, 0xFF));
    m_formats[tkString].setForeground(QColor(0x80, 0x00, 0x80));
    m_formats[tkComment].setForeground(QColor(0x00, 0x80, 0x00));
    m_formats[tkComment].setFontItalic(true);
}

bool TPascalHighlighter::IsKeyword(const QString& word) {
    // The words the script engine reserves, and the constants that read like them.
    const QString lower = word.toLower();
    return IsScriptReservedWord(lower) || lower == QLatin1String("true") ||
           lower == QLatin1String("false");
}

// Returns the state for the next line. For "x { a" that is 1; a next line "b } y" then has its
// closer at index 2, so characters 0 to 2 become comment and scanning resumes as code at 3.
int TPascalHighlighter::Scan(const QString& line, int state, QList<TTokenKind>& kinds) {
    const int n = int(line.size());
    kinds = QList<TTokenKind>(n, tkText);
    int i = 0;
    // The range excludes its end and is cut off at the line's length, because an unclosed string
    // asks for one character too many.
    auto mark = [&](int from, int to, TTokenKind kind) {
        for (int k = from; k < to && k < n; ++k)
            kinds[k] = kind;
    };
    while (i < n) {
        if (state == 1 || state == 2) {
            // Only the matching closer ends a comment: a } inside (* is plain comment text, and
            // openers inside a comment are not counted.
            const QString closer = state == 1 ? QStringLiteral("}") : QStringLiteral("*)");
            const qsizetype end = line.indexOf(closer, i);
            if (end < 0) {
                mark(i, n, tkComment);
                return state;
            }
            mark(i, int(end + closer.size()), tkComment);
            i = int(end + closer.size());
            state = 0;
            continue;
        }
        const QChar c = line.at(i);
        if (c == QLatin1Char('{')) {
            state = 1;
            mark(i, i + 1, tkComment);
            ++i;
        } else if (c == QLatin1Char('(') && i + 1 < n && line.at(i + 1) == QLatin1Char('*')) {
            state = 2;
            mark(i, i + 2, tkComment);
            // Steps over both characters, so the star in "(*)" cannot also serve as the start of
            // the closer.
            i += 2;
        } else if (c == QLatin1Char('/') && i + 1 < n && line.at(i + 1) == QLatin1Char('/')) {
            mark(i, n, tkComment);
            return 0;
        } else if (c == QLatin1Char('\'')) {
            // For 'it''s' the pair at 3 and 4 is skipped, the quote at 6 ends the loop, and 0 to 6
            // are marked. An unclosed string is coloured to the end of the line and does not carry
            // over to the next.
            int j = i + 1;
            // '' inside a string is one quote.
            while (j < n) {
                if (line.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && line.at(j + 1) == QLatin1Char('\''))
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            mark(i, j + 1, tkString);
            i = j + 1;
        } else if (c == QLatin1Char('#') && i + 1 < n &&
                   (line.at(i + 1).isDigit() || line.at(i + 1) == QLatin1Char('$'))) {
            // Character codes such as #13 or #$0D are coloured like strings; letters are accepted
            // for the hexadecimal digits.
            int j = i + 2;
            while (j < n && line.at(j).isLetterOrNumber())
                ++j;
            mark(i, j, tkString);
            i = j;
        } else if (c.isDigit() ||
                   (c == QLatin1Char('$') && i + 1 < n &&
                    QStringLiteral("0123456789abcdefABCDEF").contains(line.at(i + 1)))) {
            // Taking letters and dots as well keeps 3.14, 1e5 and $FF in one piece.
            int j = i + 1;
            while (j < n && (line.at(j).isLetterOrNumber() || line.at(j) == QLatin1Char('.')))
                ++j;
            mark(i, j, tkNumber);
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // Consuming the whole word keeps the digit in x1 from being coloured as a number.
            int j = i + 1;
            while (j < n && (line.at(j).isLetterOrNumber() || line.at(j) == QLatin1Char('_')))
                ++j;
            if (IsKeyword(line.mid(i, j - i)))
                mark(i, j, tkKeyword);
            i = j;
        } else {
            ++i;
        }
    }
    return state;
}

void TPascalHighlighter::highlightBlock(const QString& text) {
    QList<TTokenKind> kinds;
    // Qt answers -1 when there is no previous block, which is raised to 0, plain code.
    const int state = Scan(text, qMax(0, previousBlockState()), kinds);
    setCurrentBlockState(state);
    int start = 0;
    // Runs one step past the last character to flush the final run; the size test comes first so
    // that kinds is not read out of range. An empty line skips the loop.
    for (int i = 1; i <= kinds.size(); ++i)
        if (i == kinds.size() || kinds.at(i) != kinds.at(start)) {
            if (kinds.at(start) != tkText)
                setFormat(start, i - start, m_formats[kinds.at(start)]);
            start = i;
        }
}
