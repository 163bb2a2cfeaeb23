/*
 * Turns XML bytes into a tree of nodes, lets callers find and change nodes, and writes the tree
 * back close to the way it was read. Load detects the encoding, decodes the text, has the reader
 * build the nodes below m_root, then records the declaration, byte-order mark and line-break style
 * that the writer reproduces in Save. Blank text stays in the tree for writing, but ChildNodes
 * hides it from lookups and value changes. Parents own their children, so a node pointer is good
 * only while its node stays in the tree.
 */
#include "XmlDocument.h"

#include "core/qzFileUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <unordered_map>

namespace {

// Just the four blanks of XML. QChar::isSpace would also accept a no-break space, which is content
// and must not be taken for layout.
bool IsXmlBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Characters XML 1.0 allows in a document at all, even as a reference.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The gaps leave out signs such as U+00D7 and U+00F7. The colon is accepted, so a prefixed name
// like "a:b" is one plain name here.
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, the hyphen and the dot may follow but not start a name: "a1" passes, "1a" does not.
bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Bom holds the mark's bytes, or nothing when the file has no mark. Load skips that many bytes and
// keeps them for the writer.
struct TDetectedEncoding {
    QString Name;
    QByteArray Bom;
};

// The encoding of a file's bytes: its byte-order mark, the byte pattern of "<?" in UTF-16
// or UTF-32, or else the declaration's encoding (UTF-8 when it names none).
TDetectedEncoding DetectEncoding(const QByteArray& bytes) {
    struct TMark {
        const char* Bytes;
        int Size;
        const char* Name;
        bool Bom;
    };
    // Order matters: the UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so it has
    // to be tried first. Sizes are given because the patterns contain zero bytes. In the rows with
    // false the bytes are document text and must not be skipped.
    static const TMark marks[] = {
        {"\xEF\xBB\xBF", 3, "UTF-8", true},        {"\xFF\xFE\x00\x00", 4, "UTF-32LE", true},
        {"\x00\x00\xFE\xFF", 4, "UTF-32BE", true}, {"\xFF\xFE", 2, "UTF-16LE", true},
        {"\xFE\xFF", 2, "UTF-16BE", true},         {"<\x00\x00\x00", 4, "UTF-32LE", false},
        {"\x00\x00\x00<", 4, "UTF-32BE", false},   {"<\x00?\x00", 4, "UTF-16LE", false},
        {"\x00<\x00?", 4, "UTF-16BE", false},
    };
    for (const TMark& mark : marks)
        if (bytes.startsWith(QByteArray::fromRawData(mark.Bytes, mark.Size)))
            return {QString::fromLatin1(mark.Name),
                    mark.Bom ? QByteArray(mark.Bytes, mark.Size) : QByteArray()};
    // Reached when no pattern matched, so the declaration can be read byte by byte as Latin-1,
    // which cannot fail. One without "?>" falls through to UTF-8.
    if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        if (end > 0) {
            // The \1 demands the same quote at both ends; encoding='ISO-8859-1' gives ISO-8859-1
            // as the second capture.
            static const QRegularExpression encoding(
                QStringLiteral("encoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1"));
            const QRegularExpressionMatch match =
                encoding.match(QString::fromLatin1(bytes.left(end)));
            if (match.hasMatch())
                return {match.captured(2), QByteArray()};
        }
    }
    return {QStringLiteral("UTF-8"), QByteArray()};
}

// Hexadecimal form: a tab gives &#x9; and U+20AC gives &#x20AC;.
QString CharacterReference(char32_t c) {
    return QStringLiteral("&#x%1;").arg(QString::number(uint(c), 16).toUpper());
}

} // namespace

// ---------------------------------------------------------------- nodes

