#pragma once

// Copies a node's value or one of its attributes into a variable, from a file or from below
// the node an XML iterator stands on.

#include "XmlActions.h"

class TReadXMLAction : public TXmlNodeAction {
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

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 56; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_xmlFile;
    QString m_xmlDocument;
};
