/*
 * Tests looking up a record for an edit of an input form, both on the bare form description and on
 * the live dialog built from it. A lookup names one of the report's queries, runs it with the
 * values typed in the form, and puts the key field of the chosen row into the edit. The fixture
 * builds a small database, a report and a form for each test. Modal dialogs are answered by a zero
 * timer queued before the call that opens them, since that call does not return until the dialog
 * closes.
 */
#include "../../support/RecordingInteraction.h"
#include "../ReportTestSupport.h"
#include "PinnedFormat.h"
#include "connections/qzDataSet.h"
#include "report/controls/qzCalendar.h"
#include "report/controls/qzDBGrid.h"
#include "report/controls/qzDropDownForm3.h"
#include "report/controls/qzInputForm.h"
#include "report/controls/qzLookupForm.h"
#include "report/qzReport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Customers depends on the MinId variable through its parameter, while Names has no parameter, so
// the live form can use Names without a control that supplies one.
const char* const LookupTemplate[] = {
    "object Report1: TOrvaneReport",
    "  Variables = <",
    "    item",
    "      Name = 'MinId'",
    "      DataType = itInteger",
    "    end",
    "    item",
    "      Name = 'Cust'",
    "    end>",
    "  Queries = <",
    "    item",
    "      Name = 'Customers'",
    "      ConnectionType = 'TConnectionSQLite'",
    "      Connection.DatabaseName = '%ReportFolder%/shop.db'",
    "      SQL.Strings = (",
    "        'SELECT Id, Name FROM Customers WHERE Id > :MinId')",
    "    end",
    "    item",
    "      Name = 'Names'",
    "      ConnectionType = 'TConnectionSQLite'",
    "      Connection.DatabaseName = '%ReportFolder%/shop.db'",
    "      SQL.Strings = (",
    "        'SELECT Id, Name FROM Customers')",
    "    end>",
    "end",
};

// MinEdit is tied to the variable that the Customers query takes as :MinId, which is how a value
// typed in one control limits the rows offered to the other. LookupTable holds the name of a
// report query, not of a database table.
const char* const LookupFormText[] = {
    "object Form1: TForm",
    "  object MinEdit: ToqEdit",
    "    InputType = itInteger",
    "    Variable = 'MinId'",
    "  end",
    "  object CustEdit: ToqEdit",
    "    InputType = itString",
    "    Variable = 'Cust'",
    "    LookupTable = 'Customers'",
    "    LookupKeyField = 'Id'",
    "  end",
    "end",
};

// Owns the report and the form, and keeps plain pointers to the form's two edits. Everything is
// rebuilt for each test, so a changed lookup table or typed value does not carry over.
class LookupForm : public ReportTestBase {
protected:
    // The base runs first because it provides the folder. The report's file name lies in the same
    // folder as the database, which is where the %ReportFolder% in the connection settings has to
    // lead.
    void SetUp() override {
        ReportTestBase::SetUp();
        CreateShop(folder);
        report = std::make_unique<TOrvaneReport>();
        report->SetFileName(folder + "/lookup.ovrep");
        QStringList lines;
        for (const char* l : LookupTemplate)
            lines << QString::fromUtf8(l);
        LoadTemplate(report.get(), lines);
        QStringList formLines;
        for (const char* l : LookupFormText)
            formLines << QString::fromUtf8(l);
        form = std::make_unique<TInputForm>(formLines);
        minEdit = qobject_cast<ToqEdit*>(form->FindControl("MinEdit"));
        custEdit = qobject_cast<ToqEdit*>(form->FindControl("CustEdit"));
    }

    std::unique_ptr<TOrvaneReport> report;
    std::unique_ptr<TInputForm> form;
    // Borrowed from form, which owns the controls, so both edits are valid only as long as it
    // lives.
    ToqEdit* minEdit = nullptr;
    ToqEdit* custEdit = nullptr;
};

} // namespace

