#include "report/forms/qzPrintFromPreview.h"
#include "report/forms/qzPrinterProperties.h"
#include "report/forms/qzQtPrintBackEnd.h"
#include "report/qzPrinter.h"
#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void MakePages(TqzPrinter& printer, int count) {
    printer.BeginDoc();
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            printer.NewPage();
        QFont font("Liberation Sans");
        font.setPointSize(14);
        printer.Canvas()->setFont(font);
        printer.Canvas()->drawText(QPointF(200, 300), QStringLiteral("Printed page %1").arg(n));
    }
    printer.EndDoc();
}

// What the queue received, kept as a PDF file of its own folder; empty when it is no PDF.
QString ReceivedJob(TTestCupsScheduler& cups, const QString& folder) {
    const QByteArray job = cups.Received();
    if (!job.startsWith("%PDF"))
        return QString();
    const QString file = NewTestFolder(folder) + "/job.pdf";
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(job) != job.size())
        return QString();
    return file;
}

} // namespace

// Qt's file printer stands for a real one: the job goes through QPrinter page by page.
TEST(QtPrintBackEnd, FilePrinter_PrintsThePages) {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        FAIL() << "poppler-utils is not installed";
    const QString file = NewTestFolder("qtprint") + "/printed.pdf";
    TqzPrinter printer(nullptr, CreateQtPrintBackEnd(file));
    ASSERT_TRUE(printer.PrintersInstalled());
    EXPECT_EQ(printer.PrinterName(), "File");
    printer.SetReferenceResolution(300, 300);
    printer.Title = "Qt job";
    MakePages(printer, 3);
    printer.PagesToPrint = "1,3";
    printer.SetCopies(2);
    printer.Collate = true;
    printer.PrintDoc();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(RunTool("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+4")));
    const QString text = RunTool("pdftotext", {"-layout", file, "-"});
    EXPECT_EQ(text.count("Printed page 1"), 2);
    EXPECT_EQ(text.count("Printed page 3"), 2);
    EXPECT_EQ(text.count("Printed page 2"), 0);
}

// A system printer: a raw queue of a CUPS scheduler of the test's own, whose device is a
// socket the test reads; what arrives there is the job as the back end sent it. CUPS's client
// reads the scheduler's address once per process: CTest runs each test in a process of its own.
TEST(QtPrintBackEnd, SystemPrinter_TakesAJob) {
    TTestCupsScheduler cups;
    ASSERT_TRUE(cups.Start()) << cups.Why().toStdString();
    qputenv("CUPS_SERVER", cups.Server().toUtf8());
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    ASSERT_EQ(printers.size(), 1);
    EXPECT_EQ(printers.first().printerName(), "TestQueue");
    TqzPrinter printer(nullptr, CreateQtPrintBackEnd());
    ASSERT_TRUE(printer.PrintersInstalled());
    EXPECT_EQ(printer.Printers().size(), printers.size());
    EXPECT_GT(printer.PixelsPerInchX(), 0);
    MakePages(printer, 2);
    EXPECT_NO_THROW(printer.PrintDoc());
    const QString file = ReceivedJob(cups, "qtprint-cups");
    ASSERT_FALSE(file.isEmpty()) << "the queue received no PDF";
    EXPECT_TRUE(RunTool("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+2")));
    EXPECT_EQ(RunTool("pdftotext", {"-layout", file, "-"}).count("Printed page"), 2);
}

