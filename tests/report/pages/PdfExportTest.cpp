/*
 * Records pages on the fixture's printer, exports them to PDF and checks the result by running
 * command-line readers on the written files, so the expectations do not rest on the exporter's own
 * view of them. In the usual path MakePages fills the printer, form fields are hung on the
 * finished pages by index, PdfOptionsFromPrinter supplies options that a test may alter, and
 * ExportPdf writes below the fixture's folder. The helpers turn the tools' text or JSON into maps
 * and lists. They report no errors themselves: a tool that fails yields empty results, which then
 * miss the expected values.
 */
#include "PagesTestSupport.h"

#include "report/qzPdfExport.h"
#include "report/qzPrinter.h"
#include "report/qzrPdfExportObjects.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace {

// What a finished tool left behind. The exit code stays at -1 when the tool did not start or did
// not finish in time, so such a run cannot pass a check for 0.
struct TRun {
    int exitCode = -1;
    QString out;
};

// Runs a tool to its end and returns its exit code and standard output; what it writes to standard
// error is not part of the result.
TRun RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    TRun run;
    // The limit is 60 seconds. A false answer also covers a program that could not be started.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// FAIL returns from the enclosing function, so this belongs directly in a test body and not in a
// helper that returns a value. Put first, it names the absent tool; without it the test would
// stumble later over empty output.
#define REQUIRE_TOOLS()                                                                            \
    do {                                                                                           \
        for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm", "qpdf"})                      \
            if (QStandardPaths::findExecutable(tool).isEmpty())                                    \
                FAIL() << tool << " is not installed (poppler-utils, qpdf)";                       \
    } while (false)

// pdfinfo's "Key: value" lines.
QMap<QString, QString> PdfInfo(const QString& file) {
    QMap<QString, QString> info;
    for (const QString& line : RunTool("pdfinfo", {file}).out.split('\n')) {
        // Splits at the first colon only, so a value that holds colons itself, such as a time,
        // stays whole. Lines without a key before the colon are skipped.
        const int colon = line.indexOf(':');
        if (colon > 0)
            info[line.left(colon)] = line.mid(colon + 1).trimmed();
    }
    return info;
}

// The form fields as qpdf reads them: full name -> the field's object.
QMap<QString, QJsonObject> FormFields(const QString& file) {
    QMap<QString, QJsonObject> fields;
    const TRun run = RunTool("qpdf", {"--json", "--json-key=acroform", file});
    const QJsonObject form =
        QJsonDocument::fromJson(run.out.toUtf8()).object()["acroform"].toObject();
    // Two fields with the same full name would fall together into one entry, so the number of keys
    // is the number of distinct names. The map also sorts them, and tests compare keys in that
    // order.
    for (const QJsonValue& v : form["fields"].toArray())
        fields[v.toObject()["fullname"].toString()] = v.toObject();
    return fields;
}

// A text as qpdf's JSON gives it ("u:" before a text string).
QString Text(const QJsonValue& value) {
    const QString s = value.toString();
    return s.startsWith("u:") ? s.mid(2) : s;
}

// The dictionaries of the document's objects.
std::vector<QJsonObject> Objects(const QString& file) {
    std::vector<QJsonObject> out;
    const TRun run = RunTool("qpdf", {"--json", "--json-key=qpdf", file});
    // The "qpdf" value is an array whose second element maps object identifiers to objects. An
    // entry without a dictionary under "value", such as a stream, becomes an empty object here,
    // and lookups in it find nothing.
    const QJsonArray qpdf = QJsonDocument::fromJson(run.out.toUtf8()).object()["qpdf"].toArray();
    for (const QJsonValue& v : qpdf.at(1).toObject())
        out.push_back(v.toObject()["value"].toObject());
    return out;
}

// Gives one "width x height" text per page, in page order. The page count comes from a first
// pdfinfo run, then each page is asked for on its own, because a plain run does not list every
// page's size.
QStringList PageSizes(const QString& file) {
    QStringList sizes;
    const QMap<QString, QString> info = PdfInfo(file);
    const int pages = info.value("Pages").toInt();
    for (int p = 1; p <= pages; ++p) {
        const QString out =
            RunTool("pdfinfo", {"-f", QString::number(p), "-l", QString::number(p), file}).out;
        // pdfinfo pads the page number to four places, hence the field width: page 1 is looked up
        // as "Page    1 size:".
        const int at = out.indexOf(QStringLiteral("Page %1 size:").arg(p, 4));
        // From "Page    1 size: 595 x 842 pts (A4)" this takes the first line, then what follows
        // the colon, then what stands before the "p" of "pts", leaving "595 x 842".
        sizes << out.mid(at).section('\n', 0, 0).section(':', 1).section('p', 0, 0).trimmed();
    }
    return sizes;
}

// A4 is 2100 x 2970 tenths of a millimetre, or 595.28 x 841.89 points; the tests expect whole
// points.
const QString A4Portrait = QStringLiteral("595 x 842");
const QString A4Landscape = QStringLiteral("842 x 595");

// What the page shows: text, a rule, shapes and a picture.
void DrawPage(QPainter& p, int number) {
    // Coordinates are pixels at PageDpi, where an A4 sheet is about 2480 wide, so the rule ending
    // at 2300 stays on the paper. The number in the text lets a test tell from pdftotext's output
    // which pages were exported.
    p.setFont(PinnedFont(14));
    p.setPen(Qt::black);
    p.drawText(QPointF(150, 200), QStringLiteral("Invoice page %1").arg(number));
    p.setPen(QPen(Qt::black, 4));
    p.drawLine(150, 230, 2300, 230);
    p.setPen(QPen(Qt::darkBlue, 3));
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(150, 400, 500, 300);
    p.setBrush(QColor(40, 160, 40));
    p.drawEllipse(QRectF(800, 400, 500, 300));
    QImage picture(60, 60, QImage::Format_RGB32);
    picture.fill(QColor(255, 200, 0));
    p.drawImage(QRectF(1500, 400, 300, 300), picture);
    p.setBrush(Qt::NoBrush);
}

// Builds a text field 60 mm wide and 8 mm high; left and top are in tenths of a millimetre as
// well. The caller owns it until it is handed to a page, and FieldRectangle_IsInPoints depends on
// the fixed size.
std::unique_ptr<TPdfEditExportObject> Field(const QString& name, int left, int top,
                                            const QString& text = QString()) {
    auto f = std::make_unique<TPdfEditExportObject>();
    f->Name = name;
    f->Left = left;
    f->Top = top;
    f->Width = 600;
    f->Height = 80;
    f->Text = text;
    f->Font = PinnedFont(10);
    return f;
}

// Each test gets a fresh printer and folder, but within one test the printer keeps its settings
// from one document to the next.
class PdfExport : public ::testing::Test {
protected:
    void SetUp() override {
        folder = NewTestFolder(QStringLiteral("pdf"));
        // Set before a document begins, so that DrawPage's pixel coordinates and the direct
        // picture in the comparison test share one scale.
        printer.SetReferenceResolution(PageDpi, PageDpi);
        printer.Title = QStringLiteral("Monthly invoices");
        printer.Subject = QStringLiteral("Invoices");
        printer.Keywords = QStringLiteral("invoice, december");
    }

    // count pages, page n drawn by DrawPage; orientation per page when given.
    void MakePages(int count, const std::vector<TPaperOrientation>& orientations = {}) {
        // A page's orientation has to be set before that page is started: before BeginDoc for the
        // first, before NewPage for the others. A list shorter than count leaves the remaining
        // pages with the last orientation given.
        if (!orientations.empty())
            printer.PageSettings()->SetOrientation(orientations[0]);
        printer.BeginDoc();
        for (int n = 1; n <= count; ++n) {
            if (n > 1) {
                if (n - 1 < int(orientations.size()))
                    printer.PageSettings()->SetOrientation(orientations[n - 1]);
                printer.NewPage();
            }
            DrawPage(*printer.Canvas(), n);
        }
        printer.EndDoc();
        // Put back so that the next document made with the same printer starts in portrait, which
        // the table test needs between its cases.
        printer.PageSettings()->SetOrientation(poPortrait);
    }

    // Only joins the names; a subfolder in the name must be created by the test.
    QString Path(const QString& name) const { return folder + "/" + name; }

    QString folder;
    TqzPrinter printer;
};

// One file a page beside the prefix: an untitled page by its number, a titled one by its
// title, and no title leads out of the prefix's folder.
TEST_F(PdfExport, PagesToFiles_NamesStayInThePrefixFolder) {
    REQUIRE_TOOLS();
    // In the expected names each separator, the colon and both dots of ".." become an underscore:
    // "../up" turns into "___up", while the space in "Q1: sums" is kept.
    const QStringList titles{"", "../up", "a/b\\c", "..", "Q1: sums", "/abs"};
    printer.BeginDoc();
    for (int n = 1; n <= int(titles.size()); ++n) {
        if (n > 1)
            printer.NewPage();
        DrawPage(*printer.Canvas(), n);
        printer.SetPageTitle(titles[n - 1]);
    }
    printer.EndDoc();
    // Exporting into a subfolder makes an escape visible: anything written one level up would
    // appear beside "out" in the fixture's folder.
    QDir().mkpath(Path("out"));
    ExportPagesPdf(printer, Path("out/r-"));
    QStringList expected{"r-Page1.pdf", "r-___up.pdf",    "r-a_b_c.pdf",
                         "r-__.pdf",    "r-Q1_ sums.pdf", "r-_abs.pdf"};
    // Both lists are sorted the same way, since the order of a folder listing need not match that
    // of QStringList.
    expected.sort();
    QStringList written = QDir(Path("out")).entryList(QDir::Files);
    written.sort();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"out"});
    EXPECT_EQ(PdfInfo(Path("out/r-a_b_c.pdf"))["Pages"], "1");
    // The printer has a title from SetUp, but the file of a single page is expected to carry none.
    EXPECT_EQ(PdfInfo(Path("out/r-a_b_c.pdf"))["Title"], "");
}

} // namespace