// The query's parameter takes the value just typed into another control of the form; the
// chosen row's key becomes the edit's text.
TEST_F(LookupForm, SeesTheFormsValuesAndSetsTheKey) {
    minEdit->SetText("1");
    // Stays -1 if the lookup dialog never appears, so the row count check below fails instead of
    // passing unnoticed.
    int rows = -1;
    // LookupRecord blocks in the dialog's own event loop, so the answer is queued beforehand and
    // runs inside that loop. If no lookup form is the active modal widget, it leaves without
    // touching anything.
    QTimer::singleShot(0, [&] {
        auto* lookup = qobject_cast<TLookupForm*>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        EXPECT_EQ(lookup->windowTitle(), "Find record");
        rows = lookup->Grid()->View()->model()->rowCount();
        // With MinId at 1 the rows are keys 2 and 3, so row 1 is key 3. The current cell is in the
        // Name column, yet the edit must receive the Id.
        lookup->Grid()->View()->setCurrentIndex(lookup->Grid()->View()->model()->index(1, 1));
        lookup->accept();
    });
    EXPECT_TRUE(LookupRecord(form.get(), *custEdit, *report));
    EXPECT_EQ(rows, 2); // Bob and Cid
    EXPECT_EQ(custEdit->Text(), "3");
    // The lookup has also stored the text of MinEdit in the report's variable, as an integer.
    EXPECT_EQ(report->Variables()->FindVariable("MinId")->Value().ToInt(), 1);

    custEdit->SetLookupTable("Nowhere");
    try {
        LookupRecord(form.get(), *custEdit, *report);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can't find query with name Nowhere.");
    }
}

TEST_F(LookupForm, QuickFilterNarrowsTheQuery) {
    minEdit->SetText("0");
    std::unique_ptr<TConnection> conn(CreateReportConnection("TConnectionSQLite"));
    conn->Assign(*report->Queries()->Items(0)->Connection());
    // The copied database name still contains %ReportFolder%, which the report's ModifyString has
    // to expand, so the hook must be in place before Open().
    conn->OnModifyString = [this](TConnection&, QString& text) { report->ModifyString(text); };
    conn->Open();
    // The connection is moved into the lookup form, so conn is empty from here on and must not be
    // used again.
    TLookupForm lookup(form.get(), *report, std::move(conn),
                       "SELECT Id, Name FROM Customers WHERE Id > :MinId");
    lookup.Refresh();
    lookup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lookup));
    QTableView* view = lookup.Grid()->View();
    EXPECT_EQ(view->model()->rowCount(), 3);
    view->setFocus();
    // The column of the current cell decides which field the typed letters filter, here Name.
    view->setCurrentIndex(view->model()->index(0, 1));
    QTest::keyClicks(view, "b");
    // The filter is applied a moment after the last key, not within the key press, so the row
    // count is polled for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, 5000);
    EXPECT_EQ(lookup.ChosenText("Name"), "Bob");
    EXPECT_EQ(lookup.ChosenText("Id"), "2");
}

namespace {

// CustEdit names NameLabel as its label before that control is declared, so the link can be
// resolved only once the whole text has been read.
const char* const LiveFormText[] = {
    "object Form1: TForm",
    "  ClientWidth = 300",
    "  ClientHeight = 120",
    "  object CustEdit: ToqEdit",
    "    Left = 10",
    "    Top = 10",
    "    Width = 60",
    "    Height = 21",
    "    InputType = itString",
    "    Variable = 'Cust'",
    "    LookupTable = 'Names'",
    "    LookupKeyField = 'Id'",
    "    LookupResultField = 'Name'",
    "    LookupLabel = NameLabel",
    "    ButtonVisible = True",
    "  end",
    "  object NameLabel: ToqLabel",
    "    Left = 120",
    "    Top = 10",
    "    Width = 100",
    "    Height = 21",
    "  end",
    "  object DayEdit: ToqEdit",
    "    Left = 10",
    "    Top = 50",
    "    Width = 80",
    "    Height = 24",
    "    InputType = itDate",
    "    ButtonVisible = True",
    "  end",
    "end",
};

std::unique_ptr<TInputForm> LiveForm() {
    QStringList lines;
    for (const char* l : LiveFormText)
        lines << QString::fromUtf8(l);
    return std::make_unique<TInputForm>(lines);
}

} // namespace