TXmlDomNode::~TXmlDomNode() {
    // Level by level: a deep document must not exhaust the stack.
    std::vector<std::unique_ptr<TXmlDomNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<TXmlDomNode> node = std::move(pending.back());
        pending.pop_back();
        // The children move to the list before their parent is destroyed, so the parent's own
        // destructor finds nothing left to descend into.
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

// An empty text counts as layout too, since all_of holds for an empty range. A CDATA section of
// blanks does not: it was written on purpose as content.
bool TXmlDomNode::IsLayout() const {
    return m_kind == Text && std::all_of(m_data.begin(), m_data.end(), IsXmlBlank);
}

// The list is a copy, but its pointers still belong to this node and die when the children are
// removed.
std::vector<TXmlDomNode*> TXmlDomNode::ChildNodes() const {
    std::vector<TXmlDomNode*> nodes;
    nodes.reserve(m_children.size());
    for (const auto& child : m_children)
        if (!child->IsLayout())
            nodes.push_back(child.get());
    return nodes;
}

// Blanks around the text do not count: <a> <![CDATA[x]]> </a> is true. <a/>, <a> </a> and
// <a>x<!--c--></a> are false.
bool TXmlDomNode::HoldsOnlyText() const {
    if (m_kind != Element)
        return false;
    const std::vector<TXmlDomNode*> nodes = ChildNodes();
    return nodes.size() == 1 && (nodes.front()->m_kind == Text || nodes.front()->m_kind == CData);
}

// No value and an empty value differ: <a>x</a> gives "x", <a/> gives nullopt, and an empty comment
// gives an empty string.
std::optional<QString> TXmlDomNode::NodeValue() const {
    if (m_kind == Element) {
        if (HoldsOnlyText())
            return ChildNodes().front()->m_data;
        return std::nullopt;
    }
    if (m_kind == DocumentType)
        return std::nullopt;
    return m_data;
}

void TXmlDomNode::SetNodeValue(const QString& value) {
    if (m_kind == DocumentType)
        throw EXmlError(QStringLiteral("A document type has no value."));
    // These sequences would end the node early, or are not allowed inside it, when it is written
    // without escaping. The check comes before the assignment, so a refused value changes nothing.
    if (m_kind != Element) {
        if ((m_kind == Comment && value.contains(QLatin1String("--"))) ||
            (m_kind == ProcessingInstruction && value.contains(QLatin1String("?>"))) ||
            (m_kind == CData && value.contains(QLatin1String("]]>"))))
            throw EXmlError(QStringLiteral("The value cannot stand in a node \"%1\".").arg(m_name));
        m_data = value;
        return;
    }
    const std::vector<TXmlDomNode*> nodes = ChildNodes();
    if (nodes.size() > 1 ||
        (nodes.size() == 1 && nodes.front()->m_kind != Text && nodes.front()->m_kind != CData))
        throw EXmlError(
            QStringLiteral("Element \"%1\" does not contain a single text node.").arg(m_name));
    // A section keeps what it can; a carriage return only a text keeps (as a reference).
    if (nodes.size() == 1 && nodes.front()->m_kind == CData &&
        !value.contains(QLatin1String("]]>")) && !value.contains(QLatin1Char('\r'))) {
        nodes.front()->m_data = value; // the section stays a section
        return;
    }
    // Here the children are at most one text or section plus layout, so no elements or comments
    // are lost. Pointers to the old text die. A value with "]]>" turns a section into plain text,
    // written as "]]&gt;", and an empty value leaves no child.
    m_children.clear();
    auto text = std::make_unique<TXmlDomNode>(Text, QStringLiteral("#text"));
    text->m_data = value;
    if (!value.isEmpty())
        Append(std::move(text));
}

// Names are compared with case, unlike element names in FindElement. A missing attribute gives
// nullopt, a present empty one an empty string.
std::optional<QString> TXmlDomNode::Attribute(const QString& name) const {
    for (const TAttribute& attribute : m_attributes)
        if (attribute.Name == name)
            return attribute.Value;
    return std::nullopt;
}

// An existing attribute is changed in place, so the written order stays; a new one goes last. The
// name is checked here, the characters of the value only when the document is written.
void TXmlDomNode::SetAttribute(const QString& name, const QString& value) {
    if (m_kind != Element)
        throw EXmlError(QStringLiteral("Only elements have attributes."));
    if (!TXmlDocument::IsValidName(name))
        throw EXmlError(QStringLiteral("\"%1\" is not a valid attribute name.").arg(name));
    for (TAttribute& attribute : m_attributes)
        if (attribute.Name == name) {
            attribute.Value = value;
            return;
        }
    m_attributes.push_back({name, value});
}

TXmlDomNode* TXmlDomNode::AppendElement(const QString& name) {
    if (m_kind != Element)
        throw EXmlError(QStringLiteral("Node \"%1\" cannot hold elements.").arg(m_name));
    if (!TXmlDocument::IsValidName(name))
        throw EXmlError(QStringLiteral("\"%1\" is not a valid element name.").arg(name));
    return Append(std::make_unique<TXmlDomNode>(Element, name));
}

// Takes ownership and sets the parent, which the reader needs to climb back at an end tag. The
// returned pointer survives later appends, because the vector moves the owning pointers and not
// the nodes.
TXmlDomNode* TXmlDomNode::Append(std::unique_ptr<TXmlDomNode> node) {
    node->m_parent = this;
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

// ---------------------------------------------------------------- reading

class TXmlDocumentReader {
public:
    // Appends to the document's root and throws on bad input, leaving the nodes read so far; Load
    // clears them.
    static void Read(TXmlDocument& document, const QString& text);
};

namespace {

// The reader lets some names through that XML does not allow (without namespace processing):
// a document holding one could not be written again.
void CheckName(const QXmlStreamReader& reader, QStringView name) {
    if (!TXmlDocument::IsValidName(name.toString()))
        throw EXmlError(QStringLiteral("\"%1\" is not a valid XML name (line %2)")
                            .arg(name.toString())
                            .arg(reader.lineNumber()));
}

} // namespace

void TXmlDocumentReader::Read(TXmlDocument& document, const QString& text) {
    QXmlStreamReader reader(text);
    // Names stay as written, prefixes and namespace declarations included, so that the file
    // is written back as it was.
    reader.setNamespaceProcessing(false);
    TXmlDomNode* current = &document.m_root;
    std::vector<qint64> startOffsets; // where each open element's start tag ended
    // Captures current by reference, so a node goes below whichever element is open at the time of
    // the call.
    auto add = [&current](TXmlDomNode::TKind kind, const QString& name, const QString& data) {
        auto node = std::make_unique<TXmlDomNode>(kind, name);
        node->m_data = data;
        return current->Append(std::move(node));
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        CheckXmlToken(reader);
        switch (token) {
        case QXmlStreamReader::DTD: {
            // The reader's text starts with the blanks before the declaration.
            QString declaration = reader.text().toString();
            // Kept, these blanks would add to the line break the writer itself puts between
            // top-level nodes.
            qsizetype start = 0;
            while (start < declaration.size() && IsXmlBlank(declaration.at(start)))
                ++start;
            add(TXmlDomNode::DocumentType, reader.dtdName().toString(), declaration.mid(start));
            break;
        }
        case QXmlStreamReader::StartElement: {
            CheckName(reader, reader.qualifiedName());
            TXmlDomNode* element =
                add(TXmlDomNode::Element, reader.qualifiedName().toString(), QString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                if (!attribute.isDefault()) { // a default of the document type is not written
                    CheckName(reader, attribute.qualifiedName());
                    element->m_attributes.push_back(
                        {attribute.qualifiedName().toString(), attribute.value().toString()});
                }
            // From here until the matching end tag, new nodes become children of this element; the
            // end tag goes back to m_parent.
            current = element;
            // For <a></a> this is 3 and the end tag finishes at 7, so the element keeps its
            // separate end tag when written empty.
            startOffsets.push_back(reader.characterOffset());
            break;
        }
        case QXmlStreamReader::EndElement:
            // "<a/>" ends where its start ended.
            current->m_emptyTag = reader.characterOffset() == startOffsets.back();
            startOffsets.pop_back();
            current = current->m_parent;
            break;
        case QXmlStreamReader::Characters:
            if (current == &document.m_root) {
                // Blanks around the top element: the writer puts each top-level node on a
                // line of its own.
            } else if (reader.isCDATA()) {
                // A section stays a node of its own, so text, section, text makes three nodes and
                // the section is written back as one.
                add(TXmlDomNode::CData, QStringLiteral("#cdata-section"), reader.text().toString());
            } else if (!current->m_children.empty() &&
                       current->m_children.back()->m_kind == TXmlDomNode::Text) {
                // A text split by the reader (around references) is still one text.
                current->m_children.back()->m_data += reader.text();
            } else {
                add(TXmlDomNode::Text, QStringLiteral("#text"), reader.text().toString());
            }
            break;
        case QXmlStreamReader::Comment:
            add(TXmlDomNode::Comment, QStringLiteral("#comment"), reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            CheckName(reader, reader.processingInstructionTarget());
            add(TXmlDomNode::ProcessingInstruction, reader.processingInstructionTarget().toString(),
                reader.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EntityReference:
            // Only a document type outside the file could declare it; nothing is fetched.
            throw EXmlError(QStringLiteral("Entity \"%1\" cannot be expanded (line %2)")
                                .arg(reader.name().toString())
                                .arg(reader.lineNumber()));
        // The start and end of the document add no node; Load keeps the declaration as text.
        default:
            break;
        }
    }
    // atEnd is also true after an error, so leaving the loop does not prove that the document was
    // complete.
    if (reader.hasError())
        throw EXmlError(XmlReaderError(reader));
}

// ---------------------------------------------------------------- writing

class TXmlDocumentWriter {
public:
    explicit TXmlDocumentWriter(const TXmlDocument& document);
    QByteArray Write();

private:
    bool CanEncode(char32_t c);
    // Text where a reference may stand: markup characters and what the encoding lacks
    // become references.
    void Escaped(const QString& text, bool attribute);
    // Text where no reference may stand (names, comments, sections, instructions).
    void Verbatim(const QString& text);
    // Line breaks in the output come from here, so a file that mixed both styles is written in
    // one.
    void Break() { m_out += m_document.m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"); }
    void Node(const TXmlDomNode& node);
    [[noreturn]] void Unwritable(char32_t c) const;

    // Held by reference: the document has to outlive the writer and must not change while it
    // writes.
    const TXmlDocument& m_document;
    QStringEncoder m_encoder;
    bool m_unicode;
    // Results of CanEncode by character, because a trial builds an encoder and a decoder.
    std::unordered_map<char32_t, bool> m_encodable;
    // Gathered as UTF-16 and encoded once at the end of Write.
    QString m_out;
};

// An unknown encoding throws here, before any output. The prefix test ignores case, so "utf-8"
// also counts as able to hold every character.
TXmlDocumentWriter::TXmlDocumentWriter(const TXmlDocument& document)
    : m_document(document), m_encoder(document.m_encodingName.toLatin1().constData()),
      m_unicode(document.m_encodingName.startsWith(QLatin1String("UTF-"), Qt::CaseInsensitive)) {
    if (!m_encoder.isValid())
        throw EXmlError(
            QStringLiteral("Encoding \"%1\" is not supported.").arg(document.m_encodingName));
}

// Tries the character out and back. In ISO-8859-1 U+00E9 returns unchanged and passes; U+20AC does
// not, so Escaped writes it as a reference and Verbatim throws. ASCII is passed without a trial.
bool TXmlDocumentWriter::CanEncode(char32_t c) {
    if (c < 0x80 || m_unicode)
        return true;
    auto found = m_encodable.find(c);
    if (found != m_encodable.end())
        return found->second;
    // A character the encoding lacks comes back as something else.
    const QString one = QString::fromUcs4(&c, 1);
    // A separate encoder, so that a failed trial leaves no error in m_encoder, which Write checks
    // at the end.
    QStringEncoder encoder(m_document.m_encodingName.toLatin1().constData(),
                           QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(one);
    QStringDecoder decoder(m_document.m_encodingName.toLatin1().constData(),
                           QStringConverter::Flag::Stateless);
    const QString back = decoder.decode(bytes);
    const bool ok = !encoder.hasError() && !decoder.hasError() && back == one;
    m_encodable.emplace(c, ok);
    return ok;
}

void TXmlDocumentWriter::Unwritable(char32_t c) const {
    throw EXmlError(QStringLiteral("The character U+%1 cannot be written in %2.")
                        .arg(uint(c), 4, 16, QLatin1Char('0'))
                        .arg(m_document.m_encodingName));
}

void TXmlDocumentWriter::Escaped(const QString& text, bool attribute) {
    for (char32_t c : QStringView(text).toUcs4()) {
        if (!IsXmlChar(c))
            throw EXmlError(QStringLiteral("The character U+%1 cannot stand in an XML document.")
                                .arg(uint(c), 4, 16, QLatin1Char('0')));
        // Inside this switch, continue goes on to the next character; just the default case
        // reaches the encoding test below.
        switch (c) {
        case '&':
            m_out += QLatin1String("&amp;");
            continue;
        case '<':
            m_out += QLatin1String("&lt;");
            continue;
        // Escaping this everywhere keeps "]]>" out of plain text, where XML does not allow it.
        case '>':
            m_out += QLatin1String("&gt;");
            continue;
        case '"':
            // Write puts attribute values in double quotes, so a bare one would end the value. In
            // text it is harmless.
            m_out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            continue;
        case '\r':
            m_out += QLatin1String("&#13;"); // a reader would drop a plain one
            continue;
        case '\n':
        case '\t':
            // An attribute value's breaks and tabs would be read back as blanks.
            if (attribute)
                m_out += CharacterReference(c);
            else if (c == '\n')
                Break();
            else
                m_out += QLatin1Char('\t');
            continue;
        default:
            break;
        }
        if (CanEncode(c))
            m_out += QString::fromUcs4(&c, 1);
        else
            m_out += CharacterReference(c);
    }
}

void TXmlDocumentWriter::Verbatim(const QString& text) {
    for (char32_t c : QStringView(text).toUcs4()) {
        if (!IsXmlChar(c))
            throw EXmlError(QStringLiteral("The character U+%1 cannot stand in an XML document.")
                                .arg(uint(c), 4, 16, QLatin1Char('0')));
        // A reference would be read back as literal characters in these places, so there is no
        // substitute and writing stops.
        if (!CanEncode(c))
            Unwritable(c);
        if (c == '\n')
            Break();
        else if (c != '\r') // line breaks were read as LF
            m_out += QString::fromUcs4(&c, 1);
    }
}

// Writes one node that has no children; elements come from the loop in Write.
void TXmlDocumentWriter::Node(const TXmlDomNode& node) {
    switch (node.m_kind) {
    case TXmlDomNode::Text:
        Escaped(node.m_data, false);
        break;
    case TXmlDomNode::CData:
        m_out += QLatin1String("<![CDATA[");
        Verbatim(node.m_data);
        m_out += QLatin1String("]]>");
        break;
    case TXmlDomNode::Comment:
        m_out += QLatin1String("<!--");
        Verbatim(node.m_data);
        m_out += QLatin1String("-->");
        break;
    case TXmlDomNode::ProcessingInstruction:
        m_out += QLatin1String("<?");
        Verbatim(node.m_name);
        // The blank separates target and data, so an instruction without data stays <?a?>.
        if (!node.m_data.isEmpty()) {
            m_out += QLatin1Char(' ');
            Verbatim(node.m_data);
        }
        m_out += QLatin1String("?>");
        break;
    case TXmlDomNode::DocumentType:
        // The data is the whole declaration as read, markup included.
        Verbatim(node.m_data);
        break;
    case TXmlDomNode::Element:
        break; // written by Write, which walks the tree
    }
}

QByteArray TXmlDocumentWriter::Write() {
    const TXmlDocument& document = m_document;
    if (!document.m_declaration.isEmpty())
        Verbatim(document.m_declaration);
    // Without a declaration the first node starts the file, and a break before it would add an
    // empty line.
    bool first = document.m_declaration.isEmpty();
    for (const auto& top : document.m_root.m_children) {
        // The blanks between top-level nodes are not read; each stands on a line.
        if (!first)
            Break();
        first = false;
        // Depth first without recursion: a deep document must not exhaust the stack.
        std::vector<std::pair<const TXmlDomNode*, size_t>> stack{{top.get(), 0}};
        while (!stack.empty()) {
            // next is the index of the child to visit next, kept in the stack entry so the loop
            // can resume the element after each child.
            auto& [node, next] = stack.back();
            if (node->m_kind != TXmlDomNode::Element) {
                Node(*node);
                stack.pop_back();
                continue;
            }
            // True on the first visit only, since going to a child raises next. For <a><b/></a>: a
            // opens, b is pushed, written and popped, then a returns with next at 1 and is closed.
            if (next == 0) {
                m_out += QLatin1Char('<');
                Verbatim(node->m_name);
                for (const auto& attribute : node->m_attributes) {
                    m_out += QLatin1Char(' ');
                    Verbatim(attribute.Name);
                    m_out += QLatin1String("=\"");
                    Escaped(attribute.Value, true);
                    m_out += QLatin1Char('"');
                }
                // Both conditions are needed: an element read as <a/> may have gained children,
                // and one read as <a>x</a> and then emptied is written <a></a>.
                if (node->m_children.empty() && node->m_emptyTag) {
                    m_out += QLatin1String("/>");
                    stack.pop_back();
                    continue;
                }
                m_out += QLatin1Char('>');
            }
            if (next < node->m_children.size()) {
                // The push may move the stack's storage and leave node and next dangling, so the
                // loop has to start over at once.
                stack.push_back({node->m_children[next++].get(), 0});
                continue;
            }
            m_out += QLatin1String("</");
            Verbatim(node->m_name);
            m_out += QLatin1Char('>');
            stack.pop_back();
        }
    }
    if (document.m_finalBreak && !document.m_root.m_children.empty())
        Break();
    QByteArray bytes = m_encoder.encode(m_out);
    if (m_encoder.hasError())
        throw EXmlError(
            QStringLiteral("The document cannot be written in %1.").arg(document.m_encodingName));
    // The mark is put in front by hand, as the encoder does not write one by default.
    return document.m_bom + bytes;
}

// ---------------------------------------------------------------- document

TXmlDocument::TXmlDocument() {
    Clear();
}

TXmlDocument::~TXmlDocument() = default;

// Destroys the nodes, so pointers to them held elsewhere become invalid.
void TXmlDocument::Clear() {
    m_root.m_children.clear();
    // A new document: XML 1.0 in UTF-8.
    m_declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    m_encodingName = QStringLiteral("UTF-8");
    m_bom.clear();
    m_crlf = false;
    m_finalBreak = true;
}

// If the file cannot be opened, the current document stays, since Load is what clears it.
void TXmlDocument::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    Load(file.readAll());
}

// Replaces the content. After an encoding or parse error the document is as empty as a new one,
// and the exception reaches the caller.
void TXmlDocument::Load(const QByteArray& bytes) {
    Clear();
    const TDetectedEncoding encoding = DetectEncoding(bytes);
    QStringDecoder decoder(encoding.Name.toLatin1().constData());
    if (!decoder.isValid())
        throw EXmlError(QStringLiteral("Encoding \"%1\" is not supported.").arg(encoding.Name));
    const QString text = decoder.decode(bytes.mid(encoding.Bom.size()));
    if (decoder.hasError())
        throw EXmlError(QStringLiteral("The document is not valid %1 text.").arg(encoding.Name));
    try {
        TXmlDocumentReader::Read(*this, text);
    } catch (...) {
        Clear();
        throw;
    }
    // Recorded after the parse, because Clear has set the defaults of a new document and a failed
    // load should keep those.
    m_encodingName = encoding.Name;
    m_bom = encoding.Bom;
    m_declaration.clear();
    // The blank after "<?xml" tells a declaration from an instruction such as <?xml-stylesheet
    // ...?>. A file without one keeps an empty m_declaration and gets none when saved.
    if (text.startsWith(QLatin1String("<?xml")) && text.size() > 5 && IsXmlBlank(text.at(5)))
        m_declaration = text.left(text.indexOf(QLatin1String("?>")) + 2);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    // The first line break decides for the whole file: in "a\r\nb" the LF is at 2 and the CR at 1,
    // so m_crlf is true.
    m_crlf = lineEnd > 0 && text.at(lineEnd - 1) == QLatin1Char('\r');
    qsizetype end = text.size();
    while (end > 0 && IsXmlBlank(text.at(end - 1)))
        --end;
    // For "<a/>" plus LF, end is 4 of 5 and the rest holds the break; for "<a/>" alone end equals
    // the size and the result is false.
    m_finalBreak = end < text.size() && text.mid(end).contains(QLatin1Char('\n'));
}

QByteArray TXmlDocument::Save() const {
    return TXmlDocumentWriter(*this).Write();
}

void TXmlDocument::SaveToFile(const QString& fileName) const {
    // Built before the file is touched, so a character that cannot be written throws while the old
    // file is still whole.
    const QByteArray bytes = Save();
    QString reason;
    if (!SafeRewriteFile(fileName, bytes, &reason))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason));
}

// Comments, instructions and a document type may stand before it at the top level, so the first
// child is not enough.
TXmlDomNode* TXmlDocument::DocumentElement() const {
    for (const auto& node : m_root.m_children)
        if (node->m_kind == TXmlDomNode::Element)
            return node.get();
    return nullptr;
}

TXmlDomNode* TXmlDocument::CreateDocumentElement(const QString& name) {
    if (DocumentElement())
        throw EXmlError(
            QStringLiteral("Only one top level element is allowed in an XML document."));
    return m_root.AppendElement(name);
}

// "/a/b" gives a and b, "a/b" gives nothing. "/" gives one empty segment, which matches no element
// because names cannot be empty.
QStringList TXmlDocument::PathSegments(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    return path.mid(1).split(QLatin1Char('/'));
}

// Ignores case and returns the first match in document order, so later siblings of the same name
// are not reached by a path.
TXmlDomNode* TXmlDocument::FindElement(const std::vector<TXmlDomNode*>& level,
                                       const QString& name) {
    for (TXmlDomNode* node : level)
        if (node->Kind() == TXmlDomNode::Element &&
            node->Name().compare(name, Qt::CaseInsensitive) == 0)
            return node;
    return nullptr;
}

TXmlDomNode* TXmlDocument::FindNode(const QString& path) const {
    return FindNode(ChildNodes(), path);
}

// Commits to the first match on each level and does not go back: in <r><a/><a><b/></a></r> the
// path "/r/a/b" finds nothing, as the first a has no b.
TXmlDomNode* TXmlDocument::FindNode(const std::vector<TXmlDomNode*>& start, const QString& path) {
    const QStringList segments = PathSegments(path);
    if (segments.isEmpty())
        return nullptr;
    std::vector<TXmlDomNode*> level = start;
    TXmlDomNode* found = nullptr;
    for (const QString& segment : segments) {
        found = FindElement(level, segment);
        if (!found)
            return nullptr;
        level = found->ChildNodes();
    }
    return found;
}

bool TXmlDocument::IsValidName(const QString& name) {
    // Whole code points, so a character stored as a surrogate pair is tested as one.
    const QList<uint> chars = QStringView(name).toUcs4();
    if (chars.isEmpty() || !IsNameStart(chars.front()))
        return false;
    return std::all_of(chars.begin() + 1, chars.end(), [](uint c) { return IsNameChar(c); });
}

// Makes paths typed with backslashes work with Qt, which uses slashes on every platform:
// "dir\a.xml" becomes "dir/a.xml".
QString XmlFilePath(const QString& text) {
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}
