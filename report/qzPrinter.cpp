/*
 * Records a document's pages as metafiles and replays them for previews, exports and print jobs.
 * BeginDoc clears the old pages and opens the first; NewPage closes the open canvases before
 * adding another, AddSidePage leaves them open, and EndDoc closes them. With a page limit set,
 * older finished pages move to a swap file and return when their metafile is asked for.
 * PreparePage makes a finished copy of a page with its objects, header and footer; PrintPage plays
 * a page onto a canvas, and PrintDoc does so for its ranges and copies. Page measures are tenths
 * of a millimetre until converted to pixels.
 */
#include "report/qzPrinter.h"

#include "core/qzFormat.h"
#include "report/qzEMFParser.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

// Measure conversions round half to even.
int Round(double value) {
    return int(std::nearbyint(value));
}

// PaperInfo uses the TPaperSize value as the index, so the entries must keep the order of that
// enumeration, with the custom size last.
const TPaperInfo PaperTable[] = {
    {2100, 2970, "A4"},
    {1480, 2100, "A5"},
    {2970, 4200, "A3"},
    {2100, 3048, "Fanfold 210 x 12\""},
    {2159, 2794, "Letter 8.5 x 11 in"},
    {2159, 3556, "Legal 8.5 x 14 in"},
    {1000, 1000, "Custom size"},
};

// Allows 1.1 mm of difference, since printers round their papers: 2160 x 2790 still counts as
// Letter, 2159 x 2794.
bool Near(int a, int b) {
    return qAbs(a - b) <= 11;
}

const QString OutOfBounds = QStringLiteral("TqzPrinter.PreparePage (Page index out of bounds).");

} // namespace

// Only a text that is the placeholder and nothing else is replaced; "of [PageCount]" stays as it
// is.
void SubstitutePageCount(QString& text, int pageCount) {
    if (text == QLatin1String("[PageCount]"))
        text = QString::number(pageCount);
}

// Values outside the table are clamped to its first or last entry, so a bad number never reads
// past it.
const TPaperInfo& PaperInfo(TPaperSize size) {
    return PaperTable[qBound(0, int(size), int(psCustom))];
}

// ---------------------------------------------------------------- margins and settings

void TqzMargins::SetValue(int index, int value) {
    // There are six values. A wrong index is ignored, and setting the same value again raises no
    // OnChange.
    if (index < 0 || index > 5 || m_values[index] == value)
        return;
    m_values[index] = value;
    Changed();
}

// Copies the values without calling OnChange, unlike SetValue; TqzPageSettings::Assign relies on
// this to stay silent as well.
void TqzMargins::Assign(const TqzMargins& other) {
    std::copy(std::begin(other.m_values), std::end(other.m_values), std::begin(m_values));
}

void TqzMargins::Changed() {
    if (OnChange)
        OnChange(this);
}

TqzPageSettings::TqzPageSettings(QObject* owner)
    : TComponent(owner), m_margins(new TqzMargins(this)) {
    // A changed margin is reported as a change of the page settings, so a listener needs only
    // their OnChange.
    m_margins->OnChange = [this](QObject*) { Changed(); };
}

TqzPageSettings::~TqzPageSettings() = default;

TComponent::TStoredRule TqzPageSettings::IsStored(const char* propertyName) const {
    // For a named paper SetPageSize fills both measures from the table, so only a custom size has
    // to store them.
    const QByteArray name(propertyName);
    if (name == "PageWidth" || name == "PageHeight")
        return m_pageSize == psCustom ? TStoredRule::Yes : TStoredRule::No;
    return TComponent::IsStored(propertyName);
}

void TqzPageSettings::SetPageSize(TPaperSize value) {
    if (value == m_pageSize)
        return;
    m_pageSize = value;
    // psCustom leaves the present measures alone; the caller sets width and height afterwards.
    if (value != psCustom) {
        m_pageWidth = PaperInfo(value).Width;
        m_pageHeight = PaperInfo(value).Height;
    }
    Changed();
}

void TqzPageSettings::SetPageWidth(int value) {
    if (value == m_pageWidth)
        return;
    m_pageWidth = value;
    Changed();
}

void TqzPageSettings::SetPageHeight(int value) {
    if (value == m_pageHeight)
        return;
    m_pageHeight = value;
    Changed();
}

void TqzPageSettings::SetOrientation(TPaperOrientation value) {
    if (value == m_orientation)
        return;
    m_orientation = value;
    Changed();
}

// The stored measures are those of the upright sheet and never change with the orientation: A4
// landscape answers 2970 here and 2100 for the height.
int TqzPageSettings::PaperWidth() const {
    return m_orientation == poLandscape ? m_pageHeight : m_pageWidth;
}

int TqzPageSettings::PaperHeight() const {
    return m_orientation == poLandscape ? m_pageWidth : m_pageHeight;
}

// Margins count from the turned paper: A4 landscape with 100 at the left and right leaves 2970 -
// 200 = 2770.
int TqzPageSettings::PrintableWidth() const {
    return PaperWidth() - m_margins->Left() - m_margins->Right();
}

int TqzPageSettings::PrintableHeight() const {
    return PaperHeight() - m_margins->Top() - m_margins->Bottom();
}

