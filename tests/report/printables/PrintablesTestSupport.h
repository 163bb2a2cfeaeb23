#pragma once

// Printables end to end: a page text written in the test, wrapped into a report over a real
// SQLite file, rendered through the page printer and exported to PDF (or replayed into an
// image), then read back: words with their boxes from `pdftotext -bbox`, in tenths of a
// millimetre from the paper's top-left corner, and pixels of the images.

#include "../ReportTestSupport.h"

#include "report/qzPrinter.h"
#include "report/qzrBands.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

struct TPdfWord {
    QString Text;
    int Page = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0; // tenths of a millimetre
};

inline QList<TPdfWord> PdfWords(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {"-bbox", pdf, "-"});
    process.waitForFinished(60000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    QList<TPdfWord> words;
    int page = 0;
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    auto mm = [](const QString& pt) { return pt.toDouble() * 254.0 / 72.0; };
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        words.append({m.captured(5), page, mm(m.captured(1)), mm(m.captured(2)), mm(m.captured(3)),
                      mm(m.captured(4))});
    }
    return words;
}

inline QString PdfLayoutText(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PrintablesTest : public ReportTestBase {
protected:
    void SetUp() override {
        ReportTestBase::SetUp();
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
        SetReportLibraryMode(true);
        Exec("CREATE TABLE Items (Id INTEGER, Cust TEXT, Name TEXT, Amount INTEGER, Note TEXT)");
    }

    void Exec(const QString& sql) {
        const QString name = QStringLiteral("printables-exec");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder + "/items.db");
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The page text: a page of width x height (tenths of a mm, margins 100) holding body,
    // written as the page form's own lines; the report reads Items through one query.
    void Load(const QString& body, int width = 2100, int height = 2970,
              const QString& pageExtra = QString()) {
        QStringList page{"object Form1: TqzrPageForm",
                         "  object Page1: TqzrPage",
                         "    PageSettings.PageSize = psCustom",
                         QStringLiteral("    PageSettings.PageWidth = %1").arg(width),
                         QStringLiteral("    PageSettings.PageHeight = %1").arg(height),
                         "    PageSettings.Margins.Left = 100",
                         "    PageSettings.Margins.Top = 100",
                         "    PageSettings.Margins.Right = 100",
                         "    PageSettings.Margins.Bottom = 100"};
        if (!pageExtra.isEmpty())
            page << pageExtra.split('\n', Qt::SkipEmptyParts);
        page << body.split('\n', Qt::SkipEmptyParts);
        page << "  end"
             << "end";
        QStringList lines{"object Report1: TOrvaneReport", "  Page.Strings = ("};
        for (QString line : page)
            lines << "    '" + line.replace("'", "''") + "'";
        lines.last() += ")";
        lines << "  Queries = <"
              << "    item"
              << "      Name = 'Items'"
              << "      ConnectionType = 'TConnectionSQLite'"
              << "      Connection.DatabaseName = '" + folder + "/items.db'"
              << "      SQL.Strings = ("
              << "        'SELECT Cust, Name, Amount, Note FROM Items ORDER BY Cust, Id')"
              << "    end>"
              << "end";
        report = std::make_unique<TOrvaneReport>();
        report->SetFileName(folder + "/test.ovrep");
        LoadTemplate(report.get(), lines);
        report->Printer().SetReferenceResolution(dpi, dpi);
        report->OpenDatasets();
    }

    // Renders and exports; the words of the PDF.
    QList<TPdfWord> RenderPdf(const QString& body, int width = 2100, int height = 2970) {
        Load(body, width, height);
        const QString pdf = folder + "/out.pdf";
        report->ExportPdf(pdf);
        pdfFile = pdf;
        return PdfWords(pdf);
    }

    // Renders the first page (pages count from 1) into an image at the reference resolution, white
    // paper.
    QImage RenderImage(const QString& body, int width = 2100, int height = 2970) {
        Load(body, width, height);
        report->PrintReport();
        report->Printer().EndDoc();
        return PageImage(1);
    }

    QImage PageImage(int index) {
        TqzPrinter& printer = report->Printer();
        const QSize size(printer.MMToPixH(printer.PageSettings()->PaperWidth()),
                         printer.MMToPixV(printer.PageSettings()->PaperHeight()));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        printer.PrintPage(TqzRenderSender{}, painter, index, 0, 0, 1, 1, false);
        return image;
    }

    template <class T> T* Printable(const QString& name) const {
        return report->PageRuntime()->parent()->findChild<T*>(name);
    }

    static const TPdfWord* Find(const QList<TPdfWord>& words, const QString& text, int nth = 0) {
        for (const TPdfWord& w : words)
            if (w.Text == text && nth-- == 0)
                return &w;
        return nullptr;
    }

    int dpi = 150;
    std::unique_ptr<TOrvaneReport> report;
    QString pdfFile;
};
