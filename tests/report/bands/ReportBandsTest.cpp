// The band engine end to end: hand-written templates (tests/fixtures/reports) over a real
// SQLite file, rendered into the report's page printer and exported to PDF, then read back
// with pdftotext: texts, their order, page breaks, page numbers and "[PageCount]".

#include "../ReportTestSupport.h"

#include "report/qzPrinter.h"
#include "report/qzrBands.h"
#include "stream/qzClassRegistry.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A printable that prints the text of an expression; with Step it is stepped once per record
// of the band that iterates that dataset, so aggregates (SUM) add up, and starts again after
// each print.
class TTestText : public TqzrPrintable {
    Q_OBJECT
    Q_PROPERTY(QString Expr READ Expr WRITE SetExpr)
    Q_PROPERTY(QString Step READ Step WRITE SetStep)
public:
    // Q_INVOKABLE lets the meta-object system call this constructor, which creating an object from
    // a class name in a template relies on.
    Q_INVOKABLE explicit TTestText(QObject* owner = nullptr) : TqzrPrintable(owner) {}
    QString Expr() const { return m_exprText; }
    // Only stores the text. The expression is built in Prepare, so a later change has no effect
    // until Prepare runs again.
    void SetExpr(const QString& value) { m_exprText = value; }
    QString Step() const { return m_step; }
    void SetStep(const QString& value) { m_step = value; }

    // Builds the expression through the page, so the object must already be on one. Only a text
    // with a Step is registered for record steps; the others are evaluated just when they are
    // printed.
    void Prepare() override {
        m_expr = GetPage()->NewExpression(m_exprText);
        if (!m_step.isEmpty())
            GetPage()->RegisterRecordStep(this, m_step);
    }
    // Adds the current record to the aggregates. It relies on Prepare having built the expression.
    // In the group test, amounts 1 and 2 are added this way to give "Sum 3".
    void RecordStep() override { m_expr->DoAggregate(); }
    // Fixes the text before drawing, so Print does not evaluate anything and draws what was
    // current at this point.
    void PrepareForPrint() override { m_text = m_expr->GetValue().ToString(); }
    void Print(int ofsX, int ofsY) override {
        QPainter* canvas = GetPage()->Printer().Canvas();
        canvas->setFont(Font()->ToQFont());
        const QRect r = PrintRect(ofsX, ofsY);
        // With a point, drawText takes the baseline, here the middle of the rectangle: a top of
        // 200 and a height of 100 give 250. The text is neither wrapped nor clipped to the
        // rectangle.
        canvas->drawText(QPoint(r.left(), r.top() + r.height() / 2), m_text);
    }
    void DoPrinted() override {
        // Without this reset the next group would go on from the previous sum: customer B would
        // show 63 instead of 60.
        if (!m_step.isEmpty())
            m_expr->Reset();
    }

private:
    QString m_exprText;
    QString m_step;
    QString m_text;
    // Owned here and replaced by each Prepare; null until the first one.
    std::unique_ptr<TqzRPNExpr> m_expr;
};

// Content that never fits: always more to print, nothing ever placed.
class TTestTall : public TqzrPrintable {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestTall(QObject* owner = nullptr) : TqzrPrintable(owner) {}
    // Together with MadeProgress returning false, this is the case in which another page cannot
    // help, and the engine has to give up with an error instead of breaking pages for ever.
    bool HasMoreToPrint() override { return true; }
    bool MadeProgress() override { return false; }
};

class ReportBands : public ReportTestBase {
protected:
    // The base comes first because it creates the folder and switches library mode off; switching
    // it on has to follow. The base's TearDown switches it off again.
    void SetUp() override {
        ReportTestBase::SetUp();
        // FAIL returns from SetUp, and GoogleTest then does not run the test body. A missing tool
        // is thus a failure, not a silent skip.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            FAIL() << "pdftotext is not installed (poppler-utils)";
        // The fixture templates name these classes, so both must be registered before a template
        // is loaded.
        RegisterClass<TTestText>();
        RegisterClass<TTestTall>();
        SetReportLibraryMode(true);
        CreateDatabase();
    }

