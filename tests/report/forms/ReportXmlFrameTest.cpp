// The settings frame of the report's XML kind and its import wizard, offscreen: what the frame
// shows and takes back, the rules of "&Add" (one folder per connection, files of that folder
// only), deleting a table, and a table made through the wizard answering a query.

#include "connections/forms/FXmlWizardAdvanced.h"
#include "report/ConnectionXML2.h"
#include "report/ReportConnections.h"
#include "report/forms/ConnectionXML2Frame.h"
#include "report/forms/FXmlWizardXE.h"
#include "report/forms/ReportConnectionFrames.h"

#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"
#include "support/XmlTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using TXmlKind = Report::TConnectionXML;
using Report::TConnectionXMLFrame;

namespace {

// Two orders whose quantities, 3 and 1, lie on either side of the later condition qty > 2. The
// number is an attribute, so it becomes a column only when attributes are used as fields.
const QByteArray Orders = R"(<?xml version="1.0"?>
<shop>
  <orders>
    <order no="1"><item>Tea</item><qty>3</qty></order>
    <order no="2"><item>Cake</item><qty>1</qty></order>
  </orders>
</shop>
)";

// Returns void because ASSERT_TRUE needs it. A failure ends only this function, not the calling
// test. The file is closed when the QFile goes out of scope, so it can be read right after the
// call.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A wizard run that picks the first order with its attributes, makes qty an Integer and sets
// the advanced settings through their dialog.
bool PickOrders(Report::TXmlImportWizardForm& wizard) {
    wizard.show();
    wizard.TreeView1->setCurrentItem(TreeItemAt(wizard.TreeView1, {"shop", "orders", "order"}));
    wizard.cbAttributesAsFields->setChecked(true);
    // Moves on to the field page. The column list is read only after this step.
    wizard.btnNext->click();
    QTreeWidgetItem* qty = wizard.eList2->topLevelItem(1);
    // The columns come in document order, item and then qty, so qty is row 1. If it is not, the
    // wizard counts as cancelled and the caller sees a missing table.
    if (!qty || qty->text(0) != QLatin1String("qty"))
        return false;
    // The type is kept as a number in the item's user data, while the size is read from the text
    // of the third column.
    qty->setData(1, Qt::UserRole, int(xdtInteger));
    qty->setText(2, QStringLiteral("4"));
    TXmlImportWizardAdvancedForm advanced;
    // SetValues loads the dialog from the wizard and GetValues writes back into it, so the edits
    // have to be made between the two calls.
    advanced.SetValues(wizard);
    advanced.eDecimalSep->setText(QStringLiteral(","));
    advanced.eDateFormat->setText(QStringLiteral("dd.mm.yyyy"));
    advanced.eTrue->setText(QStringLiteral("yes"));
    advanced.GetValues(wizard);
    wizard.btnNext->click(); // Finish
    return wizard.result() == QDialog::Accepted;
}

// Registers the kinds and frames once for the group, and gives each test a folder holding
// orders.xml.
class ReportXmlFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterReportConnections();
        Report::RegisterReportConnectionFrames();
    }
    void SetUp() override {
        folder = NewTestFolder(QStringLiteral("rxml-frame"));
        WriteFile(folder + "/orders.xml", Orders);
    }
    QString folder;
};

} // namespace

TEST_F(ReportXmlFrame, CreateEditFrame_ShowsTheSettingsAndTakesThemBack) {
    TXmlKind stored;
    stored.SetDatabase(folder);
    stored.SetUseMemory(false);
    TXmlTable* table = stored.Tables()->Add();
    // The name has a folder and an extension on purpose: the list must show only "orders", while
    // the table keeps its full name.
    table->SetTableName(QStringLiteral("sub/orders.xml"));
    table->SetFileName(QStringLiteral("orders.xml"));
    std::unique_ptr<IConnectionFrame> frame(stored.CreateEditFrame());
    auto* xml = dynamic_cast<TConnectionXMLFrame*>(frame.get());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->eDatabase->text(), folder);
    EXPECT_FALSE(xml->cbMemory->isChecked());
    EXPECT_EQ(xml->cbMemory->text(),
              QStringLiteral("Use memory tables for the data from xml files"));
    ASSERT_EQ(xml->eTables->count(), 1);
    EXPECT_EQ(xml->eTables->item(0)->text(), QStringLiteral("orders"));

    // The check box reaches the private copy at once, the stored kind only when taken.
    xml->cbMemory->setChecked(true);
    EXPECT_TRUE(xml->Connection().UseMemory());
    EXPECT_FALSE(stored.UseMemory());
    // The stored kind already has this table, so a count of 1 afterwards shows that taking
    // replaces the tables and does not append them.
    xml->TakeSettings(stored);
    EXPECT_TRUE(stored.UseMemory());
    EXPECT_EQ(stored.Tables()->Count(), 1);

    // A new frame starts checked.
    TConnectionXMLFrame fresh;
    EXPECT_TRUE(fresh.cbMemory->isChecked());
}

