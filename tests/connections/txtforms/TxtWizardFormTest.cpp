// The wizard base form, the text import wizard on real widgets (offscreen) and the text
// connection's settings frame.

#include "../txt/TxtTestSupport.h"
#include "connections/forms/ConnectionTXTFrame.h"
#include "connections/forms/FTxtWizard.h"
#include "connections/forms/FTxtWizardAdvanced.h"
#include "connections/forms/FWizard.h"
#include "connections/forms/qzTxtWizard.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using M = TTxtWizardModel;

class TThreePages : public TWizardForm {
public:
    explicit TThreePages(int pages) {
        setWindowTitle(QStringLiteral("Wizard"));
        for (int i = 1; i < pages; ++i)
            AddPage(QStringLiteral("page%1").arg(i + 1));
    }
    bool Refuse = false;
    QStringList Calls;

protected:
    bool CanGoNext() override { return !Refuse; }
    void InitWizard() override { Calls << QStringLiteral("init"); }
    void StepChanged(int oldStep, int newStep, bool forward) override {
        Calls << QStringLiteral("%1>%2%3").arg(oldStep).arg(newStep).arg(forward ? "" : "b");
    }
};

TEST(WizardForm, DisabledPageIsSkippedAndNotCounted) {
    TThreePages w(3);
    w.SetPageEnabled(1, false);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Wizard (step 1 of 2)");
    EXPECT_FALSE(w.btnPrevious->isEnabled());
    EXPECT_EQ(w.btnNext->text(), "&Next >");
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.Step(), 3);
    EXPECT_EQ(w.windowTitle(), "Wizard (step 2 of 2)");
    EXPECT_EQ(w.btnNext->text(), "&Finish");
    EXPECT_TRUE(w.btnPrevious->isEnabled());
    QTest::mouseClick(w.btnPrevious, Qt::LeftButton);
    EXPECT_EQ(w.Step(), 1);
    EXPECT_EQ(w.Calls, (QStringList{"init", "0>1", "1>3", "3>1b"}));
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(WizardForm, OnePage_FinishAtOnce) {
    TThreePages w(1);
    w.show();
    EXPECT_EQ(w.btnNext->text(), "&Finish");
    EXPECT_FALSE(w.btnPrevious->isEnabled());
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST(WizardForm, CanGoNextFalse_KeepsThePage) {
    TThreePages w(2);
    w.Refuse = true;
    w.show();
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.Step(), 1);
    w.Refuse = false;
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    w.Refuse = true;
    w.setResult(-1);
    QTest::mouseClick(w.btnNext, Qt::LeftButton); // Finish refused too
    EXPECT_EQ(w.Step(), 2);
    EXPECT_EQ(w.result(), -1);
}

class TxtImportWizard : public ::testing::Test {
protected:
    void SetUp() override { m_dir = NewTestFolder(QStringLiteral("txtwizardform")); }
    QString Write(const char* name, const QByteArray& text) {
        const QString file = m_dir + QLatin1Char('/') + name;
        WriteAll(file, text);
        return file;
    }
    static int CharX(TTxtImportWizardForm& w, int position) {
        return position * w.FWizard->CharWidth() + w.FWizard->CharWidth() / 4;
    }
    QString m_dir;
};