void TqzPageSettings::Assign(const TqzPageSettings& other) {
    m_pageSize = other.m_pageSize;
    m_pageWidth = other.m_pageWidth;
    m_pageHeight = other.m_pageHeight;
    m_orientation = other.m_orientation;
    m_margins->Assign(*other.m_margins);
}

void TqzPageSettings::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- pages

TSpecialPageObject::~TSpecialPageObject() = default;

TqzPage::TqzPage(TqzPages* pages, QSize size, int dpiX, int dpiY)
    : m_pages(pages), m_metafile(size, dpiX, dpiY) {}

TqzPage::~TqzPage() = default;

// Brings a swapped page back first. That may send another loaded page out and empty its metafile,
// so don't hold on to a reference from one page while asking for others.
TqzMetafile& TqzPage::Metafile() {
    if (!InMemory)
        m_pages->SwapIn(this);
    return m_metafile;
}

void TqzPage::AddSpecialPageObject(std::unique_ptr<TSpecialPageObject> object) {
    m_special.push_back(std::move(object));
}

// A page keeps only its orientation; the measures come from the printer's present settings, so
// changing the paper there resizes stored pages too. With portrait A4 settings a landscape page is
// 2970 wide.
int TqzPage::PaperWidth() const {
    const TqzPageSettings* s = m_pages->Printer()->PageSettings();
    return Orientation == s->Orientation() ? s->PaperWidth() : s->PaperHeight();
}

int TqzPage::PaperHeight() const {
    const TqzPageSettings* s = m_pages->Printer()->PageSettings();
    return Orientation == s->Orientation() ? s->PaperHeight() : s->PaperWidth();
}

TqzPages::TqzPages(TqzPrinter* printer) : m_printer(printer) {}

TqzPages::~TqzPages() {
    // The memory list holds plain pointers into m_items and is emptied before the pages are
    // deleted.
    m_memoryList.clear();
    m_items.clear();
    RemoveSwapFile();
}

TqzPage* TqzPages::Add(std::unique_ptr<TqzPage> page) {
    m_items.push_back(std::move(page));
    TqzPage* added = m_items.back().get();
    // Without swapping the memory list stays empty and all pages remain loaded.
    if (m_swapPages > 0)
        KeepInMemory(added);
    return added;
}

void TqzPages::RemoveSwapFile() {
    if (m_swapStream) {
        m_swapStream->close();
        m_swapStream->remove();
        m_swapStream.reset();
    }
    m_swapDir.reset(); // removes the private folder with whatever is left in it
}

QString TqzPages::SwapName() const {
    return m_swapStream ? m_swapStream->fileName() : QString();
}

// Deletes all pages and the old swap file, then makes a new one if swapPages is above 0. When that
// fails the limit is set to 0 before the throw, so pages recorded afterwards stay in memory and
// don't expect a swap file.
void TqzPages::Clear(int swapPages, const QString& swapPath) {
    m_memoryList.clear();
    m_items.clear();
    RemoveSwapFile();
    m_swapPages = qMax(0, swapPages);
    if (m_swapPages == 0)
        return;
    // The pages may hold anything a report shows: the swap file is the user's alone, in a
    // folder of its own that goes with it.
    const QString folder = swapPath.isEmpty() ? QDir::tempPath() : swapPath;
    // Folder and file are locals until both exist: if the file cannot be opened, leaving the
    // function removes the folder again.
    auto dir =
        std::make_unique<QTemporaryDir>(QDir(folder).filePath(QStringLiteral("qzPrinter-XXXXXX")));
    if (!dir->isValid()) {
        m_swapPages = 0;
        throw EPrinterError(QStringLiteral("Cannot create the swap folder in %1: %2")
                                .arg(folder, dir->errorString()));
    }
    auto file = std::make_unique<QFile>(dir->filePath(QStringLiteral("qzPrinter.swp")));
    if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_swapPages = 0;
        throw EPrinterError(QStringLiteral("Cannot create the swap file %1: %2")
                                .arg(file->fileName(), file->errorString()));
    }
    m_swapDir = std::move(dir);
    m_swapStream = std::move(file);
}

void TqzPages::KeepInMemory(TqzPage* page) {
    m_memoryList.push_back(page);
    Trim();
}

void TqzPages::Trim() {
    // The oldest loaded pages go to disk; a page with an open canvas is still being drawn
    // and stays (swapping it would lose what is drawn after).
    for (size_t i = 0; m_memoryList.size() > size_t(m_swapPages) && i < m_memoryList.size();) {
        TqzPage* oldest = m_memoryList[i];
        if (oldest->Open) {
            ++i;
            continue;
        }
        SwapOut(oldest);
        m_memoryList.erase(m_memoryList.begin() + qsizetype(i));
    }
}

void TqzPages::SwapOut(TqzPage* page) {
    if (!m_swapStream)
        return;
    // A page is written once. Later it is only unloaded, and SwapIn reads the first record again,
    // so anything drawn on it after its first swap would be lost.
    if (!page->IsSwaped && page->InMemory) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            page->m_metafile.Save(out);
        }
        const qint64 position = m_swapStream->size();
        // Flushing here makes a full disk show up while the page is still in memory; on a failure
        // its drawing and flags are untouched.
        if (!m_swapStream->seek(position) || m_swapStream->write(bytes) != bytes.size() ||
            !m_swapStream->flush())
            throw EPrinterError(QStringLiteral("Cannot write the swap file %1: %2")
                                    .arg(m_swapStream->fileName(), m_swapStream->errorString()));
        page->SwapPosition = position;
        page->SwapSize = bytes.size();
        page->IsSwaped = true;
    }
    page->m_metafile.Clear();
    page->InMemory = false;
}

