/*
 * Holds the preview's logic apart from its window: checks that a printer is there, opens the
 * window through an installed factory, works out page sizes for the zoom modes and writes pages as
 * JPEG files. The component hands printing and PDF export on to the printer and the PDF exporter.
 * The JPEG export has the printer prepare each page, replays it scaled into a picture, encodes
 * that in memory and then writes the file.
 */
#include "qzPrintPreview.h"

#include "core/qzFileUtils.h"
#include "qzEMFParser.h"
#include "qzMetafile.h"
#include "qzPdfExport.h"
#include "qzPrinter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace {

int Round(double value) {
    return int(std::nearbyint(value)); // halves to even
}

// A static inside the function is built on first use, so a factory can be installed even while
// other static objects are still being set up.
TPreviewWindowFactory& WindowFactory() {
    static TPreviewWindowFactory factory;
    return factory;
}

} // namespace

TqzPrintPreview::TqzPrintPreview(QObject* owner) : TComponent(owner) {}

void TqzPrintPreview::SetZoomPercent(int value) {
    if (value > 10 && value < 500)
        m_zoomPercent = value;
}

TqzPrinter& TqzPrintPreview::CheckedPrinter() const {
    if (!m_printer)
        throw Exception(QStringLiteral("Printer not assigned"));
    return *m_printer;
}

int TqzPrintPreview::ClampedPage() const {
    const int count = CheckedPrinter().NumberOfPages();
    // An empty document still gives 1, a page that does not exist.
    return qMax(1, qMin(m_currentPreviewPage, count));
}

void TqzPrintPreview::Preview() {
    CheckedPrinter();
    if (!WindowFactory())
        throw Exception(QStringLiteral("Preview is not available"));
    WindowFactory()(*this, false);
}

void TqzPrintPreview::PreviewModal() {
    CheckedPrinter();
    if (!WindowFactory())
        throw Exception(QStringLiteral("Preview is not available"));
    WindowFactory()(*this, true);
}

void TqzPrintPreview::Print() {
    CheckedPrinter().PrintDoc();
}

void TqzPrintPreview::Pdf(const QString& fileName) {
    TqzPrinter& printer = CheckedPrinter();
    TqzPdfExportOptions options = PdfOptionsFromPrinter(printer);
    options.PageOrientation = true;
    ExportPdf(printer, fileName, options);
}

void SetPreviewWindowFactory(const TPreviewWindowFactory& factory) {
    WindowFactory() = factory;
}

bool PreviewWindowAvailable() {
    return bool(WindowFactory());
}

QSize PreviewPageSize(TZoom zoom, int& zoomPercent, QSize client, QSize paper, int ppi) {
    const double w = qMax(1, paper.width());
    const double h = qMax(1, paper.height());
    const double fullWidth = qMax(1, Round(w / 254 * ppi));
    int width = 0;
    int height = 0;
    switch (zoom) {
    case tzWholePage:
        // A4 in an 800 x 1000 client: height 995, width 704, shown as 89 percent at 96 ppi. In a
        // client 400 wide that width does not fit, so it becomes 392 and the height follows as
        // 554.
        height = client.height() - 5;
        width = Round(height * w / h);
        if (width > client.width()) {
            width = client.width() - client.width() / 50;
            height = Round(width * h / w);
        }
        break;
    case tzPageWidth:
        height = Round(h / w * (client.width() - 30));
        width = Round(height * w / h);
        break;
    case tzZoomPercent:
        width = Round(w / 254 * ppi * zoomPercent / 100);
        height = Round(h / w * width);
        // Returns before the percent is worked out again, so rounding never shifts the zoom that
        // was asked for.
        return QSize(width, height);
    }
    const int percent = Round(width / fullWidth * 100);
    // A fit outside 11-499 still sets the size, but zoomPercent keeps its former value.
    if (percent > 10 && percent < 500)
        zoomPercent = percent;
    return QSize(qMax(1, width), qMax(1, height));
}

// Integer division, and not undone by ZoomOutPercent: 100 goes to 125, and 125 goes back to 94.
int ZoomInPercent(int percent) {
    return percent + percent / 4;
}

int ZoomOutPercent(int percent) {
    return percent - percent / 4;
}

QString JpegPageFileName(const QString& fileName, int page) {
    if (page <= 1)
        return fileName;
    // Only the file's own name changes: a folder that bears the same name stays as it is.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString folder = fileName.left(slash + 1);
    const QString name = fileName.mid(slash + 1);
    // The number goes before the first dot: page 2 of report.v2.jpg becomes report002.v2.jpg.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    return folder + base + QStringLiteral("%1").arg(page, 3, 10, QLatin1Char('0')) +
           name.mid(base.size());
}

QStringList ExportJpeg(TqzPrinter& printer, const QString& fileName, const QString& pages,
                       int currentPage) {
    QString set = pages;
    if (set.isEmpty())
        set = QStringLiteral("1-%1").arg(printer.NumberOfPages());
    else if (set == QLatin1String("C"))
        set = QString::number(currentPage);
    // All ranges are checked before the first file is written. For an empty document the set is
    // "1-0", which gives no page and an empty list.
    const TPagesToPrint ranges(set);
    for (const TPrintRange& r : ranges.Ranges())
        if (r.ToPage >= r.FromPage && (r.FromPage < 1 || r.ToPage > printer.NumberOfPages()))
            throw EPrinterError(QStringLiteral("Pages %1-%2 are not in the document (1-%3).")
                                    .arg(r.FromPage)
                                    .arg(r.ToPage)
                                    .arg(printer.NumberOfPages()));
    QStringList written;
    for (const TPrintRange& r : ranges.Ranges())
        for (int page = r.FromPage; page <= r.ToPage; ++page) {
            // PreparePage also makes this page the printer's current one.
            const std::unique_ptr<TqzMetafile> rendition =
                printer.PreparePage(TqzRenderSender{TqzRenderSender::rsPrinter, nullptr}, page);
            // Each page in its own orientation and size, not the report's.
            const TqzPage* stored = printer.Pages().Items(page - 1);
            // At 120 pixels per inch an A4 portrait page gives 992 x 1403.
            const QSize size(Round(stored->PaperWidth() / 254.0 * 120),
                             Round(stored->PaperHeight() / 254.0 * 120));
            QImage picture(size, QImage::Format_RGB32);
            // A new QImage has undefined pixels, and the page need not cover them all.
            picture.fill(Qt::white);
            {
                QPainter painter(&picture);
                TEMFParser player(&painter);
                player.LoadMetaFile(*rendition);
                // The rendition is in reference-resolution pixels, so each axis is scaled by its
                // own ratio to the picture.
                player.ConverterX = double(size.width()) / rendition->width();
                player.ConverterY = double(size.height()) / rendition->height();
                player.Execute();
            }
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            if (!writer.write(picture))
                throw Exception(writer.errorString());
            const QString name = JpegPageFileName(fileName, page);
            QString error;
            // Files are written one by one: when a later page fails, those before it stay on disk.
            if (!SafeRewriteFile(name, data, &error))
                throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(name, error));
            written << name;
        }
    return written;
}
