/*
 * Cuts script text into a flat list of tokens in one forward pass, closed by an Eof token.
 * Tokenize drives the pass and hands each comment that starts with '$' to Directive, which keeps a
 * stack of open conditional parts; the top of that stack decides whether the code that follows
 * becomes tokens. The stack and the set of defined names are local to one call, so nothing carries
 * over between scripts. The first error stops the pass: Fail stores its position and text, and the
 * error getters are meaningful only after Tokenize has returned false.
 */
#include "ScriptLexer.h"

// Returns false so that a caller can store the error and leave in one statement.
bool TScriptLexer::Fail(int line, int col, const QString& msg) {
    m_errLine = line;
    m_errCol = col;
    m_err = msg;
    return false;
}

bool TScriptLexer::Directive(const QString& body, int line, int col, std::vector<TCond>& conds,
                             QSet<QString>& defines) {
    const QString text = body.trimmed();
    qsizetype k = 0;
    while (k < text.size() && (text[k].isLetterOrNumber() || text[k] == QLatin1Char('_')))
        ++k;
    const QString name = text.left(k).toUpper();
    const QString arg = text.mid(k).trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    // Tells whether the code around this directive counts; with no open part it does.
    const bool active = conds.empty() || conds.back().active;
    if (name == QLatin1String("IFDEF") || name == QLatin1String("IFNDEF")) {
        // One comparison serves both forms: IFDEF holds when the name is defined, IFNDEF when it
        // is not.
        const bool holds = defines.contains(arg) == (name == QLatin1String("IFDEF"));
        // A part is pushed even inside skipped code, so that its {$ENDIF} pops the right entry.
        // There outer is false, which keeps its {$ELSE} part off as well.
        conds.push_back({active && holds, active, false, active && holds});
        return true;
    }
    if (name == QLatin1String("IF") || name == QLatin1String("IFOPT")) {
        // Expressions are not evaluated: the part is left out, its {$ELSE} part is kept.
        conds.push_back({false, active, false, false});
        return true;
    }
    if (name == QLatin1String("ELSE") || name == QLatin1String("ENDIF") ||
        name == QLatin1String("IFEND") || name == QLatin1String("ELSEIF")) {
        if (conds.empty())
            return Fail(line, col, QStringLiteral("Misplaced {$%1}").arg(name));
        TCond& top = conds.back();
        if (name == QLatin1String("ELSE")) {
            if (top.seenElse)
                return Fail(line, col, QStringLiteral("Misplaced {$ELSE}"));
            top.seenElse = true;
            // Only one part of an {$IFDEF} runs: the {$ELSE} part when the first did not.
            top.active = top.outer && !top.taken;
        } else if (name == QLatin1String("ELSEIF")) {
            // The condition is not evaluated, so this part is skipped. taken stays as it was, and
            // a later {$ELSE} still runs if the first part did not.
            top.active = false;
        } else {
            conds.pop_back();
        }
        return true;
    }
    // The conditional directives had to be handled above this test to keep the nesting right. From
    // here on, directives in skipped code have no effect, so an include there is no error.
    if (!active)
        return true;
    if (name == QLatin1String("DEFINE")) {
        if (!arg.isEmpty())
            defines.insert(arg);
    } else if (name == QLatin1String("UNDEF")) {
        defines.remove(arg);
    } else if (name == QLatin1String("I") || name == QLatin1String("INCLUDE")) {
        // "{$I+}" and "{$I-}" are the I/O check switch, not an include.
        if (!(text.size() == 2 && (text[1] == QLatin1Char('+') || text[1] == QLatin1Char('-'))))
            return Fail(line, col,
                        QStringLiteral("Include files ({$I}) are not supported in scripts"));
    }
    // Other directives (switches such as {$R+}, {$MODE ...}) change nothing here.
    return true;
}

static bool IsIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