void TqzPages::SwapIn(TqzPage* page) {
    // A page that was never written has nothing to read back and is left alone.
    if (page->InMemory || !page->IsSwaped || !m_swapStream)
        return;
    if (!m_swapStream->seek(page->SwapPosition))
        throw EPrinterError(QStringLiteral("Cannot read the swap file %1: %2")
                                .arg(m_swapStream->fileName(), m_swapStream->errorString()));
    const QByteArray bytes = m_swapStream->read(page->SwapSize);
    QDataStream in(bytes);
    // A short read counts as damage too. The page then stays marked as not in memory, so the next
    // use tries again instead of playing half a record.
    if (bytes.size() != page->SwapSize || !page->m_metafile.Load(in))
        throw EPrinterError(
            QStringLiteral("The swap file %1 is damaged").arg(m_swapStream->fileName()));
    page->InMemory = true;
    // The page joins the list as the newest, so the pages loaded longest ago are the first to make
    // room.
    KeepInMemory(page);
}

// ---------------------------------------------------------------- page sets

TPagesToPrint::TPagesToPrint(const QString& text) {
    // "2-3,5" gives the ranges 2 to 3 and 5 to 5. Blanks are dropped, one trailing comma is
    // allowed, and an empty text gives no ranges. The order and repeats are kept, so "5,1,1"
    // prints 5, 1, 1.
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    QStringList parts = t.split(QLatin1Char(','));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& part : parts) {
        TPrintRange range;
        const int dash = part.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            range.FromPage = StrToInt(part.left(dash));
            range.ToPage = StrToInt(part.mid(dash + 1));
        } else {
            range.FromPage = range.ToPage = StrToInt(part);
        }
        m_ranges.push_back(range);
    }
}

// ---------------------------------------------------------------- the printer

struct TqzPrinter::TOpenCanvas {
    TqzPage* Page = nullptr;          // a stored page being drawn, or
    TqzMetafile* Rendition = nullptr; // a rendition being finished
    std::unique_ptr<QPainter> Painter;
};

TqzPrinter::TqzPrinter(QObject* owner, std::unique_ptr<IqzPrintBackEnd> backEnd)
    : QObject(owner),
      m_backEnd(backEnd ? std::move(backEnd) : std::make_unique<TqzNoPrinterBackEnd>()),
      m_pageSettings(new TqzPageSettings(this)), m_pages(std::make_unique<TqzPages>(this)) {
    Font = QFont(QStringLiteral("Arial"));
    Font.setPointSize(10);
    Pen = QPen(Qt::black, 1);
    Brush = QBrush(Qt::white);
    // The printer list is looked at once; later calls go by this flag and don't notice a printer
    // added since.
    m_printersInstalled = !m_backEnd->Printers().isEmpty();
    if (m_printersInstalled)
        m_backEnd->Select(m_backEnd->DefaultPrinter());
    UpdatePixelsPerInch();
}

TqzPrinter::~TqzPrinter() {
    // The painters must end before the metafiles they draw on are deleted with the pages.
    CloseCanvases();
    m_pages.reset(); // deletes the swap file
}

void TqzPrinter::SetCopies(int value) {
    // Zero, negative values and changes while a document is being recorded are ignored without a
    // message.
    if (value > 0 && !m_printing)
        m_copies = value;
}

void TqzPrinter::SetBackground(const QString& fileName) {
    // Applies to pages added from now on and to the current page; earlier pages keep theirs.
    m_background = fileName;
    if (m_currentPage >= 0 && m_currentPage < m_pages->Count())
        m_pages->Items(m_currentPage)->Background = fileName;
}

int TqzPrinter::NumberOfPages() const {
    return m_pages->Count();
}

QStringList TqzPrinter::Printers() const {
    return m_backEnd->Printers();
}

void TqzPrinter::SetPrinterIndex(int index) {
    // A negative index stands for the system's default printer. The index is kept even when no
    // printers are installed, but then nothing is selected.
    m_printerIndex = index;
    if (!m_printersInstalled)
        return;
    m_backEnd->Select(index < 0 ? m_backEnd->DefaultPrinter() : index);
    // Another printer may have another resolution, and the millimetre conversions and new pages
    // depend on it.
    UpdatePixelsPerInch();
}

QString TqzPrinter::PrinterName() const {
    if (!m_printersInstalled)
        return QStringLiteral("No printers installed");
    const QStringList list = Printers();
    const int index = m_printerIndex < 0 ? m_backEnd->DefaultPrinter() : m_printerIndex;
    return index >= 0 && index < list.size() ? list[index] : QString();
}

void TqzPrinter::SetPrinterName(const QString& name) {
    const int index = Printers().indexOf(name);
    if (index < 0)
        throw EPrinterError(QStringLiteral("Can't find printer ") + name);
    SetPrinterIndex(index);
}

void TqzPrinter::SetReferenceResolution(int dpiX, int dpiY) {
    m_pinnedX = dpiX;
    m_pinnedY = dpiY;
    UpdatePixelsPerInch();
}

