#include "ConnectionXML2Frame.h"

#include "connections/forms/ConnectionXMLFrame.h"
#include "core/qzFileUtils.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "report/ConnectionXML2.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace Report {

TConnectionXMLFrame::TConnectionXMLFrame(QWidget* parent)
    : QWidget(parent), m_connection(std::make_unique<TConnectionXML>()) {
    setObjectName(QStringLiteral("ConnectionXMLFrame"));
    ChooseFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, QString(), folder,
                                            QStringLiteral("XML files (*.xml)"));
    };
    RunWizard = [](TXmlImportWizardForm& wizard) { return wizard.exec() == QDialog::Accepted; };

    eDatabase = new QLineEdit(this);
    eDatabase->setObjectName(QStringLiteral("eDatabase"));
    auto* databaseLabel = new QLabel(QStringLiteral("&Database name:"), this);
    databaseLabel->setBuddy(eDatabase);
    btnDatabaseName = new QPushButton(QStringLiteral("..."), this);
    btnDatabaseName->setObjectName(QStringLiteral("btnDatabaseName"));
    eTables = new QListWidget(this);
    eTables->setObjectName(QStringLiteral("eTables"));
    auto* tablesLabel = new QLabel(QStringLiteral("Tables:"), this);
    tablesLabel->setBuddy(eTables);
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    cbMemory = new QCheckBox(QStringLiteral("Use memory tables for the data from xml files"), this);
    cbMemory->setObjectName(QStringLiteral("cbMemory"));
    cbMemory->setChecked(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(databaseLabel, 0, 0);
    layout->addWidget(eDatabase, 0, 1);
    layout->addWidget(btnDatabaseName, 0, 2);
    layout->addWidget(tablesLabel, 1, 0, Qt::AlignTop);
    layout->addWidget(eTables, 1, 1, 3, 1);
    layout->addWidget(btnAdd, 1, 2);
    layout->addWidget(btnDelete, 2, 2);
    layout->addWidget(cbMemory, 4, 1, 1, 2);
    layout->setRowStretch(3, 1);

    connect(btnDatabaseName, &QPushButton::clicked, this,
            &TConnectionXMLFrame::btnDatabaseNameClick);
    connect(btnAdd, &QPushButton::clicked, this, &TConnectionXMLFrame::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TConnectionXMLFrame::btnDeleteClick);
    connect(cbMemory, &QCheckBox::toggled, this,
            [this](bool checked) { m_connection->SetUseMemory(checked); });
}

TConnectionXMLFrame::~TConnectionXMLFrame() = default;

void TConnectionXMLFrame::ShowSettings(const TConnection& connection) {
    m_connection->Assign(connection);
    eDatabase->setText(m_connection->Database());
    cbMemory->setChecked(m_connection->UseMemory());
    RefillTables();
}

void TConnectionXMLFrame::TakeSettings(TConnection& connection) {
    connection.Assign(*m_connection);
}

void TConnectionXMLFrame::RefillTables() {
    eTables->clear();
    for (int i = 0; i < m_connection->Tables()->Count(); ++i)
        eTables->addItem(ExtractFileNameNoExt(m_connection->Tables()->GetItem(i)->TableName()));
}

void TConnectionXMLFrame::btnDatabaseNameClick() {
    QString folder = eDatabase->text();
    if (BrowseForFolder(QStringLiteral("Select folder"), QString(), folder, false))
        eDatabase->setText(IncludeTrailingPathDelimiter(folder));
}

void TConnectionXMLFrame::btnAddClick() {
    // The tables of one connection share its folder: it is fixed by the first table.
    const QString folder = m_connection->ModifyString(eDatabase->text());
    if (m_connection->Database().isEmpty()) {
        m_connection->SetDatabase(folder);
    } else if (m_connection->Database() != folder) {
        ShowError(QStringLiteral("You can not change database folder."));
        return;
    }
    const QString fileName = ChooseFile(folder);
    if (fileName.isEmpty())
        return;
    if (IncludeTrailingPathDelimiter(QFileInfo(fileName).absolutePath())
            .compare(IncludeTrailingPathDelimiter(eDatabase->text()), Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("Table must be in the same folder as defined for a database."));
        return;
    }
    TXmlImportWizardForm wizard(this);
    try {
        wizard.SetFileName(fileName);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    if (!RunWizard(wizard))
        return;
    AddXmlTableFromWizard(*m_connection->Tables(), fileName, wizard);
    RefillTables();
}

void TConnectionXMLFrame::btnDeleteClick() {
    const int row = eTables->currentRow();
    if (row < 0 || !AskYesNo(QStringLiteral("Delete selected table?")))
        return;
    m_connection->Tables()->Delete(row);
    RefillTables();
}

} // namespace Report