// The label beside an edit shows the looked-up name of the key typed, the key being a value
// and never a piece of the SQL.
TEST_F(LookupForm, LookupLabelFollowsTheTypedKey) {
    auto live = LiveForm();
    ASSERT_TRUE(live->Problems().isEmpty()) << live->Problems().join("; ").toStdString();
    // The dialog is built on the form object, so live is declared first and is destroyed after it.
    TInputFormDialog dialog(*live);
    dialog.Report = report.get();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* line = qobject_cast<QLineEdit*>(dialog.WidgetOf("CustEdit"));
    auto* label = qobject_cast<QLabel*>(dialog.WidgetOf("NameLabel"));
    ASSERT_TRUE(line && label);
    // The steps build on each other, as the line is not cleared between them. Its text runs 2, 23,
    // 2, empty, 1, and then 1 followed by the quoted text. Key 23 does not exist, so the label
    // empties and the name returns after Backspace.
    struct Step {
        const char* typed;
        const char* shown;
    } steps[] = {{"2", "Bob"}, {"3", ""},    {"\b", "Bob"},
                 {"\b", ""},   {"1", "Ann"}, {"' OR '1'='1", ""}};
    for (const Step& s : steps) {
        if (QString(s.typed) == "\b")
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, s.typed);
        EXPECT_EQ(label->text(), s.shown) << line->text().toStdString();
    }

    // An unknown query is said once, not at every key.
    TInstalledRecorder recorder;
    auto broken = LiveForm();
    // The query name is changed before the dialog is built, so both keys typed below meet the
    // unknown query, and the recorder must still hold a single message.
    qobject_cast<ToqEdit*>(broken->FindControl("CustEdit"))->SetLookupTable("Nowhere");
    TInputFormDialog second(*broken);
    second.Report = report.get();
    second.show();
    QTest::keyClicks(second.WidgetOf("CustEdit"), "12");
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].endsWith("Can't find query with name Nowhere."));
}

TEST_F(LookupForm, EditButtonBesideTheEdit) {
    // The dates below are typed and compared as day/month/year, so the format is pinned for the
    // whole test and put back when this goes out of scope.
    TPinnedFormat pinned;
    auto live = LiveForm();
    TInputFormDialog dialog(*live);
    dialog.Report = report.get();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* day = dialog.WidgetOf("DayEdit");
    QToolButton* button = dialog.ButtonOf("DayEdit");
    ASSERT_NE(button, nullptr);
    // The button is a square as high as the edit, 8 pixels to its right and level with its top: 10
    // + 80 + 8 = 98. After the edit is moved and resized the same rule gives 20 + 100 + 8 = 128
    // and a side of 30.
    EXPECT_EQ(button->geometry(), QRect(10 + 80 + 8, 50, 24, 24));
    day->setGeometry(20, 60, 100, 30);
    EXPECT_EQ(button->geometry(), QRect(20 + 100 + 8, 60, 30, 30)) << "it follows the edit";
    day->hide();
    EXPECT_TRUE(button->isHidden());
    day->show();
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(dialog.ButtonOf("NameLabel"), nullptr);

    // A date edit's button opens the calendar below it; Enter takes the date.
    qobject_cast<QLineEdit*>(day)->setText("14/03/2026");
    day->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(IsDropDownShowing());
    auto* cal = DropDownForm()->findChild<TqzCalendar*>();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->size(), QSize(206, 226));
    EXPECT_EQ(cal->Model().Date(), EncodeDate(2026, 3, 14));
    EXPECT_LE(
        (DropDownForm()->pos() - day->mapToGlobal(QPoint(0, day->height()))).manhattanLength(), 4);
    // The keys go to the edit, which keeps the focus while the calendar is open. Ctrl+PageUp goes
    // a year on, to 14/03/2027, Down a week on, to 21/03/2027, and Return writes that date and
    // closes the calendar.
    QTest::keyClick(day, Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(day, Qt::Key_Down);
    QTest::keyClick(day, Qt::Key_Return);
    EXPECT_FALSE(IsDropDownShowing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(day)->text(), "21/03/2027");

    // The lookup edit's button opens "Find record".
    bool asked = false;
    // Queued before the click for the same reason as above. The flag shows that the dialog really
    // opened, since a missing one would otherwise just return.
    QTimer::singleShot(0, [&] {
        auto* lookup = qobject_cast<TLookupForm*>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        asked = true;
        lookup->Grid()->View()->setCurrentIndex(lookup->Grid()->View()->model()->index(2, 0));
        lookup->accept();
    });
    QTest::mouseClick(dialog.ButtonOf("CustEdit"), Qt::LeftButton);
    EXPECT_TRUE(asked);
    // Names is not limited by MinId, so row 2 is key 3. Accepting must refresh the label as well
    // as the edit, although nothing was typed.
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.WidgetOf("CustEdit"))->text(), "3");
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.WidgetOf("NameLabel"))->text(), "Cid");
}
