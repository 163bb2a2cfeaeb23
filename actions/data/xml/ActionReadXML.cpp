/*
 * Fetches one node, either from a file parsed for this run or from below the node another action
 * currently holds, and stores its text in a variable. The path, names and file name first have
 * project variables replaced. A missing source action throws, but a path that finds no node ends
 * the run quietly, with the variable unchanged and nothing logged.
 */
#include "ActionReadXML.h"

#include "XmlDocument.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <memory>

TReadXMLAction::TReadXMLAction(QObject* owner) : TXmlNodeAction(owner) {}

void TReadXMLAction::Execute() {
    TFlowProject* project = GetProject();
    const QString path = project->ReplaceVariables(m_path);
    // Declared outside the branches because node points into the tree this owns; it has to live
    // until the value has been copied out below.
    std::unique_ptr<TXmlDocument> document;
    TXmlDomNode* node = nullptr;
    if (!m_xmlDocument.isEmpty()) {
        const QString name = project->ReplaceVariables(m_xmlDocument);
        TFlowAction* found = project->ActionByName(name);
        if (!found)
            throw Exception(QStringLiteral("XML document %1 not found.").arg(name));
        auto* source = dynamic_cast<IXMLIteratorSource*>(found);
        if (!source)
            throw Exception(QStringLiteral("Action %1 is not an XML iterator.").arg(name));
        // Before the iterator's first run there is no node, so nothing is found.
        if (TXmlDomNode* current = source->GetCurrentNode())
            node = TXmlDocument::FindNode(current->ChildNodes(), path);
    } else {
        document = std::make_unique<TXmlDocument>();
        document->LoadFromFile(XmlFilePath(project->ReplaceVariables(m_xmlFile)));
        node = document->FindNode(path);
    }
    if (!node)
        return;
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    const std::optional<QString> text =
        m_xmlMode == XmlActions::xmAttribute
            ? node->Attribute(project->ReplaceVariables(m_attribute))
            : node->NodeValue();
    // A missing attribute, or an element holding more than one text, becomes Null, while an
    // attribute written as a="" gives an empty string.
    const Variant value = text ? Variant(*text) : Variant::Null();
    variable->SetValue(value);
    LogExecuted(this, ActionText("%s assigned to %s.", {VarToStrSafe(value), m_assignToVar}));
}

QString TReadXMLAction::GetCaption() const {
    return QStringLiteral("Read XML");
}
QString TReadXMLAction::GetHint() const {
    return QStringLiteral("Read value from XML and assign value to variable.");
}
QString TReadXMLAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("File: %s", {m_xmlFile}), ActionText("Path: %s", {m_path}),
                            ActionText("Assign result to: %s", {m_assignToVar})});
}
