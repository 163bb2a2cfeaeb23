// The text form: its formatter and its parser, and the number and string formats the writer
// uses.

#include "qzComponentStream.h"
#include "qzComponentStreamInternal.h"

#include "core/qzStringUtils.h"

#include <QHash>

#include <cmath>
#include <iterator>
#include <type_traits>

using namespace ComponentStreamInternal;

namespace {

constexpr int LineLength = 64;   // characters of a string on one line
constexpr int BytesPerLine = 32; // bytes of a binary value on one line
// The parser refuses a line of this many characters or more. It does not read through a buffer of
// this size.
constexpr int ReadBufferSize = 4096;

// ---------------------------------------------------------------- formatting

class TTextFormatter {
public:
    // The methods append here and never go back. Object writes a whole tree, while Header,
    // Property and End can be called one by one, as TTextWriter does; sharing them is what keeps
    // the two outputs the same.
    QString Out;

    // Properties must come before children: once the parser has met a nested object it accepts
    // further objects or "end", but no property.
    void Object(const TTextObject& o, int level) {
        Header(o.Keyword, o.Name, o.ClassName, o.HasPosition, o.Position, level);
        for (const TTextProperty& p : o.Properties)
            Property(p, level + 1);
        for (const TTextObject& child : o.Children)
            Object(child, level + 1);
        End(level);
    }

    // A template so that the class name can be a QString from a tree or a Latin-1 view of a C
    // string, without a conversion. An unnamed object gets its class alone, as in "object
    // TFlowProject".
    template <class TClassName>
    void Header(QStringView keyword, const QString& name, const TClassName& className,
                bool hasPosition, qint64 position, int level) {
        Indent(level);
        Out += keyword;
        Out += QLatin1Char(' ');
        if (!name.isEmpty()) {
            Out += name;
            Out += QLatin1String(": ");
        }
        Out += className;
        if (hasPosition)
            Out += QStringLiteral(" [%1]").arg(position);
        Out += QLatin1String("\r\n");
    }

    void End(int level) {
        Indent(level);
        Out += QLatin1String("end\r\n");
    }

    void Property(const TTextProperty& p, int level) {
        Indent(level);
        Out += p.Name;
        Out += QLatin1String(" = ");
        Value(p.Value, level);
        Out += QLatin1String("\r\n");
    }

    void Value(const TTextValue& v, int level) {
        switch (v.Kind) {
        case TValueKind::Integer:
            Out += QString::number(v.Int);
            break;
        case TValueKind::Float:
            Out += StreamFloatText(v.Float);
            break;
        case TValueKind::Single:
            // The letter after the number carries the kind through the text: 1.5 as a single is
            // 1.5s, as currency 1.5c, as a date 1.5d. The parser turns it back into the value's
            // kind.
            Out += StreamGeneralFloat(v.Float) + QLatin1Char('s');
            break;
        case TValueKind::Currency:
            Out += StreamGeneralFloat(v.Float) + QLatin1Char('c');
            break;
        case TValueKind::Date:
            Out += StreamGeneralFloat(v.Float) + QLatin1Char('d');
            break;
        case TValueKind::String:
            String(v.Text, level);
            break;
        case TValueKind::Ident:
            Out += v.Text;
            break;
        case TValueKind::Set:
            Out += QLatin1Char('[') + v.Names.join(QLatin1String(", ")) + QLatin1Char(']');
            break;
        case TValueKind::List:
            Out += QLatin1Char('(');
            // Items are set apart by line breaks, not commas, and the closing bracket follows the
            // last one directly. An empty list is "()".
            for (const TTextValue& item : v.Items) {
                NewLine(level + 1);
                Value(item, level + 1);
            }
            Out += QLatin1Char(')');
            break;
        case TValueKind::Collection:
            Out += QLatin1Char('<');
            for (const TTextItem& item : v.CollectionItems) {
                NewLine(level + 1);
                Out += QLatin1String("item");
                if (item.HasOrder)
                    Out += QStringLiteral(" [%1]").arg(item.Order);
                Out += QLatin1String("\r\n");
                for (const TTextProperty& p : item.Properties)
                    Property(p, level + 2);
                Indent(level + 1);
                // No line break here: either the next item brings its own or ">" closes the
                // collection on this line.
                Out += QLatin1String("end");
            }
            Out += QLatin1Char('>');
            break;
        case TValueKind::Binary:
            Binary(v.Bytes, level);
            break;
        }
    }

