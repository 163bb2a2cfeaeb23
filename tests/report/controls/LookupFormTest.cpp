#include "../ReportTestSupport.h"
#include "connections/qzDataSet.h"
#include "report/controls/qzDBGrid.h"
#include "report/controls/qzInputForm.h"
#include "report/controls/qzLookupForm.h"
#include "report/qzReport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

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
    "    end>",
    "end",
};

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

class LookupForm : public ReportTestBase {
protected:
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
    ToqEdit* minEdit = nullptr;
    ToqEdit* custEdit = nullptr;
};

} // namespace

// The query's parameter takes the value just typed into another control of the form; the
// chosen row's key becomes the edit's text.
TEST_F(LookupForm, SeesTheFormsValuesAndSetsTheKey) {
    minEdit->SetText("1");
    int rows = -1;
    QTimer::singleShot(0, [&] {
        auto* lookup = qobject_cast<TLookupForm*>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        EXPECT_EQ(lookup->windowTitle(), "Find record");
        rows = lookup->Grid()->View()->model()->rowCount();
        lookup->Grid()->View()->setCurrentIndex(lookup->Grid()->View()->model()->index(1, 1));
        lookup->accept();
    });
    EXPECT_TRUE(LookupRecord(form.get(), *custEdit, *report));
    EXPECT_EQ(rows, 2); // Bob and Cid
    EXPECT_EQ(custEdit->Text(), "3");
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
    conn->OnModifyString = [this](TConnection&, QString& text) { report->ModifyString(text); };
    conn->Open();
    TLookupForm lookup(form.get(), *report, std::move(conn),
                       "SELECT Id, Name FROM Customers WHERE Id > :MinId");
    lookup.Refresh();
    lookup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lookup));
    QTableView* view = lookup.Grid()->View();
    EXPECT_EQ(view->model()->rowCount(), 3);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 1));
    QTest::keyClicks(view, "b");
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, 5000);
    EXPECT_EQ(lookup.ChosenText("Name"), "Bob");
    EXPECT_EQ(lookup.ChosenText("Id"), "2");
}