// Checks one exported page three ways: its structure and properties, its text and field values,
// and its look, pixel by pixel.
TEST_F(PdfExport, PageWithTextShapesPictureAndTwoFields_ReadsBackWhole) {
    REQUIRE_TOOLS();
    REQUIRE_LIBERATION();
    MakePages(1);
    // Fields go onto the recorded page after EndDoc and before the export. Items counts from 0
    // while the exported names count from 1, so "Remark" on Items(0) is read back as "Remark1".
    printer.Pages().Items(0)->AddSpecialPageObject(Field("Remark", 254, 1000, "Paid"));
    printer.Pages().Items(0)->AddSpecialPageObject(Field("Signature", 254, 1200));
    const QString file = Path("invoice.pdf");
    ExportPdf(printer, file, PdfOptionsFromPrinter(printer));

    EXPECT_EQ(RunTool("qpdf", {"--check", file}).exitCode, 0);
    const QMap<QString, QString> info = PdfInfo(file);
    EXPECT_EQ(info.value("Pages"), "1");
    EXPECT_EQ(info.value("Title"), "Monthly invoices");
    EXPECT_EQ(info.value("Subject"), "Invoices");
    EXPECT_EQ(info.value("Keywords"), "invoice, december");
    EXPECT_EQ(info.value("Form"), "AcroForm");
    EXPECT_EQ(PageSizes(file), QStringList{A4Portrait});
    EXPECT_TRUE(RunTool("pdftotext", {"-layout", file, "-"}).out.contains("Invoice page 1"));

    const QMap<QString, QJsonObject> fields = FormFields(file);
    EXPECT_EQ(fields.keys(), (QStringList{"Remark1", "Signature1"}));
    EXPECT_EQ(Text(fields["Remark1"]["value"]), "Paid");
    EXPECT_EQ(fields["Remark1"]["fieldtype"].toString(), "/Tx");
    // The page as poppler draws it (fields hidden) against the same page drawn straight on a
    // picture at the same resolution.
    const QString prefix = Path("invoice");
    // Form fields are annotations and the direct picture has none, so they are hidden. With
    // -singlefile the output is the prefix plus ".png", without a page number.
    ASSERT_EQ(RunTool("pdftoppm", {"-r", QString::number(PageDpi), "-png", "-hide-annotations",
                                   "-singlefile", file, prefix})
                  .exitCode,
              0);
    const QImage rendered(prefix + ".png");
    QImage direct = WhiteImage(QSize(printer.MMToPixH(2100), printer.MMToPixV(2970)), PageDpi);
    {
        QPainter p(&direct);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        // The expected page has a thin black frame. A rectangle of the full width and height puts
        // its right and bottom lines just outside the picture, so only the top and left ones show.
        p.drawRect(0, 0, direct.width(), direct.height());
        DrawPage(p, 1);
    }
    ASSERT_FALSE(rendered.isNull());
    // One pixel of play is for rounding: 842 points are 3508.3 pixels at 300 dpi, but 2970 tenths
    // of a millimetre are 3507.9.
    ASSERT_LE(qAbs(rendered.width() - direct.width()), 1);
    ASSERT_LE(qAbs(rendered.height() - direct.height()), 1);
    // Brought to the same size first, because DifferingShare answers 1 for pictures of unequal
    // size.
    const QImage same = rendered.copy(QRect(QPoint(0, 0), direct.size()));
    // Guards against two blank pages agreeing. The three filled shapes alone cover about 4 percent
    // of the sheet.
    EXPECT_GT(InkShare(direct), 0.02);
    // The limit is tight enough to notice one lost shape: the 300 x 300 picture is 90000 of about
    // 8.7 million pixels, just over 1 percent.
    EXPECT_LT(DifferingShare(direct, same, 64), 0.01);
}

