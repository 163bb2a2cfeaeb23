#include "XmlConnectionFrameBase.h"

#include "connections/ConnectionXML.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "ui/qzWindowUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TXmlConnectionFrameBase::TXmlConnectionFrameBase(std::unique_ptr<TXmlConnectionBase> connection,
                                                 int firstRow, QWidget* parent)
    : QWidget(parent), m_connection(std::move(connection)) {
    setObjectName(QStringLiteral("ConnectionXMLFrame"));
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

    m_grid = new QGridLayout(this);
    m_grid->addWidget(databaseLabel, firstRow, 0);
    m_grid->addWidget(eDatabase, firstRow, 1);
    m_grid->addWidget(btnDatabaseName, firstRow, 2);
    m_grid->addWidget(tablesLabel, firstRow + 1, 0, Qt::AlignTop);
    m_grid->addWidget(eTables, firstRow + 1, 1, 3, 1);
    m_grid->addWidget(btnAdd, firstRow + 1, 2);
    m_grid->addWidget(btnDelete, firstRow + 2, 2);
    m_grid->setRowStretch(firstRow + 3, 1);

    connect(btnDatabaseName, &QPushButton::clicked, this,
            &TXmlConnectionFrameBase::btnDatabaseNameClick);
    connect(btnDelete, &QPushButton::clicked, this, &TXmlConnectionFrameBase::btnDeleteClick);
}

TXmlConnectionFrameBase::~TXmlConnectionFrameBase() = default;

void TXmlConnectionFrameBase::ShowSettings(const TConnection& connection) {
    m_connection->Assign(connection);
    eDatabase->setText(m_connection->Database());
    RefillTables();
}

QString TXmlConnectionFrameBase::TableCaption(const TXmlTable& table) const {
    return table.TableName();
}

void TXmlConnectionFrameBase::RefillTables() {
    eTables->clear();
    for (int i = 0; i < m_connection->Tables()->Count(); ++i)
        eTables->addItem(TableCaption(*m_connection->Tables()->GetItem(i)));
}

void TXmlConnectionFrameBase::btnDatabaseNameClick() {
    QString folder = eDatabase->text();
    if (BrowseForFolder(QStringLiteral("Select folder"), QString(), folder, false))
        eDatabase->setText(IncludeTrailingPathDelimiter(folder));
}

void TXmlConnectionFrameBase::btnDeleteClick() {
    const int row = eTables->currentRow();
    if (row < 0 || !AskYesNo(QStringLiteral("Delete selected table?")))
        return;
    m_connection->Tables()->Delete(row);
    RefillTables();
}
