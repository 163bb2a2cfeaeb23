/*
 * Documents are made with TqzPrinter and printed into a recording back end, which keeps each job's
 * sheets as metafiles, so that a test can read which page reached which sheet and where. A
 * document runs from BeginDoc over NewPage to EndDoc, and PrintDoc then renders the finished pages
 * into one or more jobs. Hooks for text, header, footer and sent pages run during that rendering,
 * not while the page is first drawn. Other tests cover page settings, unit conversion, page
 * ranges, paper selection, PDF export and the swap file that holds pages beyond the memory limit.
 */
#include "PagesTestSupport.h"

#include "core/qzExceptions.h"
#include "report/qzPdfExport.h"
#include "report/qzPrinter.h"
#include "report/qzrPdfExportObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

// Peak resident memory of this process so far, in kB.
long PeakMemoryKb() {
    // Linux keeps this high-water mark, and it does not fall when memory is freed. Without the
    // file the loop does not run and the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Permission bits of a file or folder, or -1 if it cannot be examined, a value no real mode can
// equal. The mask drops the file type, so the result compares directly with 0600 or 0700.
int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The text runs of every sheet of a job, one string per sheet ("" for an empty sheet).
QStringList SheetTexts(const TqzRecordingPrintBackEnd::TJob& job) {
    QStringList out;
    for (const auto& sheet : job.Sheets)
        out << Texts(*sheet).join(' ');
    return out;
}

// Gives each test a printer with two recorded devices. The back end works at 600 pixels per inch
// and the pages at PageDpi, so that printing has to scale.
class PagePrinter : public ::testing::Test {
protected:
    PagePrinter() {
        auto recording = std::make_unique<TqzRecordingPrintBackEnd>(
            QStringList{"Office", "Recorder"}, QSize(600, 600));
        // Taken before the move below. The printer owns the back end from then on, so this pointer
        // holds only as long as the printer does.
        backEnd = recording.get();
        printer = std::make_unique<TqzPrinter>(nullptr, std::move(recording));
        printer->SetReferenceResolution(PageDpi, PageDpi);
        printer->Title = "Invoices";
    }

    // count pages, each showing "P<n>".
    void MakePages(int count, const std::vector<TPaperOrientation>& orientations = {}) {
        printer->BeginDoc();
        for (int n = 1; n <= count; ++n) {
            if (n > 1) {
                // The first entry is skipped: page 1 takes the settings in force at BeginDoc. A
                // later entry has to be set before NewPage, as the new page takes its orientation
                // from the settings at that moment.
                if (n - 1 < int(orientations.size()))
                    printer->PageSettings()->SetOrientation(orientations[n - 1]);
                printer->NewPage();
            }
            // Asked for after NewPage, so that the text goes to the new page and not to the one
            // before.
            QPainter* canvas = printer->Canvas();
            canvas->setFont(PinnedFont());
            canvas->drawText(QPointF(100, 100), QStringLiteral("P%1").arg(n));
        }
        printer->EndDoc();
    }

    // Not owned: it lives inside printer.
    TqzRecordingPrintBackEnd* backEnd;
    std::unique_ptr<TqzPrinter> printer;
};

} // namespace