void TqzPrinter::UpdatePixelsPerInch() {
    // Both values must be positive to pin the resolution; passing 0 for either one hands it back
    // to the printer.
    if (m_pinnedX > 0 && m_pinnedY > 0) {
        m_ppiX = m_pinnedX;
        m_ppiY = m_pinnedY;
        return;
    }
    QSize dpi = m_backEnd->Resolution();
    // An empty size, with either side at 0 or less, is replaced as well, since PixToMMH and
    // PrintDoc divide by these values.
    if (!m_printersInstalled || dpi.isEmpty())
        dpi = TqzNoPrinterBackEnd().Resolution();
    m_ppiX = dpi.width();
    m_ppiY = dpi.height();
}

QPainter* TqzPrinter::Canvas() const {
    // Besides recording, the canvas is open to the handlers that PreparePage calls; for that time
    // m_canvasIndex points at the rendition.
    if (!m_printing && !m_printingHeaderAndFooter)
        throw EPrinterError(QStringLiteral("Canvas not accessible if printing not in progress."));
    if (m_canvasIndex < 0 || m_canvasIndex >= NumOpenPages())
        throw EPrinterError(QStringLiteral("Canvas index out of bounds (%1)").arg(m_canvasIndex));
    return m_canvases[m_canvasIndex]->Painter.get();
}

void TqzPrinter::SetCanvasIndex(int index) {
    if (index < 0 || index >= NumOpenPages())
        throw EPrinterError(QStringLiteral("Canvas index out of bounds (%1)").arg(index));
    m_canvasIndex = index;
}

QString TqzPrinter::PageTitle() const {
    return m_currentPage >= 0 && m_currentPage < m_pages->Count()
               ? m_pages->Items(m_currentPage)->PageTitle
               : QString();
}

void TqzPrinter::SetPageTitle(const QString& title) {
    if (m_currentPage >= 0 && m_currentPage < m_pages->Count())
        m_pages->Items(m_currentPage)->PageTitle = title;
}

int TqzPrinter::MMToPixH(double value) const {
    // The value is in tenths of a millimetre, despite the name: 254 is one inch, and 100 at 600
    // dpi gives 236 pixels.
    return Round(value / 254 * m_ppiX);
}
int TqzPrinter::MMToPixV(double value) const {
    return Round(value / 254 * m_ppiY);
}
int TqzPrinter::PixToMMH(double value) const {
    // The inverse of MMToPixH, but both round to whole numbers: at 96 dpi a measure of 100 becomes
    // 38 pixels and comes back as 101.
    return Round(value / m_ppiX * 254);
}
int TqzPrinter::PixToMMV(double value) const {
    return Round(value / m_ppiY * 254);
}

void TqzPrinter::ApplyFont(QPainter& canvas) const {
    QFont font = Font;
    // 0 leaves the font's own width; other values are kept within the 1 to 4000 that
    // QFont::setStretch accepts.
    if (FontWidth != 0)
        font.setStretch(qBound(1, FontWidth, 4000));
    canvas.setFont(font);
}

// ---- documents

void TqzPrinter::CloseCanvases() {
    // Painters end before the pages lose their Open mark, since the Trim at the end may then swap
    // those pages out and clear their metafiles.
    for (auto& c : m_canvases) {
        if (c->Painter && c->Painter->isActive())
            c->Painter->end();
        if (c->Page)
            c->Page->Open = false;
    }
    m_canvases.clear();
    m_canvasIndex = 0;
    m_pages->Trim();
}

void TqzPrinter::Reset() {
    if (m_printing)
        throw EPrinterError(QStringLiteral("Can't reset printer while printing in progress."));
    // The canvases go before the pages because their painters draw into them.
    CloseCanvases();
    m_pages->Clear(SwapPages, SwapPath);
    m_currentPage = -1;
}

void TqzPrinter::BeginDoc() {
    Reset();
    m_printing = true;
    m_aborted = false;
    // The resolution is read before NewPage, which sizes the first page by it. OnBeginDoc runs
    // between the two, so it can still change the page settings, but there is no canvas yet and
    // Canvas() raises.
    UpdatePixelsPerInch();
    DoBeginDoc();
    NewPage();
}

int TqzPrinter::AddPage() {
    const TqzPageSettings* s = m_pageSettings;
    // A QPainter needs a device with some extent, so very small measures are raised to one pixel.
    const QSize size(qMax(1, MMToPixH(s->PaperWidth())), qMax(1, MMToPixV(s->PaperHeight())));
    auto page = std::make_unique<TqzPage>(m_pages.get(), size, m_ppiX, m_ppiY);
    page->Orientation = s->Orientation();
    page->Background = m_background;
    // Set before Add, which may trim the memory list at once; an unmarked page could be swapped
    // out before its painter starts.
    page->Open = true;
    TqzPage* added = m_pages->Add(std::move(page));

    auto canvas = std::make_unique<TOpenCanvas>();
    canvas->Page = added;
    canvas->Painter = std::make_unique<QPainter>(&added->Metafile());
    ApplyFont(*canvas->Painter);
    canvas->Painter->setPen(Pen);
    canvas->Painter->setBrush(Brush);
    // The first thing recorded on a page is a rectangle of its full size, filled with Brush and
    // outlined with Pen.
    canvas->Painter->drawRect(0, 0, size.width(), size.height());
    m_canvases.push_back(std::move(canvas));
    return m_pages->Count() - 1;
}

