#pragma once

// The page printer: the page store and output engine of every report run. The band engine
// draws each page once on Canvas(); the finished pages are then replayed for the preview
// (PreparePage), for paper (PrintDoc, through a print back-end) and for PDF (PrintPage onto
// the writer). See docs/report-pages.md.

#include "core/qzExceptions.h"
#include "report/qzMetafile.h"
#include "report/qzPrintBackEnd.h"
#include "stream/qzComponent.h"

#include <QBrush>
#include <QFile>
#include <QFont>
#include <QMap>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTemporaryDir;
class TqzPrinter;
class TqzPages;
class TqzPdfFieldSink;

OF_DECLARE_EXCEPTION(EPrinterError, Exception)

// The report's page-count substitution: a text run that is exactly "[PageCount]" becomes the
// count; any other run is left alone.
void SubstitutePageCount(QString& text, int pageCount);

class TqzMargins : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Right READ Right WRITE SetRight)
    Q_PROPERTY(int Bottom READ Bottom WRITE SetBottom)
    Q_PROPERTY(int HeaderFromEdge READ HeaderFromEdge WRITE SetHeaderFromEdge)
    Q_PROPERTY(int FooterFromEdge READ FooterFromEdge WRITE SetFooterFromEdge)
    Q_CLASSINFO("default:Left", "0")
    Q_CLASSINFO("default:Top", "0")
    Q_CLASSINFO("default:Right", "0")
    Q_CLASSINFO("default:Bottom", "0")
    Q_CLASSINFO("default:HeaderFromEdge", "0")
    Q_CLASSINFO("default:FooterFromEdge", "0")
public:
    using QObject::QObject;

    int Left() const { return m_values[0]; }
    int Top() const { return m_values[1]; }
    int Right() const { return m_values[2]; }
    int Bottom() const { return m_values[3]; }
    int HeaderFromEdge() const { return m_values[4]; }
    int FooterFromEdge() const { return m_values[5]; }
    void SetLeft(int v) { SetValue(0, v); }
    void SetTop(int v) { SetValue(1, v); }
    void SetRight(int v) { SetValue(2, v); }
    void SetBottom(int v) { SetValue(3, v); }
    void SetHeaderFromEdge(int v) { SetValue(4, v); }
    void SetFooterFromEdge(int v) { SetValue(5, v); }
    // Stores the value with that index (0-5 in the order above), firing the change only
    // when it differs.
    void SetValue(int index, int value);
    // Copies the six values without firing.
    void Assign(const TqzMargins& other);

    std::function<void(QObject*)> OnChange;

protected:
    virtual void Changed();

private:
    int m_values[6] = {0, 0, 0, 0, 0, 0};
};

class TqzPageSettings : public TComponent {
    Q_OBJECT
public:
    enum TPaperSize { psA4, psA5, psA3, psFanfold210x12in, psLetter, psLegal, psCustom };
    Q_ENUM(TPaperSize)
    enum TPaperOrientation { poPortrait, poLandscape };
    Q_ENUM(TPaperOrientation)

private:
    Q_PROPERTY(TPaperSize PageSize READ PageSize WRITE SetPageSize)
    Q_PROPERTY(int PageWidth READ PageWidth WRITE SetPageWidth)
    Q_PROPERTY(int PageHeight READ PageHeight WRITE SetPageHeight)
    Q_PROPERTY(TPaperOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(TqzMargins* Margins READ Margins)

public:
    explicit TqzPageSettings(QObject* owner = nullptr);
    ~TqzPageSettings() override;

    TStoredRule IsStored(const char* propertyName) const override;

    TPaperSize PageSize() const { return m_pageSize; }
    void SetPageSize(TPaperSize value);
    int PageWidth() const { return m_pageWidth; }
    void SetPageWidth(int value);
    int PageHeight() const { return m_pageHeight; }
    void SetPageHeight(int value);
    TPaperOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TPaperOrientation value);
    TqzMargins* Margins() const { return m_margins; }

    int PaperWidth() const;
    int PaperHeight() const;
    int PrintableWidth() const;
    int PrintableHeight() const;

    // Copies size and orientation directly (no change events) and assigns the margins.
    void Assign(const TqzPageSettings& other);

    std::function<void(QObject*)> OnChange;

protected:
    virtual void Changed();

private:
    TPaperSize m_pageSize = psA4;
    int m_pageWidth = 2100;
    int m_pageHeight = 2970;
    TPaperOrientation m_orientation = poPortrait;
    TqzMargins* m_margins;
};

using TPaperSize = TqzPageSettings::TPaperSize;
using TPaperOrientation = TqzPageSettings::TPaperOrientation;
constexpr TPaperSize psA4 = TqzPageSettings::psA4;
constexpr TPaperSize psA5 = TqzPageSettings::psA5;
constexpr TPaperSize psA3 = TqzPageSettings::psA3;
constexpr TPaperSize psFanfold210x12in = TqzPageSettings::psFanfold210x12in;
constexpr TPaperSize psLetter = TqzPageSettings::psLetter;
constexpr TPaperSize psLegal = TqzPageSettings::psLegal;
constexpr TPaperSize psCustom = TqzPageSettings::psCustom;
constexpr TPaperOrientation poPortrait = TqzPageSettings::poPortrait;
constexpr TPaperOrientation poLandscape = TqzPageSettings::poLandscape;

