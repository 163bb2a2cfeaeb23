#pragma once

// What the XML iterator, read and write actions share: the mode of the read and write
// actions, the interface through which a read action reaches the node an iterator stands on,
// and their registration.

#include <QObject>

class TXmlDomNode;
class Variant;

namespace XmlActions {
Q_NAMESPACE
enum TXmlMode { xmNodeValue, xmAttribute };
Q_ENUM_NS(TXmlMode)
} // namespace XmlActions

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