    // Fills Customers and Orders, which the master-detail test uses as they are, and leaves Items
    // empty for each test to fill.
    void CreateDatabase() {
        const QString name = QStringLiteral("report-bands-setup");
        {
            // The inner block ends the life of the database handle and the query before
            // removeDatabase, which Qt requires: a connection must not be removed while objects
            // still use it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder + "/bands.db");
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char* sql :
                 {"CREATE TABLE Items (Id INTEGER, Cust TEXT, Name TEXT, Amount INTEGER)",
                  "CREATE TABLE Customers (Id INTEGER, Name TEXT)",
                  "INSERT INTO Customers VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cid')",
                  "CREATE TABLE Orders (Id INTEGER, CustId INTEGER)",
                  "INSERT INTO Orders VALUES (10, 1), (11, 2), (12, 2)"})
                ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Uses a connection of its own for each statement, so none is left open on the file when the
    // report reads it.
    void Exec(const QString& sql) {
        const QString name = QStringLiteral("report-bands-exec");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder + "/bands.db");
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // n rows Item1..Itemn of customer A, amounts 1..n.
    void AddItems(int n) {
        // Each %1 in the text is replaced by the same number, so 3 gives the row (3, 'A', 'Item3',
        // 3). Every row opens a connection, which suits small counts only.
        for (int i = 1; i <= n; ++i)
            Exec(QStringLiteral("INSERT INTO Items VALUES (%1, 'A', 'Item%1', %1)").arg(i));
    }

    // Loads a fixture template beside the database, renders it and exports it; the pages.
    QList<QStringList> Run(const QString& fixture) {
        const QString file = folder + "/" + fixture;
        // QFile::copy does not overwrite, so a copy left by an earlier run in this folder would
        // make it fail.
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(FixturesDir() + "/reports/" + fixture, file));
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
        // Kept in the fixture, so a test can still look at the report after Run has returned or
        // raised.
        report = std::make_unique<TOrvaneReport>();
        report->SetFileName(file);
        LoadTemplate(report.get(), lines);
        // The long-list test sets the same figures, as it prints the same template and expects the
        // same six rows a page.
        report->Printer().SetReferenceResolution(150, 150);
        report->OpenDatasets();
        const QString pdf = folder + "/" + fixture + ".pdf";
        // PrintReport was not called before, so the export does the rendering itself.
        report->ExportPdf(pdf);
        return Pages(PdfText(pdf));
    }

    std::unique_ptr<TOrvaneReport> report;
};

} // namespace

TEST_F(ReportBands, List_RepeatsHeaderAndFooterOnEveryPage_WithNumbersAndPageCount) {
    // Twenty rows at six a page give pages of 6, 6, 6 and 2 rows.
    AddItems(20);
    const QList<QStringList> pages = Run("list.ovrep");
    // 800 usable, 100 each for header and footer: six rows a page.
    ASSERT_EQ(pages.size(), 4);
    int item = 1;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList& lines = pages[p];
        const int rows = p < 3 ? 6 : 2;
        // Fatal because the lines are read by index below; the two extra ones are the header and
        // the footer.
        ASSERT_EQ(lines.size(), rows + 2) << lines.join('|').toStdString();
        EXPECT_EQ(lines.first(), "Item list");
        for (int r = 0; r < rows; ++r, ++item)
            EXPECT_EQ(lines[1 + r], QStringLiteral("Item%1 %1").arg(item));
        // The first page already shows the total of 4, which is known only once the last page has
        // been laid out.
        EXPECT_EQ(lines.last(), QStringLiteral("Page %1 4").arg(p + 1));
    }
}

TEST_F(ReportBands, Groups_PrintATitlePerGroup_TheirRows_AndTheirOwnSums) {
    Exec("INSERT INTO Items VALUES (1, 'A', 'a1', 1), (2, 'A', 'a2', 2), (3, 'B', 'b1', 10), "
         "(4, 'B', 'b2', 20), (5, 'B', 'b3', 30)");
    const QList<QStringList> pages = Run("groups.ovrep");
    ASSERT_EQ(pages.size(), 2);
    // Seven rows fit the first page (800 high), the eighth breaks.
    EXPECT_EQ(pages[0],
              (QStringList{"Customer A", "a1", "a2", "Sum 3", "Customer B", "b1", "b2", "b3"}));
    // The sum of customer B moves to the next page alone and still counts the rows printed before
    // the break: 10 + 20 + 30.
    EXPECT_EQ(pages[1], QStringList{"Sum 60"});
}

