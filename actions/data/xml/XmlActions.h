#pragma once

// What the XML iterator, read and write actions share: the mode of the read and write
// actions, the interface through which a read action reaches the node an iterator stands on,
// and their registration.

#include "flow/FlowAction.h"

#include <QObject>

class TXmlDomNode;
class Variant;

namespace XmlActions {
Q_NAMESPACE
enum TXmlMode { xmNodeValue, xmAttribute };
Q_ENUM_NS(TXmlMode)
} // namespace XmlActions

// What the read and write actions both hold: the path of the node, whether its value or an
// attribute is meant, and the variable. Each subclass declares the stored properties itself,
// in its own order.
class TXmlNodeAction : public TFlowAction {
    Q_OBJECT
public:
    using TFlowAction::TFlowAction;

    QString Path() const { return m_path; }
    void SetPath(const QString& text) { m_path = text; }
    XmlActions::TXmlMode XmlMode() const { return m_xmlMode; }
    void SetXmlMode(XmlActions::TXmlMode mode) { m_xmlMode = mode; }
    QString Attribute() const { return m_attribute; }
    void SetAttribute(const QString& text) { m_attribute = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    QString GetCategory() const override;

protected:
    QString m_path;
    XmlActions::TXmlMode m_xmlMode = XmlActions::xmNodeValue;
    QString m_attribute;
    QString m_assignToVar;
};

// An action that stands on one node of a document while it runs (the XML iterator).
class IXMLIteratorSource {
public:
    virtual ~IXMLIteratorSource() = default;
    // The node reached last; nullptr before the first run. It lives until the next run.
    virtual TXmlDomNode* GetCurrentNode() const = 0;
    // Adds to root one element for each element below the first child of the node at the
    // action's path, named like it (one level): what a read action below may name.
    virtual void BuildItemStructure(TXmlDomNode& root) = 0;
};

// A variable's value as a document takes it: Empty and Null as no text.
QString XmlValueText(const Variant& value);

// Registers the XML iterator, Read XML and Write XML actions.
void RegisterXmlActions();
