// The preview window offscreen: zoom steps, navigation keys, the page count, a click in a PDF
// edit field that changes what the PDF carries, the exports through the print dialog, and a
// window closed while it prints.

#include "core/qzFormat.h"
#include "report/forms/FPrintPreview.h"
#include "report/forms/qzPrintFromPreview.h"
#include "report/forms/qzRuler.h"
#include "report/qzPrintBackEnd.h"
#include "report/qzPrinter.h"
#include "report/qzReport.h"
#include "report/qzrPdfExportObjects.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder = NewTestFolder(QStringLiteral("preview"));
        auto backEnd = std::make_unique<TqzRecordingPrintBackEnd>();
        // The printer takes ownership of the back end in the next statement, so the plain pointer
        // is taken first. It is valid as long as the printer lives.
        recorder = backEnd.get();
        printer = std::make_unique<TqzPrinter>(nullptr, std::move(backEnd));
        printer->SetReferenceResolution(150, 150);
        printer->Title = QStringLiteral("Invoices");
    }

    // count A4 pages with their number; page 1 carries the edit field Remark.
    void MakePages(int count) {
        // Calling this again replaces the earlier pages: the test that closes the window makes six
        // pages twice and still expects six sheets a job.
        printer->BeginDoc();
        for (int n = 1; n <= count; ++n) {
            if (n > 1)
                printer->NewPage();
            printer->Canvas()->setFont(QFont("Liberation Sans", 12));
            printer->Canvas()->drawText(QPoint(200, 200), QStringLiteral("Page text %1").arg(n));
            if (n == 1) {
                // The field's position and size are in tenths of a millimetre, unlike the text
                // above, which is placed in pixels of the reference resolution. Left 1000 is 100
                // mm from the page's left edge.
                auto field = std::make_unique<TPdfEditExportObject>();
                field->Name = QStringLiteral("Remark");
                field->Left = 1000;
                field->Top = 1000;
                field->Width = 600;
                field->Height = 100;
                field->Text = QStringLiteral("old remark");
                field->Font = QFont("Liberation Sans", 10);
                // Page items count from 0, so this is page 1. The page owns the field from here
                // on.
                printer->Pages().Items(0)->AddSpecialPageObject(std::move(field));
            }
        }
        printer->EndDoc();
    }

    // Printer, page and window state are set on the preview before the form is built on it. The
    // form keeps using the fixture's preview, so it must be gone before the fixture is.
    std::unique_ptr<TPrintPreviewForm> Open(int page = 1) {
        preview.SetPrinter(printer.get());
        preview.SetCurrentPreviewPage(page);
        // A maximized window would not keep the size given below, and the tests measure pages and
        // click positions against it.
        preview.Maximized = false;
        auto form = std::make_unique<TPrintPreviewForm>(&preview);
        form->resize(900, 700);
        form->show();
        // Lets the show and layout events run, so that sizes read by the caller are final.
        QCoreApplication::processEvents();
        return form;
    }

    QString folder;
    TqzRecordingPrintBackEnd* recorder = nullptr;
    std::unique_ptr<TqzPrinter> printer;
    // Declared after the printer it points to, so it is destroyed first.
    TqzPrintPreview preview;
};

TEST_F(PreviewWindow, OpensOnTheLastPage_WhenAskedForOnePastTheEnd) {
    MakePages(5);
    auto form = Open(7);
    // The page number is held to the last page, and the buttons follow the corrected number: at 5
    // of 5 there is nothing next.
    EXPECT_EQ(preview.CurrentPreviewPage(), 5);
    EXPECT_EQ(form->PageStr(), "Page 5 of 5");
    EXPECT_EQ(form->windowTitle(), "Preview (Invoices)");
    EXPECT_FALSE(form->bNext->isEnabled());
    EXPECT_TRUE(form->bPrior->isEnabled());
}