    // Runs of printable ASCII in quotes, everything else as #n; at most 64 characters of the
    // string a line, continued with " +"; a string longer than that starts on its own line.
    void String(const QString& s, int level) {
        const qsizetype length = s.size();
        if (length == 0) {
            // The quotes are needed even for no text, since the parser finds no value after "="
            // otherwise.
            Out += QLatin1String("''");
            return;
        }
        const int inner = level + 1;
        if (length > LineLength)
            NewLine(inner);
        // The quote counts as not plain, so it is written by its code and never doubled: it's
        // becomes 'it'#39's'. The pieces stand side by side, and the parser joins them into one
        // string.
        auto plain = [](QChar c) {
            return c.unicode() >= 32 && c.unicode() <= 127 && c != QLatin1Char('\'');
        };
        // i is the next character to write and k the first one on the current line. The limit
        // counts characters of the value, not of the output, so #228 counts as one.
        qsizetype i = 0, k = 0;
        do {
            bool lineBreak = false;
            if (plain(s.at(i))) {
                const qsizetype j = i;
                do
                    ++i;
                while (i < length && plain(s.at(i)) && i - k < LineLength);
                // With 70 plain characters the first run stops at i = 64 and asks for a break; k
                // then becomes 64 and the remaining 6 go on the next line.
                if (i - k >= LineLength)
                    lineBreak = true;
                Out += QLatin1Char('\'');
                Out += QStringView(s).mid(j, i - j);
                Out += QLatin1Char('\'');
            } else {
                Out += QLatin1Char('#');
                Out += QString::number(s.at(i).unicode());
                ++i;
                if (i - k >= LineLength)
                    lineBreak = true;
            }
            // The second condition keeps a string that ends exactly at the limit from getting a "
            // +" with nothing after it.
            if (lineBreak && i < length) {
                Out += QLatin1String(" +");
                NewLine(inner);
                k = i;
            }
        } while (i < length);
    }

