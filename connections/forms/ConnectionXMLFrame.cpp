#include "ConnectionXMLFrame.h"

#include "ConnectionXMLEditors.h"

#include "FXmlWizard.h"
#include "connections/ConnectionXML.h"
#include "core/qzFileUtils.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TConnectionXMLFrame::TConnectionXMLFrame(QWidget* parent)
    : QWidget(parent), m_connection(std::make_unique<TConnectionXML>()) {
    setObjectName(QStringLiteral("ConnectionXMLFrame"));
    RunWizard = [](TXmlImportWizardForm& wizard) { return wizard.exec() == QDialog::Accepted; };

    auto* heading = new QLabel(QStringLiteral("Database"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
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

    auto* layout = new QGridLayout(this);
    layout->addWidget(heading, 0, 0, 1, 3);
    layout->addWidget(databaseLabel, 1, 0);
    layout->addWidget(eDatabase, 1, 1);
    layout->addWidget(btnDatabaseName, 1, 2);
    layout->addWidget(tablesLabel, 2, 0, Qt::AlignTop);
    layout->addWidget(eTables, 2, 1, 3, 1);
    layout->addWidget(btnAdd, 2, 2);
    layout->addWidget(btnDelete, 3, 2);
    layout->setRowStretch(4, 1);

    connect(btnDatabaseName, &QPushButton::clicked, this,
            &TConnectionXMLFrame::btnDatabaseNameClick);
    connect(btnAdd, &QPushButton::clicked, this, &TConnectionXMLFrame::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TConnectionXMLFrame::btnDeleteClick);
}

TConnectionXMLFrame::~TConnectionXMLFrame() = default;

void TConnectionXMLFrame::ShowSettings(const TConnection& connection) {
    m_connection->Assign(connection);
    eDatabase->setText(m_connection->Database());
    RefillTables();
}

void TConnectionXMLFrame::TakeSettings(TConnection& connection) {
    m_connection->SetDatabase(eDatabase->text());
    connection.Assign(*m_connection);
}

void TConnectionXMLFrame::RefillTables() {
    eTables->clear();
    for (int i = 0; i < m_connection->Tables()->Count(); ++i)
        eTables->addItem(m_connection->Tables()->GetItem(i)->TableName());
}

void TConnectionXMLFrame::btnDatabaseNameClick() {
    QString folder = eDatabase->text();
    if (BrowseForFolder(QStringLiteral("Select folder"), QString(), folder, false))
        eDatabase->setText(IncludeTrailingPathDelimiter(folder));
}

void TConnectionXMLFrame::btnAddClick() {
    const QString fileName = QFileDialog::getOpenFileName(this, QString(), eDatabase->text(),
                                                          QStringLiteral("XML files (*.xml)"));
    if (!fileName.isEmpty())
        AddTableFromFile(fileName);
}

bool TConnectionXMLFrame::AddTableFromFile(const QString& fileName) {
    const QString folder = IncludeTrailingPathDelimiter(QFileInfo(fileName).absolutePath());
    if (folder.compare(IncludeTrailingPathDelimiter(eDatabase->text()), Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("Table must be in the same folder as defined for a database."));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TXmlImportWizardForm wizard(this);
    try {
        wizard.SetFileName(fileName);
    } catch (const Exception& e) {
        QApplication::restoreOverrideCursor();
        ShowError(e.Message());
        return false;
    }
    const bool ok = RunWizard(wizard);
    // The wizard takes the hourglass down when it shows; a wizard never shown leaves it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (!ok)
        return false;
    AddTableFromWizard(fileName, wizard);
    RefillTables();
    return true;
}

void TConnectionXMLFrame::AddTableFromWizard(const QString& fileName,
                                             const TXmlImportWizardForm& wizard) {
    AddXmlTableFromWizard(*m_connection->Tables(), fileName, wizard);
}

void AddXmlTableFromWizard(TXmlTables& tables, const QString& fileName,
                           const TXmlImportWizardForm& wizard) {
    TXmlTable& table = *tables.Add();
    table.SetTableName(ExtractFileNameNoExt(fileName));
    table.SetFileName(QFileInfo(fileName).fileName());
    table.SetRoot(wizard.GetRoot());
    table.SetRecordNode(wizard.GetRecord());
    table.SetAttributesAsFields(wizard.AttributesAsFields());
    table.SetExpandNodeAsFields(wizard.ExpandNodeAsFields());
    table.SetThousandSeparator(wizard.ThousandSeparator);
    table.SetDecimalSeparator(wizard.DecimalSeparator);
    table.SetDateFormat(wizard.DateFormat);
    table.SetEmptyDate(wizard.EmptyDate);
    table.SetDateTimeFormat(wizard.DateTimeFormat);
    table.SetEmptyDateTime(wizard.EmptyDateTime);
    table.SetTimeFormat(wizard.TimeFormat);
    table.SetEmptyTime(wizard.EmptyTime);
    table.SetBoolTrue(wizard.BoolTrue);
    table.SetBoolFalse(wizard.BoolFalse);
    for (const TXmlWizardField& row : wizard.Fields()) {
        TXmlField& field = *table.Fields()->Add();
        field.SetFieldName(row.Name);
        field.SetDataType(TXmlDataType(row.DataType));
        field.SetSize(row.Size);
    }
}

void TConnectionXMLFrame::btnDeleteClick() {
    const int row = eTables->currentRow();
    if (row < 0 || !AskYesNo(QStringLiteral("Delete selected table?")))
        return;
    m_connection->Tables()->Delete(row);
    RefillTables();
}

void RegisterConnectionXMLFrame() {
    RegisterConnectionFrame(QString::fromLatin1(TConnectionXML::staticMetaObject.className()),
                            [](TConnection& connection) -> IConnectionFrame* {
                                auto* frame = new TConnectionXMLFrame;
                                frame->ShowSettings(connection);
                                return frame;
                            });
}