void TqzPrinter::NewPage() {
    // The document is closed before ::Abort, so m_printing is off by then and the guard in Print
    // doesn't end it a second time.
    if (m_aborted) {
        EndDoc();
        ::Abort();
    }
    // Closes the side pages too; after this only the new page can be drawn on.
    CloseCanvases();
    m_currentPage = AddPage();
    m_canvasIndex = 0;
    DoNewPage();
}

int TqzPrinter::AddSidePage() {
    // Makes the new page current but leaves m_canvasIndex alone: Canvas() goes on giving the
    // earlier page until SetCanvasIndex is called with the index answered here. That is a place
    // among the open canvases, not a page number.
    m_currentPage = AddPage();
    return NumOpenPages() - 1;
}

void TqzPrinter::EndDoc() {
    // The canvases close before OnEndDoc, so its handler finds finished pages; m_printing is still
    // set while it runs.
    CloseCanvases();
    DoEndDoc();
    m_printing = false;
}

void TqzPrinter::Print() {
    if (!OnPrint)
        throw EPrinterError(QStringLiteral("OnPrint method not assigned."));
    BeginDoc();
    // Ends the document when OnPrint returns or raises. If the handler has already called EndDoc,
    // m_printing is off and nothing more happens.
    struct TEnd {
        TqzPrinter* p;
        ~TEnd() {
            if (p->m_printing) {
                // An exception must not leave a destructor, least of all while another one is on
                // its way out, so it is dropped here.
                try {
                    p->EndDoc();
                } catch (...) {
                }
            }
        }
    } end{this};
    OnPrint(this);
}

// ---- output

std::unique_ptr<TqzMetafile> TqzPrinter::PreparePage(const TqzRenderSender& sender, int page) {
    if (page < 1 || page > NumberOfPages())
        throw EPrinterError(OutOfBounds);
    // Pages are counted from 1 here and from 0 in m_currentPage. Setting it lets the header and
    // footer handlers ask for this page's title.
    m_currentPage = page - 1;
    TqzPage* stored = m_pages->Items(page - 1);
    const QSize size(qMax(1, MMToPixH(stored->PaperWidth())),
                     qMax(1, MMToPixV(stored->PaperHeight())));
    auto rendition = std::make_unique<TqzMetafile>(size, m_ppiX, m_ppiY);

    auto canvas = std::make_unique<TOpenCanvas>();
    canvas->Rendition = rendition.get();
    canvas->Painter = std::make_unique<QPainter>(rendition.get());
    QPainter& painter = *canvas->Painter;
    if (PrintBackground && !stored->Background.isEmpty() &&
        QFileInfo(stored->Background).isFile()) {
        // Only JPEG is read, whatever the file's extension; a picture that cannot be decoded is
        // left out without an error.
        QImageReader reader(stored->Background, "jpeg");
        const QImage picture = reader.read();
        if (!picture.isNull())
            painter.drawImage(QRect(QPoint(0, 0), size), picture);
    }
    ApplyFont(painter);
    painter.setPen(Pen);
    painter.setBrush(Brush);
    {
        TEMFParser player(&painter);
        // The painter belongs to the rendition and the stored record is only played, so a page can
        // be prepared any number of times.
        player.LoadMetaFile(stored->Metafile());
        player.OnParseText = [this](TEMFParser*, QString& text) { DoParseText(text); };
        player.Execute();
    }

    // The rendition joins the open canvases only for the objects and handlers below, so their
    // calls of Canvas() draw on it and not on a page still being recorded.
    const int previousIndex = m_canvasIndex;
    m_canvases.push_back(std::move(canvas));
    m_canvasIndex = NumOpenPages() - 1;
    // Runs on success and on an exception alike: it ends the painter before the caller receives
    // the metafile and gives the former canvas its place back.
    struct TFinish {
        TqzPrinter* p;
        int previous;
        ~TFinish() {
            p->m_printingHeaderAndFooter = false;
            p->m_canvases.back()->Painter->end();
            p->m_canvases.pop_back();
            p->m_canvasIndex = previous;
        }
    } finish{this, previousIndex};
    m_printingHeaderAndFooter = true;
    // Later drawing covers earlier: objects lie over the page, the header over the objects and the
    // footer on top.
    for (int i = 0; i < stored->SpecialPageObjectsCount(); ++i)
        stored->SpecialPageObject(i)->Print(sender, *this, painter);
    DoPrintHeader();
    DoPrintFooter();
    return rendition;
}

