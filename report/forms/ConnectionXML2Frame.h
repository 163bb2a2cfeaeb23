#pragma once

// The settings frame of the report's XML kind, for a designer that edits connection
// definitions; the report library itself never shows it. The frame edits a private copy of
// the connection: the folder, whether the tables are kept in memory, and the tables, each
// added through the import wizard from a file of that folder.

#include "FXmlWizardXE.h"
#include "connections/OrvaneDatabaseConnection.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Report {

class TConnectionXML;

class TConnectionXMLFrame : public QWidget, public IConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionXMLFrame(QWidget* parent = nullptr);
    ~TConnectionXMLFrame() override;

    QWidget* Widget() override { return this; }
    void ShowSettings(const TConnection& connection) override; // GetValues
    void TakeSettings(TConnection& connection) override;       // SetValues

    // The private copy the frame edits.
    TConnectionXML& Connection() const { return *m_connection; }
    void RefillTables();

    // The file dialog (given its start folder; empty when cancelled) and the wizard (true on
    // OK); modal dialogs by default, replaced by tests.
    std::function<QString(const QString& folder)> ChooseFile;
    std::function<bool(TXmlImportWizardForm& wizard)> RunWizard;

    QLineEdit* eDatabase;
    QPushButton* btnDatabaseName;
    QListWidget* eTables;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QCheckBox* cbMemory;

    void btnAddClick();
    void btnDeleteClick();

private:
    void btnDatabaseNameClick();

    std::unique_ptr<TConnectionXML> m_connection;
};

} // namespace Report
