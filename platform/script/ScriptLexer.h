#pragma once

// Tokens of the script language: identifiers (case ignored), numbers, string literals
// (quoted parts and #nn character codes run together), symbols; three kinds of comments.

#include <QSet>
#include <QString>

#include <vector>

enum class TTok : quint8 { Eof, Ident, Int, Float, Str, Sym };

// Two-character symbols get one code each; others are the character itself.
enum TSymCode : int {
    symAssign = 256, // :=
    symRange,        // ..
    symLE,           // <=
    symGE,           // >=
    symNE,           // <>
};

// TToken::sym of a whole-number literal above High(Int64): its bits are a UInt64.
constexpr int UnsignedLiteral = 1;

struct TToken {
    TTok kind = TTok::Eof;
    int sym = 0;
    int line = 1;
    int col = 1;
    qint64 ival = 0;
    double fval = 0;
    QString text;  // identifier as written, or the string literal's value
    QString lower; // identifier in lower case
};

class TScriptLexer {
public:
    // Fails with the position and message of the first bad character or unterminated
    // literal or comment.
    bool Tokenize(const QString& text, std::vector<TToken>& out);
    int ErrorLine() const { return m_errLine; }
    int ErrorCol() const { return m_errCol; }
    const QString& ErrorText() const { return m_err; }

private:
    // A part of conditional compilation: whether its code counts, whether the code around it
    // counts, and whether its {$ELSE} was seen.
    struct TCond {
        bool active;
        bool outer;
        bool seenElse;
        bool taken = false;
    };
    bool Fail(int line, int col, const QString& msg);
    bool Directive(const QString& body, int line, int col, std::vector<TCond>& conds,
                   QSet<QString>& defines);
    int m_errLine = 0;
    int m_errCol = 0;
    QString m_err;
};