TEST_F(ReportBands, Labels_StartAtTheFifthPosition_AndFillThreeColumns) {
    AddItems(7);
    const QList<QStringList> pages = Run("labels.ovrep");
    ASSERT_EQ(pages.size(), 1);
    // The fifth position in three columns is the second column of the second row. That leaves room
    // for two labels, then three, then the last two. The empty first row does not show, because
    // Pages drops blank lines.
    EXPECT_EQ(pages[0], (QStringList{"Item1 Item2", "Item3 Item4 Item5", "Item6 Item7"}));
    // The first row starts in the second column, the later ones in the first.
    const QStringList raw = PdfText(folder + "/labels.ovrep.pdf").split('\n');
    const QString first =
        *std::find_if(raw.begin(), raw.end(), [](const QString& l) { return l.contains("Item1"); });
    const QString second =
        *std::find_if(raw.begin(), raw.end(), [](const QString& l) { return l.contains("Item3"); });
    // Pages collapses blanks and so loses the columns, which is why the raw text is read again.
    // Item1 must stand well to the right of Item3 in the first column and level with Item4 in the
    // second.
    EXPECT_GT(first.indexOf("Item1"), second.indexOf("Item3") + 5);
    EXPECT_NEAR(first.indexOf("Item1"), second.indexOf("Item4"), 1);
}

TEST_F(ReportBands, MaxPages_StopsLoopsOnceThePrinterHoldsMore_AndLaterBandsPrintNothing) {
    AddItems(30);
    const QList<QStringList> pages = Run("maxpages.ovrep");
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0].size(), 8);
    EXPECT_EQ(pages[1].size(), 8);
    // Two pages of eight hold rows 1 to 16. Row 17 opens the third page and the loop ends there,
    // so rows 18 to 30 are not printed.
    EXPECT_EQ(pages[2], QStringList{"Item17"});
}

TEST_F(ReportBands, MasterDetail_TheDetailFollowsTheMasterThroughABoundVariable) {
    const QList<QStringList> pages = Run("masterdetail.ovrep");
    ASSERT_EQ(pages.size(), 1);
    // Cid has no orders, yet the master row is still printed, and Bob's orders do not carry over
    // to it.
    EXPECT_EQ(pages[0], (QStringList{"Customer Ann", "Order 10", "Customer Bob", "Order 11",
                                     "Order 12", "Customer Cid"}));
}

TEST_F(ReportBands, ABandThatNeverFits_EndsTheReportWithAnError) {
    AddItems(1);
    // The exception leaves Run before the PDF is read, and the report stays available in the
    // fixture for the next check.
    EXPECT_EQ(RaisedMessage([&] { Run("tall.ovrep"); }), "Band Tall does not fit on a page.");
    // The datasets were closed and the document is still the caller's to end.
    EXPECT_TRUE(report->Printer().Printing());
}

