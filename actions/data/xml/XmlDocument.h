#pragma once

// The XML document the XML actions and the path picker work on: a tree of the file's nodes
// that can be changed and written back as the file was. Loading refuses entity declarations
// and references to entities it would have to expand (nothing is ever fetched or expanded);
// saving keeps the file's encoding (and byte-order mark), its XML declaration as written,
// its line breaks and the blank text between elements.
//
// Blank text between elements is layout: it is kept for writing, but paths, child lists and
// values do not see it.

#include "connections/qzXmlTableLoader.h" // EXmlError

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TXmlDomNode {
public:
    enum TKind { Element, Text, CData, Comment, ProcessingInstruction, DocumentType };
    struct TAttribute {
        QString Name;
        QString Value;
    };

    TXmlDomNode(TKind kind, const QString& name) : m_kind(kind), m_name(name) {}
    ~TXmlDomNode();
    TXmlDomNode(const TXmlDomNode&) = delete;
    TXmlDomNode& operator=(const TXmlDomNode&) = delete;

    TKind Kind() const { return m_kind; }
    // The element's name as written (with its prefix), the target of an instruction, the
    // document type's name, or "#text", "#cdata-section", "#comment".
    const QString& Name() const { return m_name; }
    // The text of a text, CDATA section, comment or instruction; the whole declaration of a
    // document type.
    const QString& Data() const { return m_data; }
    TXmlDomNode* Parent() const { return m_parent; }

    // Blank text: kept in the file, seen by nothing else.
    bool IsLayout() const;
    // The child nodes of every kind but layout, in order.
    std::vector<TXmlDomNode*> ChildNodes() const;
    // An element whose one child is a text or a CDATA section.
    bool HoldsOnlyText() const;
    // The node's value: the text of an element holding only text, the text of any other
    // node but an element; nothing for other elements.
    std::optional<QString> NodeValue() const;
    // Makes the element hold only this text. Raises EXmlError for an element that holds
    // other nodes, which the value would destroy.
    void SetNodeValue(const QString& value);

    const std::vector<TAttribute>& Attributes() const { return m_attributes; }
    // Attribute names compare exactly, as XML has them.
    std::optional<QString> Attribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value); // raises for a bad name
    // A new element as the last child; raises EXmlError for a name XML does not allow.
    TXmlDomNode* AppendElement(const QString& name);

private:
    friend class TXmlDocument;
    friend class TXmlDocumentReader;
    friend class TXmlDocumentWriter;
    TXmlDomNode* Append(std::unique_ptr<TXmlDomNode> node);

    TKind m_kind;
    QString m_name;
    QString m_data;
    std::vector<TAttribute> m_attributes;
    std::vector<std::unique_ptr<TXmlDomNode>> m_children;
    TXmlDomNode* m_parent = nullptr;
    // Written as <a/> while it has no children; elements read as <a></a> keep that form.
    bool m_emptyTag = true;
};

class TXmlDocument {
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Replaces the document by the file's. Raises EFOpenError for a file that cannot be
    // read, EXmlError (with the line) for one that is not well-formed, declares entities,
    // refers to an entity or is in an encoding this system cannot read.
    void LoadFromFile(const QString& fileName);
    void Load(const QByteArray& bytes);
    // The file's bytes: the declaration as read (a new document gets one for UTF-8), then the
    // nodes in the file's encoding. Raises EXmlError when a character cannot be written in
    // that encoding where no character reference may stand (names, comments, CDATA).
    QByteArray Save() const;
    // Writes Save() through the safe rewrite: a failure leaves the old file whole.
    void SaveToFile(const QString& fileName) const;

    // The top-level nodes but layout; the declaration is not a node.
    std::vector<TXmlDomNode*> ChildNodes() const { return m_root.ChildNodes(); }
    // The top element; nullptr while there is none.
    TXmlDomNode* DocumentElement() const;
    // Makes the top element; raises EXmlError when the document has one already.
    TXmlDomNode* CreateDocumentElement(const QString& name);

    // The encoding the file is written in ("UTF-8", "ISO-8859-1", "UTF-16LE"...).
    QString EncodingName() const { return m_encodingName; }
    QString Declaration() const { return m_declaration; }

    // The element a path names (segments each preceded by "/"; at each level the first
    // element whose name matches, ignoring case); nullptr when a segment matches nothing or
    // the path has no segments (empty, or not beginning with "/"). Only elements match: the
    // document type and instructions may carry an element's name.
    TXmlDomNode* FindNode(const QString& path) const;
    static TXmlDomNode* FindNode(const std::vector<TXmlDomNode*>& start, const QString& path);
    // The first element of the list with that name, ignoring case.
    static TXmlDomNode* FindElement(const std::vector<TXmlDomNode*>& level, const QString& name);

    // The segments of a path; empty when it does not begin with "/".
    static QStringList PathSegments(const QString& path);
    // Whether a text may stand as an element or attribute name.
    static bool IsValidName(const QString& name);

private:
    friend class TXmlDocumentReader;
    friend class TXmlDocumentWriter;
    void Clear();

    TXmlDomNode m_root{TXmlDomNode::Element, QString()}; // holds the top-level nodes
    QString m_declaration;                               // "<?xml ...?>" as read
    QString m_encodingName;
    QByteArray m_bom;
    bool m_crlf = false;      // the file breaks its lines with CR LF
    bool m_finalBreak = true; // a line break after the last top-level node
};

// A user's file text with "\" taken as a folder separator.
QString XmlFilePath(const QString& text);
