#include "qzComponentStream.h"

#include "core/Variant.h"
#include "core/qzInteraction.h"
#include "core/qzStringUtils.h"
#include "qzClassRegistry.h"
#include "qzComponent.h"

#include <QIODevice>
#include <QMetaEnum>
#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// ---------------------------------------------------------------- the intermediate form

enum class TValueKind : quint8 {
    Integer,
    Float,
    Single,
    Currency,
    Date,
    String,
    Ident, // identifiers, True, False, nil and Null included
    Set,
    List,
    Collection,
    Binary,
};

struct TTextItem;
struct TTextProperty;

struct TTextValue {
    TValueKind Kind = TValueKind::Ident;
    qint64 Int = 0;
    double Float = 0;
    QString Text;                  // String, Ident
    QStringList Names;             // Set
    std::vector<TTextValue> Items; // List
    std::vector<TTextItem> CollectionItems;
    QByteArray Bytes; // Binary
};

struct TTextProperty {
    QString Name;
    TTextValue Value;
};

struct TTextItem {
    bool HasOrder = false;
    qint64 Order = 0;
    std::vector<TTextProperty> Properties;
};

struct TTextObject {
    QString Keyword = QStringLiteral("object");
    QString Name;
    QString ClassName;
    bool HasPosition = false;
    qint64 Position = 0;
    std::vector<TTextProperty> Properties;
    std::vector<TTextObject> Children;
};

constexpr int LineLength = 64;   // characters of a string on one line
constexpr int BytesPerLine = 32; // bytes of a binary value on one line
constexpr int ReadBufferSize = 4096;
constexpr int MaxNesting = 1000; // levels of objects, lists and collections

// ---------------------------------------------------------------- formatting

class TTextFormatter {
public:
    QString Out;

    void Object(const TTextObject& o, int level) {
        Indent(level);
        Out += o.Keyword;
        Out += QLatin1Char(' ');
        if (!o.Name.isEmpty()) {
            Out += o.Name;
            Out += QLatin1String(": ");
        }
        Out += o.ClassName;
        if (o.HasPosition)
            Out += QStringLiteral(" [%1]").arg(o.Position);
        Out += QLatin1String("\r\n");
        for (const TTextProperty& p : o.Properties)
            Property(p, level + 1);
        for (const TTextObject& child : o.Children)
            Object(child, level + 1);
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
            Out += QLatin1String("''");
            return;
        }
        const int inner = level + 1;
        if (length > LineLength)
            NewLine(inner);
        auto plain = [](QChar c) {
            return c.unicode() >= 32 && c.unicode() <= 127 && c != QLatin1Char('\'');
        };
        qsizetype i = 0, k = 0;
        do {
            bool lineBreak = false;
            if (plain(s.at(i))) {
                const qsizetype j = i;
                do
                    ++i;
                while (i < length && plain(s.at(i)) && i - k < LineLength);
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
            if (lineBreak && i < length) {
                Out += QLatin1String(" +");
                NewLine(inner);
                k = i;
            }
        } while (i < length);
    }

    void Binary(const QByteArray& bytes, int level) {
        Out += QLatin1Char('{');
        const bool multiLine = bytes.size() >= BytesPerLine;
        for (qsizetype at = 0; at < bytes.size(); at += BytesPerLine) {
            if (multiLine)
                NewLine(level + 1);
            Out += QString::fromLatin1(bytes.mid(at, BytesPerLine).toHex().toUpper());
        }
        Out += QLatin1Char('}');
    }

private:
    void Indent(int level) { Out.append(QString(level * 2, QLatin1Char(' '))); }
    void NewLine(int level) {
        Out += QLatin1String("\r\n");
        Indent(level);
    }
};

// ---------------------------------------------------------------- parsing

class TTextParser {
public:
    explicit TTextParser(const QString& text)
        : m_p(text.constData()), m_end(text.constData() + text.size()) {
        CheckLineLengths(text);
        Next();
    }

    void Parse(TTextObject& root) { Object(root); }

private:
    enum TToken { tEOF, tSymbol, tString, tInteger, tFloat, tChar };

    const QChar* m_p;
    const QChar* m_end;
    int m_line = 1;
    TToken m_token = tEOF;
    int m_tokenLine = 1;
    int m_depth = 0;
    QString m_text;
    qint64 m_int = 0;
    double m_float = 0;
    QChar m_floatType;
    QChar m_char;

    [[noreturn]] void Error(const QString& reason) const {
        throw EParserError(
            QStringLiteral("%1 on line %2").arg(reason, QString::number(m_tokenLine)));
    }

