#pragma once

#include "connections/OrvaneDatabaseConnection.h"

#include <QWidget>

#include <memory>

class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXmlConnectionBase;
class TXmlTable;

// What the settings frames of the XML kinds share: a working copy of the connection, the folder
// line and the list of tables with "&Add" and "&Delete", laid out from a given grid row so that
// each kind places its own controls around them.
class TXmlConnectionFrameBase : public QWidget, public IConnectionFrame {
    Q_OBJECT
public:
    ~TXmlConnectionFrameBase() override;

    QWidget* Widget() override { return this; }
    // Copies the connection into the working copy and shows its folder and tables.
    void ShowSettings(const TConnection& connection) override;
    void RefillTables();

    QLineEdit* eDatabase;
    QPushButton* btnDatabaseName;
    QListWidget* eTables;
    QPushButton* btnAdd;
    QPushButton* btnDelete;

    // Deletes the selected table of the working copy once the user agrees.
    void btnDeleteClick();

protected:
    TXmlConnectionFrameBase(std::unique_ptr<TXmlConnectionBase> connection, int firstRow,
                            QWidget* parent);

    TXmlConnectionBase& XmlConnection() const { return *m_connection; }
    QGridLayout* Grid() const { return m_grid; }
    // How a table is named in the list.
    virtual QString TableCaption(const TXmlTable& table) const;

private:
    void btnDatabaseNameClick();

    std::unique_ptr<TXmlConnectionBase> m_connection;
    QGridLayout* m_grid;
};