// PDF measures upwards from the bottom of the page, so the field's top edge is the fourth number,
// 842 - 72 = 770, and not 72.
TEST_F(PdfExport, FieldRectangle_IsInPoints) {
    REQUIRE_TOOLS();
    MakePages(1);
    printer.Pages().Items(0)->AddSpecialPageObject(Field("Remark", 254, 254));
    const QString file = Path("rect.pdf");
    ExportPdf(printer, file, PdfOptionsFromPrinter(printer));
    QJsonArray rect;
    for (const QJsonObject& o : Objects(file)) {
        if (o["/FT"].toString() == "/Tx")
            rect = o["/Rect"].toArray();
    }
    ASSERT_EQ(rect.size(), 4);
    // 254 tenths of a millimetre is 72 points; 600 x 80 tenths are 170 x 23 points.
    EXPECT_NEAR(rect[0].toDouble(), 72, 0.01);
    EXPECT_NEAR(rect[3].toDouble(), 842 - 72, 0.01);
    // Unrounded, the size would be 170.08 x 22.68 points; the narrow tolerance therefore demands
    // whole points.
    EXPECT_NEAR(rect[2].toDouble() - rect[0].toDouble(), 170, 0.01);
    EXPECT_NEAR(rect[3].toDouble() - rect[1].toDouble(), 23, 0.01);
}

