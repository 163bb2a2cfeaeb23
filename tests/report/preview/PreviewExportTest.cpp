// The preview's arithmetic and its JPEG export, without a window: zoom steps and page sizes,
// file names of the pages and the pictures' sizes in each page's own orientation.

#include "report/qzPrintPreview.h"
#include "report/qzPrinter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// PreviewPageSize takes the box and the paper, the latter in tenths of a millimetre, and returns
// the page's size in pixels. It reads the percent in zoom mode and writes it back in the fitting
// modes. A4 at 96 pixels per inch and 100 % is 2100 / 254 * 96 = 794 wide. The whole page gets the
// box's height less 5: 600 gives 595, which is 53 % of 1123. Page width takes the box less 30: 830
// gives 800, or 101 %.
TEST(PreviewLayout, PageSizesOfTheZoomModes) {
    struct TCase {
        const char* name;
        TZoom zoom;
        int percentIn;
        QSize client;
        QSize paper;
        QSize expected;
        int percentOut;
    };
    const QSize a4(2100, 2970);
    const QList<TCase> cases = {
        {"A4 at 100 %", tzZoomPercent, 100, QSize(900, 700), a4, QSize(794, 1123), 100},
        {"A4 at 125 %", tzZoomPercent, 125, QSize(900, 700), a4, QSize(992, 1403), 125},
        {"whole page, tall box", tzWholePage, 100, QSize(900, 600), a4, QSize(421, 595), 53},
        // Too narrow for the whole height: the width decides, less a fiftieth.
        {"whole page, narrow box", tzWholePage, 100, QSize(300, 600), a4, QSize(294, 416), 37},
        {"page width", tzPageWidth, 100, QSize(830, 600), a4, QSize(800, 1131), 101},
        {"landscape page width", tzPageWidth, 100, QSize(830, 600), a4.transposed(),
         QSize(800, 566), 71},
    };
    for (const TCase& c : cases) {
        // The percent is an in and out argument, so each case passes a copy and then checks what
        // came back.
        int percent = c.percentIn;
        EXPECT_EQ(PreviewPageSize(c.zoom, percent, c.client, c.paper, 96), c.expected) << c.name;
        EXPECT_EQ(percent, c.percentOut) << c.name;
    }
}

// A step in multiplies by 1.25 and a step out by 0.75, rounded to whole percents: 125 * 1.25 =
// 156.25 gives 156. The two do not undo each other.
TEST(PreviewLayout, ZoomStepsAndLimits) {
    EXPECT_EQ(ZoomInPercent(100), 125);
    EXPECT_EQ(ZoomInPercent(125), 156);
    EXPECT_EQ(ZoomOutPercent(100), 75);
    TqzPrintPreview preview;
    // Both limits are exclusive: 10 and 500 are refused, 11 and 499 pass. Setting 200 first shows
    // that a refused value leaves the old one standing instead of being clamped.
    for (int refused : {10, 500, -3}) {
        preview.SetZoomPercent(200);
        preview.SetZoomPercent(refused);
        EXPECT_EQ(preview.ZoomPercent(), 200) << refused;
    }
    for (int accepted : {11, 499}) {
        preview.SetZoomPercent(accepted);
        EXPECT_EQ(preview.ZoomPercent(), accepted);
    }
}

TEST(PreviewLayout, WithoutAPrinterOrADisplay) {
    TqzPrintPreview preview;
    EXPECT_THROW(preview.Print(), Exception);
    // EXPECT_THROW cannot look at the message, so this case catches the exception itself.
    try {
        preview.PreviewModal();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Printer not assigned");
    }
}

