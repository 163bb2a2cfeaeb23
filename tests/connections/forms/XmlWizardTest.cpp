// The XML import wizard and the XML connection's settings frame, offscreen.

#include "connections/ConnectionXML.h"
#include "connections/forms/ConnectionXMLFrame.h"
#include "connections/forms/FXmlWizard.h"
#include "connections/forms/FXmlWizardAdvanced.h"

#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"
#include "support/XmlTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString Catalog() {
    return FixturesDir() + QStringLiteral("/xml/catalog.xml");
}

QStringList GridColumn(const TXmlImportWizardForm& wizard, int column) {
    QStringList values;
    for (int i = 0; i < wizard.eList2->topLevelItemCount(); ++i)
        values << wizard.eList2->topLevelItem(i)->text(column);
    return values;
}

// A shown wizard on the catalogue with the first book selected and the choices made.
void ChooseBook(TXmlImportWizardForm& wizard, bool attributes, bool expand) {
    wizard.SetFileName(Catalog());
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QTreeWidgetItem* book = TreeItemAt(wizard.TreeView1, {"catalog", "book"});
    ASSERT_NE(book, nullptr);
    wizard.TreeView1->setCurrentItem(book);
    wizard.cbAttributesAsFields->setChecked(attributes);
    wizard.cbExpandNodeAsFields->setChecked(expand);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
}

} // namespace

TEST(XmlWizard, SelectingARecordNode_ProposesItsFields) {
    struct TCase {
        bool Attributes;
        bool Expand;
        QStringList Names;
    };
    const TCase cases[] = {
        {false, false, {"author", "title", "genre", "price", "isbn", "pages", "publish_date"}},
        {true, false, {"author", "title", "genre", "price", "isbn", "pages", "publish_date", "id"}},
        {false,
         true,
         {"author", "title", "genre", "price", "isbn", "pages", "publish_date", "name", "city"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Attributes << c.Expand);
        TXmlImportWizardForm wizard;
        ChooseBook(wizard, c.Attributes, c.Expand);
        EXPECT_EQ(wizard.Step(), 2);
        EXPECT_EQ(wizard.lblInfo->text(), QStringLiteral(" Define fields"));
        EXPECT_EQ(wizard.btnNext->text(), QStringLiteral("&Finish"));
        EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Xml import wizard (step 2 of 2)"));
        EXPECT_EQ(GridColumn(wizard, 0), c.Names);
        EXPECT_EQ(GridColumn(wizard, 1), QStringList(c.Names.size(), "String"));
        EXPECT_EQ(GridColumn(wizard, 2), QStringList(c.Names.size(), "50"));
        EXPECT_EQ(wizard.GetRecord(), QStringLiteral("/catalog/book"));
        EXPECT_EQ(wizard.GetRoot(), QStringLiteral("/catalog"));
    }
}

TEST(XmlWizard, Tree_ShowsEveryNode_AndPathsOfTheTopLevel) {
    TXmlImportWizardForm wizard;
    wizard.SetFileName(Catalog());
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Xml import wizard (step 1 of 2)"));
    EXPECT_EQ(wizard.lblInfo->text(), QStringLiteral(" Choose the the first recod node"));
    EXPECT_FALSE(wizard.btnPrevious->isEnabled());
    ASSERT_EQ(wizard.TreeView1->topLevelItemCount(), 3); // declaration, comment, catalog
    EXPECT_EQ(wizard.TreeView1->topLevelItem(1)->text(0), QStringLiteral("#comment"));
    wizard.TreeView1->setCurrentItem(TreeItemAt(wizard.TreeView1, {"catalog"}));
    EXPECT_EQ(wizard.GetRecord(), QStringLiteral("/catalog"));
    EXPECT_EQ(wizard.GetRoot(), QString());
    EXPECT_NE(TreeItemAt(wizard.TreeView1, {"catalog", "book", "title", "#text"}), nullptr);
    // Back from the fields to the tree.
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::mouseClick(wizard.btnPrevious, Qt::LeftButton);
    EXPECT_EQ(wizard.Step(), 1);
    EXPECT_EQ(wizard.btnNext->text(), QStringLiteral("&Next >"));
}

TEST(XmlWizard, GridEditors_SetTypeAndOnlyNumericSizes) {
    TXmlImportWizardForm wizard;
    ChooseBook(wizard, false, false);
    QTreeWidget* grid = wizard.eList2;
    QTreeWidgetItem* price = grid->topLevelItem(3);
    ASSERT_EQ(price->text(0), QStringLiteral("price"));

    grid->setCurrentItem(price);
    grid->editItem(price, 1);
    auto* combo = grid->findChild<QComboBox*>(QStringLiteral("TypeEditor"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 9);
    combo->setCurrentIndex(2); // Float
    grid->setFocus();          // leaving the cell takes the value
    QTest::qWait(10);

    struct TCase {
        const char* Typed;
        const char* Size;
    };
    for (const TCase& c :
         {TCase{"12", "12"}, TCase{"abc", "12"}, TCase{"", "12"}, TCase{" 7 ", "7"}}) {
        SCOPED_TRACE(c.Typed);
        grid->editItem(price, 2);
        QLineEdit* edit = nullptr;
        for (QLineEdit* e : grid->findChildren<QLineEdit*>(QStringLiteral("SizeEditor")))
            if (e->isVisible())
                edit = e;
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(c.Typed));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::qWait(10);
        EXPECT_EQ(price->text(2), QString::fromLatin1(c.Size));
    }
    // Finish takes an edit that is still open.
    grid->editItem(price, 2);
    QTest::qWait(10);
    for (QLineEdit* e : grid->findChildren<QLineEdit*>(QStringLiteral("SizeEditor")))
        if (e->isVisible())
            e->setText(QStringLiteral("30"));
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    const QList<TXmlWizardField> fields = wizard.Fields();
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[3].Name, QStringLiteral("price"));
    EXPECT_EQ(fields[3].DataType, int(xdtFloat));
    EXPECT_EQ(fields[3].Size, 30);
    EXPECT_EQ(fields[0].DataType, int(xdtString));
}

