/*
 * Drives one QPrinter at a time, either for a system queue or for a PDF file. Select() creates
 * that QPrinter, the query methods and SetOption() work on it, and BeginJob() opens a QPainter on
 * it that stays owned here until EndJob() or AbortJob(). In file mode the list m_infos stays
 * empty, so the index checks report no papers, no duplex and no options. Options have to be set
 * after Select() and before BeginJob().
 */
#include "report/forms/qzQtPrintBackEnd.h"

#include "core/qzExceptions.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

namespace {

class TqzQtPrintBackEnd : public IqzPrintBackEnd {
public:
    explicit TqzQtPrintBackEnd(const QString& outputFileName) : m_outputFileName(outputFileName) {
        if (!outputFileName.isEmpty()) {
            m_default = 0;
            Select(0);
            return;
        }
        m_infos = QPrinterInfo::availablePrinters();
        const QString def = QPrinterInfo::defaultPrinterName();
        for (int i = 0; i < m_infos.size(); ++i)
            if (m_infos[i].printerName() == def)
                m_default = i;
        Select(m_default);
    }

    QStringList Printers() const override {
        if (!m_outputFileName.isEmpty())
            return {QStringLiteral("File")};
        QStringList names;
        for (const QPrinterInfo& info : m_infos)
            names << info.printerName();
        return names;
    }
    int DefaultPrinter() const override { return m_default; }
    // Starting from a fresh QPrinter drops the resolution and colour mode set on the one before.
    // Do not call this during a job: m_painter paints on the object replaced here.
    void Select(int index) override {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!m_outputFileName.isEmpty()) {
            m_printer->setOutputFormat(QPrinter::PdfFormat);
            m_printer->setOutputFileName(m_outputFileName);
        } else if (index >= 0 && index < m_infos.size()) {
            m_printer->setPrinterName(m_infos[index].printerName());
        }
        m_selected = index;
    }
    QSize Resolution() const override {
        return QSize(m_printer->logicalDpiX(), m_printer->logicalDpiY());
    }
    QMargins PhysicalOffsets() const override {
        // The printable area's distance from the paper's edges, in device pixels.
        const QRect paper = m_printer->paperRect(QPrinter::DevicePixel).toRect();
        // QRect's right and bottom are inclusive in both rectangles, so the differences need no
        // correction: paper columns 0 to 2479 and page columns 50 to 2429 give 50 on either side.
        const QRect page = m_printer->pageRect(QPrinter::DevicePixel).toRect();
        return QMargins(page.left() - paper.left(), page.top() - paper.top(),
                        paper.right() - page.right(), paper.bottom() - page.bottom());
    }
    std::vector<TqzPaper> Papers() const override {
        std::vector<TqzPaper> papers;
        if (m_selected < 0 || m_selected >= m_infos.size())
            return papers;
        for (const QPageSize& size : m_infos[m_selected].supportedPageSizes()) {
            // Sizes go out in tenths of a millimetre: Letter, 215.9 by 279.4 mm, becomes 2159 by
            // 2794. BeginJob() divides by 10 again.
            const QSizeF mm = size.size(QPageSize::Millimeter);
            papers.push_back(
                {size.windowsId(), size.name(), qRound(mm.width() * 10), qRound(mm.height() * 10)});
        }
        return papers;
    }
    // A queue that lists a single mode leaves nothing to switch, so more than one is required.
    bool DuplexSupported() const override {
        return m_selected >= 0 && m_selected < m_infos.size() &&
               m_infos[m_selected].supportedDuplexModes().size() > 1;
    }
    int MaxCopies() const override { return m_printer->supportsMultipleCopies() ? 999 : 1; }

