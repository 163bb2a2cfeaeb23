/*
 * Loads a file, finds the node the path names and runs the child actions for its child nodes in
 * document order, until ExecuteIteration returns false. The loaded document and the current node
 * are members, so read actions can look below that node during the loop and after it.
 */
#include "ActionXMLIterator.h"

#include "XmlDocument.h"
#include "flow/actions/ActionCommon.h"

TXMLIteratorAction::TXMLIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

TXMLIteratorAction::~TXMLIteratorAction() = default;

void TXMLIteratorAction::Execute() {
    TFlowProject* project = GetProject();
    auto document = std::make_unique<TXmlDocument>();
    document->LoadFromFile(XmlFilePath(project->ReplaceVariables(m_fileName)));
    // Cleared before the old document is replaced, as it points into that document's tree. A
    // failed load above leaves both members from the previous run.
    m_current = nullptr;
    m_document = std::move(document);
    TXmlDomNode* node = m_document->FindNode(project->ReplaceVariables(m_path));
    if (!node)
        return;
    // Taken once: what the children change in their own documents is not seen here.
    const std::vector<TXmlDomNode*> items = node->ChildNodes();
    for (TXmlDomNode* item : items) {
        m_current = item;
        // NodeValue has a value whenever HoldsOnlyText is true, so it can be dereferenced here.
        const QString text = item->HoldsOnlyText() ? *item->NodeValue() : QStringLiteral("node");
        LogExecuted(this, ActionText("Executed for %s.", {text}));
        if (!ExecuteIteration())
            break;
    }
}

// Works on a document of its own, so the run's m_document and m_current stay as they are.
void TXMLIteratorAction::BuildItemStructure(TXmlDomNode& root) {
    TXmlDocument document;
    document.LoadFromFile(XmlFilePath(GetProject()->ReplaceVariables(m_fileName)));
    TXmlDomNode* node = document.FindNode(GetProject()->ReplaceVariables(m_path));
    if (!node)
        return;
    const std::vector<TXmlDomNode*> items = node->ChildNodes();
    if (items.empty())
        return;
    // Only elements can be named by a path below an item.
    for (const TXmlDomNode* child : items.front()->ChildNodes())
        if (child->Kind() == TXmlDomNode::Element)
            root.AppendElement(child->Name());
}

QString TXMLIteratorAction::GetCaption() const {
    return QStringLiteral("XML iterator");
}
QString TXMLIteratorAction::GetCategory() const {
    return QStringLiteral("Iterators");
}
QString TXMLIteratorAction::GetHint() const {
    return QStringLiteral("Iterate trough XML nodes.");
}
QString TXMLIteratorAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("File: %s", {m_fileName}), ActionText("Path: %s", {m_path})});
}