TEST(PageSettings, SizesOrientationAndMargins) {
    TqzPageSettings s;
    int changes = 0;
    // Counts the notices, so the totals below show that a real change gives one notice and setting
    // the same value gives none.
    s.OnChange = [&](QObject*) { ++changes; };
    EXPECT_EQ(s.PageSize(), psA4);
    // Measures are in tenths of a millimetre: 2100 x 2970 is 210 x 297 mm.
    EXPECT_EQ(s.PageWidth(), 2100);
    EXPECT_EQ(s.PageHeight(), 2970);
    EXPECT_EQ(s.Orientation(), poPortrait);
    // The width follows from the named size, so it need not be stored. For a custom size it is the
    // only source and has to be.
    EXPECT_EQ(s.IsStored("PageWidth"), TComponent::TStoredRule::No);

    s.SetPageSize(psLetter);
    EXPECT_EQ(s.PageWidth(), 2159);
    EXPECT_EQ(s.PageHeight(), 2794);
    // Switching to custom keeps the measures of the size before it, here those of Letter.
    s.SetPageSize(psCustom);
    EXPECT_EQ(s.PageWidth(), 2159);
    EXPECT_EQ(s.IsStored("PageWidth"), TComponent::TStoredRule::Yes);
    EXPECT_EQ(changes, 2);
    s.SetPageSize(psCustom);
    EXPECT_EQ(changes, 2);

    s.SetPageSize(psA4);
    s.SetOrientation(poLandscape);
    // Landscape swaps the paper's sides. With margins of 100 on each side, 2970 - 200 leaves 2770
    // and 2100 - 200 leaves 1900.
    EXPECT_EQ(s.PaperWidth(), 2970);
    EXPECT_EQ(s.PaperHeight(), 2100);
    for (int i = 0; i < 4; ++i)
        s.Margins()->SetValue(i, 100);
    EXPECT_EQ(s.PrintableWidth(), 2770);
    EXPECT_EQ(s.PrintableHeight(), 1900);
    // Two changes from before, then one for A4, one for the orientation and four for the margins.
    EXPECT_EQ(changes, 8);
    s.Margins()->SetLeft(100);
    EXPECT_EQ(changes, 8);

    TqzPageSettings copy;
    int copyChanges = 0;
    copy.OnChange = [&](QObject*) { ++copyChanges; };
    // Assign takes over the values without raising the copy's own change notice.
    copy.Assign(s);
    EXPECT_EQ(copyChanges, 0);
    EXPECT_EQ(copy.PrintableWidth(), 2770);
}

TEST_F(PagePrinter, Conversions_RoundHalfToEven) {
    printer->SetReferenceResolution(600, 600);
    // 2100 tenths of a millimetre are 2100 / 254 x 600 = 4960.6 pixels. Going back, 4961 pixels
    // are 2100.2 and round to 2100 again.
    EXPECT_EQ(printer->MMToPixH(2100), 4961);
    EXPECT_EQ(printer->PixToMMH(4961), 2100);
    // At 127 pixels per inch a tenth of a millimetre is exactly half a pixel, so odd values fall
    // on a tie and show which way it is rounded.
    printer->SetReferenceResolution(127, 127);
    EXPECT_EQ(printer->MMToPixV(1), 0); // 0.5
    EXPECT_EQ(printer->MMToPixV(3), 2); // 1.5
    EXPECT_EQ(printer->MMToPixV(5), 2); // 2.5
}

