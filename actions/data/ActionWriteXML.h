/*
 * Carries the settings of one write from the property system to Execute. They are independent of
 * each other when set: changing the mode does not clear the attribute, and no setter touches the
 * file.
 */
#pragma once

// Writes a variable's value into a node's value or attribute of an XML file, making the
// elements of the path that are missing (and the file when it is missing).

#include "XmlActions.h"
#include "flow/FlowAction.h"

class TWriteXMLAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "FileName, Path: String; XmlMode: TXmlMode; Attribute, AssignToVar: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
    Q_PROPERTY(XmlActions::TXmlMode XmlMode READ XmlMode WRITE SetXmlMode)
    Q_PROPERTY(QString Attribute READ Attribute WRITE SetAttribute)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    // The owner may be left out, which also lets the meta-object create the action without
    // arguments.
    Q_INVOKABLE explicit TWriteXMLAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }
    QString Path() const { return m_path; }
    void SetPath(const QString& text) { m_path = text; }
    XmlActions::TXmlMode XmlMode() const { return m_xmlMode; }
    void SetXmlMode(XmlActions::TXmlMode mode) { m_xmlMode = mode; }
    QString Attribute() const { return m_attribute; }
    void SetAttribute(const QString& text) { m_attribute = text; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 55; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_path;
    // The same starting mode as in TReadXMLAction, so a fresh pair of actions both address the
    // node's value.
    XmlActions::TXmlMode m_xmlMode = XmlActions::xmNodeValue;
    QString m_attribute;
    // The only setting that names a variable, so despite its name it is where the written value
    // comes from, not where a result goes.
    QString m_assignToVar;
};