void TqzPrinter::PrintPage(const TqzRenderSender& sender, QPainter& canvas, int page, int offsetX,
                           int offsetY, double converterX, double converterY, bool rotate) {
    // After an abort nothing is drawn and no error is raised, not even for a wrong page number.
    if (m_aborted)
        return;
    if (page < 1 || page > NumberOfPages())
        throw EPrinterError(OutOfBounds);
    TqzPage* stored = m_pages->Items(page - 1);
    // A page that gets nothing added in a rendition (no objects, header, footer or background)
    // is played straight from its record: the same drawing, one replay less.
    const bool plain = stored->SpecialPageObjectsCount() == 0 && !OnPrintHeader && !OnPrintFooter &&
                       !(PrintBackground && !stored->Background.isEmpty());
    std::unique_ptr<TqzMetafile> rendition;
    if (!plain)
        rendition = PreparePage(sender, page);
    else
        m_currentPage = page - 1;
    // Metafile() may have to load the page from the swap file. The reference avoids a copy, and
    // rendition stays alive until the replay is over.
    const TqzMetafile& source = plain ? stored->Metafile() : *rendition;

    // The caller's painter gets its state back even when the replay raises.
    canvas.save();
    struct TRestore {
        QPainter& c;
        ~TRestore() { c.restore(); }
    } restore{canvas};
    // A job has one orientation, so a page that differs is turned to fit its sheets. For a
    // landscape A4 page on a 600 dpi canvas h is 4961: its top left corner goes to (4961, 0) and
    // its bottom left corner to (0, 0).
    if (rotate && stored->Orientation != m_pageSettings->Orientation()) {
        // A quarter turn: (x, y) lands on (H - y, x), H the page's height on the canvas.
        const double h = MMToPixV(stored->PaperHeight()) * converterY;
        canvas.setWorldTransform(QTransform(0, 1, -1, 0, h, 0), true);
    }
    TEMFParser player(&canvas);
    player.LoadMetaFile(source);
    player.ConverterX = converterX;
    player.ConverterY = converterY;
    player.OffsetX = offsetX;
    player.OffsetY = offsetY;
    // In a rendition the texts have already been through the handler; asking again would parse its
    // answers.
    if (plain)
        player.OnParseText = [this](TEMFParser*, QString& text) { DoParseText(text); };
    player.Execute();
}

int TqzPrinter::GetPaperAttributes() {
    // Looks for the printer's first paper close to the upright page size and notes its number,
    // name and exact measures; otherwise it notes a custom paper, number 256. The answer is the
    // number of papers, whether one matched or not.
    const std::vector<TqzPaper> papers =
        m_printersInstalled ? m_backEnd->Papers() : std::vector<TqzPaper>();
    for (const TqzPaper& paper : papers) {
        if (Near(paper.Width, m_pageSettings->PageWidth()) &&
            Near(paper.Height, m_pageSettings->PageHeight())) {
            WinPaperSize = paper.Number;
            WinPaperName = paper.Name;
            WinPaperMetric = QPoint(paper.Width, paper.Height);
            return int(papers.size());
        }
    }
    WinPaperSize = 256;
    WinPaperName = QStringLiteral("Custom size");
    WinPaperMetric = QPoint(m_pageSettings->PageWidth(), m_pageSettings->PageHeight());
    return int(papers.size());
}

TPaperSize TqzPrinter::GetPaperSize() const {
    for (int i = psA4; i <= psCustom; ++i) {
        // The first table entry close to the page wins; with none near, the size named in the
        // settings is answered.
        const TPaperInfo& info = PaperInfo(TPaperSize(i));
        if (Near(info.Width, m_pageSettings->PageWidth()) &&
            Near(info.Height, m_pageSettings->PageHeight()))
            return TPaperSize(i);
    }
    return m_pageSettings->PageSize();
}

QString TqzPrinter::GetPaperName(int number) const {
    // Without a printer the number is ignored and the name of the settings' own paper is answered.
    if (!m_printersInstalled)
        return QString::fromUtf8(PaperInfo(m_pageSettings->PageSize()).Name);
    for (const TqzPaper& paper : m_backEnd->Papers())
        if (paper.Number == number)
            return paper.Name;
    // Whole millimetres, cut off and not rounded: 2159 x 2794 reads "215 X 279 mm".
    if (number == 256)
        return QStringLiteral("%1 X %2 mm")
            .arg(m_pageSettings->PageWidth() / 10)
            .arg(m_pageSettings->PageHeight() / 10);
    return QStringLiteral("Unknown paper size (%1)").arg(number);
}

QPoint TqzPrinter::GetPaperMetrics(int number) const {
    if (!m_printersInstalled)
        return QPoint(m_pageSettings->PageWidth(), m_pageSettings->PageHeight());
    for (const TqzPaper& paper : m_backEnd->Papers())
        if (paper.Number == number)
            return QPoint(paper.Width, paper.Height);
    throw EPrinterError(QStringLiteral("GetPaperMetrics: Unsupported paper size (%1)").arg(number));
}

bool TqzPrinter::PaperSizeSupported(int number) const {
    for (const TqzPaper& paper : m_backEnd->Papers())
        if (paper.Number == number)
            return true;
    return false;
}

void TqzPrinter::SetPageSettingsFromPaperSize(int number) {
    // A paper close to a table entry takes that entry's exact measures: 2160 x 2790 becomes Letter
    // with 2159 x 2794.
    const QPoint metrics = GetPaperMetrics(number);
    for (int i = psA4; i <= psCustom; ++i) {
        const TPaperInfo& info = PaperInfo(TPaperSize(i));
        if (Near(info.Width, metrics.x()) && Near(info.Height, metrics.y())) {
            m_pageSettings->SetPageSize(TPaperSize(i));
            return;
        }
    }
    // Set before the measures, since leaving a named paper for psCustom keeps that paper's width
    // and height until they are replaced.
    m_pageSettings->SetPageSize(psCustom);
    m_pageSettings->SetPageWidth(metrics.x());
    m_pageSettings->SetPageHeight(metrics.y());
}

