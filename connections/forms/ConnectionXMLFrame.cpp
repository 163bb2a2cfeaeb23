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
    : TXmlConnectionFrameBase(std::make_unique<TConnectionXML>(), 1, parent) {
    RunWizard = [](TXmlImportWizardForm& wizard) { return wizard.exec() == QDialog::Accepted; };

    auto* heading = new QLabel(QStringLiteral("Database"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    Grid()->addWidget(heading, 0, 0, 1, 3);

    connect(btnAdd, &QPushButton::clicked, this, &TConnectionXMLFrame::btnAddClick);
}

TConnectionXMLFrame::~TConnectionXMLFrame() = default;

TConnectionXML& TConnectionXMLFrame::Connection() const {
    return static_cast<TConnectionXML&>(XmlConnection());
}

void TConnectionXMLFrame::TakeSettings(TConnection& connection) {
    Connection().SetDatabase(eDatabase->text());
    connection.Assign(Connection());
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
    AddXmlTableFromWizard(*Connection().Tables(), fileName, wizard);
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

void RegisterConnectionXMLFrame() {
    RegisterConnectionFrame(QString::fromLatin1(TConnectionXML::staticMetaObject.className()),
                            [](TConnection& connection) -> IConnectionFrame* {
                                auto* frame = new TConnectionXMLFrame;
                                frame->ShowSettings(connection);
                                return frame;
                            });
}