    // What Qt reads of the queue (its PPD or IPP attributes) beyond papers and duplex.
    std::vector<TqzPrinterOption> Options() const override {
        std::vector<TqzPrinterOption> options;
        if (m_selected < 0 || m_selected >= m_infos.size())
            return options;
        const QPrinterInfo& info = m_infos[m_selected];
        TqzPrinterOption resolution;
        resolution.Name = resolution.Text = QStringLiteral("Resolution");
        for (int dpi : info.supportedResolutions()) {
            // The size before the append is this entry's index: with 300 and 600 listed and 600 in
            // use, one entry exists when 600 comes up, so Current becomes 1.
            if (dpi == m_printer->resolution())
                resolution.Current = int(resolution.Choices.size());
            resolution.Choices << QStringLiteral("%1dpi").arg(dpi);
            resolution.ChoiceTexts << QStringLiteral("%1 dpi").arg(dpi);
        }
        if (resolution.Choices.size() > 1)
            options.push_back(resolution);
        const QList<QPrinter::ColorMode> modes = info.supportedColorModes();
        // Offered only if the queue can do both. Gray is entry 0 and RGB entry 1, and the index
        // given for Current has to follow that order.
        if (modes.contains(QPrinter::Color) && modes.contains(QPrinter::GrayScale))
            options.push_back({QStringLiteral("ColorModel"),
                               QStringLiteral("Colour"),
                               {QStringLiteral("Gray"), QStringLiteral("RGB")},
                               {QStringLiteral("Grayscale"), QStringLiteral("Colour")},
                               m_printer->colorMode() == QPrinter::Color ? 1 : 0});
        return options;
    }

    void SetOption(const QString& name, const QString& choice) override {
        if (name == QLatin1String("Resolution")) {
            // "600dpi", as Options() writes it, becomes 600; "0dpi" or text that is no number is
            // refused.
            QString dpi = choice;
            dpi.remove(QLatin1String("dpi"));
            bool ok = false;
            const int value = dpi.toInt(&ok);
            if (!ok || value <= 0)
                throw Exception(QStringLiteral("Not a resolution: %1").arg(choice));
            m_printer->setResolution(value);
        } else if (name == QLatin1String("ColorModel")) {
            m_printer->setColorMode(choice == QLatin1String("Gray") ? QPrinter::GrayScale
                                                                    : QPrinter::Color);
        } else {
            throw Exception(QStringLiteral("The printer has no setting %1").arg(name));
        }
    }

    QPainter* BeginJob(const TqzJobSettings& s) override {
        m_printer->setDocName(s.Title);
        // Full page puts the painter's origin at the paper's corner instead of the printable
        // area's.
        m_printer->setFullPage(true);
        m_printer->setPageSize(
            QPageSize(QSizeF(s.PaperWidth / 10.0, s.PaperHeight / 10.0), QPageSize::Millimeter));
        m_printer->setPageOrientation(s.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        m_printer->setDuplex(s.Duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
        m_printer->setCopyCount(1); // copies are printed page by page
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_printer.get())) {
            // With the painter gone, a later EndJob() or AbortJob() does nothing.
            m_painter.reset();
            throw Exception(
                QStringLiteral("Cannot start a print job on %1").arg(m_printer->printerName()));
        }
        return m_painter.get();
    }
    // begin() has already opened the first sheet, so a job of three sheets needs two calls.
    void NewSheet() override {
        if (!m_printer->newPage())
            throw Exception(QStringLiteral("The printer refused a new page"));
    }
    void EndJob() override {
        if (m_painter) {
            m_painter->end();
            m_painter.reset();
        }
    }
    void AbortJob() override {
        if (m_painter) {
            // abort() comes first, since ending the painter would otherwise finish the job
            // normally.
            m_printer->abort();
            m_painter->end();
            m_painter.reset();
        }
    }

private:
    QString m_outputFileName;
    QList<QPrinterInfo> m_infos;
    int m_default = -1;
    int m_selected = -1;
    std::unique_ptr<QPrinter> m_printer;
    // Declared after m_printer so that it is destroyed first; a painter must not outlive its
    // device.
    std::unique_ptr<QPainter> m_painter;
};

} // namespace

std::unique_ptr<IqzPrintBackEnd> CreateQtPrintBackEnd(const QString& outputFileName) {
    return std::make_unique<TqzQtPrintBackEnd>(outputFileName);
}