TEST_F(PreviewWindow, StatusBar_ShowsAPictureBeforeThePageAndThePaper) {
    MakePages(2);
    auto form = Open();
    const QPixmap page = form->StatusImage(0);
    const QPixmap paper = form->StatusImage(1);
    ASSERT_FALSE(page.isNull());
    ASSERT_FALSE(paper.isNull());
    EXPECT_EQ(page.size(), QSize(16, 16));
    EXPECT_NE(page.toImage(), paper.toImage());
    // There are two pictures, and an index past them gives a null pixmap.
    EXPECT_TRUE(form->StatusImage(2).isNull());
    // Each picture stands left of its panel's text.
    const QList<QLabel*> pageText = form->findChildren<QLabel*>();
    const auto text = std::find_if(pageText.begin(), pageText.end(),
                                   [](QLabel* l) { return l->text() == "Page 1 of 2"; });
    ASSERT_NE(text, pageText.end());
    // The picture is found as a label that has a pixmap and shares its parent with the page text,
    // so the test depends on both standing in the same panel.
    const auto picture = std::find_if(pageText.begin(), pageText.end(), [&](QLabel* l) {
        return !l->pixmap().isNull() && l->parentWidget() == (*text)->parentWidget();
    });
    ASSERT_NE(picture, pageText.end());
    EXPECT_TRUE((*picture)->isVisible());
    EXPECT_LT((*picture)->geometry().right(), (*text)->geometry().left());
}

TEST_F(PreviewWindow, NavigationKeys_MoveThroughThePages) {
    MakePages(4);
    auto form = Open();
    struct TStep {
        Qt::Key key;
        int page;
    };
    // Each step starts from the page the one before left. The second PageDown on page 4 and the
    // last PageUp on page 1 show that the keys stop at the ends instead of wrapping round.
    const TStep steps[] = {{Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_End, 4},
                           {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 3},   {Qt::Key_Home, 1},
                           {Qt::Key_PageUp, 1}};
    for (const TStep& s : steps) {
        // Keys reach the window through the scroll box, which has the focus.
        QTest::keyClick(form->ScrollBox(), s.key);
        EXPECT_EQ(preview.CurrentPreviewPage(), s.page) << s.key;
        EXPECT_EQ(form->PageStr(), QStringLiteral("Page %1 of 4").arg(s.page));
    }
}