    void CheckLineLengths(const QString& text) {
        int line = 1;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text.at(i) == QLatin1Char('\n')) {
                if (i - start >= ReadBufferSize) {
                    m_tokenLine = line;
                    Error(QStringLiteral("Line too long"));
                }
                ++line;
                start = i + 1;
            }
        }
    }

    static bool IsIdentStart(QChar c) {
        const ushort u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    }
    static bool IsIdentChar(QChar c) {
        return IsIdentStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
    }
    static bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
    static bool IsHex(QChar c) {
        const ushort u = c.unicode();
        return IsDigit(c) || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    }

    void SkipBlanks() {
        while (m_p < m_end && m_p->unicode() <= ' ') {
            if (*m_p == QLatin1Char('\n'))
                ++m_line;
            ++m_p;
        }
    }

    void Next() {
        SkipBlanks();
        m_tokenLine = m_line;
        if (m_p >= m_end) {
            m_token = tEOF;
            return;
        }
        const QChar c = *m_p;
        if (IsIdentStart(c)) {
            const QChar* start = m_p;
            while (m_p < m_end && IsIdentChar(*m_p))
                ++m_p;
            m_text = QString(start, m_p - start);
            m_token = tSymbol;
        } else if (c == QLatin1Char('#') || c == QLatin1Char('\'')) {
            ReadString();
        } else if (c == QLatin1Char('$')) {
            const QChar* start = ++m_p;
            while (m_p < m_end && IsHex(*m_p))
                ++m_p;
            bool ok = false;
            m_int = qint64(QString(start, m_p - start).toULongLong(&ok, 16));
            if (!ok)
                Error(QStringLiteral("Number expected"));
            m_token = tInteger;
        } else if (c == QLatin1Char('-') || IsDigit(c)) {
            ReadNumber();
        } else {
            m_char = c;
            ++m_p;
            m_token = tChar;
        }
    }

    void ReadString() {
        QString s;
        while (m_p < m_end) {
            if (*m_p == QLatin1Char('#')) {
                ++m_p;
                uint code = 0;
                // A code past 16 bits names no character: refuse it rather than wrap.
                if (m_p < m_end && *m_p == QLatin1Char('$')) {
                    ++m_p;
                    while (m_p < m_end && IsHex(*m_p)) {
                        code = code * 16 + uint(QString(*m_p).toUInt(nullptr, 16));
                        if (code > 0xFFFF)
                            Error(QStringLiteral("Invalid string constant"));
                        ++m_p;
                    }
                } else {
                    while (m_p < m_end && IsDigit(*m_p)) {
                        code = code * 10 + (m_p->unicode() - '0');
                        if (code > 0xFFFF)
                            Error(QStringLiteral("Invalid string constant"));
                        ++m_p;
                    }
                }
                s += QChar(ushort(code));
            } else if (*m_p == QLatin1Char('\'')) {
                ++m_p;
                for (;;) {
                    if (m_p >= m_end || *m_p == QLatin1Char('\r') || *m_p == QLatin1Char('\n'))
                        Error(QStringLiteral("Invalid string constant"));
                    if (*m_p == QLatin1Char('\'')) {
                        ++m_p;
                        if (m_p >= m_end || *m_p != QLatin1Char('\''))
                            break;
                    }
                    s += *m_p++;
                }
            } else {
                break;
            }
        }
        m_text = s;
        m_token = tString;
    }

    void ReadNumber() {
        const QChar* start = m_p++;
        while (m_p < m_end && IsDigit(*m_p))
            ++m_p;
        m_token = tInteger;
        while (m_p < m_end &&
               (IsDigit(*m_p) || *m_p == QLatin1Char('.') || *m_p == QLatin1Char('e') ||
                *m_p == QLatin1Char('E') || *m_p == QLatin1Char('+') || *m_p == QLatin1Char('-'))) {
            ++m_p;
            m_token = tFloat;
        }
        const QString digits(start, m_p - start);
        m_floatType = QChar();
        if (m_p < m_end) {
            const QChar t = m_p->toLower();
            if (t == QLatin1Char('s') || t == QLatin1Char('c') || t == QLatin1Char('d')) {
                m_floatType = t;
                m_token = tFloat;
                ++m_p;
            }
        }
        bool ok = false;
        if (m_token == tInteger) {
            m_int = digits.toLongLong(&ok);
        } else {
            m_float = digits.toDouble(&ok);
        }
        if (!ok)
            Error(QStringLiteral("Number expected"));
    }

    bool SymbolIs(const char* word) const {
        return m_token == tSymbol && m_text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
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
    bool AtBlockWord() const {
        return SymbolIs("end") || SymbolIs("object") || SymbolIs("inherited") || SymbolIs("inline");
    }

    // Blocks and values nest; a file nested deeper than any real one ends the load instead of
    // the process.
    struct TNesting {
        TTextParser* parser;
        explicit TNesting(TTextParser* p) : parser(p) {
            if (++parser->m_depth > MaxNesting)
                parser->Error(QStringLiteral("Stack overflow"));
        }
        ~TNesting() { --parser->m_depth; }
    };

    void Object(TTextObject& o) {
        const TNesting nesting(this);
        if (!SymbolIs("inherited") && !SymbolIs("inline"))
            CheckSymbolIs("OBJECT");
        o.Keyword = m_text.toLower();
        Next();
        CheckSymbol();
        o.ClassName = m_text;
        Next();
        if (IsChar(':')) {
            Next();
            CheckSymbol();
            o.Name = o.ClassName;
            o.ClassName = m_text;
            Next();
        }
        if (IsChar('[')) {
            Next();
            if (m_token != tInteger)
                Error(QStringLiteral("Number expected"));
            o.HasPosition = true;
            o.Position = m_int;
            Next();
            CheckChar(']');
            Next();
        }
        while (!AtBlockWord()) {
            o.Properties.emplace_back();
            Property(o.Properties.back());
        }
        while (!SymbolIs("end")) {
            o.Children.emplace_back();
            Object(o.Children.back());
        }
        Next();
    }

    void Property(TTextProperty& p) {
        CheckSymbol();
        p.Name = m_text;
        Next();
        while (IsChar('.')) {
            Next();
            CheckSymbol();
            p.Name += QLatin1Char('.') + m_text;
            Next();
        }
        CheckChar('=');
        Next();
        Value(p.Value);
    }

    void Value(TTextValue& v) {
        const TNesting nesting(this);
        switch (m_token) {
        case tSymbol:
            v.Kind = TValueKind::Ident;
            v.Text = m_text;
            Next();
            while (IsChar('.')) {
                Next();
                CheckSymbol();
                v.Text += QLatin1Char('.') + m_text;
                Next();
            }
            return;
        case tString:
            v.Kind = TValueKind::String;
            v.Text = m_text;
            Next();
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
                    if (m_token == tInteger)
                        v.Names << QString::number(m_int);
                    else {
                        CheckSymbol();
                        v.Names << m_text;
                    }
                    Next();
                    if (IsChar(']'))
                        break;
                    CheckChar(',');
                    Next();
                }
            }
            Next();
        } else if (IsChar('(')) {
            v.Kind = TValueKind::List;
            Next();
            while (!IsChar(')')) {
                v.Items.emplace_back();
                Value(v.Items.back());
            }
            Next();
        } else if (IsChar('{')) {
            v.Kind = TValueKind::Binary;
            ReadBinary(v.Bytes);
            Next();
        } else if (IsChar('<')) {
            v.Kind = TValueKind::Collection;
            Next();
            while (!IsChar('>')) {
                CheckSymbolIs("item");
                Next();
                TTextItem& item = v.CollectionItems.emplace_back();
                if (IsChar('[')) {
                    Next();
                    if (m_token != tInteger)
                        Error(QStringLiteral("Number expected"));
                    item.HasOrder = true;
                    item.Order = m_int;
                    Next();
                    CheckChar(']');
                    Next();
                }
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
            if (m_p >= m_end)
                Error(QStringLiteral("Invalid binary value"));
            if (*m_p == QLatin1Char('}')) {
                ++m_p;
                return;
            }
            if (m_p + 1 >= m_end || !IsHex(m_p[0]) || !IsHex(m_p[1]))
                Error(QStringLiteral("Invalid binary value"));
            bytes.append(char(QString(m_p, 2).toUInt(nullptr, 16)));
            m_p += 2;
        }
    }
};