// The paper table: size in tenths of a millimetre and the name shown without printers.
struct TPaperInfo {
    int Width;
    int Height;
    const char* Name;
};
const TPaperInfo& PaperInfo(TPaperSize size);

// Who a page is rendered for: the preview or a picture (the printer itself), a PDF document
// (which takes the page's form fields), or paper.
struct TqzRenderSender {
    enum TKind { rsPrinter, rsPdf, rsPaper };
    TKind Kind = rsPrinter;
    TqzPdfFieldSink* Pdf = nullptr;
};

// An object attached to one page and shown or exported with it (a PDF edit field); its
// place is in tenths of a millimetre on the page.
class TSpecialPageObject {
public:
    virtual ~TSpecialPageObject();
    // Draws or exports the object for a rendition of its page; canvas is the rendition's.
    virtual void Print(const TqzRenderSender& sender, TqzPrinter& printer, QPainter& canvas) = 0;
    virtual void Click() {}
    bool Contains(QPoint mm) const { return QRect(Left, Top, Width, Height).contains(mm); }

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

class TqzPage {
public:
    TqzPage(TqzPages* pages, QSize size, int dpiX, int dpiY);
    ~TqzPage();

    TqzPages* Pages() const { return m_pages; }
    // The page's record; a swapped-out page is read back first.
    TqzMetafile& Metafile();
    void AddSpecialPageObject(std::unique_ptr<TSpecialPageObject> object);
    int SpecialPageObjectsCount() const { return int(m_special.size()); }
    TSpecialPageObject* SpecialPageObject(int index) const { return m_special.at(index).get(); }
    // Tenths of a millimetre: the settings' paper turned to the page's own orientation.
    int PaperWidth() const;
    int PaperHeight() const;

    QString PageTitle;
    TPaperOrientation Orientation = poPortrait;
    QString Background;
    bool InMemory = true;
    bool IsSwaped = false;
    qint64 SwapPosition = 0;
    qint64 SwapSize = 0;
    // A canvas is open on the page: it is never swapped out then.
    bool Open = false;

private:
    friend class TqzPages;
    TqzPages* m_pages;
    TqzMetafile m_metafile;
    std::vector<std::unique_ptr<TSpecialPageObject>> m_special;
};

// The page list, with the swap file that keeps all but the newest pages on disk when the
// printer's SwapPages is set.
class TqzPages {
public:
    explicit TqzPages(TqzPrinter* printer);
    ~TqzPages();

    TqzPrinter* Printer() const { return m_printer; }
    int Count() const { return int(m_items.size()); }
    TqzPage* Items(int index) const { return m_items.at(index).get(); }
    TqzPage* Add(std::unique_ptr<TqzPage> page);
    // Frees every page and the swap file; with swapPages > 0 a new private swap file.
    void Clear(int swapPages = 0, const QString& swapPath = QString());

    void KeepInMemory(TqzPage* page);
    // Sends the oldest loaded pages to disk until SwapPages are left (open pages stay).
    void Trim();
    void SwapOut(TqzPage* page);
    void SwapIn(TqzPage* page);
    QString SwapName() const;
    int MemoryCount() const { return int(m_memoryList.size()); }

private:
    void RemoveSwapFile();

    TqzPrinter* m_printer;
    std::vector<std::unique_ptr<TqzPage>> m_items;
    std::vector<TqzPage*> m_memoryList;
    int m_swapPages = 0;
    std::unique_ptr<QTemporaryDir> m_swapDir;
    std::unique_ptr<QFile> m_swapStream;
};

// A parsed page set: "1-3,5" with blanks anywhere.
struct TPrintRange {
    int FromPage = 0;
    int ToPage = 0;
};
class TPagesToPrint {
public:
    explicit TPagesToPrint(const QString& text);
    const std::vector<TPrintRange>& Ranges() const { return m_ranges; }

private:
    std::vector<TPrintRange> m_ranges;
};

class TqzPrinter : public QObject {
    Q_OBJECT
public:
    explicit TqzPrinter(QObject* owner = nullptr,
                        std::unique_ptr<IqzPrintBackEnd> backEnd = nullptr);
    ~TqzPrinter() override;

    // ---- published
    QString Title;
    int Copies() const { return m_copies; }
    void SetCopies(int value);
    bool Collate = false;
    bool Duplex = false;
    QFont Font;
    QPen Pen;
    QBrush Brush;
    int FontEscapement = 0; // tenths of a degree: turns the text printables draw
    int FontWidth = 0;      // percent of the normal character width; 0 = normal
    TqzPageSettings* PageSettings() const { return m_pageSettings; }
    QString PagesToPrint;
    int SwapPages = 0;
    QString SwapPath;
    QString Background() const { return m_background; }
    void SetBackground(const QString& fileName);
    bool PrintBackground = false;

