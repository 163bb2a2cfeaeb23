/*
 * Edits a text file by finding a text and replacing it, inserting around it or deleting it.
 * Execute expands the settings, reads the file into lines with its encoding, passes them to
 * ReplaceInLines and writes the file back if something was found. The plain search works inside
 * one line at a time, while the regular expression runs over the lines joined into one text, which
 * is split again afterwards.
 */
#include "ActionReplaceText.h"

#include "FileActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QRegularExpression>

namespace {

// Indexed by TReplaceMode, like ModeNames below: both tables must keep the order and number of the
// enumerators.
const char* const StatusWords[] = {"Replaced", "Inserted before", "Inserted after",
                                   "Inserted between", "Deleted"};
const char* const ModeNames[] = {"Replace", "Insert before", "Insert after", "Insert between",
                                 "Delete"};

// Lower case that keeps every length, so that positions in it are positions in the line.
QString LowerKeepingLength(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

// Changes each line in place, going from match to match. Matches are looked up in t, a copy in
// lower case when case is ignored, and the cuts are made at the same positions in line, which
// keeps its own case.
int ReplacePlain(QStringList& lines, QString find, const QString& replace, QString endText,
                 TReplaceMode mode, bool caseInsensitive, QString& status) {
    // An empty text is found at every position; deleting it, for one, would leave next where it
    // was and the loop would not end.
    if (find.isEmpty())
        return 0;
    if (caseInsensitive) {
        find = LowerKeepingLength(find);
        endText = LowerKeepingLength(endText);
    }
    const qsizetype lenF = find.size();
    const qsizetype lenR = replace.size();
    auto searched = [&](const QString& line) {
        return caseInsensitive ? LowerKeepingLength(line) : line;
    };
    int count = 0;
    for (QString& line : lines) {
        QString t = searched(line);
        qsizetype p = t.indexOf(find);
        while (p >= 0) {
            qsizetype next = p;
            switch (mode) {
            case rmReplace:
                line = line.left(p) + replace + line.mid(p + lenF);
                // Goes on behind the new text, so that a replacement containing the searched text
                // is not replaced again. With X replaced by XX in aXbX, p is 1, the line becomes
                // aXXbX, next is 3 and the second match is at 4.
                next = p + lenR;
                break;
            case rmInsertBefore:
                line = line.left(p) + replace + line.mid(p);
                // Skips the inserted text and the match itself, which would otherwise be found
                // again without end.
                next = p + lenR + lenF;
                break;
            case rmInsertAfter:
                line = line.left(p + lenF) + replace + line.mid(p + lenF);
                next = p + lenF + lenR;
                break;
            case rmBetween: {
                // Counted also without an end text after it; the line then stays as it is.
                const qsizetype q = t.indexOf(endText, p + lenF);
                // Both markers stay and what lies between them is exchanged. In [old] with find [,
                // end text ] and replacement new, p is 0 and q is 4; the line becomes [new] and
                // next is 4.
                if (q >= 0) {
                    line = line.left(p + lenF) + replace + line.mid(q);
                    next = p + lenF + lenR;
                } else {
                    next = p + lenF;
                }
                break;
            }
            case rmDelete:
                line = line.left(p) + line.mid(p + lenF);
                // The text behind the cut has moved up to p. A match formed with characters before
                // p is not seen: deleting ab from aabb leaves ab.
                next = p;
                break;
            }
            ++count;
            status = QString::fromLatin1(StatusWords[mode]);
            // The line has changed, so the searched copy is made anew to keep its positions equal.
            t = searched(line);
            p = t.indexOf(find, next);
        }
    }
    return count;
}

// Builds a new text from the unmatched stretches and what the mode makes of each match, then
// splits it into lines. The lines stay untouched when nothing matches or the expression is
// invalid.
int ReplaceRegExpr(QStringList& lines, const QString& find, const QString& replace,
                   TReplaceMode mode, bool caseInsensitive, QString& status) {
    // "." takes line breaks too: matches may span lines.
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression re(find, options);
    if (!re.isValid())
        throw Exception(re.errorString());
    // Each line, the last one too, ends in CR LF here, so an expression that spans lines meets
    // both characters.
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QString out;
    qsizetype position = 0;
    int count = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies what lies between the previous match and this one; position is the end of the
        // part of text already dealt with.
        out += QStringView(text).mid(position, m.capturedStart() - position);
        switch (mode) {
        case rmReplace:
            // Inserted literally: group references such as \1 in the replacement are not expanded.
            out += replace;
            break;
        case rmInsertBefore:
            out += replace + m.captured();
            break;
        case rmInsertAfter:
            out += m.captured() + replace;
            break;
        case rmBetween: // refused before
        case rmDelete:
            break;
        }
        position = m.capturedEnd();
        ++count;
        status = QString::fromLatin1(StatusWords[mode]);
    }
    if (count == 0)
        return 0;
    out += QStringView(text).mid(position);
    // Split again as a file's lines are split.
    QStringList result;
    qsizetype start = 0;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // CR LF counts as one break, a lone CR or LF as one too. So breaks that come from the
        // replacement make new lines, and deleting a CR LF joins two.
        result << out.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && out.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A text that ends in a break gives no extra empty line.
    if (start < n)
        result << out.mid(start);
    lines = result;
    return count;
}

} // namespace

