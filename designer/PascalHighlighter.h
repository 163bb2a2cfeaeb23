#pragma once

// Colours Pascal text as it is typed: reserved words, numbers, strings ('...' and #nn
// characters), and the three kinds of comment ({...}, (*...*) and //...), comments and
// strings taking precedence over what they hold. Multi-line comments carry over lines.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TPascalHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    enum TTokenKind { tkText, tkKeyword, tkNumber, tkString, tkComment };

    explicit TPascalHighlighter(QTextDocument* document);

    static bool IsKeyword(const QString& word);
    // The kind of every character of one line, given the state the line before ended in
    // (0 none, 1 inside {...}, 2 inside (*...*)); answers the state this line ends in.
    static int Scan(const QString& line, int state, QList<TTokenKind>& kinds);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_formats[5];
};