// The print dialog's "Properties..." on a queue with a PPD of its own: the dialog offers the
// queue's papers, two-sided printing, resolutions and colour modes; a cancelled dialog changes
// nothing; confirmed choices become the page printer's paper and duplex and reach the job the
// scheduler receives.
TEST(QtPrintBackEnd, PrinterProperties_OfferTheQueuesSettings_AndTheJobCarriesTheChoices) {
    if (QStandardPaths::findExecutable("ipptool").isEmpty() ||
        !QFile::exists("/usr/lib/cups/filter/pdftopdf"))
        FAIL() << "cups-ipp-utils and cups-filters-core-drivers are not installed";
    TTestCupsScheduler cups;
    ASSERT_TRUE(cups.Start()) << cups.Why().toStdString();
    ASSERT_TRUE(cups.AddQueue("OptionsQueue", FixturesDir() + "/printing/options-printer.ppd"))
        << cups.Why().toStdString();
    qputenv("CUPS_SERVER", cups.Server().toUtf8());
    TqzPrinter printer(nullptr, CreateQtPrintBackEnd());
    TPrintFromPreview dialog(printer, TPrintFromPreview::pkPrint);
    ASSERT_TRUE(dialog.bProperties->isEnabled());
    const int queue = dialog.cbPrinter->findText("OptionsQueue");
    ASSERT_GE(queue, 0);
    dialog.cbPrinter->setCurrentIndex(queue);
    EXPECT_EQ(printer.PrinterName(), "OptionsQueue");
    const int pageWidth = printer.PageSettings()->PageWidth();

    auto choices = [](QComboBox* combo) {
        QStringList keys;
        for (int i = 0; combo && i < combo->count(); ++i)
            keys << combo->itemData(i).toString();
        return keys;
    };
    auto choose = [](QComboBox* combo, const QString& key) {
        ASSERT_NE(combo, nullptr);
        const int index = combo->findData(key);
        ASSERT_GE(index, 0) << key.toStdString();
        combo->setCurrentIndex(index);
    };
    QMap<QString, QStringList> offered;
    bool confirm = false;
    dialog.RunPropertiesDialog = [&](TPrinterPropertiesDialog& properties) {
        for (const char* name : {"PageSize", "Duplex", "Resolution", "ColorModel"})
            offered[name] = choices(properties.Choice(name));
        choose(properties.Choice("PageSize"), "A5");
        choose(properties.Choice("Duplex"), "DuplexNoTumble");
        choose(properties.Choice("Resolution"), "600dpi");
        choose(properties.Choice("ColorModel"), "Gray");
        return confirm;
    };
    QTest::mouseClick(dialog.bProperties, Qt::LeftButton);
    EXPECT_TRUE(offered["PageSize"].contains("A4"));
    EXPECT_TRUE(offered["PageSize"].contains("A5"));
    EXPECT_EQ(offered["Duplex"], (QStringList{"None", "DuplexNoTumble"}));
    EXPECT_EQ(offered["Resolution"], (QStringList{"300dpi", "600dpi"}));
    EXPECT_EQ(offered["ColorModel"], (QStringList{"Gray", "RGB"}));
    // Cancelled: nothing changed.
    EXPECT_EQ(printer.PageSettings()->PageWidth(), pageWidth);
    EXPECT_FALSE(printer.Duplex);

    confirm = true;
    QTest::mouseClick(dialog.bProperties, Qt::LeftButton);
    EXPECT_EQ(printer.PageSettings()->PageWidth(), 1480);
    EXPECT_EQ(printer.PageSettings()->PageHeight(), 2100);
    EXPECT_TRUE(printer.Duplex);
    EXPECT_EQ(printer.PixelsPerInchX(), 600);
    // Opened again, the dialog shows the choices in force.
    QMap<QString, QString> shown;
    dialog.RunPropertiesDialog = [&](TPrinterPropertiesDialog& properties) {
        shown = properties.Choices();
        return false;
    };
    QTest::mouseClick(dialog.bProperties, Qt::LeftButton);
    EXPECT_EQ(shown, (QMap<QString, QString>{{"PageSize", "A5"},
                                             {"Duplex", "DuplexNoTumble"},
                                             {"Resolution", "600dpi"},
                                             {"ColorModel", "Gray"}}));

    // The queue is stopped while the job goes in: the pending job shows what it carries, which
    // a completed one need not keep.
    ASSERT_TRUE(cups.SetQueueStopped("OptionsQueue", true)) << cups.Why().toStdString();
    MakePages(printer, 2);
    printer.PrintDoc();
    QString attributes;
    for (int i = 0; i < 100 && !attributes.contains("job-id"); ++i) {
        attributes = cups.PendingJobAttributes("OptionsQueue");
        if (!attributes.contains("job-id"))
            QThread::msleep(100);
    }
    ASSERT_TRUE(cups.SetQueueStopped("OptionsQueue", false)) << cups.Why().toStdString();
    EXPECT_TRUE(
        attributes.contains(QRegularExpression("sides \\(keyword\\) = two-sided-long-edge")))
        << attributes.toStdString() << cups.Why().toStdString();
    EXPECT_TRUE(attributes.contains(QRegularExpression("media \\(keyword\\) = \\S*a5",
                                                       QRegularExpression::CaseInsensitiveOption)))
        << attributes.toStdString();

    const QString file = ReceivedJob(cups, "qtprint-options");
    ASSERT_FALSE(file.isEmpty()) << "the queue received no PDF";
    // A5 is 420 x 595 points.
    EXPECT_TRUE(RunTool("pdfinfo", {file})
                    .contains(QRegularExpression("Page size:\\s+4(19|20)(\\.\\d+)? x 595")))
        << RunTool("pdfinfo", {file}).toStdString();
}