// A long list keeps only its newest pages in memory: the others wait in the swap file and are
// read back for the PDF, the last row included.
TEST_F(ReportBands, TenThousandRows_KeepFewPagesInMemory) {
    // One recursive statement inserts all the rows; AddItems would open a connection for each of
    // the ten thousand.
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
         "INSERT INTO Items SELECT i, 'A', 'Item' || i, i FROM n");
    const QString file = folder + "/list.ovrep";
    ASSERT_TRUE(QFile::copy(FixturesDir() + "/reports/list.ovrep", file));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    report = std::make_unique<TOrvaneReport>();
    report->SetFileName(file);
    LoadTemplate(report.get(), QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts));
    report->Printer().SetReferenceResolution(150, 150);
    report->OpenDatasets();
    // Printing and exporting are separate here, unlike in Run, so the pages can be examined before
    // the export reads the swapped ones back.
    report->PrintReport();
    report->Printer().EndDoc();
    const TqzPages& pages = report->Printer().Pages();
    // Six rows a page.
    ASSERT_EQ(pages.Count(), 1667);
    int inMemory = 0, swapped = 0;
    for (int i = 0; i < pages.Count(); ++i) {
        inMemory += pages.Items(i)->InMemory ? 1 : 0;
        swapped += pages.Items(i)->IsSwaped ? 1 : 0;
    }
    EXPECT_LE(inMemory, report->Printer().SwapPages);
    // Guards the check above: a limit of zero would mean that no page may stay in memory.
    EXPECT_GT(report->Printer().SwapPages, 0);
    // Each page has to be somewhere, so the number of swapped pages must be exactly the rest.
    EXPECT_EQ(swapped, pages.Count() - inMemory);
    const QString pdf = folder + "/long.pdf";
    report->ExportPdf(pdf);
    // Each page's text in reading order, its runs of blanks made one.
    const std::pair<int, const char*> expected[] = {
        {1, "Item list Item1 1 Item2 2"},
        {1667, "Item list Item9997 9997 Item9998 9998 Item9999 9999 Item10000 10000 Page 1667 "
               "1667"}};
    for (const auto& [page, text] : expected) {
        QProcess tool;
        tool.start("pdftotext",
                   {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        ASSERT_TRUE(tool.waitForFinished(60000));
        const QString read = QString::fromUtf8(tool.readAllStandardOutput()).simplified();
        // Compares only the beginning, since the text for page 1 names just the first two of its
        // six rows.
        EXPECT_TRUE(read.startsWith(QLatin1String(text))) << page << ": " << read.toStdString();
    }
    // For the record: the peak resident size of the whole test program.
    QFile status("/proc/self/status");
    // Where this file does not exist, opening fails and nothing is recorded. The figure is
    // informative and does not decide the result.
    if (status.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromLatin1(status.readAll()).split('\n'))
            if (line.startsWith("VmHWM"))
                RecordProperty("PeakResident", line.mid(6).simplified().toStdString());
}

TEST_F(ReportBands, APageTextWithoutAPage_IsNamed) {
    TOrvaneReport bare;
    bare.SetPage({"object Form1: TqzrPageForm", "end"});
    EXPECT_EQ(RaisedMessage([&] { bare.PrintReport(); }), "Can't find TqzrPage");
    // This form has no TqzrPage either, but the unknown class is reported first, because reading
    // the text comes before the search for the page.
    bare.SetPage({"object Form1: TqzrPageForm", "  object P: TqzrNoSuchThing", "  end", "end"});
    EXPECT_EQ(RaisedMessage([&] { bare.PrintReport(); }), "Class TqzrNoSuchThing not found");
}

TEST_F(ReportBands, GroupChecks_NameTheBand) {
    struct TCase {
        QStringList page;
        QString message;
    };
    // The second case also has its group band directly on the page, yet the missing GroupExpr is
    // what gets reported, so that check comes first. The third has an empty base band, the fourth
    // one that holds a band of another type.
    const QList<TCase> cases = {
        {{"object F: TqzrPageForm", "object P: TqzrPage", "object G: TqzrBand",
          "BandType = btGroup", "GroupExpr = '1'", "end", "end", "end"},
         "Band G is Group band. You must put Group band on GroupBase band."},
        {{"object F: TqzrPageForm", "object P: TqzrPage", "object G: TqzrBand",
          "BandType = btGroup", "end", "end", "end"},
         "Can't use group band if GroupExpr not assigned."},
        {{"object F: TqzrPageForm", "object P: TqzrPage", "object B: TqzrBand",
          "BandType = btGroupBase", "end", "end", "end"},
         "Band B is GroupBase band. You can't put controls on GroupBase band."},
        {{"object F: TqzrPageForm", "object P: TqzrPage", "object B: TqzrBand",
          "BandType = btGroupBase", "object O: TqzrBand", "end", "end", "end", "end"},
         "Band B is GroupBase band. You must put Group band on GroupBase band."},
    };
    for (const TCase& c : cases) {
        TOrvaneReport r;
        r.SetPage(c.page);
        EXPECT_EQ(RaisedMessage([&] { r.PrintReport(); }), c.message);
    }
}

// A plain TEST without the fixture: it needs neither the database nor pdftotext.
TEST(ReportPrintable, MMAndPixelsFollowEachOther) {
    TqzrPrintable printable;
    printable.SetMMLeft(100);
    EXPECT_EQ(printable.Left(), MMToScreenPix(100));
    // Pixels are whole numbers, so converting them back could give a value slightly off 100.
    // Setting the same pixels must therefore not touch the stored millimetre value.
    printable.SetLeft(printable.Left()); // unchanged pixels keep the MM value
    EXPECT_EQ(printable.MMLeft(), 100);
    // A real change of the pixels does recompute the millimetre value from them.
    printable.SetLeft(printable.Left() + 10);
    EXPECT_EQ(printable.MMLeft(), ScreenPixToMM(printable.Left()));
}

#include "ReportBandsTest.moc"