TEST(XmlWizard, AdvancedSettings_TakeSeparatorsAsOneCharacter) {
    TXmlImportWizardForm wizard;
    wizard.DateFormat = QStringLiteral("dd.mm.yyyy");
    TXmlImportWizardAdvancedForm dialog;
    dialog.SetValues(wizard);
    EXPECT_EQ(dialog.eDateFormat->text(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(dialog.eThousandSep->text(), QString());
    dialog.eThousandSep->setText(QStringLiteral(".x"));
    dialog.eDecimalSep->setText(QString());
    dialog.eTrue->setText(QStringLiteral("J"));
    dialog.GetValues(wizard);
    EXPECT_EQ(wizard.ThousandSeparator, QLatin1Char('.'));
    EXPECT_TRUE(wizard.DecimalSeparator.isNull());
    EXPECT_EQ(wizard.BoolTrue, QStringLiteral("J"));
}

TEST(XmlConnectionFrame, AddedTable_IsTheWizardsResult_AndLoads) {
    TConnectionXML stored;
    stored.SetDatabase(FixturesDir() + "/xml/");
    TConnectionXMLFrame frame;
    frame.ShowSettings(stored);
    frame.RunWizard = [](TXmlImportWizardForm& wizard) {
        wizard.show();
        wizard.TreeView1->setCurrentItem(TreeItemAt(wizard.TreeView1, {"catalog", "book"}));
        wizard.cbAttributesAsFields->setChecked(true);
        wizard.btnNext->click();
        wizard.eList2->topLevelItem(5)->setText(2, "9"); // pages
        wizard.eList2->topLevelItem(5)->setData(1, Qt::UserRole, int(xdtInteger));
        wizard.DecimalSeparator = QLatin1Char(',');
        wizard.btnNext->click();
        return wizard.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(frame.AddTableFromFile(Catalog()));
    EXPECT_EQ(frame.eTables->count(), 1);
    EXPECT_EQ(frame.eTables->item(0)->text(), QStringLiteral("catalog"));

    TConnectionXML taken;
    frame.TakeSettings(taken);
    ASSERT_EQ(taken.Tables()->Count(), 1);
    const TXmlTable& table = *taken.Tables()->GetItem(0);
    EXPECT_EQ(table.FileName(), QStringLiteral("catalog.xml"));
    EXPECT_EQ(table.Root(), QStringLiteral("/catalog"));
    EXPECT_EQ(table.RecordNode(), QStringLiteral("/catalog/book"));
    EXPECT_TRUE(table.AttributesAsFields());
    EXPECT_EQ(table.DecimalSeparator(), QLatin1Char(','));
    ASSERT_EQ(table.Fields()->Count(), 8);
    EXPECT_EQ(table.Fields()->GetItem(5)->DataType(), xdtInteger);
    EXPECT_EQ(table.Fields()->GetItem(5)->Size(), 9);

    std::unique_ptr<TDataSet> query(
        taken.OpenQuery(nullptr, "SELECT id, pages FROM catalog WHERE pages > 500", {}, false));
    query->Open();
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->FieldByName("id")->AsString(), QStringLiteral("bk101"));
}

TEST(XmlConnectionFrame, FileOutsideTheFolder_IsRefused_AndDeleteAsks) {
    TInstalledRecorder recorder;
    TConnectionXML stored;
    stored.SetDatabase(TestScratchDir());
    TXmlTable* table = stored.Tables()->Add();
    table->SetTableName("kept");
    TConnectionXMLFrame frame;
    frame.ShowSettings(stored);
    bool shown = false;
    frame.RunWizard = [&shown](TXmlImportWizardForm&) { return shown = true; };
    EXPECT_FALSE(frame.AddTableFromFile(Catalog()));
    EXPECT_FALSE(shown);
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].endsWith(
        "Table must be in the same folder as defined for a database."));

    frame.eTables->setCurrentRow(0);
    recorder.service->answer = mrNo;
    frame.btnDelete->click();
    EXPECT_EQ(frame.Connection().Tables()->Count(), 1);
    recorder.service->answer = mrYes;
    frame.btnDelete->click();
    EXPECT_EQ(frame.Connection().Tables()->Count(), 0);
    EXPECT_EQ(frame.eTables->count(), 0);
}
