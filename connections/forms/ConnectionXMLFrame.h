#pragma once

// The XML connection's settings frame: the folder of the files and the list of tables, each
// added through the XML import wizard from a file of that folder.

#include "XmlConnectionFrameBase.h"

#include <functional>

class TConnectionXML;
class TXmlImportWizardForm;
class TXmlTables;

// Appends the table a finished wizard describes for fileName: named after the file without
// folder and extension, with the wizard's root, record node, choices, formats and fields.
void AddXmlTableFromWizard(TXmlTables& tables, const QString& fileName,
                           const TXmlImportWizardForm& wizard);

class TConnectionXMLFrame : public TXmlConnectionFrameBase {
    Q_OBJECT
public:
    explicit TConnectionXMLFrame(QWidget* parent = nullptr);
    ~TConnectionXMLFrame() override;

    void TakeSettings(TConnection& connection) override;

    // The working copy the frame edits.
    TConnectionXML& Connection() const;

    // Adds a table for fileName through the wizard: the file must lie in the folder of
    // eDatabase. The wizard is shown by RunWizard (modal by default; tests replace it);
    // answers whether a table was added.
    bool AddTableFromFile(const QString& fileName);
    std::function<bool(TXmlImportWizardForm& wizard)> RunWizard;
    // Takes a finished wizard's result as a new table of the working copy.
    void AddTableFromWizard(const QString& fileName, const TXmlImportWizardForm& wizard);

private:
    void btnAddClick();
};
