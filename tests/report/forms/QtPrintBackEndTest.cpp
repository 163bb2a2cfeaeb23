#include "report/forms/qzQtPrintBackEnd.h"
#include "report/qzPrinter.h"
#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
    const QByteArray job = cups.Received();
    ASSERT_TRUE(job.startsWith("%PDF")) << job.left(40).toStdString();
    const QString file = NewTestFolder("qtprint-cups") + "/job.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(job);
    out.close();
    EXPECT_TRUE(RunTool("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+2")));
    EXPECT_EQ(RunTool("pdftotext", {"-layout", file, "-"}).count("Printed page"), 2);
}