// A delimited file with a header: the three pages and the result of Finish.
TEST_F(TxtImportWizard, Delimited_ThreePagesAndFinish) {
    TTxtImportWizardForm w;
    w.FileName = Write("fruit.csv", "name;qty;price\r\napple;3;1.5\r\npear;12;0.25\r\n");
    w.show();
    EXPECT_TRUE(w.windowTitle().startsWith("Text import wizard (step 1 of 3)"));
    EXPECT_EQ(w.lblInfo->text(), " Choose the file type that best describes your data");
    EXPECT_TRUE(w.rbDelimited->isChecked());
    EXPECT_FALSE(w.cbHeader->isChecked());
    EXPECT_EQ(w.FWizard->parentWidget(), w.tabStartPage);
    w.cbHeader->setChecked(true);

    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.lblInfo->text(), " Set delimiter");
    EXPECT_EQ(w.FWizard->parentWidget(), w.TabSheet2);
    EXPECT_TRUE(w.pDelimited->isVisible());
    EXPECT_FALSE(w.pFixed->isVisible());
    EXPECT_TRUE(w.rbSemicolon->isChecked());
    EXPECT_FALSE(w.eDelimiter->isEnabled());
    EXPECT_EQ(w.FWizard->State(), M::msDelimiter);
    ASSERT_EQ(w.FWizard->Columns().size(), 3u);
    EXPECT_EQ(w.FWizard->Columns()[1].Name, "qty");

    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.FWizard->State(), M::msDelimiterCols);
    EXPECT_EQ(w.btnNext->text(), "&Finish");
    EXPECT_EQ(w.eFieldName->text(), "name");
    EXPECT_TRUE(w.eSize->isVisible());
    // A click on the second column's stretch selects it; its type becomes Integer.
    const int qtyStart = w.FWizard->Columns()[0].Width;
    QTest::mouseClick(w.FWizard, Qt::LeftButton, {}, QPoint(CharX(w, qtyStart + 1), 60));
    EXPECT_EQ(w.FWizard->ActiveColumn(), 1);
    EXPECT_EQ(w.eFieldName->text(), "qty");
    w.eDataType->setCurrentIndex(1);
    EXPECT_FALSE(w.eSize->isVisible());
    w.eFieldName->setText("quantity");
    QTest::mouseClick(w.FWizard, Qt::LeftButton, {}, QPoint(CharX(w, 0), 60));
    w.eSize->setText("x"); // not a number: the width stays
    EXPECT_EQ(w.FWizard->Columns()[0].Width, 5);
    w.eSize->setText("30");

    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const auto& columns = w.FWizard->Columns();
    EXPECT_EQ(columns[0].Width, 30);
    EXPECT_EQ(columns[1].Name, "quantity");
    EXPECT_EQ(columns[1].DataType, M::tdtInteger);
    EXPECT_EQ(columns[2].Name, "price");
}

// The delimiter choice: Comma turns csv quoting on, Semicolon off again; Other takes the
// edit's first character; going back from the columns returns to the delimiter view.
TEST_F(TxtImportWizard, DelimiterChoice) {
    TTxtImportWizardForm w;
    w.FileName = Write("pipes.txt", "a|b|c\r\n1|2|3\r\n");
    w.show();
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_TRUE(w.rbOther->isChecked());
    EXPECT_EQ(w.eDelimiter->text(), "|");
    EXPECT_TRUE(w.eDelimiter->isEnabled());
    EXPECT_EQ(w.FWizard->Columns().size(), 3u);
    w.rbComma->click();
    EXPECT_TRUE(w.CsvFormat());
    EXPECT_EQ(w.FWizard->Columns().size(), 1u);
    w.rbSemicolon->click();
    EXPECT_FALSE(w.CsvFormat());
    w.rbOther->click();
    w.eDelimiter->clear();
    QTest::keyClicks(w.eDelimiter, "|");
    EXPECT_EQ(w.FWizard->Delimiter(), QLatin1Char('|'));
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.FWizard->State(), M::msDelimiterCols);
    QTest::mouseClick(w.btnPrevious, Qt::LeftButton);
    EXPECT_EQ(w.FWizard->State(), M::msDelimiter);
}

