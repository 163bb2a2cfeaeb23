#pragma once

// TConnectionTXTFrame: the settings frame of the "Txt Files" kind. It edits a working copy
// of the connection: the folder of the tables (fixed once the first table is added) and the
// tables, each described through the text import wizard.

#include "connections/ConnectionTXT.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TTxtImportWizardForm;

class TConnectionTXTFrame : public QWidget, public IConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionTXTFrame(const TConnection& connection, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void ShowSettings(const TConnection& connection) override; // GetValues
    void TakeSettings(TConnection& connection) override;       // SetValues

    TConnectionTXT& WorkingCopy() { return m_connection; }

    QGroupBox* Panel2;
    QLineEdit* eDatabase;
    QPushButton* btnDatabaseName;
    QListWidget* eTables;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QWidget* Panel1;
    // The frame's pop-up menu: "Insert Table", "Insert Field" and "Insert Variable", shown
    // disabled, as the frame has no text for them to insert into.
    QMenu* PopupMenu1;

    void btnDatabaseNameClick();
    void btnAddClick();
    void btnDeleteClick();

    // The open dialog ("" when cancelled) and the wizard's modal run (true on OK); tests
    // put their own answers here.
    std::function<QString(const QString& folder)> ChooseFile;
    std::function<bool(TTxtImportWizardForm& wizard)> RunWizard;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FillTables();

    TConnectionTXT m_connection;
};
