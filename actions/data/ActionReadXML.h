/*
 * Keeps what to read and the variable to fill as strings and one enum, all reachable by name
 * through Qt's property system. The setters neither check nor expand their text, so a bad path or
 * an empty name is not noticed when it is set.
 */
#pragma once

// Copies a node's value or one of its attributes into a variable, from a file or from below
// the node an XML iterator stands on.

#include "XmlActions.h"
#include "flow/FlowAction.h"

// A property's name stands in its Q_PROPERTY line and again inside the ScriptProperties text,
// which the compiler does not check, so a rename has to change both.
class TReadXMLAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "XMLFile, XMLDocument, Path: String; XmlMode: TXmlMode; Attribute, "
                "AssignToVar: String")
    Q_PROPERTY(QString XMLFile READ XMLFile WRITE SetXMLFile)
    Q_PROPERTY(QString XMLDocument READ XMLDocument WRITE SetXMLDocument)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
    Q_PROPERTY(XmlActions::TXmlMode XmlMode READ XmlMode WRITE SetXmlMode)
    Q_PROPERTY(QString Attribute READ Attribute WRITE SetAttribute)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TReadXMLAction(QObject* owner = nullptr);

    QString XMLFile() const { return m_xmlFile; }
    void SetXMLFile(const QString& text) { m_xmlFile = text; }
    QString XMLDocument() const { return m_xmlDocument; }
    void SetXMLDocument(const QString& text) { m_xmlDocument = text; }
    QString Path() const { return m_path; }
    void SetPath(const QString& text) { m_path = text; }
    // The property names this type with its namespace because moc records type names as they are
    // spelled.
    XmlActions::TXmlMode XmlMode() const { return m_xmlMode; }
    void SetXmlMode(XmlActions::TXmlMode mode) { m_xmlMode = mode; }
    QString Attribute() const { return m_attribute; }
    void SetAttribute(const QString& text) { m_attribute = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 56; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_xmlFile;
    QString m_xmlDocument;
    QString m_path;
    // A new action starts in node-value mode; without the initialiser the enum would hold an
    // indeterminate value.
    XmlActions::TXmlMode m_xmlMode = XmlActions::xmNodeValue;
    QString m_attribute;
    QString m_assignToVar;
};
