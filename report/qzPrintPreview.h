#pragma once

// The preview of a page printer's pages, apart from its window: the component a report or a
// host sets up (printer, page, zoom), the zoom and layout arithmetic of the window, and the
// JPEG export of pages. The window itself (report/forms/FPrintPreview) is made through a
// factory that a host with a display installs.

#include "core/qzExceptions.h"
#include "report/qzPrinter.h"
#include "stream/qzComponent.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>

enum TZoom { tzWholePage, tzPageWidth, tzZoomPercent };
enum TPrintType { ptPrint, ptPdf, ptJpg, ptPdfMail, ptJpgMail };

class TqzPrintPreview : public TComponent {
    Q_OBJECT
public:
    using TOnPrint = std::function<void(QObject* sender, TPrintType type, const QString& text)>;

    explicit TqzPrintPreview(QObject* owner = nullptr);

    TqzPrinter* Printer() const { return m_printer; }
    void SetPrinter(TqzPrinter* printer) { m_printer = printer; }
    int CurrentPreviewPage() const { return m_currentPreviewPage; }
    void SetCurrentPreviewPage(int value) { m_currentPreviewPage = value; }
    TZoom Zoom = tzWholePage;
    int ZoomPercent() const { return m_zoomPercent; }
    // Accepted only above 10 and below 500.
    void SetZoomPercent(int value);
    bool DrawShadow = true;
    bool EmailEnabled = false;
    bool Maximized = true;
    bool ShowRuler = true;
    bool ShowGrid = false;
    bool ShowMargins = false;
    TOnPrint OnPrint;

    // Show the window modeless or modal; "Printer not assigned" without a printer, "Preview is
    // not available" in a program without a display.
    void Preview();
    void PreviewModal();
    // The printer's PrintDoc with its current settings.
    void Print();
    // Every page to a PDF file, each in its own orientation.
    void Pdf(const QString& fileName);
    // The current page within the document: at most the page count, at least 1.
    int ClampedPage() const;
    TqzPrinter& CheckedPrinter() const;

private:
    QPointer<TqzPrinter> m_printer;
    int m_currentPreviewPage = 1;
    int m_zoomPercent = 100;
};

// What shows a preview: modal or not. Installed by a host with a display.
using TPreviewWindowFactory = std::function<void(TqzPrintPreview& preview, bool modal)>;
void SetPreviewWindowFactory(const TPreviewWindowFactory& factory);
bool PreviewWindowAvailable();

// The size of the shown page in screen pixels for a zoom mode. client is the scroll area's
// client size, paper the page's size in tenths of a millimetre in its own orientation, ppi the
// screen's pixels per inch. Whole page and page width set zoomPercent to what they show
// (within the 11-499 rule); a percent zoom reads it.
QSize PreviewPageSize(TZoom zoom, int& zoomPercent, QSize client, QSize paper, int ppi);
// The next zoom step in or out: a quarter more or less of the current percent.
int ZoomInPercent(int percent);
int ZoomOutPercent(int percent);

// JPEG pictures of pages at 120 pixels per inch, each in its page's own orientation and size.
// pages: empty for all, "C" for currentPage, else a range list ("1-3,5"). Page 1 of the set
// goes to fileName, page n to fileName with n as three digits after its base name
// (report.jpg, report002.jpg). Answers the written files.
QStringList ExportJpeg(TqzPrinter& printer, const QString& fileName, const QString& pages,
                       int currentPage = 1);
QString JpegPageFileName(const QString& fileName, int page);