    void Binary(const QByteArray& bytes, int level) {
        Out += QLatin1Char('{');
        // Up to 31 bytes stay on the property's line. From 32 on, each row starts on a new line:
        // 40 bytes give one row of 32 and one of 8.
        const bool multiLine = bytes.size() >= BytesPerLine;
        for (qsizetype at = 0; at < bytes.size(); at += BytesPerLine) {
            if (multiLine)
                NewLine(level + 1);
            Out += QString::fromLatin1(bytes.mid(at, BytesPerLine).toHex().toUpper());
        }
        Out += QLatin1Char('}');
    }

private:
    void Indent(int level) { Out.resize(Out.size() + level * 2, QLatin1Char(' ')); }
    void NewLine(int level) {
        Out += QLatin1String("\r\n");
        Indent(level);
    }
};

// ---------------------------------------------------------------- parsing

// Characters of the text: QChar for a decoded text, char for stored bytes that are plain ASCII
// (read in place, without a decoded copy; every character then means what it means decoded).
inline ushort Code(QChar c) {
    return c.unicode();
}
// Goes through uchar because char may be signed, and a byte above 127 would otherwise turn into a
// large code.
inline ushort Code(char c) {
    return uchar(c);
}

// A recursive descent parser with one token of lookahead. Next puts the token into m_token and its
// value into the matching field. The parse methods start with their first token already current
// and leave the token after their part current; ReadBinary is the exception and works on the
// characters. Views into the text are kept, so the text must outlive the parser.
template <class TChar> class TTextParser {
    // A stretch of the text: a view of a decoded text or of the bytes.
    using TView = std::conditional_t<std::is_same_v<TChar, QChar>, QStringView, QLatin1String>;

public:
    TTextParser(const TChar* begin, const TChar* end, TTextSink& sink)
        : m_p(begin), m_end(end), m_sink(sink) {
        // Runs before the first token, so an overlong line anywhere refuses the text before the
        // sink has received anything.
        CheckLineLengths();
        Next();
    }

    void Parse() { Object(); }

private:
    enum TToken { tEOF, tSymbol, tString, tInteger, tFloat, tChar };

    const TChar* m_p;
    const TChar* m_end;
    TTextSink& m_sink;
    int m_line = 1;
    TToken m_token = tEOF;
    // The line the current token began on, which is the one errors report; m_line has already
    // moved on when a token or binary value spans lines.
    int m_tokenLine = 1;
    int m_depth = 0;
    TView m_word;   // a symbol: a view of the text
    QString m_text; // a string
    // Names repeat throughout a file (property and class names, identifiers): each is made
    // once and shared, keyed by its place in the text, which outlives the parse.
    QHash<TView, QString> m_names;
    qint64 m_int = 0;
    double m_float = 0;
    // The letter s, c or d in lower case, or a null character when the number had none.
    QChar m_floatType;
    QChar m_char;

    [[noreturn]] void Error(const QString& reason) const {
        throw EParserError(
            QStringLiteral("%1 on line %2").arg(reason, QString::number(m_tokenLine)));
    }

    void CheckLineLengths() {
        int line = 1;
        const qsizetype size = m_end - m_p;
        qsizetype start = 0;
        // Runs one step past the last character so that a final line without a line feed is
        // measured too. The line feed is not counted but a carriage return is: 4095 characters
        // pass, 4096 do not.
        for (qsizetype i = 0; i <= size; ++i) {
            if (i == size || Code(m_p[i]) == '\n') {
                if (i - start >= ReadBufferSize) {
                    // No token has been read yet, so the line for the message is set by hand.
                    m_tokenLine = line;
                    Error(QStringLiteral("Line too long"));
                }
                ++line;
                start = i + 1;
            }
        }
    }

    static QString ToString(QStringView v) { return v.toString(); }
    static QString ToString(QLatin1String v) { return QString(v); }
    static bool IsIdentStart(TChar c) {
        const ushort u = Code(c);
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    }
    static bool IsIdentChar(TChar c) { return IsIdentStart(c) || IsDigit(c); }
    static bool IsDigit(TChar c) { return Code(c) >= '0' && Code(c) <= '9'; }
    static bool IsHex(TChar c) {
        const ushort u = Code(c);
        return IsDigit(c) || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    }
    static uint HexValue(TChar c) {
        const ushort u = Code(c);
        // Setting bit 0x20 folds capitals to small letters, so F and f both give 15. The caller
        // must have checked the character with IsHex.
        return IsDigit(c) ? u - '0' : (u | 0x20) - 'a' + 10;
    }
    // A stretch of the text as the decoded text's conversions take it: the same conversion for
    // both kinds of text, without allocating for the short stretches numbers are.
    template <class TConvert> static auto Converted(const TChar* p, qsizetype n, TConvert convert) {
        if constexpr (std::is_same_v<TChar, QChar>) {
            return convert(QStringView(p, n));
        } else {
            char16_t buffer[64];
            // Too long for the buffer: the temporary string lives until convert has returned, so
            // the view given to it stays valid.
            if (n > qsizetype(std::size(buffer)))
                return convert(QStringView(QString::fromLatin1(p, n)));
            for (qsizetype i = 0; i < n; ++i)
                buffer[i] = char16_t(Code(p[i]));
            return convert(QStringView(buffer, n));
        }
    }

    void SkipBlanks() {
        // Control characters count as blanks too. Lines are counted by line feeds alone, so CR LF
        // is one line.
        while (m_p < m_end && Code(*m_p) <= ' ') {
            if (Code(*m_p) == '\n')
                ++m_line;
            ++m_p;
        }
    }

    void Next() {
        SkipBlanks();
        // Taken after the blanks are skipped, so it is the line of the token and not that of the
        // one before.
        m_tokenLine = m_line;
        if (m_p >= m_end) {
            m_token = tEOF;
            return;
        }
        const TChar c = *m_p;
        if (IsIdentStart(c)) {
            const TChar* start = m_p;
            while (m_p < m_end && IsIdentChar(*m_p))
                ++m_p;
            m_word = TView(start, m_p - start);
            m_token = tSymbol;
        } else if (Code(c) == '#' || Code(c) == '\'') {
            ReadString();
        } else if (Code(c) == '$') {
            const TChar* start = ++m_p;
            while (m_p < m_end && IsHex(*m_p))
                ++m_p;
            bool ok = false;
            // Read as unsigned so that 64 bits fit: $FF is 255 and sixteen F digits give -1. A "$"
            // without digits or with a value past 64 bits fails the conversion.
            m_int = qint64(Converted(start, m_p - start,
                                     [&](QStringView v) { return v.toULongLong(&ok, 16); }));
            if (!ok)
                Error(QStringLiteral("Number expected"));
            m_token = tInteger;
        } else if (Code(c) == '-' || IsDigit(c)) {
            ReadNumber();
        } else {
            // Anything else is a token of one character. After it m_p stands directly behind that
            // character, which ReadBinary relies on once "{" has been read.
            m_char = QChar(Code(c));
            ++m_p;
            m_token = tChar;
        }
    }

    // Joins quoted runs and # codes that touch each other into one token, so 'it'#39's' gives
    // it's. A blank between pieces ends the token; continuing over a line needs "+", which Value
    // handles.
    void ReadString() {
        QString s;
        while (m_p < m_end) {
            if (Code(*m_p) == '#') {
                ++m_p;
                uint code = 0;
                // A code past 16 bits names no character: refuse it rather than wrap.
                if (m_p < m_end && Code(*m_p) == '$') {
                    ++m_p;
                    while (m_p < m_end && IsHex(*m_p)) {
                        code = code * 16 + HexValue(*m_p);
                        // Tested after each digit, so code stays small enough that the next
                        // multiplication cannot overflow.
                        if (code > 0xFFFF)
                            Error(QStringLiteral("Invalid string constant"));
                        ++m_p;
                    }
                } else {
                    while (m_p < m_end && IsDigit(*m_p)) {
                        code = code * 10 + (Code(*m_p) - '0');
                        if (code > 0xFFFF)
                            Error(QStringLiteral("Invalid string constant"));
                        ++m_p;
                    }
                }
                s += QChar(ushort(code));
            } else if (Code(*m_p) == '\'') {
                ++m_p;
                const TChar* run = m_p; // characters not yet added, taken in one piece
                for (;;) {
                    // A quoted run must close on its own line. A missing quote is therefore
                    // reported there instead of swallowing the lines below.
                    if (m_p >= m_end || Code(*m_p) == '\r' || Code(*m_p) == '\n')
                        Error(QStringLiteral("Invalid string constant"));
                    if (Code(*m_p) == '\'') {
                        s.append(TView(run, m_p - run));
                        ++m_p;
                        if (m_p >= m_end || Code(*m_p) != '\'')
                            break;
                        // The new run starts at the second quote, so that one becomes part of the
                        // text. For 'a''b' the pieces added are a and then 'b, together a'b.
                        run = m_p; // a doubled quote stands for one
                    }
                    ++m_p;
                }
            } else {
                break;
            }
        }
        m_text = std::move(s);
        m_token = tString;
    }

    void ReadNumber() {
        // The first character, a digit or a minus sign, is taken unchecked; a minus with nothing
        // after it fails in the conversion below.
        const TChar* start = m_p++;
        while (m_p < m_end && IsDigit(*m_p))
            ++m_p;
        m_token = tInteger;
        while (m_p < m_end && (IsDigit(*m_p) || Code(*m_p) == '.' || Code(*m_p) == 'e' ||
                               Code(*m_p) == 'E' || Code(*m_p) == '+' || Code(*m_p) == '-')) {
            ++m_p;
            m_token = tFloat;
        }
        // Measured before the type letter is taken, so the conversion does not see that letter.
        const qsizetype digits = m_p - start;
        m_floatType = QChar();
        if (m_p < m_end) {
            const QChar t = QChar(Code(*m_p)).toLower();
            if (t == QLatin1Char('s') || t == QLatin1Char('c') || t == QLatin1Char('d')) {
                m_floatType = t;
                // The letter makes even a number without a decimal point a float: 12s is a Single
                // with the value 12.
                m_token = tFloat;
                ++m_p;
            }
        }
        bool ok = false;
        // An integer beyond 64 bits fails here and raises an error; it is not turned into a float.
        if (m_token == tInteger)
            m_int = Converted(start, digits, [&](QStringView v) { return v.toLongLong(&ok); });
        else
            m_float = Converted(start, digits, [&](QStringView v) { return v.toDouble(&ok); });
        if (!ok)
            Error(QStringLiteral("Number expected"));
    }

    bool SymbolIs(const char* word) const {
        return m_token == tSymbol && m_word.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    QString Name(TView text) {
        const auto it = m_names.constFind(text);
        if (it != m_names.constEnd())
            return it.value();
        const QString name = ToString(text);
        m_names.insert(text, name);
        return name;
    }
    QString Word() { return Name(m_word); }
    // A dotted name (A.B.C) as one shared name when it stands in the text without blanks.
    QString DottedName() {
        // Remembered now because Next overwrites m_word.
        const TChar* start = m_word.data();
        QString name = Word();
        Next();
        bool dotted = false;
        while (IsChar('.')) {
            Next();
            CheckSymbol();
            name += QLatin1Char('.');
            name += m_word;
            dotted = true;
            Next();
        }
        if (dotted) {
            // The characters of the name were taken from the text in this order, so a stretch of
            // the same length from start cannot pass its end. For "A . B" the name is A.B but the
            // stretch is "A .", so they differ and the name is returned unshared.
            const TView span(start, name.size());
            if (span == name)
                return Name(span);
        }
        return name;
    }
    void CheckSymbol() const {
        if (m_token != tSymbol)
            Error(QStringLiteral("Identifier expected"));
    }
    void CheckSymbolIs(const char* word) const {
        if (!SymbolIs(word))
            Error(QStringLiteral("%1 expected").arg(QLatin1String(word)));
    }
    void CheckChar(char c) const {
        if (m_token != tChar || m_char != QLatin1Char(c))
            Error(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
    }
    bool IsChar(char c) const { return m_token == tChar && m_char == QLatin1Char(c); }
    // "[n]" after an object's or an item's first word: whether it stands there, and n.
    bool Index(qint64& value) {
        if (!IsChar('['))
            return false;
        Next();
        if (m_token != tInteger)
            Error(QStringLiteral("Number expected"));
        value = m_int;
        Next();
        CheckChar(']');
        Next();
        return true;
    }
    // These four words end an object's properties, so none of them can begin a property name
    // there.
    bool AtBlockWord() const {
        return SymbolIs("end") || SymbolIs("object") || SymbolIs("inherited") || SymbolIs("inline");
    }

    // Blocks and values nest; a file nested deeper than any real one ends the load instead of
    // the process.
    struct TNesting {
        TTextParser* parser;
        explicit TNesting(TTextParser* p) : parser(p) {
            // If this throws, the destructor does not run and the depth stays raised, which does
            // no harm because the error ends the parse.
            if (++parser->m_depth > MaxNesting)
                parser->Error(QStringLiteral("Stack overflow"));
        }
        ~TNesting() { --parser->m_depth; }
    };

    void Object() {
        const TNesting nesting(this);
        TTextHeader h;
        try {
            // Keywords match in any case. The capitals of the default keyword show up in the error
            // message alone.
            if (SymbolIs("inherited"))
                h.Keyword = QStringLiteral("inherited");
            else if (SymbolIs("inline"))
                h.Keyword = QStringLiteral("inline");
            else
                CheckSymbolIs("OBJECT"); // the default keyword
            Next();
            CheckSymbol();
            // Taken as the class for now. If a colon follows, the word was the name and moves
            // there: "object Nightly: TGroupAction" ends with the name Nightly and the class
            // TGroupAction.
            h.ClassName = Word();
            Next();
            if (IsChar(':')) {
                Next();
                CheckSymbol();
                h.Name = std::move(h.ClassName);
                h.ClassName = Word();
                Next();
            }
            // Inside the try block on purpose: a broken position still leaves an object whose
            // class is known, and it is begun before the error goes on. That begin gets no
            // matching EndObject.
            h.HasPosition = Index(h.Position);
        } catch (const EParserError&) {
            // An object stays once its class is known.
            if (!h.ClassName.isEmpty())
                m_sink.BeginObject(h);
            throw;
        }
        m_sink.BeginObject(h);
        // A half-read property is not handed on.
        while (!AtBlockWord()) {
            TTextProperty p;
            Property(p);
            m_sink.Property(p);
        }
        // Anything but another object or "end" is refused by the recursive call, including a
        // property that follows a child.
        while (!SymbolIs("end"))
            Object();
        Next();
        m_sink.EndObject();
    }

    void Property(TTextProperty& p) {
        CheckSymbol();
        // Property names may have dots, as in Font.Name; the parser keeps the path as one name and
        // leaves resolving it to the receiver.
        p.Name = DottedName();
        CheckChar('=');
        Next();
        Value(p.Value);
    }

    void Value(TTextValue& v) {
        // Depth is shared with Object, so lists inside items inside objects add up towards one
        // limit.
        const TNesting nesting(this);
        switch (m_token) {
        case tSymbol:
            v.Kind = TValueKind::Ident;
            v.Text = DottedName();
            return;
        case tString:
            v.Kind = TValueKind::String;
            // Moving is fine because ReadString replaces m_text as a whole when it reads the next
            // string.
            v.Text = std::move(m_text);
            Next();
            // Puts together the lines the formatter split with " +". A plus sign must be followed
            // by another string.
            while (IsChar('+')) {
                Next();
                if (m_token != tString)
                    Error(QStringLiteral("String expected"));
                v.Text += m_text;
                Next();
            }
            return;
        case tInteger:
            v.Kind = TValueKind::Integer;
            v.Int = m_int;
            Next();
            return;
        case tFloat:
            v.Float = m_float;
            v.Kind = m_floatType == QLatin1Char('s')   ? TValueKind::Single
                     : m_floatType == QLatin1Char('c') ? TValueKind::Currency
                     : m_floatType == QLatin1Char('d') ? TValueKind::Date
                                                       : TValueKind::Float;
            Next();
            return;
        case tChar:
            break;
        case tEOF:
            Error(QStringLiteral("Invalid property value"));
        }
        if (IsChar('[')) {
            v.Kind = TValueKind::Set;
            Next();
            if (!IsChar(']')) {
                for (;;) {
                    // Numbers are allowed as set members and kept as text in decimal form, so $10
                    // becomes 16.
                    if (m_token == tInteger)
                        v.Names << QString::number(m_int);
                    else {
                        CheckSymbol();
                        v.Names << Word();
                    }
                    Next();
                    if (IsChar(']'))
                        break;
                    // After a comma a member has to follow, so "[A,]" is refused while "[]" is an
                    // empty set.
                    CheckChar(',');
                    Next();
                }
            }
            Next();
        } else if (IsChar('(')) {
            v.Kind = TValueKind::List;
            Next();
            // Items follow each other without a separator; a comma would be read as a value and
            // refused. A missing bracket ends in the error for the end of the text.
            while (!IsChar(')')) {
                v.Items.emplace_back();
                Value(v.Items.back());
            }
            Next();
        } else if (IsChar('{')) {
            v.Kind = TValueKind::Binary;
            // Hex digits cannot go through Next, which would read 0A1F as a number followed by a
            // word. ReadBinary goes on from the character after "{", and the Next below reads the
            // token after "}".
            ReadBinary(v.Bytes);
            Next();
        } else if (IsChar('<')) {
            v.Kind = TValueKind::Collection;
            Next();
            while (!IsChar('>')) {
                CheckSymbolIs("item");
                Next();
                TTextItem& item = v.CollectionItems.emplace_back();
                item.HasOrder = Index(item.Order);
                // An item holds properties alone, so the word object here is taken as a property
                // name and not as a nested object.
                while (!SymbolIs("end")) {
                    item.Properties.emplace_back();
                    Property(item.Properties.back());
                }
                Next();
            }
            Next();
        } else {
            Error(QStringLiteral("Invalid property value"));
        }
    }

    // Hex digit pairs up to "}", blanks and line breaks allowed between pairs.
    void ReadBinary(QByteArray& bytes) {
        for (;;) {
            SkipBlanks();
            // The message names the line of "{", since the token line does not move while the
            // digits are read.
            if (m_p >= m_end)
                Error(QStringLiteral("Invalid binary value"));
            if (Code(*m_p) == '}') {
                ++m_p;
                return;
            }
            // The two digits of a byte must touch: "0A 1F" is two bytes, "0 A" is an error. An odd
            // digit before "}" is refused as well.
            if (m_p + 1 >= m_end || !IsHex(m_p[0]) || !IsHex(m_p[1]))
                Error(QStringLiteral("Invalid binary value"));
            // The first digit is the high half: 4A gives 4 * 16 + 10 = 74.
            bytes.append(char(HexValue(m_p[0]) * 16 + HexValue(m_p[1])));
            m_p += 2;
        }
    }
};

} // namespace

void ComponentStreamInternal::ParseText(const QString& text, TTextSink& sink) {
    TTextParser<QChar>(text.constData(), text.constData() + text.size(), sink).Parse();
}

void ComponentStreamInternal::ParseAsciiText(QByteArrayView text, TTextSink& sink) {
    // The bytes are not checked here; the caller must know they are ASCII. They have to stay in
    // place until the call returns.
    TTextParser<char>(text.data(), text.data() + text.size(), sink).Parse();
}

namespace {

// Builds the tree: each object goes into its parent's children when it begins, and parents
// get no new child before the last one ends, so the open objects stay where they are.
class TTreeSink : public TTextSink {
public:
    explicit TTreeSink(TTextObject& root) : m_root(root) {}

    void BeginObject(TTextHeader& h) override {
        // The first object fills the root the caller passed in; a later one is added to the
        // innermost object still open.
        TTextObject& o = m_open.empty() ? m_root : m_open.back()->Children.emplace_back();
        // Assigns the header part alone and takes its strings, which the parser no longer uses
        // after BeginObject.
        static_cast<TTextHeader&>(o) = std::move(h);
        m_open.push_back(&o);
    }
    void Property(TTextProperty& p) override { m_open.back()->Properties.push_back(std::move(p)); }
    void EndObject() override { m_open.pop_back(); }

private:
    TTextObject& m_root;
    // The open objects from the root down, innermost last. The pointers own nothing; the objects
    // belong to the tree.
    std::vector<TTextObject*> m_open;
};

} // namespace

void ComponentStreamInternal::ParseText(const QString& text, TTextObject& root) {
    TTreeSink sink(root);
    ParseText(text, sink);
}

struct TTextWriter::TImpl {
    TTextFormatter formatter;
};

TTextWriter::TTextWriter() : m_impl(std::make_unique<TImpl>()) {}
// Defined here because destroying the unique_ptr needs the complete TImpl, which the header does
// not have.
TTextWriter::~TTextWriter() = default;

void TTextWriter::BeginObject(const QString& name, const char* className, int level) {
    // Uses the default keyword and no position; the 0 is ignored because the flag before it is
    // false.
    m_impl->formatter.Header(u"object", name, QLatin1String(className), false, 0, level);
}

void TTextWriter::Property(const TTextProperty& property, int level) {
    m_impl->formatter.Property(property, level);
}

void TTextWriter::EndObject(int level) {
    m_impl->formatter.End(level);
}

QString TTextWriter::Take() {
    // Moves the text out, so this is the last call on a writer.
    return std::move(m_impl->formatter.Out);
}

QString ComponentStreamInternal::FormatObject(const TTextObject& root) {
    TTextFormatter formatter;
    formatter.Object(root, 0);
    return formatter.Out;
}

// ---------------------------------------------------------------- public

QString StreamFloatText(double value) {
    // The parser takes a number only from a digit or a minus sign, so "inf" or "nan" would come
    // back as an identifier. Such values are written as a plain 0, which reads back as an integer.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Negative zero compares equal to 0 as well, so its sign is dropped.
    if (value == 0)
        return QStringLiteral("0.000000000000000000");
    // Round to 16 significant digits first, then lay the digits out with 18 decimals.
    const QString e = QString::number(std::fabs(value), 'e', 15); // d.ddddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    // Leaves out the decimal point: 12.5 arrives as 1.250000000000000e+01 and gives the digits
    // 1250000000000000 with exponent 1.
    const QString digits = e.left(1) + e.mid(2, ePos - 2); // 16 digits
    const int exponent = e.mid(ePos + 1).toInt();
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // From here on the 16 digits no longer reach the decimal point, so the exponent form is used:
    // 1E20 becomes 1.000000000000000E+20.
    if (exponent >= 16) {
        QString mantissa = digits.left(1) + QLatin1Char('.') + digits.mid(1);
        return sign + mantissa + QStringLiteral("E+") + QString::number(exponent);
    }
    const int integerDigits = exponent + 1;
    // True below 0.001, where 16 significant digits would need more than 18 decimals; the value is
    // rounded straight to 18 decimals instead. For 0.0001 the exponent is -4, integerDigits is -3
    // and 19 exceeds 18.
    if (16 - integerDigits > 18)
        return sign + QString::number(std::fabs(value), 'f', 18);
    QString integerPart, fraction;
    if (integerDigits > 0) {
        integerPart = digits.left(integerDigits);
        fraction = digits.mid(integerDigits);
    } else {
        integerPart = QStringLiteral("0");
        // Puts back the zeros between the point and the first digit: 0.05 has exponent -2 and
        // integerDigits -1, so one zero goes in front.
        fraction = QString(-integerDigits, QLatin1Char('0')) + digits;
    }
    // For 12.5 the 14 digits left after "12" are filled up to 18 with zeros.
    fraction = fraction.leftJustified(18, QLatin1Char('0'), true);
    return sign + integerPart + QLatin1Char('.') + fraction;
}

QString StreamGeneralFloat(double value) {
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    // Rewrites Qt's exponent in the shorter form by passing it through an integer, which drops the
    // plus sign and leading zeros: 1e+20 becomes 1E20 and 1e-05 becomes 1E-5.
    if (e >= 0)
        s = s.left(e) + QLatin1Char('E') + QString::number(s.mid(e + 1).toInt());
    return s;
}

QString StreamStringText(const QString& value, int level) {
    TTextFormatter formatter;
    // For more than 64 characters the result starts with a line break and is indented one level
    // deeper than level, so it can be put directly after "Name = ".
    formatter.String(value, level);
    return formatter.Out;
}

// Files written before the stream escaped everything above ASCII hold 8-bit text.
QString DecodeComponentText(const QByteArray& bytes) {
    return DecodeStoredText(bytes);
}