class JpegExport : public ::testing::Test {
protected:
    void SetUp() override {
        folder = NewTestFolder(QStringLiteral("jpeg"));
        printer.SetReferenceResolution(150, 150);
        // Portrait A5, then a landscape page, then portrait again.
        printer.PageSettings()->SetPageSize(psA5);
        printer.BeginDoc();
        const TPaperOrientation orientations[] = {poPortrait, poLandscape, poPortrait};
        for (int n = 0; n < 3; ++n) {
            // Page 1 takes the orientation in force at BeginDoc. For the later pages it has to be
            // set before NewPage, which starts the page with it.
            if (n > 0) {
                printer.PageSettings()->SetOrientation(orientations[n]);
                printer.NewPage();
            }
            printer.Canvas()->fillRect(QRect(10, 10, 50, 50), Qt::black);
        }
        printer.EndDoc();
        // The printer's own setting is now portrait while page 2 is landscape, so a picture sized
        // from the printer instead of from its page would come out wrong.
        printer.PageSettings()->SetOrientation(poPortrait);
    }

    QString folder;
    TqzPrinter printer;
};

TEST_F(JpegExport, PagesGetNumberedNames_OnlyInTheFileNamePart) {
    // The folder bears the report's name too: only the file's own name changes.
    const QString dir = folder + "/report";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList written = ExportJpeg(printer, dir + "/report.jpg", "1-3");
    // Page 1 keeps the chosen name; the later pages get their number in three digits.
    EXPECT_EQ(written,
              (QStringList{dir + "/report.jpg", dir + "/report002.jpg", dir + "/report003.jpg"}));
    for (const QString& file : written)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 3);

    // The number goes before the first dot of the file name, so out.x.jpg becomes out012.x.jpg, or
    // at the end when there is no dot. Directories such as /out or /data/outline stay as they are.
    struct TCase {
        QString chosen;
        int page;
        QString expected;
    };
    const QList<TCase> cases = {
        {"/a/out.jpg", 1, "/a/out.jpg"},
        {"/a/out.jpg", 2, "/a/out002.jpg"},
        {"/a/out.x.jpg", 12, "/a/out012.x.jpg"},
        {"/out/out.jpg", 3, "/out/out003.jpg"},
        {"/data/outline/out.jpg", 2, "/data/outline/out002.jpg"},
        {"/a/noext", 4, "/a/noext004"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(JpegPageFileName(c.chosen, c.page), c.expected) << c.chosen.toStdString();
}

TEST_F(JpegExport, EachPictureHasItsPagesOwnOrientationAndSize) {
    // An empty range exports every page.
    const QStringList written = ExportJpeg(printer, folder + "/out.jpg", QString());
    ASSERT_EQ(written.size(), 3);
    // A5 is 148 x 210 mm: at 120 pixels per inch 699 x 992.
    const QSize portrait(699, 992);
    const QSize sizes[] = {portrait, portrait.transposed(), portrait};
    for (int i = 0; i < 3; ++i) {
        QImageReader reader(written[i]);
        const QImage picture = reader.read();
        // The test has to stop here when the file cannot be read, because the pixel checks below
        // need a real picture.
        ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(picture.size(), sizes[i]) << written[i].toStdString();
        // The page's black square sits at its top left, scaled from 150 to 120 pixels per inch.
        EXPECT_LT(qGray(picture.pixel(20, 20)), 60);
        // The square covers pixels 10 to 59 at 150 pixels per inch, so about 8 to 47 here. The
        // limits 60 and 200 leave room for JPEG's losses.
        EXPECT_GT(qGray(picture.pixel(100, 100)), 200);
    }
}

TEST_F(JpegExport, CurrentPageAndRangesOutsideTheDocument) {
    // "C" stands for the current page, passed as the last argument. Page 2 keeps its number in the
    // name although it is the only page written.
    const QStringList current = ExportJpeg(printer, folder + "/cur.jpg", "C", 2);
    EXPECT_EQ(current, QStringList{folder + "/cur002.jpg"});
    EXPECT_THROW(ExportJpeg(printer, folder + "/bad.jpg", "2-9"), EPrinterError);
    // Page 2 does exist, so a missing file shows that the range is checked before the first page
    // is written.
    EXPECT_FALSE(QFileInfo::exists(folder + "/bad002.jpg"));
}

} // namespace