// A fixed-width file: breaks found, a click adds one and a second click removes it.
TEST_F(TxtImportWizard, Fixed_BreaksAndColumns) {
    TTxtImportWizardForm w;
    w.FileName = Write("fixed.txt", "AA  first   10\nBB  second  20\n");
    w.show();
    EXPECT_TRUE(w.rbFixed->isChecked());
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.lblInfo->text(), " Set field widths");
    EXPECT_TRUE(w.pFixed->isVisible());
    EXPECT_EQ(w.FWizard->State(), M::msFixed);
    const auto& breaks = w.FWizard->Model().Breaks();
    EXPECT_TRUE(breaks[4]);
    EXPECT_TRUE(breaks[12]);
    QTest::mouseClick(w.FWizard, Qt::LeftButton, {}, QPoint(CharX(w, 7), 60));
    EXPECT_TRUE(breaks[7]);
    QTest::mouseClick(w.FWizard, Qt::LeftButton, {}, QPoint(CharX(w, 7), 60));
    EXPECT_FALSE(breaks[7]);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.FWizard->State(), M::msFixedCols);
    ASSERT_EQ(w.FWizard->Columns().size(), 3u);
    EXPECT_EQ(w.FWizard->Columns()[0].Width, 4);
    EXPECT_EQ(w.FWizard->Columns()[2].Name, "Column3");
    w.FWizard->grab(); // paints every state without failing
}

// The advanced settings come back into the wizard on OK and stay on Cancel.
TEST_F(TxtImportWizard, AdvancedSettings) {
    TTxtImportWizardForm w;
    w.FileName = Write("adv.csv", "\"a\",\"b\",\"c\"\r\n1,2,3\r\n");
    w.show();
    EXPECT_EQ(w.FloatFormat, "#0.00");
    EXPECT_EQ(w.DateFormat, "dd.mm.yyyy");
    w.cbHeader->setChecked(true);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    w.ShowAdvanced = [](TTxtImportWizardAdvancedForm& form) {
        EXPECT_EQ(form.windowTitle(), "Advanced settings");
        EXPECT_TRUE(form.eCsvFormat->isChecked());
        form.eDecimalSep->setText(",");
        form.eThousandSep->clear();
        form.eFloatFormat->setText("#0.000");
        form.eTrue->setText("yes");
        form.eTrimStr->setChecked(true);
        return true;
    };
    w.btnAdvancedClick();
    EXPECT_EQ(w.DecimalSeparator, QLatin1Char(','));
    EXPECT_TRUE(w.ThousandSeparator.isNull());
    EXPECT_EQ(w.FloatFormat, "#0.000");
    EXPECT_EQ(w.BoolTrue, "yes");
    EXPECT_TRUE(w.TrimStrings);
    EXPECT_EQ(w.FWizard->Columns()[0].Name, "a"); // csv names lose their quotes
    w.ShowAdvanced = [](TTxtImportWizardAdvancedForm& form) {
        form.eFloatFormat->setText("ignored");
        return false;
    };
    w.btnAdvancedClick();
    EXPECT_EQ(w.FloatFormat, "#0.000");
}

class TxtConnectionFrame : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = NewTestFolder(QStringLiteral("txtframe"));
        WriteAll(m_dir + "/orders.csv", "id;name;qty\r\n1;Alpha;3\r\n");
    }
    QString m_dir;
};