QRect TqzPrinter::GetOffset() const {
    if (!m_printersInstalled)
        return QRect(QPoint(0, 0),
                     QPoint(m_pageSettings->PaperWidth(), m_pageSettings->PaperHeight()));
    const QMargins edges = m_backEnd->PhysicalOffsets();
    // The rectangle only carries four edge widths in tenths of a millimetre: read left, top, right
    // and bottom from it, as its width() and height() mean nothing here.
    return QRect(QPoint(PixToMMH(edges.left()), PixToMMV(edges.top())),
                 QPoint(PixToMMH(edges.right()), PixToMMV(edges.bottom())));
}

std::vector<TqzPrinterOption> TqzPrinter::PrinterOptions() const {
    std::vector<TqzPrinterOption> options;
    if (!m_printersInstalled)
        return options;
    TqzPrinterOption paper{QStringLiteral("PageSize"), QStringLiteral("Paper size"), {}, {}, 0};
    const QSize current(m_pageSettings->PageWidth(), m_pageSettings->PageHeight());
    for (const TqzPaper& p : m_backEnd->Papers()) {
        // The size of the list before the name is added is the index the name will get: with A5
        // listed first and A4 second, an A4 page gives 1. With no match the first choice stays
        // marked.
        if (Near(p.Width, current.width()) && Near(p.Height, current.height()))
            paper.Current = int(paper.Choices.size());
        paper.Choices << p.Name;
        paper.ChoiceTexts << p.Name;
    }
    if (!paper.Choices.isEmpty())
        options.push_back(paper);
    if (m_backEnd->DuplexSupported())
        options.push_back({QStringLiteral("Duplex"),
                           QStringLiteral("Two-sided"),
                           {QStringLiteral("None"), QStringLiteral("DuplexNoTumble")},
                           {QStringLiteral("Off"), QStringLiteral("On")},
                           Duplex ? 1 : 0});
    for (const TqzPrinterOption& own : m_backEnd->Options())
        options.push_back(own);
    return options;
}

void TqzPrinter::SetPrinterOptions(const QMap<QString, QString>& choices) {
    if (!m_printersInstalled)
        return;
    // QMap goes through its keys in sorted order, so "Duplex" is applied before "PageSize"; when
    // an unknown paper raises, the choices ahead of it are already in force.
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        if (it.key() == QLatin1String("PageSize")) {
            const std::vector<TqzPaper> papers = m_backEnd->Papers();
            const auto paper = std::find_if(papers.begin(), papers.end(), [&](const TqzPaper& p) {
                return p.Name == it.value();
            });
            if (paper == papers.end())
                throw EPrinterError(
                    QStringLiteral("The printer has no paper named %1").arg(it.value()));
            SetPageSettingsFromPaperSize(paper->Number);
        } else if (it.key() == QLatin1String("Duplex")) {
            // Every value but "None" turns two-sided printing on.
            Duplex = it.value() != QLatin1String("None");
        } else {
            m_backEnd->SetOption(it.key(), it.value());
        }
    }
    // One of the queue's own settings may have changed the printer's resolution.
    UpdatePixelsPerInch();
}

bool TqzPrinter::GetDuplexSupport() const {
    return m_printersInstalled && m_backEnd->DuplexSupported();
}

int TqzPrinter::GetMaxCopies() const {
    return m_printersInstalled ? m_backEnd->MaxCopies() : 0;
}

// ---- printing

void TqzPrinter::StartJob() {
    TqzJobSettings settings;
    settings.Title = Title;
    settings.Landscape = m_pageSettings->Orientation() == poLandscape;
    settings.Duplex = Duplex;
    // PrintDoc calls GetPaperAttributes beforehand so that this number matches the page settings.
    settings.PaperNumber = WinPaperSize;
    // Upright measures, with the orientation passed apart: the back-end turns the sheet, and
    // turned measures would be turned twice.
    settings.PaperWidth = m_pageSettings->PageWidth();
    settings.PaperHeight = m_pageSettings->PageHeight();
    m_jobCanvas = m_backEnd->BeginJob(settings);
    m_jobSheets = 0;
}

void TqzPrinter::NextSheet() {
    // Counts the sheets left behind in this job. With a limit of 2, five sheets go out as jobs of
    // 2, 2 and 1.
    ++m_jobSheets;
    if (MaxPagesInPrintJob > 0 && m_jobSheets >= MaxPagesInPrintJob) {
        // The next sheet opens the next job, so no job ends on an empty sheet.
        m_jobCanvas = nullptr;
        // The painter ends with its job, so m_jobCanvas is cleared first and set again by
        // StartJob.
        m_backEnd->EndJob();
        StartJob();
        return;
    }
    m_backEnd->NewSheet();
}

void TqzPrinter::PrintOnePage(int page) {
    PrintPage(TqzRenderSender{TqzRenderSender::rsPaper, nullptr}, *m_jobCanvas, page, m_jobOffsetX,
              m_jobOffsetY, m_jobConverterX, m_jobConverterY, true);
}

bool TqzPrinter::PageDone(int page) {
    // Lets waiting user input through between pages, which is how a cancel can arrive during the
    // loop. OnPageSentToPrinter is not called for the page at which it is noticed.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (m_aborted)
        return false;
    DoPageSentToPrinter(page);
    return true;
}