static bool IsIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool TScriptLexer::Tokenize(const QString& text, std::vector<TToken>& out) {
    out.clear();
    // A first guess of one token for four characters saves regrowth; it is not a limit.
    out.reserve(size_t(text.size() / 4 + 16));
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype lineStart = 0;
    // Columns count from 1 and a tab is one column. lineStart is the index of the line's first
    // character, so newline must run for each line break or later positions drift.
    auto col = [&](qsizetype at) { return int(at - lineStart) + 1; };
    auto newline = [&](qsizetype at) {
        ++line;
        lineStart = at + 1;
    };

    std::vector<TCond> conds;
    QSet<QString> defines;
    while (i < n) {
        const QChar c = p[i];
        // Tested ahead of isSpace, which is also true for a line break and would skip it
        // uncounted.
        if (c == QLatin1Char('\n')) {
            newline(i);
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Comments: { }, (* *), //.
        if (c == QLatin1Char('{') ||
            (c == QLatin1Char('(') && i + 1 < n && p[i + 1] == QLatin1Char('*'))) {
            const bool brace = c == QLatin1Char('{');
            // The start is kept because the loop below moves line and lineStart; an unterminated
            // comment is reported where it opens.
            const int l0 = line, c0 = col(i);
            const qsizetype start = i;
            i += brace ? 1 : 2;
            bool closed = false;
            // Comments of one kind do not nest: the first closing mark ends the comment. The other
            // kind's marks inside it are plain text.
            while (i < n) {
                if (p[i] == QLatin1Char('\n'))
                    newline(i);
                if (brace && p[i] == QLatin1Char('}')) {
                    ++i;
                    closed = true;
                    break;
                }
                if (!brace && p[i] == QLatin1Char('*') && i + 1 < n &&
                    p[i + 1] == QLatin1Char(')')) {
                    i += 2;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed)
                return Fail(l0, c0, QStringLiteral("Unterminated comment"));
            const qsizetype open = brace ? 1 : 2;
            const qsizetype bodyStart = start + open;
            if (bodyStart < i && p[bodyStart] == QLatin1Char('$')) {
                // i stands after the closing mark, so the '$' and that mark are taken off the
                // length. For "{$I+}" at index 0, i is 5 and bodyStart 1, which leaves 5 - 1 - 1 -
                // 1 = 2 characters, "I+".
                const QString body(p + bodyStart + 1, i - bodyStart - 1 - open);
                if (!Directive(body, l0, c0, conds, defines))
                    return false;
            }
            continue;
        }
        // Code that conditional compilation leaves out: only its comments (which may hold
        // directives), strings (which may hold comment marks) and lines count.
        if (!conds.empty() && !conds.back().active) {
            if (c == QLatin1Char('\'')) {
                ++i;
                // Stops at the line end too, so a lone apostrophe in skipped text cannot swallow a
                // following {$ENDIF}.
                while (i < n && p[i] != QLatin1Char('\'') && p[i] != QLatin1Char('\n'))
                    ++i;
                if (i < n && p[i] == QLatin1Char('\''))
                    ++i;
                continue;
            }
            // A line comment is passed over whole, so a '{' in it does not open a comment.
            if (c == QLatin1Char('/') && i + 1 < n && p[i + 1] == QLatin1Char('/')) {
                while (i < n && p[i] != QLatin1Char('\n'))
                    ++i;
                continue;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && p[i + 1] == QLatin1Char('/')) {
            // The line break itself is left for the main loop, which counts it.
            while (i < n && p[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }

        TToken t;
        // The position is taken before any character is consumed, so a token's errors point at its
        // start.
        t.line = line;
        t.col = col(i);
        if (IsIdentStart(c)) {
            qsizetype s = i;
            while (i < n && IsIdentPart(p[i]))
                ++i;
            // Reserved words come out as Ident as well; whoever reads the tokens tells them apart,
            // with the help of lower.
            t.kind = TTok::Ident;
            t.text = QString(p + s, i - s);
            t.lower = t.text.toLower();
            out.push_back(std::move(t));
            continue;
        }
        // %1010 binary and &17 octal numbers.
        if ((c == QLatin1Char('%') || c == QLatin1Char('&')) && i + 1 < n &&
            p[i + 1].unicode() >= '0' &&
            p[i + 1].unicode() <= (c == QLatin1Char('%') ? '1' : '7')) {
            const int base = c == QLatin1Char('%') ? 2 : 8;
            const qsizetype s = ++i;
            while (i < n && p[i].unicode() >= '0' && p[i].unicode() < '0' + base)
                ++i;
            bool ok = false;
            // The value is read unsigned and its bits are kept in a signed field. More than 64
            // bits make ok false.
            t.ival = qint64(QString(p + s, i - s).toULongLong(&ok, base));
            // A letter or a digit too large for the base may not follow directly: %102 is an
            // error, not %10 and then 2.
            if (!ok || (i < n && p[i].isLetterOrNumber()))
                return Fail(t.line, t.col, QStringLiteral("Invalid number"));
            t.kind = TTok::Int;
            t.sym = t.ival < 0 ? UnsignedLiteral : 0;
            out.push_back(std::move(t));
            continue;
        }
        if (c.isDigit() || (c == QLatin1Char('$') && i + 1 < n && isxdigit(p[i + 1].unicode()))) {
            qsizetype s = i;
            if (c == QLatin1Char('$')) {
                ++i;
                while (i < n && p[i].unicode() < 128 && isxdigit(p[i].unicode()))
                    ++i;
                bool ok = false;
                // $FFFFFFFFFFFFFFFF fits 64 bits and is stored as -1, with sym marking it as
                // unsigned.
                t.ival = qint64(QString(p + s + 1, i - s - 1).toULongLong(&ok, 16));
                if (!ok)
                    return Fail(t.line, t.col, QStringLiteral("Invalid number"));
                t.kind = TTok::Int;
                t.sym = t.ival < 0 ? UnsignedLiteral : 0; // past High(Int64): a UInt64
                out.push_back(std::move(t));
                continue;
            }
            while (i < n && p[i].isDigit())
                ++i;
            bool isFloat = false;
            // "1..5" is a range, not a float.
            if (i + 1 < n && p[i] == QLatin1Char('.') && p[i + 1].isDigit()) {
                isFloat = true;
                ++i;
                while (i < n && p[i].isDigit())
                    ++i;
            }
            if (i < n && (p[i] == QLatin1Char('e') || p[i] == QLatin1Char('E'))) {
                qsizetype j = i + 1;
                if (j < n && (p[j] == QLatin1Char('+') || p[j] == QLatin1Char('-')))
                    ++j;
                // The 'e' belongs to the number only if a digit follows, after an optional sign.
                // Otherwise i stays before it and the letter starts the next token: "2else" gives
                // 2 and else.
                if (j < n && p[j].isDigit()) {
                    isFloat = true;
                    i = j;
                    while (i < n && p[i].isDigit())
                        ++i;
                }
            }
            const QString num(p + s, i - s);
            bool ok = false;
            if (isFloat) {
                t.kind = TTok::Float;
                t.fval = num.toDouble(&ok);
                t.text = num; // a Currency takes its digits from the text, exactly
            } else {
                t.kind = TTok::Int;
                t.ival = num.toLongLong(&ok);
                if (!ok) { // past Int64: a UInt64 literal while it fits, else a real
                    // 9223372036854775808 fails as Int64 but fits here; it is stored as the lowest
                    // Int64 with the unsigned mark. Above 18446744073709551615 this fails too and
                    // the literal becomes a Float.
                    t.ival = qint64(num.toULongLong(&ok));
                    t.sym = UnsignedLiteral;
                }
                if (!ok) {
                    t.kind = TTok::Float;
                    t.sym = 0;
                    t.fval = num.toDouble(&ok);
                    t.text = num;
                }
            }
            if (!ok)
                return Fail(t.line, t.col, QStringLiteral("Invalid number"));
            out.push_back(std::move(t));
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            QString value;
            // Quoted parts and character codes join while they touch: 'It''s'#33 is one token with
            // the value It's!. A space between them starts a new token.
            while (i < n && (p[i] == QLatin1Char('\'') || p[i] == QLatin1Char('#'))) {
                if (p[i] == QLatin1Char('\'')) {
                    ++i;
                    bool closed = false;
                    while (i < n) {
                        if (p[i] == QLatin1Char('\'')) {
                            if (i + 1 < n && p[i + 1] == QLatin1Char('\'')) {
                                value += QLatin1Char('\'');
                                i += 2;
                                continue;
                            }
                            ++i;
                            closed = true;
                            break;
                        }
                        // A quoted part has to close on its own line.
                        if (p[i] == QLatin1Char('\n'))
                            break;
                        value += p[i++];
                    }
                    if (!closed)
                        return Fail(t.line, t.col, QStringLiteral("Unterminated string"));
                } else {
                    ++i;
                    qsizetype s = i;
                    bool ok = false;
                    uint code = 0;
                    if (i < n && p[i] == QLatin1Char('$')) {
                        ++i;
                        s = i;
                        while (i < n && p[i].unicode() < 128 && isxdigit(p[i].unicode()))
                            ++i;
                        code = QString(p + s, i - s).toUInt(&ok, 16);
                    } else {
                        while (i < n && p[i].isDigit())
                            ++i;
                        code = QString(p + s, i - s).toUInt(&ok, 10);
                    }
                    // A '#' without digits leaves ok false, since an empty string is no number.
                    // One code makes one UTF-16 unit, hence the upper limit.
                    if (!ok || code > 0xFFFF)
                        return Fail(t.line, t.col, QStringLiteral("Invalid character code"));
                    value += QChar(char16_t(code));
                }
            }
            t.kind = TTok::Str;
            t.text = value;
            out.push_back(std::move(t));
            continue;
        }
        t.kind = TTok::Sym;
        // At the end of the text d is a null character, which matches none of the pairs.
        const QChar d = i + 1 < n ? p[i + 1] : QChar();
        // The pairs are tried before the single character, so ":=" is never split. The accepted
        // single characters are ASCII and stay below 256, where the pair codes begin.
        int sym = c.unicode();
        int len = 1;
        if (c == QLatin1Char(':') && d == QLatin1Char('=')) {
            sym = symAssign;
            len = 2;
        } else if (c == QLatin1Char('.') && d == QLatin1Char('.')) {
            sym = symRange;
            len = 2;
        } else if (c == QLatin1Char('<') && d == QLatin1Char('=')) {
            sym = symLE;
            len = 2;
        } else if (c == QLatin1Char('>') && d == QLatin1Char('=')) {
            sym = symGE;
            len = 2;
        } else if (c == QLatin1Char('<') && d == QLatin1Char('>')) {
            sym = symNE;
            len = 2;
        } else if (!QStringLiteral("+-*/=<>()[];:,.^@").contains(c)) {
            return Fail(t.line, t.col, QStringLiteral("Invalid character '%1'").arg(QString(c)));
        }
        t.sym = sym;
        i += len;
        out.push_back(std::move(t));
    }
    // An open part is found only when the text runs out, so the error stands at the end of the
    // text.
    if (!conds.empty())
        return Fail(line, col(i), QStringLiteral("Missing {$ENDIF}"));
    // The closing token carries the end position, so an error about missing code has a place to
    // point at.
    TToken eof;
    eof.kind = TTok::Eof;
    eof.line = line;
    eof.col = col(i);
    out.push_back(std::move(eof));
    return true;
}