// Runs the whole path of the button: choosing the file, the wizard, the private copy, the taking
// by another connection, and a query with the resulting definition.
TEST_F(ReportXmlFrame, Add_TakesTheWizardsTableFromAFileOfTheFolder) {
    TInstalledRecorder recorder;
    TConnectionXMLFrame frame;
    frame.eDatabase->setText(folder + "/");
    QString startedIn;
    // ChooseFile and RunWizard stand in for the two dialogs, so the click returns without waiting
    // for a user. The start folder is noted to check what the file dialog is offered.
    frame.ChooseFile = [&](const QString& start) {
        startedIn = start;
        return folder + "/orders.xml";
    };
    frame.RunWizard = PickOrders;
    frame.btnAdd->click();
    EXPECT_TRUE(recorder.service->shown.isEmpty())
        << recorder.service->shown.join('\n').toStdString();
    EXPECT_EQ(startedIn, folder + "/");
    // The folder of the first table becomes the connection's.
    EXPECT_EQ(frame.Connection().Database(), folder + "/");
    ASSERT_EQ(frame.eTables->count(), 1);
    EXPECT_EQ(frame.eTables->item(0)->text(), QStringLiteral("orders"));

    TXmlKind taken;
    frame.TakeSettings(taken);
    ASSERT_EQ(taken.Tables()->Count(), 1);
    const TXmlTable& table = *taken.Tables()->GetItem(0);
    EXPECT_EQ(table.TableName(), QStringLiteral("orders"));
    EXPECT_EQ(table.FileName(), QStringLiteral("orders.xml"));
    // The user picked the order element. It becomes the record node, and its parent becomes the
    // root.
    EXPECT_EQ(table.Root(), QStringLiteral("/shop/orders"));
    EXPECT_EQ(table.RecordNode(), QStringLiteral("/shop/orders/order"));
    EXPECT_TRUE(table.AttributesAsFields());
    EXPECT_FALSE(table.ExpandNodeAsFields());
    EXPECT_EQ(table.DecimalSeparator(), QLatin1Char(','));
    EXPECT_TRUE(table.ThousandSeparator().isNull());
    EXPECT_EQ(table.DateFormat(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(table.BoolTrue(), QStringLiteral("yes"));
    // The two child elements come first and the attribute last: item, qty, no. Without attributes
    // as fields there would be only two.
    ASSERT_EQ(table.Fields()->Count(), 3);
    EXPECT_EQ(table.Fields()->GetItem(2)->FieldName(), QStringLiteral("no"));
    EXPECT_EQ(table.Fields()->GetItem(1)->DataType(), xdtInteger);
    EXPECT_EQ(table.Fields()->GetItem(1)->Size(), 4);

    // The definition answers queries over the file.
    std::unique_ptr<TDataSet> query(
        taken.OpenQuery(nullptr, "SELECT item FROM orders WHERE qty > 2", {}, false));
    query->Open();
    // Only Tea has a quantity above 2, so one record shows that the file was read and the
    // condition applied.
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->Field(0)->AsString(), QStringLiteral("Tea"));
}

// Each row stops the button at a different point: before the file dialog, after it, or in the
// wizard. The last row goes through. The fields tell how far the click came and what was shown.
TEST_F(ReportXmlFrame, Add_RefusesAnotherFolderAndStopsWhenCancelled) {
    const QString other = NewTestFolder(QStringLiteral("rxml-frame-other"));
    WriteFile(other + "/orders.xml", Orders);
    struct TCase {
        const char* What;
        QString PrivateFolder; // the private copy's Database before the click
        QString Edit;          // the folder edit
        QString Chosen;        // what the file dialog answers
        bool WizardOk;
        QString Shown; // the error shown, or empty
        bool Asked;    // whether the file dialog was shown
        int Tables;
    };
    // With a folder already set and another one in the edit, the refusal comes before the file
    // dialog, so Asked is false. With no folder set, the dialog opens first and the chosen file is
    // then compared with the edit.
    const TCase cases[] = {
        {"folder changed after the first table", folder, other, other + "/orders.xml", true,
         "You can not change database folder.", false, 0},
        {"file of another folder", QString(), folder, other + "/orders.xml", true,
         "Table must be in the same folder as defined for a database.", true, 0},
        {"file dialog cancelled", QString(), folder, QString(), true, QString(), true, 0},
        {"wizard cancelled", QString(), folder, folder + "/orders.xml", false, QString(), true, 0},
        {"same folder, the edit without its trailing delimiter", folder, folder,
         folder + "/orders.xml", true, QString(), true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new recorder and frame for each row, so that messages and tables from one case do not
        // count in the next.
        TInstalledRecorder recorder;
        TConnectionXMLFrame frame;
        frame.Connection().SetDatabase(c.PrivateFolder);
        frame.eDatabase->setText(c.Edit);
        bool asked = false;
        frame.ChooseFile = [&](const QString&) {
            asked = true;
            return c.Chosen;
        };
        // The wizard itself is not shown: it answers at once.
        frame.RunWizard = [&](Report::TXmlImportWizardForm&) { return c.WizardOk; };
        frame.btnAdd->click();
        EXPECT_EQ(asked, c.Asked);
        if (c.Shown.isEmpty()) {
            EXPECT_TRUE(recorder.service->shown.isEmpty());
        } else {
            ASSERT_EQ(recorder.service->shown.size(), 1);
            // Only the end is compared, since the recorded text may have something in front of the
            // message.
            EXPECT_TRUE(recorder.service->shown[0].endsWith(c.Shown))
                << recorder.service->shown[0].toStdString();
        }
        // The private copy and the visible list are both counted, because a stopped run must leave
        // neither with an extra entry.
        EXPECT_EQ(frame.Connection().Tables()->Count(), c.Tables);
        EXPECT_EQ(frame.eTables->count(), c.Tables);
    }
}

TEST_F(ReportXmlFrame, MalformedFile_IsShownAndAddsNothing) {
    WriteFile(folder + "/broken.xml", "<shop><orders></shop>");
    TInstalledRecorder recorder;
    TConnectionXMLFrame frame;
    frame.eDatabase->setText(folder);
    frame.ChooseFile = [&](const QString&) { return folder + "/broken.xml"; };
    bool wizardRan = false;
    // The assignment also supplies the return value, so the wizard would have accepted the table.
    // Only the failed reading of the file can keep the table count at zero.
    frame.RunWizard = [&](Report::TXmlImportWizardForm&) { return wizardRan = true; };
    frame.btnAdd->click();
    EXPECT_FALSE(wizardRan);
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].contains("line 1"))
        << recorder.service->shown[0].toStdString();
    EXPECT_EQ(frame.Connection().Tables()->Count(), 0);
}