TEST(PagesToPrint, RangeLists) {
    struct TCase {
        QString text;
        QString expected; // "from-to" joined by ","; "error" for a conversion error
    };
    // Blanks are ignored, a single page n becomes n-n, and one comma at the end is allowed. A
    // backwards range is kept as written. A gap between commas, an open range or a letter is a
    // conversion error.
    const TCase cases[] = {
        {" 1 - 3 , 5 ", "1-3,5-5"}, {"3-1", "3-1"},  {"2,", "2-2"},  {"", ""},
        {"1,,3", "error"},          {"1-", "error"}, {"a", "error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString got;
        try {
            QStringList parts;
            const TPagesToPrint set(c.text);
            for (const TPrintRange& r : set.Ranges())
                parts << QStringLiteral("%1-%2").arg(r.FromPage).arg(r.ToPage);
            got = parts.join(',');
        } catch (const EConvertError&) {
            got = "error";
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Which pages reach which sheets and jobs, for copies, collation, duplex, ranges and job size.
TEST_F(PagePrinter, PrintDoc_SheetsAndJobs_Table) {
    struct TCase {
        const char* name;
        int pages;
        int copies;
        bool collate;
        bool duplex;
        QString set;
        int maxPages;
        // One list per job, with one text per printed side.
        std::vector<QStringList> jobs;
    };
    // Three pages in duplex leave an empty back, which is filled by a blank side so that the
    // second copy starts on a new sheet. Without collation the duplex copies still go P1, P2, P1,
    // P2, since P1, P1 would print one page on both sides. Five pages in jobs of two give 2, 2 and
    // 1.
    const TCase cases[] = {
        {"collated", 2, 2, true, false, "", 0, {{"P1", "P2", "P1", "P2"}}},
        {"not collated", 2, 2, false, false, "", 0, {{"P1", "P1", "P2", "P2"}}},
        {"collated duplex: each copy on its own sheets",
         3,
         2,
         true,
         true,
         "",
         0,
         {{"P1", "P2", "P3", "", "P1", "P2", "P3", ""}}},
        {"not collated duplex: back sides follow",
         2,
         2,
         false,
         true,
         "",
         0,
         {{"P1", "P2", "P1", "P2"}}},
        {"blanks in the set", 5, 1, false, false, " 1 - 3 , 5 ", 0, {{"P1", "P2", "P3", "P5"}}},
        {"current page", 3, 1, false, false, "C", 0, {{"P2"}}},
        {"backwards range prints nothing", 3, 1, false, false, "3-1", 0, {{""}}},
        {"jobs of two pages", 5, 1, false, false, "", 2, {{"P1", "P2"}, {"P3", "P4"}, {"P5"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The printer and its back end serve all the cases and the jobs pile up, so a case looks
        // only at those from here on.
        const size_t before = backEnd->Jobs().size();
        MakePages(c.pages);
        // Page 2 is current in each case but matters only for the set "C".
        printer->SetCurrentPage(2);
        printer->SetCopies(c.copies);
        printer->Collate = c.collate;
        printer->Duplex = c.duplex;
        printer->PagesToPrint = c.set;
        printer->MaxPagesInPrintJob = c.maxPages;
        QList<int> sent;
        // Set again in each round because it holds a reference to that round's list.
        printer->OnPageSentToPrinter = [&](TqzPrinter*, int page) { sent << page; };
        printer->PrintDoc();
        // Has to stop the test on a mismatch, as the loop below indexes the jobs by this count.
        ASSERT_EQ(backEnd->Jobs().size() - before, c.jobs.size());
        for (size_t j = 0; j < c.jobs.size(); ++j) {
            const auto& job = *backEnd->Jobs()[before + j];
            EXPECT_EQ(SheetTexts(job), c.jobs[j]) << "job " << j;
            EXPECT_TRUE(job.Ended);
            EXPECT_FALSE(job.Aborted);
            EXPECT_EQ(job.Settings.Title, "Invoices");
            EXPECT_EQ(job.Settings.Duplex, c.duplex);
        }
        EXPECT_FALSE(backEnd->JobOpen());
        // At least one page has to be reported, except for the backwards range, which prints none.
        EXPECT_FALSE(sent.isEmpty() && c.set != "3-1");
    }
}

// The page lands on the sheet scaled from the reference resolution to the printer's and
// moved by the printer's unprintable edge; a page turned against the job is turned back.
TEST_F(PagePrinter, PrintDoc_ScalesOffsetsAndTurns) {
    // Left, top, right and bottom edge in printer pixels. Differing values for left and top would
    // show up if the two were swapped.
    backEnd->SetPhysicalOffsets(QMargins(50, 30, 50, 30));
    MakePages(2, {poPortrait, poLandscape});
    // Page 2 keeps the landscape it was made with, while the job takes its orientation from the
    // settings at PrintDoc. Setting them back to portrait is what makes page 2 stand against the
    // job.
    printer->PageSettings()->SetOrientation(poPortrait);
    printer->PrintDoc();
    ASSERT_EQ(backEnd->Jobs().size(), 1u);
    const auto& job = *backEnd->Jobs()[0];
    EXPECT_FALSE(job.Settings.Landscape);
    ASSERT_EQ(job.Sheets.size(), 2u);
    const auto textTransform = [](const TqzMetafile& sheet) {
        QTransform t;
        for (const TqzRecord& r : Records(sheet)) {
            if (r.kind == quint8(TqzRecordKind::Transform))
                t = r.transform;
            if (r.kind == quint8(TqzRecordKind::Text))
                return t;
        }
        // A sheet without text gives the zero matrix, which maps every point to (0, 0), so the
        // checks below fail instead of passing by chance.
        return QTransform(0, 0, 0, 0, 0, 0);
    };
    // 300 to 600 pixels per inch; (100, 100) on the page is (150, 170) on the sheet.
    const QTransform upright = textTransform(*job.Sheets[0]);
    // 100 x 600 / 300 is 200, less the edge of 50 on the left and 30 at the top.
    EXPECT_EQ(upright.map(QPointF(100, 100)), QPointF(150, 170));
    // The landscape page is turned a quarter: (x, y) lands on (H - y, x), H its height.
    const QTransform turned = textTransform(*job.Sheets[1]);
    // The height of the landscape page in page pixels. At 300 per inch it is 2480, or 4960 on the
    // sheet, so the turned x is 4960 - 170 = 4790.
    const double h = printer->MMToPixV(2100);
    // (100, 100) is (150, 170) after the scale and the edge, then turned on the sheet.
    EXPECT_EQ(turned.map(QPointF(100, 100)), QPointF(h * 2 - 170, 150));
}

TEST_F(PagePrinter, PrintDoc_LandscapeSettings_GiveALandscapeJob) {
    // Set before the page is made, so that page and job agree and nothing has to be turned.
    printer->PageSettings()->SetOrientation(poLandscape);
    MakePages(1);
    printer->PrintDoc();
    ASSERT_EQ(backEnd->Jobs().size(), 1u);
    EXPECT_TRUE(backEnd->Jobs()[0]->Settings.Landscape);
    EXPECT_GT(backEnd->Jobs()[0]->Sheets[0]->Width(), backEnd->Jobs()[0]->Sheets[0]->Height());
}

// A range past the last page is refused before any job begins.
TEST_F(PagePrinter, PrintDoc_RangePastTheLastPage_IsRefusedBeforeTheJob) {
    MakePages(3);
    // Each set names a page outside 1 to 3. In "2,7" page 2 would be valid, but the set is refused
    // as a whole and page 2 is not printed either.
    for (const QString set : {"1-5", "4", "0-2", "2,7"}) {
        SCOPED_TRACE(set.toStdString());
        printer->PagesToPrint = set;
        EXPECT_THROW(printer->PrintDoc(), EPrinterError);
        EXPECT_TRUE(backEnd->Jobs().empty());
    }
}

// A job that fails halfway is aborted, never left open.
TEST_F(PagePrinter, PrintDoc_FailureHalfway_AbortsTheJob) {
    MakePages(3);
    int rendered = 0;
    // The header runs once for each page rendered, so the second call fails when the job is
    // already open and holds a sheet.
    printer->OnPrintHeader = [&](TqzPrinter*) {
        if (++rendered == 2)
            throw Exception("header failed");
    };
    EXPECT_THROW(printer->PrintDoc(), Exception);
    ASSERT_EQ(backEnd->Jobs().size(), 1u);
    EXPECT_TRUE(backEnd->Jobs()[0]->Aborted);
    EXPECT_FALSE(backEnd->Jobs()[0]->Ended);
    EXPECT_FALSE(backEnd->JobOpen());

    // A printer that refuses the job: nothing is open, the reason comes through.
    printer->OnPrintHeader = nullptr;
    backEnd->FailNextJob("Printer is offline");
    try {
        printer->PrintDoc();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Printer is offline");
    }
    EXPECT_FALSE(backEnd->JobOpen());
}

TEST_F(PagePrinter, PrintDoc_Abort_StopsAfterTheCurrentPage) {
    MakePages(4);
    QList<int> sent;
    // Called once the page has gone out, so page 1 is complete before the abort takes hold.
    printer->OnPageSentToPrinter = [&](TqzPrinter* p, int page) {
        sent << page;
        p->Abort();
    };
    // An abort by the user is no error: PrintDoc returns normally and only the job is marked as
    // aborted.
    printer->PrintDoc();
    EXPECT_EQ(sent, QList<int>{1});
    ASSERT_EQ(backEnd->Jobs().size(), 1u);
    EXPECT_TRUE(backEnd->Jobs()[0]->Aborted);
    EXPECT_FALSE(backEnd->JobOpen());
}

TEST_F(PagePrinter, Rendition_HookHeaderFooterAndFields) {
    MakePages(2);
    // Items counts from 0, so this is page 2. The lambda is called on the spot and hands the
    // finished field over to the page.
    printer->Pages().Items(1)->AddSpecialPageObject([] {
        auto field = std::make_unique<TPdfEditExportObject>();
        field->Left = 100;
        field->Top = 100;
        field->Width = 500;
        field->Height = 100;
        field->Text = "field text";
        field->Font = PinnedFont();
        return field;
    }());
    // Runs when the page is rendered, after EndDoc, so the total number of pages is already known.
    printer->OnParseText = [](TqzPrinter* p, QString& text) {
        if (text == "P2")
            text = QStringLiteral("P2 of %1").arg(p->NumberOfPages());
    };
    printer->OnPrintFooter = [](TqzPrinter* p) {
        p->Canvas()->drawText(QPointF(10, 3000), QStringLiteral("footer %1").arg(p->CurrentPage()));
    };
    struct TCase {
        TqzRenderSender::TKind kind;
        QStringList texts;
    };
    // A field on the page is drawn as text for the printer but left out for rsPaper. The order of
    // the texts is also the drawing order: page, field, footer.
    for (const TCase& c : {TCase{TqzRenderSender::rsPrinter, {"P2 of 2", "field text", "footer 2"}},
                           TCase{TqzRenderSender::rsPaper, {"P2 of 2", "footer 2"}}}) {
        const auto rendition = printer->PreparePage(TqzRenderSender{c.kind, nullptr}, 2);
        EXPECT_EQ(Texts(*rendition), c.texts);
    }
    EXPECT_THROW(printer->Canvas(), EPrinterError); // only while header and footer run
}

TEST_F(PagePrinter, Errors_HaveTheirTexts) {
    struct TCase {
        std::function<void()> call;
        QString message;
    };
    // The order matters. The first two cases need a printer with no document yet, and the Reset
    // case leaves a document open, so the cases after it run while printing is in progress.
    // Printer names are matched by case, so "office" does not find "Office".
    const TCase cases[] = {
        {[&] { printer->Canvas(); }, "Canvas not accessible if printing not in progress."},
        {[&] { printer->PreparePage({}, 1); },
         "TqzPrinter.PreparePage (Page index out of bounds)."},
        {[&] { printer->SetPrinterName("office"); }, "Can't find printer office"},
        {[&] { printer->Print(); }, "OnPrint method not assigned."},
        {[&] {
             printer->BeginDoc();
             printer->Reset();
         },
         "Can't reset printer while printing in progress."},
        {[&] { printer->SetCanvasIndex(3); }, "Canvas index out of bounds (3)"},
        {[&] { printer->GetPaperMetrics(77); }, "GetPaperMetrics: Unsupported paper size (77)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const EPrinterError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // Closes the document which the Reset case began.
    printer->EndDoc();
}

TEST_F(PagePrinter, Printers_SelectionAndPapers) {
    EXPECT_TRUE(printer->PrintersInstalled());
    // The first printer of the list is chosen until another is named.
    EXPECT_EQ(printer->PrinterName(), "Office");
    printer->SetPrinterName("Recorder");
    EXPECT_EQ(backEnd->Selected(), 1);
    EXPECT_EQ(printer->PrinterName(), "Recorder");

    // Number, name, width and height of each paper, in tenths of a millimetre.
    backEnd->SetPapers({{9, "A4", 2100, 2970}, {5, "Legal", 2159, 3556}, {100, "Odd", 2085, 2970}});
    printer->PageSettings()->SetPageSize(psCustom);
    // 2098 x 2972 is 2 tenths off A4 on each side and still counts as A4. The paper "Odd" is 13
    // tenths off in width and must not win.
    printer->PageSettings()->SetPageWidth(2098);
    printer->PageSettings()->SetPageHeight(2972);
    EXPECT_EQ(printer->GetPaperSize(), psA4);
    EXPECT_EQ(printer->GetPaperAttributes(), 3);
    EXPECT_EQ(printer->WinPaperSize, 9);
    printer->PageSettings()->SetPageWidth(1234);
    printer->PageSettings()->SetPageHeight(2345);
    EXPECT_EQ(printer->GetPaperSize(), psCustom);
    // Called for its effect: it fills WinPaperSize and WinPaperName from the page settings.
    printer->GetPaperAttributes();
    EXPECT_EQ(printer->WinPaperSize, 256);
    EXPECT_EQ(printer->WinPaperName, "Custom size");
    // 1234 and 2345 tenths are 123.4 and 234.5 mm, and the name shows them as whole millimetres.
    EXPECT_EQ(printer->GetPaperName(256), "123 X 234 mm");
    EXPECT_EQ(printer->GetPaperName(42), "Unknown paper size (42)");

    // Paper 5 has a page size of its own, Legal. Paper 100 has none, so it becomes custom with the
    // measures from the list.
    printer->SetPageSettingsFromPaperSize(5);
    EXPECT_EQ(printer->PageSettings()->PageSize(), psLegal);
    printer->SetPageSettingsFromPaperSize(100);
    EXPECT_EQ(printer->PageSettings()->PageSize(), psCustom);
    EXPECT_EQ(printer->PageSettings()->PageWidth(), 2085);
}

// Without printers the screen is the reference device and paper names come from the table.
TEST(PagePrinterWithoutPrinters, ScreenIsTheReference) {
    TqzPrinter printer;
    EXPECT_FALSE(printer.PrintersInstalled());
    EXPECT_EQ(printer.PrinterName(), "No printers installed");
    EXPECT_EQ(printer.PixelsPerInchX(), TqzNoPrinterBackEnd().Resolution().width());
    EXPECT_EQ(printer.GetPaperName(9), "A4");
    // The rectangle is built from two corners, so 2100 and 2970 are its right and bottom edges,
    // not its width and height.
    EXPECT_EQ(printer.GetOffset(), QRect(QPoint(0, 0), QPoint(2100, 2970)));
    // Pages can be made without a printer. Only sending them to one fails.
    printer.BeginDoc();
    printer.EndDoc();
    EXPECT_THROW(printer.PrintDoc(), Exception);
}

TEST_F(PagePrinter, Swap_KeepsOnlyTheNewestPagesInMemory) {
    // Has to be set before the pages are made, since pages go to disk while the document grows.
    printer->SwapPages = 2;
    MakePages(5);
    const QString swap = printer->Pages().SwapName();
    ASSERT_FALSE(swap.isEmpty());
    // Private: only the user reads the file, and its folder is the user's alone.
    EXPECT_EQ(Mode(swap), 0600);
    const QFileInfo folder(QFileInfo(swap).path());
    EXPECT_EQ(Mode(folder.filePath()), 0700);

    QList<bool> onDisk;
    for (int i = 0; i < 5; ++i)
        onDisk << !printer->Pages().Items(i)->InMemory;
    // With a limit of two only pages 4 and 5, the newest, are still loaded.
    EXPECT_EQ(onDisk, (QList<bool>{true, true, true, false, false}));
    // Reading page 1 brings it back and sends the oldest loaded page (4) out.
    EXPECT_EQ(Texts(printer->Pages().Items(0)->Metafile()), QStringList{"P1"});
    EXPECT_TRUE(printer->Pages().Items(0)->InMemory);
    EXPECT_FALSE(printer->Pages().Items(3)->InMemory);
    // Page 4 has now been out on disk and back, and its content has to be intact.
    EXPECT_EQ(Texts(printer->Pages().Items(3)->Metafile()), QStringList{"P4"});

    printer->Reset(); // a new run: the old file goes
    EXPECT_FALSE(QFile::exists(swap));
    // QFileInfo may answer from its cache, so the folder is looked up again through QDir.
    EXPECT_FALSE(folder.exists() && QDir(folder.filePath()).exists());
}

// The swap file goes with the printer, also when the run fails halfway.
TEST(PagePrinterSwap, FailedRun_RemovesTheSwapFile) {
    // Declared outside the try block, because the printer is destroyed by the exception before the
    // catch runs and its swap name goes with it.
    QString swap;
    try {
        TqzPrinter printer(nullptr, std::make_unique<TqzRecordingPrintBackEnd>());
        // With a limit of one, the second page already forces the first out, so the file exists by
        // the time it is checked.
        printer.SwapPages = 1;
        printer.BeginDoc();
        printer.NewPage();
        swap = printer.Pages().SwapName();
        ASSERT_TRUE(QFile::exists(swap));
        throw Exception("the report failed");
    } catch (const Exception&) {
    }
    ASSERT_FALSE(swap.isEmpty());
    EXPECT_FALSE(QFile::exists(swap));
    EXPECT_FALSE(QDir(QFileInfo(swap).path()).exists());
}

TEST(PagePrinterSwap, UnwritableSwapFolder_IsAClearError) {
    TqzPrinter printer;
    printer.SwapPages = 1;
    // The parent folders do not exist, so no swap folder can be created there.
    printer.SwapPath = NewTestFolder("swap") + "/missing/folder";
    try {
        printer.BeginDoc();
        FAIL() << "no error";
    } catch (const EPrinterError& e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot create the swap folder in"))
            << e.Message().toStdString();
    }
    // A failed BeginDoc must not leave the printer in the printing state.
    EXPECT_FALSE(printer.Printing());
}

// Ten thousand pages: with swapping the loaded pages stay few, so memory stays bounded.
TEST_F(PagePrinter, TenThousandPages_SwapAndStayBounded) {
    printer->SwapPages = 20;
    // The peak covers the whole process, earlier tests included, so it is only reported. What the
    // test enforces is the number of loaded pages below.
    const long before = PeakMemoryKb();
    MakePages(10000);
    EXPECT_EQ(printer->NumberOfPages(), 10000);
    EXPECT_LE(printer->Pages().MemoryCount(), 20);
    // The first and the middle page have long been swapped out, so this reads them back from disk.
    // The last page checks the end of the document.
    for (int page : {1, 5000, 10000})
        EXPECT_EQ(Texts(*printer->PreparePage({}, page)),
                  QStringList{QStringLiteral("P%1").arg(page)});
    const long after = PeakMemoryKb();
    RecordProperty("PeakMemoryKb", int(after));
    std::printf("10,000 pages with swapping: peak resident memory %ld kB (%ld kB before)\n", after,
                before);
}

// Pages of odd sizes still render, print and export.
TEST_F(PagePrinter, OddPageSizes_RenderAndExport) {
    struct TCase {
        const char* name;
        int width, height;
    };
    for (const TCase& c : {TCase{"larger than the paper", 5000, 6000}, TCase{"zero size", 0, 0}}) {
        SCOPED_TRACE(c.name);
        // Custom comes first, so that the odd measures are not tied to a named size.
        printer->PageSettings()->SetPageSize(psCustom);
        printer->PageSettings()->SetPageWidth(c.width);
        printer->PageSettings()->SetPageHeight(c.height);
        // Begins a new document each round, so the pages are numbered from P1 again.
        MakePages(2);
        const auto rendition = printer->PreparePage({}, 1);
        EXPECT_EQ(Texts(*rendition), QStringList{"P1"});
        printer->PrintDoc();
        // The jobs of both rounds are kept, so the last one belongs to this case.
        EXPECT_EQ(SheetTexts(*backEnd->Jobs().back()), (QStringList{"P1", "P2"}));
        const QString file = NewTestFolder("odd") + "/odd.pdf";
        ExportPdf(*printer, file, PdfOptionsFromPrinter(*printer));
        EXPECT_GT(QFileInfo(file).size(), 0);
    }
}
