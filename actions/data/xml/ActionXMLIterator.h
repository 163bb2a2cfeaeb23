#pragma once

// Runs its children once for every child node of the node a path names in an XML file.

#include "XmlActions.h"
#include "flow/FlowAction.h"

#include <memory>

class TXmlDocument;

class TXMLIteratorAction : public TFlowActionIterator, public IXMLIteratorSource {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Path: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
public:
    Q_INVOKABLE explicit TXMLIteratorAction(QObject* owner = nullptr);
    ~TXMLIteratorAction() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }
    QString Path() const { return m_path; }
    void SetPath(const QString& text) { m_path = text; }

    TXmlDomNode* GetCurrentNode() const override { return m_current; }
    void BuildItemStructure(TXmlDomNode& root) override;

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 54; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_path;
    // The document of the last run: read actions may use its nodes after the run.
    std::unique_ptr<TXmlDocument> m_document;
    TXmlDomNode* m_current = nullptr;
};
