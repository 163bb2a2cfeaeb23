#include "ConnectionTXTFrame.h"

#include "FTxtWizard.h"
#include "TxtFormsRegistration.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "qzTxtWizard.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TTxtDataType TypeOfColumn(TTxtWizardModel::TTxtDataType type) {
    switch (type) {
    case TTxtWizardModel::tdtInteger:
        return tdtInteger;
    case TTxtWizardModel::tdtFloat:
    case TTxtWizardModel::tdtCurrency:
        return tdtFloat;
    case TTxtWizardModel::tdtBoolean:
        return tdtBool;
    case TTxtWizardModel::tdtDate:
        return tdtDate;
    case TTxtWizardModel::tdtTime:
        return tdtTime;
    case TTxtWizardModel::tdtText:
        break;
    }
    return tdtString;
}

} // namespace

TConnectionTXTFrame::TConnectionTXTFrame(const TConnection& connection, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ConnectionTXTFrame"));
    auto* layout = new QVBoxLayout(this);

    // Always hidden: the frame's define button and its labels.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QHBoxLayout(Panel1);
    p1->addWidget(new QLabel(Panel1));
    p1->addWidget(new QPushButton(QStringLiteral("De&fine"), Panel1));
    p1->addWidget(new QLabel(Panel1));
    Panel1->hide();
    layout->addWidget(Panel1);

    Panel2 = new QGroupBox(QStringLiteral("Definition"), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    auto* folderRow = new QHBoxLayout;
    eDatabase = new QLineEdit(Panel2);
    eDatabase->setObjectName(QStringLiteral("eDatabase"));
    btnDatabaseName = new QPushButton(QStringLiteral("..."), Panel2);
    btnDatabaseName->setObjectName(QStringLiteral("btnDatabaseName"));
    folderRow->addWidget(eDatabase, 1);
    folderRow->addWidget(btnDatabaseName);
    p2->addLayout(folderRow);
    auto* tablesRow = new QHBoxLayout;
    eTables = new QListWidget(Panel2);
    eTables->setObjectName(QStringLiteral("eTables"));
    tablesRow->addWidget(eTables, 1);
    auto* buttons = new QVBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("&Add"), Panel2);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("&Delete"), Panel2);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    tablesRow->addLayout(buttons);
    p2->addLayout(tablesRow);
    layout->addWidget(Panel2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const char* caption : {"Insert Table", "Insert Field", "Insert Variable"})
        PopupMenu1->addAction(QString::fromLatin1(caption))->setEnabled(false);

    connect(btnDatabaseName, &QPushButton::clicked, this, [this] { btnDatabaseNameClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });

    ChooseFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, QString(), folder,
                                            QStringLiteral("All files (*.txt *.csv)"));
    };
    RunWizard = [](TTxtImportWizardForm& wizard) { return wizard.exec() == QDialog::Accepted; };

    ShowSettings(connection);
}

void TConnectionTXTFrame::ShowSettings(const TConnection& connection) {
    if (&connection != &m_connection)
        m_connection.Assign(connection);
    Panel2->show();
    Panel1->hide();
    eDatabase->setText(m_connection.Database());
    FillTables();
}

void TConnectionTXTFrame::contextMenuEvent(QContextMenuEvent* event) {
    // Also reached from the table list, whose own request goes up to the frame.
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

void TConnectionTXTFrame::TakeSettings(TConnection& connection) {
    connection.Assign(m_connection);
}

void TConnectionTXTFrame::FillTables() {
    eTables->clear();
    for (int i = 0; i < m_connection.Tables()->Count(); ++i) {
        auto* item = new QListWidgetItem(m_connection.Tables()->Items(i)->TableName(), eTables);
        item->setData(Qt::UserRole, i);
    }
}

void TConnectionTXTFrame::btnDatabaseNameClick() {
    QString folder = eDatabase->text();
    if (BrowseForFolder(QStringLiteral("Select folder"), QString(), folder, false))
        eDatabase->setText(IncludeTrailingPathDelimiter(folder));
}

void TConnectionTXTFrame::btnAddClick() {
    const QString folder =
        IncludeTrailingPathDelimiter(m_connection.ModifyString(eDatabase->text()));
    if (m_connection.Database().isEmpty()) {
        m_connection.SetDatabase(folder);
    } else if (IncludeTrailingPathDelimiter(m_connection.ModifyString(m_connection.Database())) !=
               folder) {
        ShowError(QStringLiteral("You can not change database folder."));
        return;
    }
    const QString file = ChooseFile(folder);
    if (file.isEmpty())
        return;
    const QString fileFolder = IncludeTrailingPathDelimiter(QFileInfo(file).absolutePath());
    if (fileFolder.compare(IncludeTrailingPathDelimiter(QFileInfo(folder).absoluteFilePath()),
                           Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("Table must be in the same folder as defined for a database."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TTxtImportWizardForm wizard(this);
    wizard.FileName = file;
    const bool ok = RunWizard(wizard);
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (!ok)
        return;
    TTxtTable* table = m_connection.Tables()->Add();
    table->SetFileName(QFileInfo(file).fileName());
    if (wizard.rbDelimited->isChecked()) {
        table->SetFileType(tftDelimiter);
        if (wizard.rbTab->isChecked())
            table->SetDelimiter(QLatin1Char('\t'));
        else if (wizard.rbSemicolon->isChecked())
            table->SetDelimiter(QLatin1Char(';'));
        else if (wizard.rbComma->isChecked())
            table->SetDelimiter(QLatin1Char(','));
        else if (!wizard.eDelimiter->text().isEmpty())
            table->SetDelimiter(wizard.eDelimiter->text()[0]);
    } else {
        table->SetFileType(tftFixed);
    }
    if (wizard.cbHeader->isChecked())
        table->SetOptions(table->Options() | tfoHeader);
    table->SetFloatFormat(wizard.FloatFormat);
    table->SetThousandSeparator(wizard.ThousandSeparator);
    table->SetDecimalSeparator(wizard.DecimalSeparator);
    table->SetDateFormat(wizard.DateFormat);
    table->SetEmptyDate(wizard.EmptyDate);
    table->SetTimeFormat(wizard.TimeFormat);
    table->SetEmptyTime(wizard.EmptyTime);
    table->SetBoolTrue(wizard.BoolTrue);
    table->SetBoolFalse(wizard.BoolFalse);
    table->SetCsvFormat(wizard.CsvFormat());
    table->SetTrimStrings(wizard.TrimStrings);
    for (const auto& column : wizard.FWizard->Columns()) {
        TTxtField* field = table->Fields()->Add();
        field->SetFieldName(column.Name);
        field->SetSize(column.Width);
        field->SetDataType(TypeOfColumn(column.DataType));
    }
    FillTables();
}

void TConnectionTXTFrame::btnDeleteClick() {
    QListWidgetItem* item = eTables->currentItem();
    if (!item || !AskYesNo(QStringLiteral("Delete selected table?")))
        return;
    m_connection.Tables()->Delete(item->data(Qt::UserRole).toInt());
    FillTables();
}

void RegisterTxtConnectionFrame() {
    RegisterConnectionFrame(QStringLiteral("TConnectionTXT"), [](TConnection& connection) {
        return static_cast<IConnectionFrame*>(new TConnectionTXTFrame(connection));
    });
}