// Adding a table: the wizard's result becomes a table of the working copy, and SetValues
// hands it to the connection.
TEST_F(TxtConnectionFrame, Add_TableFromTheWizard) {
    TConnectionTXT conn;
    TConnectionTXTFrame frame(conn);
    frame.eDatabase->setText(m_dir + "/");
    frame.ChooseFile = [&](const QString& folder) {
        EXPECT_EQ(folder, m_dir + "/");
        return m_dir + "/orders.csv";
    };
    frame.RunWizard = [](TTxtImportWizardForm& w) {
        w.show();
        w.cbHeader->setChecked(true);
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        w.eDataType->setCurrentIndex(3); // Currency
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        return w.result() == QDialog::Accepted;
    };
    frame.btnAddClick();
    ASSERT_EQ(frame.eTables->count(), 1);
    EXPECT_EQ(frame.eTables->item(0)->text(), "orders");
    frame.TakeSettings(conn);
    EXPECT_EQ(conn.Database(), m_dir + "/");
    ASSERT_EQ(conn.Tables()->Count(), 1);
    const TTxtTable* t = conn.Tables()->Items(0);
    EXPECT_EQ(t->FileName(), "orders.csv");
    EXPECT_EQ(t->FileType(), tftDelimiter);
    EXPECT_EQ(t->Delimiter(), QLatin1Char(';'));
    EXPECT_TRUE(t->Options().testFlag(tfoHeader));
    ASSERT_EQ(t->Fields()->Count(), 3);
    EXPECT_EQ(t->Fields()->Items(0)->FieldName(), "id");
    EXPECT_EQ(t->Fields()->Items(0)->DataType(), tdtFloat); // Currency maps to float
    EXPECT_EQ(t->Fields()->Items(1)->FieldName(), "name");
    // The table reads through the connection.
    std::unique_ptr<TDataSet> ds(conn.OpenQuery(nullptr, "SELECT name FROM orders", {}, false));
    ds->Open();
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Alpha");
}

// Refusals: another folder once one is set, a file outside the folder; a cancelled wizard
// adds nothing; Delete asks first.
TEST_F(TxtConnectionFrame, Refusals_AndDelete) {
    TInstalledRecorder recorder;
    TConnectionTXT conn;
    conn.SetDatabase(m_dir + "/");
    conn.Tables()->Add()->SetFileName("orders.csv");
    TConnectionTXTFrame frame(conn);
    EXPECT_EQ(frame.eDatabase->text(), m_dir + "/");
    EXPECT_FALSE(frame.Panel1->isVisibleTo(&frame));
    int chosen = 0;
    frame.ChooseFile = [&](const QString&) {
        ++chosen;
        return QStringLiteral("/elsewhere/x.csv");
    };
    frame.RunWizard = [](TTxtImportWizardForm&) { return true; };
    frame.eDatabase->setText("/tmp/other/");
    frame.btnAddClick();
    EXPECT_EQ(chosen, 0);
    frame.eDatabase->setText(m_dir + "/");
    frame.btnAddClick();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(frame.WorkingCopy().Tables()->Count(), 1);
    ASSERT_EQ(recorder.service->shown.size(), 2);
    EXPECT_TRUE(recorder.service->shown[0].endsWith("You can not change database folder."));
    EXPECT_TRUE(recorder.service->shown[1].endsWith(
        "Table must be in the same folder as defined for a database."));

    frame.eTables->setCurrentRow(0);
    recorder.service->answer = mrNo;
    frame.btnDeleteClick();
    EXPECT_EQ(frame.WorkingCopy().Tables()->Count(), 1);
    recorder.service->answer = mrYes;
    frame.btnDeleteClick();
    EXPECT_EQ(frame.WorkingCopy().Tables()->Count(), 0);
    EXPECT_EQ(frame.eTables->count(), 0);
    EXPECT_TRUE(recorder.service->shown.last().endsWith("Delete selected table?"));
    EXPECT_EQ(conn.Tables()->Count(), 1); // the connection only changes through SetValues
}

// The pop-up menu holds its three entries, none of which acts, and a right click on the
// table list opens it.
TEST_F(TxtConnectionFrame, PopupMenu_ThreeInactiveEntries_OpensFromTheTableList) {
    TConnectionTXT conn;
    TConnectionTXTFrame frame(conn);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QStringList captions;
    for (QAction* a : frame.PopupMenu1->actions()) {
        captions << a->text();
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    EXPECT_EQ(captions, QStringList({"Insert Table", "Insert Field", "Insert Variable"}));
    EXPECT_FALSE(frame.PopupMenu1->isVisible());
    QWidget* list = frame.eTables->viewport();
    const QPoint at(5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->mapToGlobal(at));
    QApplication::sendEvent(list, &click);
    EXPECT_TRUE(frame.PopupMenu1->isVisible());
    frame.PopupMenu1->hide();
}

} // namespace
