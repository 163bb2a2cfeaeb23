#pragma once

// Writes a variable's value into a node's value or attribute of an XML file, making the
// elements of the path that are missing (and the file when it is missing).

#include "XmlActions.h"

class TWriteXMLAction : public TXmlNodeAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "FileName, Path: String; XmlMode: TXmlMode; Attribute, AssignToVar: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
    Q_PROPERTY(XmlActions::TXmlMode XmlMode READ XmlMode WRITE SetXmlMode)
    Q_PROPERTY(QString Attribute READ Attribute WRITE SetAttribute)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TWriteXMLAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 55; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
};
