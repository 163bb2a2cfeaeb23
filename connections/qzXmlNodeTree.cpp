#include "qzXmlNodeTree.h"

#include "qzXmlTableLoader.h"

#include <QFile>
#include <QXmlStreamReader>

bool TXmlNode::HoldsOnlyText() const {
    return Kind == Element && Children.size() == 1 &&
           (Children.front()->Kind == Text || Children.front()->Kind == CData);
}

void TXmlNodeTree::Clear() {
    std::vector<std::unique_ptr<TXmlNode>> pending = std::move(m_topLevel);
    m_topLevel.clear();
    while (!pending.empty()) {
        std::unique_ptr<TXmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->Children)
            pending.push_back(std::move(child));
    }
}

void TXmlNodeTree::Load(QIODevice& source) {
    Clear();
    QXmlStreamReader reader(&source);
    std::vector<std::unique_ptr<TXmlNode>> topLevel;
    std::vector<TXmlNode*> open; // the elements not yet ended, innermost last
    auto add = [&](TXmlNode::TKind kind, const QString& name) {
        auto node = std::make_unique<TXmlNode>();
        node->Kind = kind;
        node->Name = name;
        TXmlNode* added = node.get();
        (open.empty() ? topLevel : open.back()->Children).push_back(std::move(node));
        return added;
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        CheckXmlToken(reader);
        switch (token) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty())
                add(TXmlNode::ProcessingInstruction, QStringLiteral("xml"));
            break;
        case QXmlStreamReader::StartElement: {
            TXmlNode* element = add(TXmlNode::Element, reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element->Attributes << attribute.qualifiedName().toString();
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA()) {
                add(TXmlNode::CData, QStringLiteral("#cdata-section"));
            } else if (!reader.isWhitespace()) {
                // A text split by the reader (around references) is still one text node.
                auto& siblings = open.empty() ? topLevel : open.back()->Children;
                if (siblings.empty() || siblings.back()->Kind != TXmlNode::Text)
                    add(TXmlNode::Text, QStringLiteral("#text"));
            }
            break;
        case QXmlStreamReader::Comment:
            add(TXmlNode::Comment, QStringLiteral("#comment"));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            add(TXmlNode::ProcessingInstruction, reader.processingInstructionTarget().toString());
            break;
        case QXmlStreamReader::DTD:
            add(TXmlNode::DocumentType, reader.dtdName().toString());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        m_topLevel = std::move(topLevel); // freed by Clear, flat
        Clear();
        throw EXmlError(XmlReaderError(reader));
    }
    m_topLevel = std::move(topLevel);
}

void TXmlNodeTree::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    Load(file);
}

const TXmlNode* TXmlNodeTree::FindPath(const QString& path) const {
    if (!path.startsWith(QLatin1Char('/')) || path.size() < 2)
        return nullptr;
    const std::vector<std::unique_ptr<TXmlNode>>* level = &m_topLevel;
    const TXmlNode* found = nullptr;
    for (const QString& part : path.mid(1).split(QLatin1Char('/'))) {
        found = nullptr;
        for (const auto& node : *level) {
            if (node->Name.compare(part, Qt::CaseInsensitive) == 0) {
                found = node.get();
                break;
            }
        }
        if (!found)
            return nullptr;
        level = &found->Children;
    }
    return found;
}

QStringList ProposeXmlFields(const TXmlNode& record, bool attributesAsFields,
                             bool expandNodeAsFields) {
    QStringList names;
    auto propose = [&names](const QString& name) {
        // Two columns of one name could not make a table.
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    };
    // Depth first, in document order, without recursion: deep documents are outside input.
    std::vector<std::pair<const TXmlNode*, size_t>> stack{{&record, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == node->Children.size()) {
            stack.pop_back();
            continue;
        }
        const TXmlNode& child = *node->Children[next++];
        if (child.HoldsOnlyText())
            propose(child.Name);
        else if (expandNodeAsFields)
            stack.push_back({&child, 0});
    }
    if (attributesAsFields)
        for (const QString& name : record.Attributes)
            propose(name);
    return names;
}
