#include "report/forms/qzQtPrintBackEnd.h"
#include "report/qzPrinter.h"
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

// A system printer (CUPS-PDF, or any other) when one is installed.
TEST(QtPrintBackEnd, SystemPrinter_TakesAJob) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty())
        GTEST_SKIP() << "no printer is installed (no CUPS scheduler or no CUPS-PDF queue)";
    TqzPrinter printer(nullptr, CreateQtPrintBackEnd());
    ASSERT_TRUE(printer.PrintersInstalled());
    EXPECT_EQ(printer.Printers().size(), printers.size());
    EXPECT_GT(printer.PixelsPerInchX(), 0);
    MakePages(printer, 1);
    EXPECT_NO_THROW(printer.PrintDoc());
}
