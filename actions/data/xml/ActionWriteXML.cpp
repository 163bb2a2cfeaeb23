/*
 * Loads the file if it exists, walks the path from the top, stores the variable's text at the last
 * node and saves the whole document. The edits happen in memory, so an exception thrown before
 * SaveToFile leaves the file as it was.
 */
#include "ActionWriteXML.h"

#include "XmlDocument.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QFileInfo>

TWriteXMLAction::TWriteXMLAction(QObject* owner) : TXmlNodeAction(owner) {}

void TWriteXMLAction::Execute() {
    TFlowProject* project = GetProject();
    const QString fileName = XmlFilePath(project->ReplaceVariables(m_fileName));
    TXmlDocument document;
    if (QFileInfo::exists(fileName))
        document.LoadFromFile(fileName);
    const QString path = project->ReplaceVariables(m_path);
    const QStringList segments = TXmlDocument::PathSegments(path);
    // A path has to start with a slash: "a/b" gives no segments and ends here.
    if (segments.isEmpty())
        throw Exception(QStringLiteral("XML path \"%1\" names no node.").arg(path));
    TXmlDomNode* node = nullptr;
    // With "/a/b" and a file holding <a/>, the first round finds a and the second appends b. A
    // first segment that differs from the existing top element makes CreateDocumentElement throw,
    // as a document has one top element.
    for (const QString& segment : segments) {
        TXmlDomNode* found =
            TXmlDocument::FindElement(node ? node->ChildNodes() : document.ChildNodes(), segment);
        if (!found)
            found = node ? node->AppendElement(segment) : document.CreateDocumentElement(segment);
        node = found;
    }
    const Variant value = ActionVariable(this, m_assignToVar)->GetValue();
    const QString text = XmlValueText(value);
    if (m_xmlMode == XmlActions::xmAttribute) {
        const QString attribute = project->ReplaceVariables(m_attribute);
        node->SetAttribute(attribute, text);
        document.SaveToFile(fileName);
        LogExecuted(this, ActionText("%s=%s attribute written to %s.", {attribute, text, path}));
    } else {
        node->SetNodeValue(text);
        document.SaveToFile(fileName);
        LogExecuted(this, ActionText("%s written to %s.", {text, path}));
    }
}

QString TWriteXMLAction::GetCaption() const {
    return QStringLiteral("Write XML");
}
QString TWriteXMLAction::GetHint() const {
    return QStringLiteral("Write value to XML.");
}
QString TWriteXMLAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("File: %s", {m_fileName}), ActionText("Path: %s", {m_path}),
                            ActionText("Assign result to: %s", {m_assignToVar})});
}