int ReplaceInLines(QStringList& lines, const QString& find, const QString& replace,
                   const QString& endText, TReplaceMode mode, bool caseInsensitive, bool regExpr,
                   QString& status) {
    // The end text matters to the plain search alone.
    if (regExpr)
        return ReplaceRegExpr(lines, find, replace, mode, caseInsensitive, status);
    return ReplacePlain(lines, find, replace, endText, mode, caseInsensitive, status);
}

TReplaceTextAction::TReplaceTextAction(QObject* owner) : TFlowAction(owner) {}

void TReplaceTextAction::Execute() {
    // A stored combination the editor refuses; the file is left alone.
    if (m_findWithRegExpr && m_replaceMode == rmBetween)
        throw Exception(ActionText("Insert Between is not supported with regular expression."));
    TFlowProject* project = GetProject();
    const QString replace = project->ReplaceVariables(m_replaceText);
    const QString find = project->ReplaceVariables(m_findText);
    const QString endText = project->ReplaceVariables(m_endText);
    const QString fileName = project->ReplaceVariables(m_fileName);
    TTextEncoding encoding;
    QStringList lines = ReadTextLines(fileName, &encoding);
    QString status;
    const int count = ReplaceInLines(lines, find, replace, endText, m_replaceMode,
                                     m_caseInsensitive, m_findWithRegExpr, status);
    // With no match the file is not written at all; the run then fails or just logs a count of 0,
    // depending on the setting.
    if (count > 0) {
        // Written back as it was read, so that what was not replaced keeps its bytes.
        QByteArray bytes;
        if (!TextLinesBytes(lines, encoding, bytes))
            throw Exception(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(fileName, ActionText("The new text has characters that "
                                                          "the file's 8-bit encoding lacks.")));
        RewriteTextFile(fileName, bytes);
    } else if (m_breakOnNothingReplaced)
        throw Exception(ActionText("Nothing replaced."));
    LogExecuted(this, ActionText("%d occurence(s) found. %s.", {count, status}));
}

QString TReplaceTextAction::GetCaption() const {
    return QStringLiteral("Replace text");
}
QString TReplaceTextAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TReplaceTextAction::GetHint() const {
    return QStringLiteral("Replace text in the selected file.");
}
QString TReplaceTextAction::GetDescription() const {
    // The mode is shown by its name from ModeNames, the texts as entered.
    return DescriptionWith(
        this, {ActionText("File %s", {m_fileName}), ActionText("Find %s", {m_findText}),
               ActionText("Replace with %s", {m_replaceText}),
               ActionText("Replace mode %s", {QString::fromLatin1(ModeNames[m_replaceMode])})});
}