TEST_F(PreviewWindow, ZoomSteps_ResizeThePage) {
    MakePages(1);
    auto form = Open();
    const int ppi = form->screen()->logicalDotsPerInch();
    // Whole page first, then the percent steps from 100.
    EXPECT_EQ(preview.Zoom, tzWholePage);
    // The viewport's size as it would be without scroll bars, so the expected value does not
    // depend on whether they are shown at the moment.
    const int client = form->ScrollBox()->maximumViewportSize().height();
    EXPECT_EQ(form->PaintBox()->height(), client - 5);
    // Fixes the starting point: the next step has to go from 100 to 125, whatever percent the
    // whole-page view stood at.
    preview.SetZoomPercent(100);
    preview.Zoom = tzZoomPercent;
    QTest::keyClick(form->ScrollBox(), Qt::Key_Plus);
    EXPECT_EQ(preview.ZoomPercent(), 125);
    // The paint box is 10 pixels wider than the page. At 96 pixels per inch the page itself is
    // 2100 / 254 * 96 * 1.25 = 992 pixels.
    EXPECT_EQ(form->PaintBox()->width() - 10, int(std::nearbyint(2100 / 254.0 * ppi * 1.25)));
    // Ctrl with the wheel zooms too.
    QWheelEvent wheel(QPointF(10, 10), form->ScrollBox()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // An angle of 120 is one notch of the wheel. The event goes to the viewport because that is
    // where a scroll area receives its wheel events.
    QCoreApplication::sendEvent(form->ScrollBox()->viewport(), &wheel);
    EXPECT_EQ(preview.ZoomPercent(), 156);
    QTest::keyClick(form->ScrollBox(), Qt::Key_Minus);
    // 156 * 0.75 = 117, not the 125 the last step in started from.
    EXPECT_EQ(preview.ZoomPercent(), 117);
    // Page width fills the box less 30 pixels.
    QTest::keyClick(form->ScrollBox(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(preview.Zoom, tzPageWidth);
    EXPECT_NEAR(form->PaintBox()->width() - 10,
                form->ScrollBox()->maximumViewportSize().width() - 30, 1);
    // The rulers span the page in millimetres.
    EXPECT_EQ(form->HRuler()->Scale().RulerEnd(), 210);
    EXPECT_EQ(form->VRuler()->Scale().RulerEnd(), 297);
}

TEST_F(PreviewWindow, AClickInAnEditField_ChangesTheExportedText_AClickElsewhereZooms) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    MakePages(2);
    auto form = Open();
    // Inside this test the name hides the fixture's recorder, which is the print back end.
    TInstalledRecorder recorder;
    // The field's text dialog answers through the interaction service.
    class TAnswer : public TRecordingService {
    public:
        bool InputQuery(const QString&, const QString&, QString& value, bool) override {
            value = QStringLiteral("new remark");
            return true;
        }
    };
    auto answer = std::make_unique<TAnswer>();
    // SetInteraction hands back the service it replaces. It is kept here and put back right after
    // the click, so only the click's dialog gets this answer.
    auto old = SetInteraction(std::move(answer));
    const QWidget* box = form->PaintBox();
    const int w = box->width() - 10;
    // The middle of the field, 100 x 10 mm from its top left.
    const QPoint inField(qRound(1300.0 * w / 2100), qRound(1050.0 * box->height() / 2970));
    QTest::mouseClick(form->PaintBox(), Qt::LeftButton, {}, inField);
    SetInteraction(std::move(old));
    // MakePages gives page 1 this one special object, so item 0 is the edit field and the cast
    // holds.
    auto* field =
        static_cast<TPdfEditExportObject*>(printer->Pages().Items(0)->SpecialPageObject(0));
    EXPECT_EQ(field->Text, "new remark");
    // A click that lands in a field edits it and does not zoom as well.
    EXPECT_EQ(preview.Zoom, tzWholePage);

    // The hook takes the place of the modal dialog, which would otherwise wait for a user.
    // Returning true accepts it.
    form->RunPrintDialog = [](TPrintFromPreview& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Export to PDF");
        // The dialog is not shown here, so isVisible would be false for all its parts. isHidden
        // tells whether this group was hidden on its own account.
        EXPECT_TRUE(dialog.gbPrinter->isHidden());
        return true;
    };
    const QString pdf = folder + "/out.pdf";
    form->AskFileName = [&](const QString&, const QString& filter, const QString&) {
        EXPECT_EQ(filter, "Adobe PDF (*.pdf)");
        return pdf;
    };
    // A list rather than a string, so that a second report for the same export would fail the
    // comparison.
    QStringList reported;
    preview.OnPrint = [&](QObject*, TPrintType type, const QString& text) {
        reported << QStringLiteral("%1 %2").arg(int(type)).arg(text);
    };
    QTest::keyClick(form->ScrollBox(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(reported, QStringList{QStringLiteral("%1 %2").arg(int(ptPdf)).arg(pdf)});
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished(60000);
    // pdftotext shows the form field's value with the page's text.
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Page text 2")) << text.toStdString();
    QProcess fields;
    // Looks at the raw bytes of the file: the new value must be there and the old one nowhere.
    // This works only while the field's value is written as plain, uncompressed text.
    fields.start("python3", {"-c",
                             "import sys;d=open(sys.argv[1],'rb').read();"
                             "print(b'new remark' in d, b'old remark' in d)",
                             pdf});
    fields.waitForFinished(60000);
    EXPECT_EQ(QString::fromUtf8(fields.readAllStandardOutput()).trimmed(), "True False");

    // Elsewhere on the page: zoom in.
    QTest::mouseClick(form->PaintBox(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(preview.Zoom, tzZoomPercent);
}

TEST_F(PreviewWindow, JpegCommand_WritesOneFilePerPageAndReportsThem) {
    MakePages(3);
    auto form = Open(2);
    form->RunPrintDialog = [](TPrintFromPreview& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Export to JPG");
        // Page 1 is left out, so each written file carries a number and none keeps the plain name.
        dialog.ePagesToPrint->setText("2-3");
        dialog.rbPages->setChecked(true);
        return true;
    };
    form->AskFileName = [&](const QString&, const QString&, const QString&) {
        // The name has no extension, and the files must still end in .jpg.
        return folder + "/pages";
    };
    QString reported;
    preview.OnPrint = [&](QObject*, TPrintType type, const QString& text) {
        EXPECT_EQ(type, ptJpg);
        reported = text;
    };
    form->bJpg->click();
    // A single report names all files, separated by line breaks and in page order.
    EXPECT_EQ(reported, folder + "/pages002.jpg\n" + folder + "/pages003.jpg");
}

TEST_F(PreviewWindow, PrintDialog_PrintsTheCurrentPageWithItsCopies) {
    MakePages(3);
    auto form = Open(2);
    form->RunPrintDialog = [](TPrintFromPreview& dialog) {
        // The dialog has to offer the fixture's back end as its printer already, without a choice
        // by the user.
        EXPECT_EQ(dialog.cbPrinter->currentText(), "Recorder");
        dialog.rbCurrent->setChecked(true);
        dialog.udCopies->setValue(2);
        return true;
    };
    QString reported;
    preview.OnPrint = [&](QObject*, TPrintType type, const QString& text) {
        EXPECT_EQ(type, ptPrint);
        reported = text;
    };
    form->bPrint->click();
    EXPECT_EQ(reported, "2");
    // Stops the test before the job is indexed when nothing was printed.
    ASSERT_EQ(recorder->Jobs().size(), 1u);
    // Copies are sent as repeated sheets of one job: one page twice gives two sheets.
    EXPECT_EQ(recorder->Jobs()[0]->Sheets.size(), 2u);
    EXPECT_TRUE(recorder->Jobs()[0]->Ended);
}

TEST_F(PreviewWindow, ClosedWhilePrinting_WaitsForTheJobOrAbortsIt) {
    // No lets the job run to its end and yes aborts it. The aborted job comes last, so the check
    // after the loop prints straight after an abort.
    for (int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "abort" : "wait");
        MakePages(6);
        auto form = Open();
        form->RunPrintDialog = [](TPrintFromPreview&) { return true; };
        TInstalledRecorder messages;
        messages.service->answer = answer;
        bool visibleWhilePrinting = true;
        int pagesSeen = 0;
        printer->OnPageSentToPrinter = [&](TqzPrinter*, int) {
            ++pagesSeen;
            // The close is queued instead of called here, so it arrives as an event while printing
            // goes on, the way a user's click would. The form as context drops the call if the
            // form is gone by then.
            if (pagesSeen == 2)
                QTimer::singleShot(0, form.get(), [&] { form->close(); });
            // From the third page on the close may have been asked for. The window must stay up as
            // long as pages are still being sent.
            if (pagesSeen > 2 && !form->isVisible())
                visibleWhilePrinting = false;
        };
        // The back end keeps the jobs of both rounds, so each round counts from where it began.
        const size_t jobsBefore = recorder->Jobs().size();
        form->bPrint->click();
        QCoreApplication::processEvents();
        // The handler holds references to this round's variables and must not outlive them.
        printer->OnPageSentToPrinter = nullptr;
        ASSERT_EQ(recorder->Jobs().size(), jobsBefore + 1);
        const auto& job = *recorder->Jobs().back();
        EXPECT_TRUE(visibleWhilePrinting);
        EXPECT_FALSE(form->isVisible());
        ASSERT_GE(messages.service->shown.size(), 1);
        // The question comes first in both rounds; only the aborted round must end with the
        // message that printing was aborted.
        EXPECT_TRUE(messages.service->shown[0].contains("Abort printing?"));
        if (answer == mrYes) {
            EXPECT_TRUE(job.Aborted);
            EXPECT_TRUE(messages.service->shown.last().contains("Printing was aborted"))
                << messages.service->shown.join('|').toStdString();
        } else {
            EXPECT_TRUE(job.Ended);
            EXPECT_EQ(job.Sheets.size(), 6u);
        }
    }
    // The aborted job does not cut short the printer's next one.
    printer->PrintDoc();
    EXPECT_TRUE(recorder->Jobs().back()->Ended);
    EXPECT_EQ(recorder->Jobs().back()->Sheets.size(), 6u);
}

TEST(PreviewRuler, LabelStepsAtSeveralWidths) {
    struct TCase {
        int extent;
        int start, end, startMargin;
        int reference;
        int longUnit;
        int units;
    };
    // The step is the smallest of 1, 2 and 5 times a power of ten whose rounded pixel width
    // reaches the reference. 530 pixels for 100 units are 5.3 each: 2 gives 11 and 5 gives 27, so
    // 5. The unit count is rounded down: 297 / 100 = 2. The margin counts as part of the extent:
    // 800 / (210 + 10) = 3.6 pixels a unit.
    const QList<TCase> cases = {
        // 265 pixels for 100 mm: 2.65 per unit; a 20-pixel label needs a step of 10.
        {265, 0, 100, 0, 20, 10, 10},  {530, 0, 100, 0, 20, 5, 20},   {1060, 0, 100, 0, 20, 2, 50},
        {2650, 0, 100, 0, 20, 1, 100}, {100, 0, 297, 0, 20, 100, 2},  {60, 0, 297, 0, 20, 100, 2},
        {40, 0, 297, 0, 20, 200, 1},   {800, 0, 210, 10, 24, 10, 21},
    };
    for (const TCase& c : cases) {
        TqzRulerScale scale;
        scale.SetRulerEnd(c.end);
        scale.SetRulerStart(c.start);
        scale.RulerStartMargin = c.startMargin;
        scale.Compute(c.extent, c.reference);
        EXPECT_EQ(scale.LongUnit(), c.longUnit) << c.extent << " " << c.end;
        EXPECT_EQ(scale.NumberOfUnits(), c.units) << c.extent << " " << c.end;
        EXPECT_GE(qRound(scale.LongUnit() * scale.PixPerUnit()), c.reference);
    }
}

TEST(PreviewRuler, ConversionsAndGuards) {
    TqzRulerScale scale;
    scale.SetRulerEnd(100);
    scale.SetRulerStart(100); // equal to the end: ignored
    EXPECT_EQ(scale.RulerStart(), 0);
    scale.SetRulerEnd(0); // equal to the start: ignored
    EXPECT_EQ(scale.RulerEnd(), 100);
    scale.Compute(200, 10);
    EXPECT_FLOAT_EQ(scale.PixPerUnit(), 2.0f);
    // The conversion counts the pixel itself, so pixel 0 is (0 + 1) / 2 = 0.5 units.
    EXPECT_DOUBLE_EQ(scale.PixToUnit(0), 0.5);
    EXPECT_EQ(scale.UnitToPix(10), 20);
    scale.RulerStartMargin = 5;
    scale.Compute(210, 10);
    // The margin is in units and moves the zero to the right: 210 pixels over 100 + 5 units are 2
    // each, so 0 lies at 5 * 2 = 10.
    EXPECT_EQ(scale.UnitToPix(0), 10);
    // With no extent there are no pixels per unit, and the conversion gives 0 instead of dividing
    // by it.
    scale.Compute(0, 10);
    EXPECT_EQ(scale.PixToUnit(7), 0);

    // A 6-point ruler of 265 pixels picks a step whose labels have room.
    TqzRuler ruler;
    ruler.resize(265, 33);
    // Qt holds back the resize event of a hidden widget until it is shown, so the scale has to be
    // brought up to date by hand.
    ruler.UpdateScale();
    const int textWidth = QFontMetrics(ruler.font()).horizontalAdvance("100");
    EXPECT_GE(qRound(ruler.LongUnit() * 2.65), 2 * textWidth);
    // ... and the step below it would not have had.
    int leading = ruler.LongUnit();
    // Takes the step down to its leading digit, which is 1, 2 or 5. Below a 5 comes two fifths of
    // the step, as from 50 to 20; below a 1 or a 2 comes half, as from 10 to 5.
    while (leading >= 10)
        leading /= 10;
    const int smaller = leading == 5 ? ruler.LongUnit() * 2 / 5 : ruler.LongUnit() / 2;
    EXPECT_LT(qRound(smaller * 2.65), 2 * textWidth);
    // The hair line stays put while it is not drawn.
    ruler.SetDrawPositionHair(false);
    ruler.SetHairPosition(40);
    // -100 is the value from before the first move, so the refused position has left no trace.
    EXPECT_EQ(ruler.HairPosition(), -100);
    ruler.SetDrawPositionHair(true);
    ruler.show();
    ruler.SetHairPosition(40);
    EXPECT_EQ(ruler.HairPosition(), 40);
    // The hint counts the pixel itself, as PixToUnit does: x = 52 gives 53 / 2.65 = 20 units.
    EXPECT_EQ(ruler.PositionHint(QPoint(52, 3)), FormatFloat("#.00", 53 / 2.65));
}

} // namespace

namespace {

TEST(ReportPreview, ShowsTheRenderedReportModally_AndReportsItsExports) {
    // Library mode and the window factory are global to the process, so both are set back before
    // the checks at the end.
    SetReportLibraryMode(true);
    TqzrReport report;
    report.SetPage({"object Form1: TqzrPageForm", "  object Page1: TqzrPage",
                    "    Title = 'Preview title'", "    object Band1: TqzrBand",
                    "      MMHeight = 100", "    end", "  end", "end"});
    InstallPrintPreviewWindow();
    QString shown;
    // Preview does not return while its window is open. The timer is therefore set first and fires
    // inside the modal window's event loop.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TPrintPreviewForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shown = form->windowTitle() + " / " + form->PageStr();
        // The texts are copied before this, since closing ends the modal loop and lets Preview
        // return.
        form->close();
    });
    report.Preview();
    SetPreviewWindowFactory({});
    SetReportLibraryMode(false);
    EXPECT_EQ(shown, "Preview (Preview title) / Page 1 of 1");
    EXPECT_FALSE(report.Printer().Printing());
    // The rendered page is still there after the window has closed.
    EXPECT_EQ(report.Printer().NumberOfPages(), 1);
}

} // namespace

namespace {

// The documentation's picture of the preview: run by tools/screenshot-preview.sh on a virtual
// X display (it is not part of the suite). A page of an invoice with an edit field, the
// rulers with the hair line, captured from the screen.
TEST(PreviewScreenshot, DISABLED_WritesThePicture) {
    const QString out = qEnvironmentVariable("OF_PREVIEW_SCREENSHOT");
    if (out.isEmpty())
        GTEST_SKIP() << "OF_PREVIEW_SCREENSHOT names the picture to write";
    TqzPrinter printer;
    printer.SetReferenceResolution(150, 150);
    printer.Title = QStringLiteral("Invoice 2026-117");
    printer.BeginDoc();
    QPainter* c = printer.Canvas();
    // Turns tenths of a millimetre into pixels of the reference resolution, so the layout below
    // reads in paper units: x = 200 is 20 mm from the left.
    auto mm = [&](int x, int y) { return QPoint(printer.MMToPixH(x), printer.MMToPixV(y)); };
    c->setFont(QFont("Liberation Sans", 18, QFont::Bold));
    c->drawText(mm(200, 300), QStringLiteral("Invoice 2026-117"));
    c->setFont(QFont("Liberation Sans", 10));
    c->drawText(mm(200, 420), QStringLiteral("Orvane Tools Ltd., 12 Harbour Road"));
    const char* items[][2] = {{"Pipe wrench, 14 in", "38.50"},
                              {"Thread seal tape (10)", "12.90"},
                              {"Brass fitting 3/4 in (25)", "61.25"},
                              {"Delivery", "9.00"}};
    // The rows are 7 mm apart: 620, 690, 760 and 830. The loop leaves y at 900, which puts the
    // total at 940.
    int y = 620;
    for (const auto& item : items) {
        c->drawText(mm(200, y), QString::fromLatin1(item[0]));
        c->drawText(mm(1650, y), QString::fromLatin1(item[1]));
        c->drawLine(mm(200, y + 30), mm(1900, y + 30));
        y += 70;
    }
    c->setFont(QFont("Liberation Sans", 10, QFont::Bold));
    c->drawText(mm(1300, y + 40), QStringLiteral("Total EUR"));
    c->drawText(mm(1650, y + 40), QStringLiteral("121.65"));
    c->setFont(QFont("Liberation Sans", 10));
    c->drawText(mm(200, 1180), QStringLiteral("Remark:"));
    auto field = std::make_unique<TPdfEditExportObject>();
    // The field takes tenths of a millimetre directly, so its numbers do not go through mm().
    field->Name = QStringLiteral("Remark");
    field->Left = 200;
    field->Top = 1220;
    field->Width = 1700;
    field->Height = 100;
    field->Text = QStringLiteral("Click here to add a remark");
    field->Font = QFont("Liberation Sans", 10);
    printer.Pages().Items(0)->AddSpecialPageObject(std::move(field));
    printer.EndDoc();

    TqzPrintPreview preview;
    preview.SetPrinter(&printer);
    preview.Maximized = false;
    TPrintPreviewForm form(&preview);
    form.resize(1000, 760);
    form.move(0, 0);
    form.show();
    // The waits run the event loop for a fixed time, because the picture is taken from the real
    // screen and the window has to be mapped and painted there first.
    QTest::qWait(500);
    form.PageWidth();
    QTest::qWait(200);
    // Puts the mouse over the page so that the rulers show their hair lines in the picture.
    QTest::mouseMove(form.PaintBox(), QPoint(260, 300));
    QTest::qWait(300);
    const QPixmap shot = form.screen()->grabWindow(form.winId());
    ASSERT_TRUE(shot.save(out)) << out.toStdString();
    EXPECT_GT(QFileInfo(out).size(), 10000);
}

} // namespace
