#pragma once

// The settings frame of the report's XML kind, for a designer that edits connection
// definitions; the report library itself never shows it. The frame edits a private copy of
// the connection: the folder, whether the tables are kept in memory, and the tables, each
// added through the import wizard from a file of that folder.

#include "FXmlWizardXE.h"
#include "connections/forms/XmlConnectionFrameBase.h"

#include <functional>

class QCheckBox;

namespace Report {

class TConnectionXML;

class TConnectionXMLFrame : public TXmlConnectionFrameBase {
    Q_OBJECT
public:
    explicit TConnectionXMLFrame(QWidget* parent = nullptr);
    ~TConnectionXMLFrame() override;

    void ShowSettings(const TConnection& connection) override; // GetValues
    void TakeSettings(TConnection& connection) override;       // SetValues

    // The private copy the frame edits.
    TConnectionXML& Connection() const;

    // The file dialog (given its start folder; empty when cancelled) and the wizard (true on
    // OK); modal dialogs by default, replaced by tests.
    std::function<QString(const QString& folder)> ChooseFile;
    std::function<bool(TXmlImportWizardForm& wizard)> RunWizard;

    QCheckBox* cbMemory;

    void btnAddClick();

protected:
    // The table's name without folder and extension.
    QString TableCaption(const TXmlTable& table) const override;
};

} // namespace Report