// Pages, ranges, paper and orientation of the written document.
TEST_F(PdfExport, PagesAndRanges_Table) {
    REQUIRE_TOOLS();
    struct TCase {
        const char* name;
        int pages;
        TPaperSize size;
        std::vector<TPaperOrientation> orientations;
        QString range;
        bool pageOrientation;
        QStringList expected; // page sizes in points
        QStringList texts;    // must be on the pages
    };
    const TCase cases[] = {
        {"three A4", 3, psA4, {}, "", true, {A4Portrait, A4Portrait, A4Portrait}, {"page 3"}},
        {"custom size gives A4", 2, psCustom, {}, "", false, {A4Portrait, A4Portrait}, {}},
        {"letter", 1, psLetter, {}, "", false, {"612 x 792"}, {}},
        {"range 2-3", 3, psA4, {}, "2-3", true, {A4Portrait, A4Portrait}, {"page 2", "page 3"}},
        {"range 3-2 gives the blank first page", 3, psA4, {}, "3-2", true, {A4Portrait}, {}},
        {"own orientation kept",
         3,
         psA4,
         {poPortrait, poLandscape, poPortrait},
         "",
         true,
         {A4Portrait, A4Landscape, A4Portrait},
         {}},
        {"report orientation for all",
         2,
         psA4,
         {poPortrait, poLandscape},
         "",
         false,
         {A4Portrait, A4Portrait},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        printer.PageSettings()->SetPageSize(c.size);
        if (c.size == psCustom) {
            // A square of 150 mm would be about 425 x 425 points, so the expected A4 size shows
            // that these values are not used.
            printer.PageSettings()->SetPageWidth(1500);
            printer.PageSettings()->SetPageHeight(1500);
        }
        MakePages(c.pages, c.orientations);
        // Taken anew for every case after the pages are made, so a range or flag from the previous
        // case does not carry over.
        TqzPdfExportOptions options = PdfOptionsFromPrinter(printer);
        options.Pages = c.range;
        // When false, a page recorded in landscape is still expected as 595 x 842; when true, it
        // comes out as 842 x 595.
        options.PageOrientation = c.pageOrientation;
        const QString file = Path(QStringLiteral("%1.pdf").arg(c.name));
        ExportPdf(printer, file, options);
        EXPECT_EQ(PageSizes(file), c.expected);
        const QString text = RunTool("pdftotext", {"-layout", file, "-"}).out;
        for (const QString& t : c.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString();
        if (c.range == "2-3") {
            // The texts column can only say what must be present, so the page left out by the
            // range is checked here.
            EXPECT_FALSE(text.contains("page 1"));
        }
        printer.PageSettings()->SetPageSize(psA4);
    }
}

// A field is named after its object and the PDF page; every name in the document is distinct,
// also when the composed names meet.
TEST_F(PdfExport, FieldNames_AreUniqueInTheDocument) {
    REQUIRE_TOOLS();
    // Eleven pages are needed for the clash: "A11" on page 1 and "A1" on page 11 both compose to
    // "A111".
    MakePages(11);
    printer.Pages().Items(1)->AddSpecialPageObject(Field("Remark", 100, 100));
    printer.Pages().Items(0)->AddSpecialPageObject(Field("A11", 100, 100)); // A111
    printer.Pages().Items(10)->AddSpecialPageObject(Field("A1", 100, 100)); // A1 + 11
    printer.Pages().Items(2)->AddSpecialPageObject(Field("Total", 100, 100));
    printer.Pages().Items(2)->AddSpecialPageObject(Field("Total", 100, 300)); // same page
    const QString file = Path("names.pdf");
    ExportPdf(printer, file, PdfOptionsFromPrinter(printer));
    const QStringList names = FormFields(file).keys();
    // FormFields merges equal names, so five keys for five fields means that all differ. How the
    // second "A111" and the second "Total3" are spelled is left open.
    EXPECT_EQ(names.size(), 5) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains("Remark2"));
    EXPECT_TRUE(names.contains("A111"));
    EXPECT_TRUE(names.contains("Total3"));
}

TEST_F(PdfExport, ChangedFieldText_IsExported) {
    REQUIRE_TOOLS();
    MakePages(1);
    printer.Pages().Items(0)->AddSpecialPageObject(Field("Remark", 100, 100, "old"));
    // Alters the object already attached to the page, so the export has to read the text when it
    // runs. The cast holds because Field creates exactly this type.
    static_cast<TPdfEditExportObject*>(printer.Pages().Items(0)->SpecialPageObject(0))->Text =
        "new text";
    const QString file = Path("changed.pdf");
    ExportPdf(printer, file, PdfOptionsFromPrinter(printer));
    EXPECT_EQ(Text(FormFields(file)["Remark1"]["value"]), "new text");
}

// A document that cannot be written: the reason, nothing under the target name (or the old
// file as it was), and nothing left behind.
TEST_F(PdfExport, FailedWrite_RaisesAndLeavesNoHalfFile) {
    REQUIRE_TOOLS();
    MakePages(3);
    // A folder that does not exist.
    const QString missing = Path("no/such/folder/out.pdf");
    try {
        ExportPdf(printer, missing, PdfOptionsFromPrinter(printer));
        FAIL() << "no error";
    } catch (const EPdfError& e) {
        // The message must start with the target path, and the length check below requires a
        // reason after the colon.
        EXPECT_TRUE(e.Message().startsWith("Cannot write " + missing + ": "))
            << e.Message().toStdString();
        EXPECT_GT(e.Message().size(), QString("Cannot write " + missing + ": ").size());
    }
    EXPECT_FALSE(QFile::exists(missing));

    // A full disk halfway through: the old file stays as it was, no temporary file is left.
    const QString file = Path("full.pdf");
    {
        // The inner block closes the file, so its content is on disk before the export tries to
        // replace it.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    // Listed once the old file exists, so it must appear again afterwards. Only files are listed,
    // which keeps the "tmp" folder created next out of the comparison.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    // A temporary folder of this test's own: other tests running at the same time make theirs
    // in the shared one.
    const QString temp = Path("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix, so this has to be set before the export
    // starts.
    qputenv("TMPDIR", temp.toUtf8());
    // The outcome is passed back as a number: 0 for the expected "File too large" error, 1 when
    // the export raised nothing, 2 for an error with another reason.
    const int result = RunWithFileSizeLimit(2000, [&]() {
        try {
            ExportPdf(printer, file, PdfOptionsFromPrinter(printer));
            return 1;
        } catch (const EPdfError& e) {
            return e.Message().contains("File too large") ? 0 : 2;
        }
    });
    qputenv("TMPDIR", oldTemp);
    EXPECT_EQ(result, 0);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The range ends at page 3 of a two-page document and must raise an error, unlike the reversed
// "3-2" in the table, which still gives a file. No outside tool is needed, as there is nothing to
// read back.
TEST_F(PdfExport, RangePastTheLastPage_IsRefusedBeforeWriting) {
    MakePages(2);
    const QString file = Path("range.pdf");
    EXPECT_THROW(ExportPdf(printer, file,
                           [&] {
                               TqzPdfExportOptions o = PdfOptionsFromPrinter(printer);
                               o.Pages = "1-3";
                               return o;
                           }()),
                 EPdfError);
    EXPECT_FALSE(QFile::exists(file));
}