TEST_F(ReportXmlFrame, Delete_AsksAndRemovesTheSelectedTable) {
    TInstalledRecorder recorder;
    TConnectionXMLFrame frame;
    for (const char* name : {"a.xml", "b.xml"}) {
        TXmlTable* table = frame.Connection().Tables()->Add();
        table->SetTableName(QString::fromLatin1(name));
    }
    // The tables were added straight to the private copy, so the list has to be refilled before
    // its rows match them.
    frame.RefillTables();
    EXPECT_EQ(frame.eTables->item(1)->text(), QStringLiteral("b"));

    frame.btnDelete->click(); // nothing selected: no question
    EXPECT_TRUE(recorder.service->shown.isEmpty());
    frame.eTables->setCurrentRow(1);
    recorder.service->answer = mrNo;
    frame.btnDelete->click();
    // One message so far means that the click without a selection asked nothing and this click
    // asked once.
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].endsWith("Delete selected table?"));
    EXPECT_EQ(frame.Connection().Tables()->Count(), 2);
    recorder.service->answer = mrYes;
    frame.btnDelete->click();
    ASSERT_EQ(frame.Connection().Tables()->Count(), 1);
    // The second row was selected, so a.xml must remain. The copy keeps the full name, while the
    // list shows it without the extension.
    EXPECT_EQ(frame.Connection().Tables()->GetItem(0)->TableName(), QStringLiteral("a.xml"));
    ASSERT_EQ(frame.eTables->count(), 1);
    EXPECT_EQ(frame.eTables->item(0)->text(), QStringLiteral("a"));
}

// Runs the wizard form itself without the frame. The captions are compared letter for letter,
// leading spaces included, so a changed text has to be changed here as well.
TEST_F(ReportXmlFrame, Wizard_HasTheReportsCaptionsAndColumns) {
    Report::TXmlImportWizardForm wizard;
    wizard.SetFileName(folder + "/orders.xml");
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    EXPECT_TRUE(wizard.windowTitle().startsWith("Xml import wizard"));
    EXPECT_EQ(wizard.lblInfo->text(), QStringLiteral(" Choose the the first recod node"));
    QTreeWidgetItem* header = wizard.eList2->headerItem();
    EXPECT_EQ((QStringList{header->text(0), header->text(1), header->text(2)}),
              (QStringList{"Column", "DataType", "Size"}));
    wizard.TreeView1->setCurrentItem(TreeItemAt(wizard.TreeView1, {"shop", "orders", "order"}));
    wizard.btnNext->click();
    EXPECT_EQ(wizard.lblInfo->text(), QStringLiteral(" Define fields"));
    EXPECT_EQ(wizard.GetRoot(), QStringLiteral("/shop/orders"));
    // Attributes were not switched on in this run, so only item and qty are listed. The Add test
    // switches them on and gets three fields.
    EXPECT_EQ(wizard.eList2->topLevelItemCount(), 2);
}