// ---------------------------------------------------------------- objects to text form

TTextValue IdentValue(const QString& text) {
    TTextValue v;
    v.Kind = TValueKind::Ident;
    v.Text = text;
    return v;
}

TTextValue FromVariant(const Variant& value) {
    TTextValue v;
    switch (value.Type()) {
    case TVarType::Empty:
    case TVarType::Array:
        return IdentValue(QStringLiteral("nil"));
    case TVarType::Null:
        return IdentValue(QStringLiteral("Null"));
    case TVarType::Boolean:
        return IdentValue(BoolToStr(value.ToBool()));
    case TVarType::Integer:
    case TVarType::Int64:
        v.Kind = TValueKind::Integer;
        v.Int = value.ToInt64();
        return v;
    case TVarType::Double:
        v.Kind = TValueKind::Float;
        v.Float = value.ToDouble();
        return v;
    case TVarType::Currency:
        v.Kind = TValueKind::Currency;
        v.Float = double(value.ToCurrency()) / 10000.0;
        return v;
    case TVarType::Date:
        v.Kind = TValueKind::Date;
        v.Float = value.ToDateTime();
        return v;
    case TVarType::String:
        v.Kind = TValueKind::String;
        v.Text = value.ToString();
        return v;
    }
    return IdentValue(QStringLiteral("nil"));
}

