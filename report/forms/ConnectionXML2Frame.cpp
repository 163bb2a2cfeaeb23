/*
 * Edits a private copy of an XML connection: its folder, its memory-table flag and its list of
 * tables. ShowSettings loads the copy and the checkbox, the checkbox and the Add button then
 * change the copy, and TakeSettings assigns it to the connection it is given. Adding a table goes
 * through a folder check, a file choice and the import wizard in that order, and leaving at any of
 * these steps keeps the table list as it was.
 */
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
    : TXmlConnectionFrameBase(std::make_unique<TConnectionXML>(), 0, parent) {
    ChooseFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, QString(), folder,
                                            QStringLiteral("XML files (*.xml)"));
    };
    RunWizard = [](TXmlImportWizardForm& wizard) { return wizard.exec() == QDialog::Accepted; };

    cbMemory = new QCheckBox(QStringLiteral("Use memory tables for the data from xml files"), this);
    cbMemory->setObjectName(QStringLiteral("cbMemory"));
    cbMemory->setChecked(true);
    Grid()->addWidget(cbMemory, 4, 1, 1, 2);

    connect(btnAdd, &QPushButton::clicked, this, &TConnectionXMLFrame::btnAddClick);
    // Each toggle goes straight into the private copy, so TakeSettings need not read the checkbox.
    connect(cbMemory, &QCheckBox::toggled, this,
            [this](bool checked) { Connection().SetUseMemory(checked); });
}

TConnectionXMLFrame::~TConnectionXMLFrame() = default;

TConnectionXML& TConnectionXMLFrame::Connection() const {
    // The cast holds because the constructor hands the base class a TConnectionXML.
    return static_cast<TConnectionXML&>(XmlConnection());
}

void TConnectionXMLFrame::ShowSettings(const TConnection& connection) {
    TXmlConnectionFrameBase::ShowSettings(connection);
    // Read after the base call, which has to bring the given settings into the private copy first.
    cbMemory->setChecked(Connection().UseMemory());
}

void TConnectionXMLFrame::TakeSettings(TConnection& connection) {
    connection.Assign(Connection());
}

QString TConnectionXMLFrame::TableCaption(const TXmlTable& table) const {
    return ExtractFileNameNoExt(table.TableName());
}

void TConnectionXMLFrame::btnAddClick() {
    // The tables of one connection share its folder: it is fixed by the first table.
    const QString folder = Connection().ModifyString(eDatabase->text());
    if (Connection().Database().isEmpty()) {
        Connection().SetDatabase(folder);
    } else if (Connection().Database() != folder) {
        ShowError(QStringLiteral("You can not change database folder."));
        return;
    }
    const QString fileName = ChooseFile(folder);
    if (fileName.isEmpty())
        return;
    // Both paths get a trailing delimiter and case is ignored, so /Data and /data/ count as one
    // folder.
    if (IncludeTrailingPathDelimiter(QFileInfo(fileName).absolutePath())
            .compare(IncludeTrailingPathDelimiter(eDatabase->text()), Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("Table must be in the same folder as defined for a database."));
        return;
    }
    TXmlImportWizardForm wizard(this);
    try {
        wizard.SetFileName(fileName);
    } catch (const Exception& e) {
        // A file that the wizard rejects with an Exception is reported and adds no table.
        ShowError(e.Message());
        return;
    }
    if (!RunWizard(wizard))
        return;
    AddXmlTableFromWizard(*Connection().Tables(), fileName, wizard);
    RefillTables();
}

} // namespace Report