void TqzPrinter::PrintDoc() {
    // A job aborted earlier (a closed preview) does not end this one.
    m_aborted = false;
    // Paper gets no background pictures, and the setting stays off after the job.
    PrintBackground = false;
    QString set = PagesToPrint;
    if (set.isEmpty())
        set = QStringLiteral("1-%1").arg(NumberOfPages());
    else if (set == QLatin1String("C"))
        set = QString::number(CurrentPage());
    const TPagesToPrint pages(set);
    // A range past the document is refused before anything reaches the printer.
    for (const TPrintRange& r : pages.Ranges())
        if (r.ToPage >= r.FromPage && (r.FromPage < 1 || r.ToPage > NumberOfPages()))
            throw EPrinterError(QStringLiteral("Pages %1-%2 are not in the document (1-%3).")
                                    .arg(r.FromPage)
                                    .arg(r.ToPage)
                                    .arg(NumberOfPages()));
    GetPaperAttributes();
    const QSize dpi = m_backEnd->Resolution();
    // Scales from the resolution the pages are measured in to the printer's: from 96 to 600 dpi
    // the factor is 6.25.
    m_jobConverterX = double(dpi.width()) / m_ppiX;
    m_jobConverterY = double(dpi.height()) / m_ppiY;
    // The printer's origin lies inside its unprintable edge. Shifting by minus that edge, in
    // device pixels, puts the page's corner on the corner of the paper.
    m_jobOffsetX = -m_backEnd->PhysicalOffsets().left();
    m_jobOffsetY = -m_backEnd->PhysicalOffsets().top();

    StartJob();
    // Every job begun here is ended or aborted, whatever happens on the way.
    try {
        // Read once, since the events handled in PageDone could change the copies while the loops
        // run.
        const int copies = m_copies;
        const auto& ranges = pages.Ranges();
        // True while a page of this range, another copy or another range is still to come, so the
        // job doesn't end on an empty sheet. For "2-3,5" in one copy it is true after 2 and 3 and
        // false after 5.
        const auto sheetAfter = [&](int r, int q, const TPrintRange& range, size_t index) {
            return r < range.ToPage || q < copies || index + 1 < ranges.size();
        };
        if (Collate) {
            // Collated, the whole set repeats: pages 1-2 in two copies go out as 1, 2, 1, 2.
            for (int q = 1; q <= copies; ++q)
                for (size_t i = 0; i < ranges.size(); ++i) {
                    const TPrintRange& range = ranges[i];
                    for (int r = range.FromPage; r <= range.ToPage; ++r) {
                        PrintOnePage(r);
                        if (sheetAfter(r, q, range, i))
                            NextSheet();
                        // The next copy starts on a sheet of its own.
                        if (Duplex && r == range.ToPage && copies > 1 && (r % 2) == 1)
                            NextSheet();
                        // An abort is not an error: the job is dropped and PrintDoc returns
                        // normally, so a caller that needs to know has to look at the aborted
                        // state.
                        if (!PageDone(r)) {
                            m_jobCanvas = nullptr;
                            m_backEnd->AbortJob();
                            return;
                        }
                    }
                }
        } else {
            for (size_t i = 0; i < ranges.size(); ++i) {
                const TPrintRange& range = ranges[i];
                for (int r = range.FromPage; r <= range.ToPage; ++r)
                    for (int q = 1; q <= copies; ++q) {
                        if (Duplex && copies > 1) {
                            if ((r % 2) == 0)
                                continue; // went out as the back of the page before
                            PrintOnePage(r);
                            if (sheetAfter(r, q, range, i))
                                NextSheet();
                            if (r < range.ToPage) {
                                PrintOnePage(r + 1);
                                // No empty sheet after the last back side.
                                if (sheetAfter(r + 1, q, range, i))
                                    NextSheet();
                            }
                        } else {
                            // Here a page's copies follow one another: pages 1-2 in two copies go
                            // out as 1, 1, 2, 2.
                            PrintOnePage(r);
                            if (sheetAfter(r, q, range, i))
                                NextSheet();
                        }
                        if (!PageDone(r)) {
                            m_jobCanvas = nullptr;
                            m_backEnd->AbortJob();
                            return;
                        }
                    }
            }
        }
    } catch (...) {
        // The canvas belongs to the back-end and is gone after AbortJob. The exception goes on to
        // the caller, so the reason is not lost.
        m_jobCanvas = nullptr;
        m_backEnd->AbortJob();
        throw;
    }
    m_jobCanvas = nullptr;
    m_backEnd->EndJob();
}

// ---- dispatchers

void TqzPrinter::DoPageSentToPrinter(int pageNumber) {
    if (OnPageSentToPrinter)
        OnPageSentToPrinter(this, pageNumber);
}
void TqzPrinter::DoBeginDoc() {
    if (OnBeginDoc)
        OnBeginDoc(this);
}
void TqzPrinter::DoEndDoc() {
    if (OnEndDoc)
        OnEndDoc(this);
}
void TqzPrinter::DoNewPage() {
    if (OnNewPage)
        OnNewPage(this);
}
void TqzPrinter::DoParseText(QString& text) {
    // The handler changes the text in place; without one it is drawn as recorded.
    if (OnParseText)
        OnParseText(this, text);
}
void TqzPrinter::DoPrintHeader() {
    if (OnPrintHeader)
        OnPrintHeader(this);
}
void TqzPrinter::DoPrintFooter() {
    if (OnPrintFooter)
        OnPrintFooter(this);
}