void BuildProperties(const QObject* object, const QString& prefix,
                     std::vector<TTextProperty>& out) {
    for (const TStreamProperty& p : StreamClassInfo(object->metaObject()).Properties()) {
        if (!IsPropertyStored(object, p))
            continue;
        const QString name = prefix + QLatin1String(p.Name);
        if (p.Kind == TPropertyKind::Object) {
            if (const QObject* sub = SubObject(object, p))
                BuildProperties(sub, name + QLatin1Char('.'), out);
            continue;
        }
        TTextProperty prop;
        prop.Name = name;
        TTextValue& v = prop.Value;
        const QVariant value =
            p.Kind == TPropertyKind::Collection ? QVariant() : p.Property.read(object);
        switch (p.Kind) {
        case TPropertyKind::Boolean:
            v = IdentValue(BoolToStr(value.toBool()));
            break;
        case TPropertyKind::Integer:
        case TPropertyKind::Int64:
            v.Kind = TValueKind::Integer;
            v.Int = value.toLongLong();
            break;
        case TPropertyKind::Float:
            v.Kind = TValueKind::Float;
            v.Float = value.toDouble();
            break;
        case TPropertyKind::Single:
            v.Kind = TValueKind::Single;
            v.Float = value.toDouble();
            break;
        case TPropertyKind::String:
            v.Kind = TValueKind::String;
            v.Text = value.toString();
            break;
        case TPropertyKind::Enumeration: {
            const qint64 ordinal = OrdinalValue(value);
            const char* key = p.Property.enumerator().valueToKey(int(ordinal));
            if (key) {
                v = IdentValue(QString::fromLatin1(key));
            } else {
                v.Kind = TValueKind::Integer;
                v.Int = ordinal;
            }
            break;
        }
        case TPropertyKind::Set: {
            const qint64 bits = OrdinalValue(value);
            const QMetaEnum e = p.Property.enumerator();
            v.Kind = TValueKind::Set;
            for (int i = 0; i < e.keyCount(); ++i) {
                const int bit = e.value(i);
                if (bit != 0 && (bit & (bit - 1)) == 0 && (bits & bit))
                    v.Names << QString::fromLatin1(e.key(i));
            }
            break;
        }
        case TPropertyKind::Strings: {
            const QStringList lines = value.toStringList();
            if (lines.isEmpty())
                continue;
            prop.Name += QLatin1String(".Strings");
            v.Kind = TValueKind::List;
            v.Items.reserve(size_t(lines.size()));
            for (const QString& line : lines) {
                TTextValue& item = v.Items.emplace_back();
                item.Kind = TValueKind::String;
                item.Text = line;
            }
            break;
        }
        case TPropertyKind::Binary:
            v.Kind = TValueKind::Binary;
            v.Bytes = value.toByteArray();
            break;
        case TPropertyKind::Variant:
            v = FromVariant(value.value<Variant>());
            break;
        case TPropertyKind::Collection: {
            v.Kind = TValueKind::Collection;
            if (auto* collection = qobject_cast<TCollection*>(SubObject(object, p)))
                for (int i = 0; i < collection->Count(); ++i)
                    BuildProperties(collection->Item(i), QString(),
                                    v.CollectionItems.emplace_back().Properties);
            break;
        }
        case TPropertyKind::Object:
        case TPropertyKind::Unsupported:
            continue;
        }
        out.push_back(std::move(prop));
    }
}

void BuildObject(TComponent* component, TTextObject& node) {
    const bool wasWriting = component->IsWriting();
    component->SetWriting(true);
    struct TRestore {
        TComponent* c;
        bool value;
        ~TRestore() { c->SetWriting(value); }
    } restore{component, wasWriting};
    node.Name = component->objectName();
    node.ClassName = QString::fromLatin1(component->metaObject()->className());
    BuildProperties(component, QString(), node.Properties);
    component->GetChildren(
        [&node](TComponent* child) { BuildObject(child, node.Children.emplace_back()); });
}

// ---------------------------------------------------------------- text form to objects

class TObjectReader {
public:
    TObjectReader(TComponent* root, const TStreamErrorHandler& onError)
        : m_root(root), m_onError(onError) {}

    void Read(const TTextObject& node) {
        m_root->SetLoading(true);
        m_created.push_back(m_root);
        struct TFinish {
            TObjectReader* reader;
            ~TFinish() {
                for (TComponent* c : reader->m_created)
                    c->SetLoading(false);
            }
        } finish{this};
        if (!node.Name.isEmpty())
            m_root->SetName(node.Name);
        ReadBody(m_root, node);
        for (TComponent* c : m_created)
            c->Loaded();
    }

private:
    TComponent* m_root;
    const TStreamErrorHandler& m_onError;
    std::vector<TComponent*> m_created;

    // A recoverable problem: reported, then skipped when the handler says so.
    void Report(const QString& message) {
        const bool goOn = m_onError(message);
        if (!goOn)
            throw EReadError(message);
    }

    static QString DisplayName(const QObject* object) {
        return object->objectName().isEmpty()
                   ? QString::fromLatin1(object->metaObject()->className())
                   : object->objectName();
    }

    void ReadBody(TComponent* component, const TTextObject& node) {
        for (const TTextProperty& p : node.Properties)
            ReadProperty(component, p);
        for (const TTextObject& child : node.Children)
            ReadChild(component, child);
    }

    void ReadChild(TComponent* parent, const TTextObject& node) {
        const TRegisteredClass* cls = FindClass(node.ClassName);
        if (!cls) {
            Report(QStringLiteral("Class %1 not found").arg(node.ClassName));
            return;
        }
        TComponent* child = nullptr;
        try {
            child = cls->Create(m_root);
        } catch (const Exception& e) {
            Report(e.Message());
            return;
        }
        child->SetLoading(true);
        m_created.push_back(child);
        if (!node.Name.isEmpty())
            child->SetName(node.Name);
        child->SetParentComponent(parent);
        ReadBody(child, node);
    }

    void ReadProperty(QObject* instance, const TTextProperty& p) {
        try {
            ApplyProperty(instance, p);
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            Report(QStringLiteral("Error reading %1%2%3: %4")
                       .arg(DisplayName(instance), QStringLiteral("."), p.Name, e.Message()));
        } catch (const std::exception& e) {
            Report(QStringLiteral("Error reading %1%2%3: %4")
                       .arg(DisplayName(instance), QStringLiteral("."), p.Name,
                            QString::fromLocal8Bit(e.what())));
        }
    }

    [[noreturn]] static void InvalidValue() {
        throw Exception(QStringLiteral("Invalid property value"));
    }