    std::function<void(TqzPrinter*, int)> OnPageSentToPrinter;
    std::function<void(TqzPrinter*)> OnBeginDoc, OnEndDoc, OnNewPage, OnPrint, OnPrintHeader,
        OnPrintFooter;
    std::function<void(TqzPrinter*, QString&)> OnParseText;

    // ---- public
    bool Aborted() const { return m_aborted; }
    bool Printing() const { return m_printing; }
    int CurrentPage() const { return m_currentPage + 1; }
    void SetCurrentPage(int page) { m_currentPage = page - 1; }
    int NumberOfPages() const;
    bool PrintersInstalled() const { return m_printersInstalled; }
    QStringList Printers() const;
    int PrinterIndex() const { return m_printerIndex; }
    void SetPrinterIndex(int index);
    QString PrinterName() const;
    void SetPrinterName(const QString& name);
    IqzPrintBackEnd& BackEnd() const { return *m_backEnd; }
    QPainter* Canvas() const;
    int CanvasIndex() const { return m_canvasIndex; }
    void SetCanvasIndex(int index);
    int NumOpenPages() const { return int(m_canvases.size()); }
    TqzPages& Pages() const { return *m_pages; }
    int MaxPagesInPrintJob = 0;
    int PixelsPerInchX() const { return m_ppiX; }
    int PixelsPerInchY() const { return m_ppiY; }
    // Pins the reference resolution (tests); 0 takes it from the printer or the screen again.
    void SetReferenceResolution(int dpiX, int dpiY);
    int WinPaperSize = 256;
    QString WinPaperName;
    QPoint WinPaperMetric;
    QString PageTitle() const;
    void SetPageTitle(const QString& title);
    QString Subject;
    QString Keywords;

    // ---- documents
    void BeginDoc();
    void NewPage();
    int AddSidePage();
    void EndDoc();
    // Any thread: the document or print job ends at its next page.
    void Abort() { m_aborted = true; }
    void Reset();
    void Print();

    // ---- conversions (tenths of a millimetre and reference pixels)
    int MMToPixH(double value) const;
    int MMToPixV(double value) const;
    int PixToMMH(double value) const;
    int PixToMMV(double value) const;

    // ---- output
    std::unique_ptr<TqzMetafile> PreparePage(const TqzRenderSender& sender, int page);
    void PrintPage(const TqzRenderSender& sender, QPainter& canvas, int page, int offsetX,
                   int offsetY, double converterX, double converterY, bool rotate);
    void PrintDoc();

    // ---- printer queries
    int GetPaperAttributes();
    TPaperSize GetPaperSize() const;
    QString GetPaperName(int number) const;
    QPoint GetPaperMetrics(int number) const;
    bool PaperSizeSupported(int number) const;
    void SetPageSettingsFromPaperSize(int number);
    QRect GetOffset() const;
    bool GetDuplexSupport() const;
    int GetMaxCopies() const;
    // What the printer's properties dialog offers: "PageSize" (the papers of the printer, the
    // settings' one current), "Duplex" when the printer prints both sides, then the queue's
    // own settings.
    std::vector<TqzPrinterOption> PrinterOptions() const;
    // The dialog's choices: the paper becomes the page settings' paper, a two-sided choice
    // sets Duplex, the others go to the printer's jobs. An unknown paper raises.
    void SetPrinterOptions(const QMap<QString, QString>& choices);

protected:
    virtual void DoPageSentToPrinter(int pageNumber);
    virtual void DoBeginDoc();
    virtual void DoEndDoc();
    virtual void DoNewPage();
    virtual void DoParseText(QString& text);
    virtual void DoPrintHeader();
    virtual void DoPrintFooter();

private:
    struct TOpenCanvas;
    int AddPage();
    void CloseCanvases();
    void UpdatePixelsPerInch();
    void StartJob();
    void NextSheet();
    bool PageDone(int page);
    void PrintOnePage(int page);
    void ApplyFont(QPainter& canvas) const;

    std::unique_ptr<IqzPrintBackEnd> m_backEnd;
    TqzPageSettings* m_pageSettings;
    std::unique_ptr<TqzPages> m_pages;
    std::vector<std::unique_ptr<TOpenCanvas>> m_canvases;
    int m_copies = 1;
    QString m_background;
    // Set by Abort from any thread (a cancelled report run).
    std::atomic<bool> m_aborted{false};
    bool m_printing = false;
    bool m_printingHeaderAndFooter = false;
    bool m_printersInstalled = false;
    int m_printerIndex = -1;
    int m_currentPage = -1;
    int m_canvasIndex = 0;
    int m_ppiX = 96;
    int m_ppiY = 96;
    int m_pinnedX = 0;
    int m_pinnedY = 0;
    // The print job under way: its painter, the sheets in it, the mapping onto it.
    QPainter* m_jobCanvas = nullptr;
    int m_jobSheets = 0;
    double m_jobConverterX = 1;
    double m_jobConverterY = 1;
    int m_jobOffsetX = 0;
    int m_jobOffsetY = 0;
};