    void ApplyProperty(QObject* instance, const TTextProperty& p) {
        const QStringList path = p.Name.split(QLatin1Char('.'));
        QObject* object = instance;
        for (qsizetype i = 0; i + 1 < path.size(); ++i) {
            const TStreamProperty* info = StreamClassInfo(object->metaObject()).Find(path.at(i));
            if (!info)
                throw Exception(QStringLiteral("Property %1 does not exist").arg(path.at(i)));
            if (info->Kind == TPropertyKind::Strings && i + 2 == path.size() &&
                path.last().compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
                ApplyStrings(instance, object, *info, p);
                return;
            }
            if (info->Kind != TPropertyKind::Object && info->Kind != TPropertyKind::Collection)
                throw Exception(QStringLiteral("Invalid property path"));
            object = SubObject(object, *info);
            if (!object)
                throw Exception(QStringLiteral("Invalid property path"));
        }
        const TStreamProperty* info = StreamClassInfo(object->metaObject()).Find(path.last());
        if (!info)
            throw Exception(QStringLiteral("Property %1 does not exist").arg(path.last()));
        if (info->Kind == TPropertyKind::Collection) {
            ApplyCollection(object, *info, p.Value);
            return;
        }
        const QVariant value = ConvertValue(*info, p.Value);
        if (!info->Property.write(object, value))
            InvalidValue();
    }

    // The lines of a text list are the object's own business: a problem there ends the load.
    void ApplyStrings(QObject* instance, QObject* object, const TStreamProperty& info,
                      const TTextProperty& p) {
        auto fail = [&]() {
            throw EReadError(QStringLiteral("Error reading %1%2%3: %4")
                                 .arg(DisplayName(instance), QStringLiteral("."), p.Name,
                                      QStringLiteral("Invalid property value")));
        };
        if (p.Value.Kind != TValueKind::List)
            fail();
        QStringList lines;
        lines.reserve(qsizetype(p.Value.Items.size()));
        for (const TTextValue& item : p.Value.Items) {
            if (item.Kind != TValueKind::String)
                fail();
            lines << item.Text;
        }
        if (!info.Property.write(object, lines))
            fail();
    }

    void ApplyCollection(QObject* object, const TStreamProperty& info, const TTextValue& v) {
        if (v.Kind != TValueKind::Collection)
            InvalidValue();
        auto* collection = qobject_cast<TCollection*>(SubObject(object, info));
        if (!collection)
            InvalidValue();
        if (!v.CollectionItems.empty())
            collection->Clear();
        for (const TTextItem& item : v.CollectionItems) {
            TCollectionItem* target = collection->AddItem();
            for (const TTextProperty& p : item.Properties)
                ReadProperty(target, p);
        }
    }

    static Variant ToVariant(const TTextValue& v) {
        switch (v.Kind) {
        case TValueKind::Integer:
            if (v.Int >= std::numeric_limits<qint32>::min() &&
                v.Int <= std::numeric_limits<qint32>::max())
                return Variant(int(v.Int));
            return Variant(v.Int);
        case TValueKind::Float:
        case TValueKind::Single:
            return Variant(v.Float);
        case TValueKind::Currency:
            return Variant::FromCurrency(v.Float);
        case TValueKind::Date:
            return Variant::FromDateTime(v.Float);
        case TValueKind::String:
            return Variant(v.Text);
        case TValueKind::Ident:
            if (v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return Variant(true);
            if (v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return Variant(false);
            if (v.Text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
                return Variant();
            if (v.Text.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
                return Variant::Null();
            break;
        default:
            break;
        }
        InvalidValue();
    }

    static int EnumKey(const QMetaEnum& e, const QString& name) {
        for (int i = 0; i < e.keyCount(); ++i)
            if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
                return e.value(i);
        InvalidValue();
    }

    static QVariant ConvertValue(const TStreamProperty& info, const TTextValue& v) {
        switch (info.Kind) {
        case TPropertyKind::Boolean:
            if (v.Kind == TValueKind::Ident) {
                if (v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    return true;
                if (v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    return false;
            }
            break;
        case TPropertyKind::Integer:
            if (v.Kind == TValueKind::Integer && v.Int >= std::numeric_limits<qint32>::min() &&
                v.Int <= std::numeric_limits<qint32>::max())
                return int(v.Int);
            break;
        case TPropertyKind::Int64:
            if (v.Kind == TValueKind::Integer)
                return v.Int;
            break;
        case TPropertyKind::Float:
        case TPropertyKind::Single:
            if (v.Kind == TValueKind::Integer)
                return double(v.Int);
            if (v.Kind == TValueKind::Float || v.Kind == TValueKind::Single ||
                v.Kind == TValueKind::Currency || v.Kind == TValueKind::Date)
                return v.Float;
            break;
        case TPropertyKind::String:
            if (v.Kind == TValueKind::String)
                return v.Text;
            break;
        case TPropertyKind::Enumeration:
            if (v.Kind == TValueKind::Ident)
                return OrdinalVariant(info.Property.metaType(),
                                      EnumKey(info.Property.enumerator(), v.Text));
            break;
        case TPropertyKind::Set:
            if (v.Kind == TValueKind::Set) {
                qint64 bits = 0;
                for (const QString& name : v.Names)
                    bits |= EnumKey(info.Property.enumerator(), name);
                return OrdinalVariant(info.Property.metaType(), bits);
            }
            break;
        case TPropertyKind::Binary:
            if (v.Kind == TValueKind::Binary)
                return v.Bytes;
            break;
        case TPropertyKind::Variant:
            return QVariant::fromValue(ToVariant(v));
        default:
            break;
        }
        InvalidValue();
    }
};

void ParseText(const QString& text, TTextObject& root) {
    TTextParser(text).Parse(root);
}

QString FormatObject(const TTextObject& root) {
    TTextFormatter formatter;
    formatter.Object(root, 0);
    return formatter.Out;
}

// Files written before the stream escaped everything above ASCII hold 8-bit text.
QString DecodeText(const QByteArray& bytes) {
    return DecodeStoredText(bytes);
}

// ---------------------------------------------------------------- the binary form

enum TBinaryValue : quint8 {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

const char BinarySignature[] = "TPF0";

class TBinaryWriter {
public:
    QByteArray Out;

    void Object(const TTextObject& o) {
        quint8 flags = 0;
        if (o.Keyword == QLatin1String("inherited"))
            flags |= 1;
        if (o.HasPosition)
            flags |= 2;
        if (o.Keyword == QLatin1String("inline"))
            flags |= 4;
        if (flags) {
            Out.append(char(0xF0 | flags));
            if (o.HasPosition)
                Integer(o.Position);
        }
        ShortString(o.ClassName);
        ShortString(o.Name);
        for (const TTextProperty& p : o.Properties)
            Property(p);
        Out.append(char(vaNull));
        for (const TTextObject& child : o.Children)
            Object(child);
        Out.append(char(vaNull));
    }

private:
    void ShortString(const QString& s) {
        const QByteArray bytes = s.toLatin1().left(255);
        Out.append(char(bytes.size()));
        Out.append(bytes);
    }
    template <class T> void Raw(T value) {
        const T le = qToLittleEndian(value);
        Out.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void Integer(qint64 v) {
        if (v >= -128 && v <= 127) {
            Out.append(char(vaInt8));
            Out.append(char(qint8(v)));
        } else if (v >= -32768 && v <= 32767) {
            Out.append(char(vaInt16));
            Raw(qint16(v));
        } else if (v >= std::numeric_limits<qint32>::min() &&
                   v <= std::numeric_limits<qint32>::max()) {
            Out.append(char(vaInt32));
            Raw(qint32(v));
        } else {
            Out.append(char(vaInt64));
            Raw(v);
        }
    }
    void Double(quint8 type, double v) {
        Out.append(char(type));
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        Raw(bits);
    }
    void Property(const TTextProperty& p) {
        ShortString(p.Name);
        Value(p.Value);
    }
    void Value(const TTextValue& v) {
        switch (v.Kind) {
        case TValueKind::Integer:
            Integer(v.Int);
            break;
        case TValueKind::Float:
            Double(vaDouble, v.Float);
            break;
        case TValueKind::Single: {
            Out.append(char(vaSingle));
            const float f = float(v.Float);
            quint32 bits;
            std::memcpy(&bits, &f, sizeof bits);
            Raw(bits);
            break;
        }
        case TValueKind::Currency:
            Out.append(char(vaCurrency));
            Raw(qint64(std::llround(v.Float * 10000.0)));
            break;
        case TValueKind::Date:
            Double(vaDate, v.Float);
            break;
        case TValueKind::String: {
            Out.append(char(vaWString));
            Raw(qint32(v.Text.size()));
            for (QChar c : v.Text)
                Raw(quint16(c.unicode()));
            break;
        }
        case TValueKind::Ident:
            if (v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaFalse));
            else if (v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaTrue));
            else if (v.Text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaNil));
            else if (v.Text.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
                Out.append(char(vaNull));
            else {
                Out.append(char(vaIdent));
                ShortString(v.Text);
            }
            break;
        case TValueKind::Set:
            Out.append(char(vaSet));
            for (const QString& name : v.Names)
                ShortString(name);
            Out.append(char(0));
            break;
        case TValueKind::List:
            Out.append(char(vaList));
            for (const TTextValue& item : v.Items)
                Value(item);
            Out.append(char(vaNull));
            break;
        case TValueKind::Collection:
            Out.append(char(vaCollection));
            for (const TTextItem& item : v.CollectionItems) {
                if (item.HasOrder)
                    Integer(item.Order);
                Out.append(char(vaList));
                for (const TTextProperty& p : item.Properties)
                    Property(p);
                Out.append(char(vaNull));
            }
            Out.append(char(vaNull));
            break;
        case TValueKind::Binary:
            Out.append(char(vaBinary));
            Raw(qint32(v.Bytes.size()));
            Out.append(v.Bytes);
            break;
        }
    }
};

class TBinaryReader {
public:
    explicit TBinaryReader(const QByteArray& data) : m_data(data) {}

    void Read(TTextObject& root) {
        if (m_data.left(4) != QByteArray(BinarySignature))
            Error();
        m_at = 4;
        Object(root);
    }

private:
    const QByteArray& m_data;
    qsizetype m_at = 0;
    int m_depth = 0;

    struct TNesting {
        int& depth;
        explicit TNesting(int& d) : depth(d) {
            if (++depth > MaxNesting)
                Error();
        }
        ~TNesting() { --depth; }
    };

    [[noreturn]] static void Error() { throw EReadError(QStringLiteral("Invalid stream format")); }

    void Need(qsizetype count) const {
        if (count < 0 || m_at + count > m_data.size())
            Error();
    }
    quint8 Byte() {
        Need(1);
        return quint8(m_data.at(m_at++));
    }
    quint8 Peek() const {
        Need(1);
        return quint8(m_data.at(m_at));
    }
    template <class T> T Raw() {
        Need(qsizetype(sizeof(T)));
        T value;
        std::memcpy(&value, m_data.constData() + m_at, sizeof value);
        m_at += qsizetype(sizeof value);
        return qFromLittleEndian(value);
    }
    QString ShortString() {
        const int length = Byte();
        Need(length);
        const QString s = QString::fromLatin1(m_data.constData() + m_at, length);
        m_at += length;
        return s;
    }
    QByteArray Bytes(qint64 length) {
        Need(qsizetype(length));
        const QByteArray bytes = m_data.mid(m_at, qsizetype(length));
        m_at += qsizetype(length);
        return bytes;
    }
    static double FromBits(quint64 bits) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // The 10-byte extended type of older streams.
    double Extended() {
        const quint64 mantissa = Raw<quint64>();
        const quint16 signExp = Raw<quint16>();
        if (mantissa == 0 && (signExp & 0x7FFF) == 0)
            return (signExp & 0x8000) ? -0.0 : 0.0;
        const int exponent = int(signExp & 0x7FFF) - 16383 - 63;
        const double value = std::ldexp(double(mantissa), exponent);
        return (signExp & 0x8000) ? -value : value;
    }
    qint64 IntegerOf(quint8 type) {
        switch (type) {
        case vaInt8:
            return qint8(Byte());
        case vaInt16:
            return Raw<qint16>();
        case vaInt32:
            return Raw<qint32>();
        case vaInt64:
            return Raw<qint64>();
        default:
            Error();
        }
    }

    void Object(TTextObject& o) {
        const TNesting nesting(m_depth);
        quint8 prefix = Peek();
        if ((prefix & 0xF0) == 0xF0) {
            Byte();
            const quint8 flags = prefix & 0x0F;
            if (flags & 1)
                o.Keyword = QStringLiteral("inherited");
            if (flags & 4)
                o.Keyword = QStringLiteral("inline");
            if (flags & 2) {
                o.HasPosition = true;
                o.Position = IntegerOf(Byte());
            }
        }
        o.ClassName = ShortString();
        o.Name = ShortString();
        while (Peek() != vaNull) {
            TTextProperty& p = o.Properties.emplace_back();
            p.Name = ShortString();
            Value(p.Value);
        }
        Byte();
        while (Peek() != vaNull)
            Object(o.Children.emplace_back());
        Byte();
    }

    void Value(TTextValue& v) {
        const TNesting nesting(m_depth);
        const quint8 type = Byte();
        switch (type) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            v.Kind = TValueKind::Integer;
            v.Int = IntegerOf(type);
            return;
        case vaExtended:
            v.Kind = TValueKind::Float;
            v.Float = Extended();
            return;
        case vaDouble:
            v.Kind = TValueKind::Float;
            v.Float = FromBits(Raw<quint64>());
            return;
        case vaSingle: {
            const quint32 bits = Raw<quint32>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v.Kind = TValueKind::Single;
            v.Float = f;
            return;
        }
        case vaCurrency:
            v.Kind = TValueKind::Currency;
            v.Float = double(Raw<qint64>()) / 10000.0;
            return;
        case vaDate:
            v.Kind = TValueKind::Date;
            v.Float = FromBits(Raw<quint64>());
            return;
        case vaString:
            v.Kind = TValueKind::String;
            v.Text = AnsiToString(Bytes(Byte()));
            return;
        case vaLString:
            v.Kind = TValueKind::String;
            v.Text = AnsiToString(Bytes(Raw<qint32>()));
            return;
        case vaUTF8String:
            v.Kind = TValueKind::String;
            v.Text = QString::fromUtf8(Bytes(Raw<qint32>()));
            return;
        case vaWString: {
            const qint32 length = Raw<qint32>();
            Need(qsizetype(length) * 2);
            v.Kind = TValueKind::String;
            v.Text.reserve(length);
            for (qint32 i = 0; i < length; ++i)
                v.Text += QChar(Raw<quint16>());
            return;
        }
        case vaIdent:
            v = IdentValue(ShortString());
            return;
        case vaFalse:
            v = IdentValue(QStringLiteral("False"));
            return;
        case vaTrue:
            v = IdentValue(QStringLiteral("True"));
            return;
        case vaNil:
            v = IdentValue(QStringLiteral("nil"));
            return;
        case vaNull:
            v = IdentValue(QStringLiteral("Null"));
            return;
        case vaSet:
            v.Kind = TValueKind::Set;
            for (QString name = ShortString(); !name.isEmpty(); name = ShortString())
                v.Names << name;
            return;
        case vaList:
            v.Kind = TValueKind::List;
            while (Peek() != vaNull)
                Value(v.Items.emplace_back());
            Byte();
            return;
        case vaCollection:
            v.Kind = TValueKind::Collection;
            while (Peek() != vaNull) {
                TTextItem& item = v.CollectionItems.emplace_back();
                const quint8 next = Byte();
                if (next != vaList) {
                    item.HasOrder = true;
                    item.Order = IntegerOf(next);
                    if (Byte() != vaList)
                        Error();
                }
                while (Peek() != vaNull) {
                    TTextProperty& p = item.Properties.emplace_back();
                    p.Name = ShortString();
                    Value(p.Value);
                }
                Byte();
            }
            Byte();
            return;
        case vaBinary:
            v.Kind = TValueKind::Binary;
            v.Bytes = Bytes(Raw<qint32>());
            return;
        default:
            Error();
        }
    }
};

QByteArray ReadAllFromStart(QIODevice& device) {
    device.seek(0);
    const QByteArray data = device.readAll();
    device.seek(0);
    return data;
}

void ReplaceContents(QIODevice& device, const QByteArray& data) {
    device.seek(0);
    device.write(data);
    device.seek(0);
}

} // namespace

// ---------------------------------------------------------------- public

bool DefaultReaderError(const QString& message) {
    ShowError(message);
    return true;
}

QString StreamFloatText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0)
        return QStringLiteral("0.000000000000000000");
    // Round to 16 significant digits first, then lay the digits out with 18 decimals.
    const QString e = QString::number(std::fabs(value), 'e', 15); // d.ddddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    const QString digits = e.left(1) + e.mid(2, ePos - 2); // 16 digits
    const int exponent = e.mid(ePos + 1).toInt();
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    if (exponent >= 16) {
        QString mantissa = digits.left(1) + QLatin1Char('.') + digits.mid(1);
        return sign + mantissa + QStringLiteral("E+") + QString::number(exponent);
    }
    const int integerDigits = exponent + 1;
    if (16 - integerDigits > 18)
        return sign + QString::number(std::fabs(value), 'f', 18);
    QString integerPart, fraction;
    if (integerDigits > 0) {
        integerPart = digits.left(integerDigits);
        fraction = digits.mid(integerDigits);
    } else {
        integerPart = QStringLiteral("0");
        fraction = QString(-integerDigits, QLatin1Char('0')) + digits;
    }
    fraction = fraction.leftJustified(18, QLatin1Char('0'), true);
    return sign + integerPart + QLatin1Char('.') + fraction;
}

QString StreamGeneralFloat(double value) {
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0)
        s = s.left(e) + QLatin1Char('E') + QString::number(s.mid(e + 1).toInt());
    return s;
}

QString StreamStringText(const QString& value, int level) {
    TTextFormatter formatter;
    formatter.String(value, level);
    return formatter.Out;
}

QString WriteComponentToText(TComponent* component) {
    TTextObject root;
    BuildObject(component, root);
    return FormatObject(root);
}

void WriteComponentToStrings(TComponent* component, QStringList& lines) {
    QString text = WriteComponentToText(component);
    text.chop(2); // the last CR LF ends the last line
    lines = text.split(QLatin1String("\r\n"));
}

namespace {

// Without a handler of the caller's, a read's reports are collected and shown once, together,
// when the read ends: a damaged file raises one box in a window program, not one per line.
void ReadObjects(TComponent* root, const TTextObject& node, const TStreamErrorHandler& onError) {
    if (onError) {
        TObjectReader(root, onError).Read(node);
        return;
    }
    QStringList reports;
    const TStreamErrorHandler collect = [&reports](const QString& message) {
        reports << message;
        return true;
    };
    try {
        TObjectReader(root, collect).Read(node);
    } catch (...) {
        if (!reports.isEmpty())
            ShowErrors(reports);
        throw;
    }
    if (!reports.isEmpty())
        ShowErrors(reports);
}

} // namespace

void ReadComponentFromText(TComponent* root, const QString& text,
                           const TStreamErrorHandler& onError) {
    TTextObject node;
    ParseText(text, node);
    ReadObjects(root, node, onError);
}

void ReadComponentFromStrings(TComponent* root, const QStringList& lines,
                              const TStreamErrorHandler& onError) {
    ReadComponentFromText(root, lines.join(QLatin1Char('\n')), onError);
}

void TextToResStream(QIODevice& text, QIODevice& binary) {
    TTextObject node;
    ParseText(DecodeText(ReadAllFromStart(text)), node);
    TBinaryWriter writer;
    writer.Out = QByteArray(BinarySignature);
    writer.Object(node);
    ReplaceContents(binary, writer.Out);
}

void ResStreamToText(QIODevice& binary, QIODevice& text) {
    const QByteArray data = ReadAllFromStart(binary);
    TTextObject node;
    TBinaryReader(data).Read(node);
    ReplaceContents(text, FormatObject(node).toUtf8());
}

void WriteComponentToResStream(TComponent* component, QIODevice& binary) {
    TTextObject node;
    BuildObject(component, node);
    TBinaryWriter writer;
    writer.Out = QByteArray(BinarySignature);
    writer.Object(node);
    ReplaceContents(binary, writer.Out);
}

void ReadComponentFromResStream(TComponent* root, QIODevice& binary,
                                const TStreamErrorHandler& onError) {
    const QByteArray data = ReadAllFromStart(binary);
    TTextObject node;
    TBinaryReader(data).Read(node);
    ReadObjects(root, node, onError);
}

QString DecodeComponentText(const QByteArray& bytes) {
    return DecodeText(bytes);
}
