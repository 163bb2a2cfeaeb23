/*
 * Shows a print job page by page with zoom, rulers, grid and margin guides, and prints, exports or
 * mails it. Page number, zoom and guide settings live in the TqzPrintPreview the window refers to,
 * not in the window. A page change runs through Refresh: RenderPage stores the page as a metafile,
 * UpdateState sets buttons and status texts, and LayOut sizes the paint box and rulers. Painting
 * replays the stored metafile, so zooming and scrolling need LayOut but no new rendering. Keys,
 * wheel and mouse clicks end in the same methods as the toolbar buttons.
 */
#include "FPrintPreview.h"

#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "qzCtrls.h"
#include "qzPrintFromPreview.h"
#include "qzRuler.h"
#include "report/qzEMFParser.h"
#include "report/qzMetafile.h"
#include "report/qzPdfExport.h"
#include "report/qzPrinter.h"
#include "ui/ImageList.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Thickness in pixels of a visible ruler strip. It is also the left offset of the horizontal
// ruler, which starts beside the corner square.
constexpr int RulerDepth = 38;

int ScreenPpi(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // At least 1, so that a scale computed from it cannot become zero; 96 stands in when there is
    // no screen.
    return screen ? qMax(1, int(screen->logicalDotsPerInch())) : 96;
}

} // namespace

// The page as shown: the rendition stretched over a white sheet with a shadow.
class TPreviewPaintBox : public QWidget {
public:
    explicit TPreviewPaintBox(TPrintPreviewForm* form) : QWidget(), m_form(form) {
        setObjectName(QStringLiteral("PaintBox1"));
        // Without tracking, Qt reports moves only while a button is held, and the ruler hairs
        // would not follow a free mouse.
        setMouseTracking(true);
        // PaintPage fills the whole widget first, so Qt can leave out its own erasing of the
        // background.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_form->PaintPage(p);
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_form->ClickPage(event->position().toPoint(), event->button());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        // Box pixels can be passed on unchanged because LayOut gives both rulers the pixel length
        // of the drawn sheet.
        m_form->m_hRuler->SetHairPosition(pos.x());
        m_form->m_vRuler->SetHairPosition(pos.y());
    }

private:
    // A plain back pointer: the form owns the scroll box, which owns this widget, so the form
    // outlives it.
    TPrintPreviewForm* m_form;
};

// Widgets are built first, then the page is rendered and the settings are read, because
// UpdateState and LayOut use the buttons, rulers, status labels and paint box.
TPrintPreviewForm::TPrintPreviewForm(TqzPrintPreview* preview, QWidget* parent)
    : QDialog(parent), m_preview(preview) {
    setObjectName(QStringLiteral("PrintPreviewForm"));
    setMinimumSize(550, 450);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    layout->addWidget(toolBar);
    // With a slot, the click runs inside RunShowingErrors, so an error ends in a message. The slot
    // type fits methods without parameters; commands with a parameter, and buttons that act on
    // press, pass nullptr and are connected separately.
    auto button = [&](QToolButton*& b, const char* name, const QString& text, const QString& hint,
                      void (TPrintPreviewForm::*slot)()) {
        b = new QToolButton(toolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        if (slot)
            connect(b, &QToolButton::clicked, this,
                    [this, slot] { RunShowingErrors([&] { (this->*slot)(); }); });
        toolBar->addWidget(b);
    };
    auto tr = [](const char* text) { return TranslateText(QString::fromLatin1(text)); };
    button(bZoomIn, "bZoomIn", "+", tr("Zoom in") + " (+)", &TPrintPreviewForm::ZoomIn);
    button(bZoomOut, "bZoomOut", "-", tr("Zoom out") + " (-)", &TPrintPreviewForm::ZoomOut);
    button(bPageWidth, "bPageWidth", "↔", tr("Page width") + " (Ctrl+W)",
           &TPrintPreviewForm::PageWidth);
    button(bWholePage, "bWholePage", "▭", tr("Whole page") + " (Ctrl+H)",
           &TPrintPreviewForm::WholePage);
    toolBar->addSeparator();
    button(bFirst, "bFirst", "|◀", tr("First") + " (Home)", &TPrintPreviewForm::First);
    // These two act on the pressed signal further down. A click slot here as well would move two
    // pages for one click.
    button(bPrior, "bPrior", "◀", tr("Prior") + " (PageUp)", nullptr);
    button(bNext, "bNext", "▶", tr("Next") + " (PageDown)", nullptr);
    button(bLast, "bLast", "▶|", tr("Last") + " (End)", &TPrintPreviewForm::Last);
    toolBar->addSeparator();
    button(bRulers, "bRulers", "Ruler", tr("Hide ruler"), &TPrintPreviewForm::ToggleRulers);
    button(bGrid, "bGrid", "Grid", tr("Show grid"), &TPrintPreviewForm::ToggleGrid);
    button(bMargins, "bMargins", "Margins", tr("Show margins"), &TPrintPreviewForm::ToggleMargins);
    // A checkable button changes its state before clicked is sent, so ToggleGrid and ToggleMargins
    // read the new state from the button.
    for (QToolButton* b : {bRulers, bGrid, bMargins})
        b->setCheckable(true);
    toolBar->addSeparator();
    button(bPrint, "bPrint", tr("Print"), tr("Print") + " (Ctrl+P)",
           &TPrintPreviewForm::PrintCommand);
    button(bPdf, "bPdf", "PDF", tr("Export to PDF") + " (Ctrl+E)", nullptr);
    connect(bPdf, &QToolButton::clicked, this, [this] { RunShowingErrors([&] { PdfCommand(); }); });
    button(bJpg, "bJpg", "JPG", tr("Export to JPG"), nullptr);
    connect(bJpg, &QToolButton::clicked, this, [this] { RunShowingErrors([&] { JpgCommand(); }); });
    button(bEmail, "bEmail", "@", tr("Send by email"), nullptr);
    auto* popup = new QMenu(bEmail);
    popup->setObjectName(QStringLiteral("PopupEmail"));
    QAction* pdfMail = popup->addAction(tr("Attach as PDF"));
    pdfMail->setObjectName(QStringLiteral("mnuPDFEmail"));
    QAction* jpgMail = popup->addAction(tr("Attach as JPG"));
    jpgMail->setObjectName(QStringLiteral("mnuJPGEmail"));
    connect(pdfMail, &QAction::triggered, this,
            [this] { RunShowingErrors([&] { PdfCommand(true); }); });
    connect(jpgMail, &QAction::triggered, this,
            [this] { RunShowingErrors([&] { JpgCommand(true); }); });
    bEmail->setMenu(popup);
    // The main part of the button mails a PDF at once, while its arrow opens the menu with both
    // formats.
    bEmail->setPopupMode(QToolButton::MenuButtonPopup);
    connect(bEmail, &QToolButton::clicked, this,
            [this] { RunShowingErrors([&] { PdfCommand(true); }); });
    toolBar->addSeparator();
    button(bClose, "bClose", tr("Close"), tr("Close") + " (Esc)", nullptr);
    connect(bClose, &QToolButton::clicked, this, &QWidget::close);

    // Holding prior or next repeats: the first step after 500 ms, then every 100 ms.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Shortens the interval after the first tick; StartRepeat sets it back to 500 for the next
        // hold.
        m_timer->setInterval(100);
        QToolButton* b = m_direction == tdPgUp ? bPrior : bNext;
        // A disabled neighbour button marks an end of the document. Holding next on page 1 of 5
        // moves to 2 on the press, ticks go on to 3, 4 and 5, and the tick after that stops the
        // timer because bNext is disabled.
        if (!bPrior->isEnabled() || !bNext->isEnabled() || !b->isDown()) {
            StopRepeat();
            return;
        }
        m_direction == tdPgUp ? Prior() : Next();
    });
    connect(bPrior, &QToolButton::pressed, this, [this] {
        // The step comes before the timer starts, so a short press moves one page and the starting
        // page no longer counts as an end at the first tick.
        RunShowingErrors([&] { Prior(); });
        StartRepeat(tdPgUp);
    });
    connect(bNext, &QToolButton::pressed, this, [this] {
        RunShowingErrors([&] { Next(); });
        StartRepeat(tdPgDown);
    });
    for (QToolButton* b : {bPrior, bNext})
        connect(b, &QToolButton::released, this, &TPrintPreviewForm::StopRepeat);

    // The rulers on their panels: the horizontal one above with the units in its corner.
    m_hPanel = new TqzPanel(this);
    m_hPanel->BevelOuter = bvNone;
    m_hPanel->setFixedHeight(RulerDepth);
    layout->addWidget(m_hPanel);
    m_corner = new TqzPanel(m_hPanel);
    m_corner->BevelOuter = bvNone;
    m_corner->setGeometry(0, 0, RulerDepth, RulerDepth);
    m_corner->Caption = QStringLiteral("mm");
    m_hRuler = new TqzRuler(m_hPanel);
    m_hRuler->setObjectName(QStringLiteral("HRuler"));
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    layout->addLayout(middle, 1);
    m_vPanel = new TqzPanel(this);
    m_vPanel->BevelOuter = bvNone;
    m_vPanel->setFixedWidth(RulerDepth);
    middle->addWidget(m_vPanel);
    m_vRuler = new TqzRuler(m_vPanel);
    m_vRuler->setObjectName(QStringLiteral("VRuler"));
    m_vRuler->SetRulerType(rtVert);
    for (TqzRuler* r : {m_hRuler, m_vRuler}) {
        r->SetRulerStart(0);
        r->SetDrawPositionHair(true);
        r->SetHairColor(Qt::red);
    }
    // Starting ranges for A4 in millimetres; LayOut replaces them with the size of the actual
    // paper.
    m_hRuler->SetRulerEnd(210);
    m_vRuler->SetRulerEnd(297);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // Keeps a page smaller than the view in the corner where both rulers have their zero.
    m_scrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scrollBox->setBackgroundRole(QPalette::Dark);
    m_paintBox = new TPreviewPaintBox(this);
    // The paint box was created without a parent; the scroll area takes ownership of it here.
    m_scrollBox->setWidget(m_paintBox);
    m_scrollBox->setFocusPolicy(Qt::StrongFocus);
    middle->addWidget(m_scrollBox, 1);
    // Rulers follow the scrolled page.
    connect(m_scrollBox->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { LayOut(); });
    connect(m_scrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { LayOut(); });
    // Key preview: the window sees the keys before the scroll box does.
    m_scrollBox->installEventFilter(this);
    m_scrollBox->viewport()->installEventFilter(this);
    m_paintBox->installEventFilter(this);

    auto* status = new QStatusBar(this);
    layout->addWidget(status);
    // The page panel shows a page, the paper panel the printer's paper, each before its text.
    m_images = new TImageList(16, 16, this);
    m_images->AddSpec({"x-office-document", QColor(0x3465a4), "P"});
    m_images->AddSpec({"document-print", QColor(0x555753), "A"});
    const int widths[] = {130, 250, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QWidget(status);
        panel->setMinimumWidth(widths[i]);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(4);
        // Only the page and paper panels get an image, which is why StatusImage accepts just 0 and
        // 1.
        if (i < 2) {
            m_statusImage[i] = new QLabel(panel);
            m_statusImage[i]->setPixmap(m_images->Pixmap(i));
            row->addWidget(m_statusImage[i]);
        }
        m_status[i] = new QLabel(panel);
        row->addWidget(m_status[i], 1);
        // The last panel holds the colour legend and takes the width the other two leave over.
        status->addWidget(panel, i == 2 ? 1 : 0);
    }

    TqzPrinter& printer = m_preview->CheckedPrinter();
    setWindowTitle(tr("Preview") + QStringLiteral(" (") + printer.Title + QStringLiteral(")"));
    // Has to run before UpdateState, which reads the current page number that RenderPage sets.
    RenderPage();
    // Each new window starts with the whole page in view, whatever zoom mode the preview held
    // before.
    m_preview->Zoom = tzWholePage;
    m_hPanel->setVisible(true);
    bRulers->setChecked(m_preview->ShowRuler);
    // The panels are built in their visible state. When the setting is off it is switched on
    // first, so that the flip in ToggleRulers turns it off again and shrinks the strips on the
    // way.
    if (!m_preview->ShowRuler) {
        m_preview->ShowRuler = true;
        ToggleRulers();
    }
    // setChecked does not send clicked, so the toggle methods do not run and the stored settings
    // stay as they are.
    bGrid->setChecked(m_preview->ShowGrid);
    bMargins->setChecked(m_preview->ShowMargins);
    bEmail->setEnabled(m_preview->EmailEnabled);
    bPrint->setEnabled(printer.PrintersInstalled());
    UpdateState();
    TranslateForm(this);
}

TPrintPreviewForm::~TPrintPreviewForm() = default;

// Any other panel number gives a null pixmap.
QPixmap TPrintPreviewForm::StatusImage(int panel) const {
    return panel >= 0 && panel < 2 ? m_statusImage[panel]->pixmap() : QPixmap();
}

// Size in tenths of a millimetre, as the division by 10 for the rulers shows. Without a printer or
// pages it falls back to 2100 x 2970, which is A4.
QSize TPrintPreviewForm::PaperSize() const {
    TqzPrinter* printer = m_preview ? m_preview->Printer() : nullptr;
    if (!printer || printer->NumberOfPages() == 0)
        return QSize(2100, 2970);
    // Page numbers start at 1, the page list at 0.
    const TqzPage* page = printer->Pages().Items(m_preview->ClampedPage() - 1);
    return QSize(page->PaperWidth(), page->PaperHeight());
}

void TPrintPreviewForm::RenderPage() {
    // Dropped before anything else, so that an empty document or a failed rendering leaves a blank
    // sheet instead of the previous page.
    m_rendition.reset();
    TqzPrinter& printer = m_preview->CheckedPrinter();
    // Stores the clamped number back, so the rendering below and UpdateState afterwards work with
    // the same page.
    m_preview->SetCurrentPreviewPage(m_preview->ClampedPage());
    if (printer.NumberOfPages() == 0)
        return;
    printer.PrintBackground = true;
    m_rendition = printer.PreparePage(TqzRenderSender{TqzRenderSender::rsPrinter, nullptr},
                                      m_preview->CurrentPreviewPage());
}

// The enabled states set here are more than decoration: Prior, Next, the Home and End keys and the
// repeat timer use them as their limits. On page 1 of 1 all four buttons are off; on page 3 of 5
// all four are on.
void TPrintPreviewForm::UpdateState() {
    const int page = m_preview->CurrentPreviewPage();
    const int count = m_preview->CheckedPrinter().NumberOfPages();
    bFirst->setEnabled(page > 1);
    bPrior->setEnabled(page > 1);
    bNext->setEnabled(page < count);
    bLast->setEnabled(page < count);
    m_pageStr = TranslateText(QStringLiteral("Page")) + QLatin1Char(' ') + QString::number(page) +
                QLatin1Char(' ') + TranslateText(QStringLiteral("of")) + QLatin1Char(' ') +
                QString::number(count);
    m_status[0]->setText(m_pageStr);
    TqzPrinter& printer = m_preview->CheckedPrinter();
    printer.GetPaperAttributes();
    m_status[1]->setText(QStringLiteral("%1 (%2x%3)")
                             .arg(printer.WinPaperName)
                             .arg(printer.WinPaperMetric.x() / 10)
                             .arg(printer.WinPaperMetric.y() / 10));
    // The legend colours must match the pens in PaintPage: red for the printing area, green for
    // the margins, blue for header and footer.
    m_status[2]->setText(
        m_preview->ShowMargins
            ? QStringLiteral(
                  "<span style='color:red'>%1</span> <span style='color:green'>%2</span> "
                  "<span style='color:blue'>%3</span>")
                  .arg(TranslateText(QStringLiteral("Printing area")),
                       TranslateText(QStringLiteral("Margins")),
                       TranslateText(QStringLiteral("Header and footer")))
            : QString());
}

void TPrintPreviewForm::LayOut() {
    if (!m_preview)
        return;
    // This is the viewport size as if no scroll bars were shown. With the current size, a scroll
    // bar that appears would shrink a fitted page, vanish again and let the page grow back.
    const QSize client = m_scrollBox->maximumViewportSize();
    int percent = m_preview->ZoomPercent();
    const QSize size =
        PreviewPageSize(m_preview->Zoom, percent, client, PaperSize(), ScreenPpi(this));
    // ZoomIn and ZoomOut step from this stored value, so it is written back on each layout, after
    // PreviewPageSize has worked with it.
    m_preview->SetZoomPercent(percent);
    // The shadow and a margin beside the page.
    if (m_paintBox->size() != QSize(size.width() + 10, size.height()))
        m_paintBox->resize(size.width() + 10, size.height());
    // The lower zoom limit: a page 300 pixels high or less cannot shrink further. ZoomOut checks
    // this button state, so the limit also holds for the keyboard, wheel and right click.
    bZoomOut->setEnabled(size.height() > 300);
    const QSize paper = PaperSize();
    // Tenths of a millimetre become whole millimetres, rounded: 2159 gives 216.
    m_hRuler->SetRulerEnd(int(std::nearbyint(paper.width() / 10.0)));
    m_vRuler->SetRulerEnd(int(std::nearbyint(paper.height() / 10.0)));
    const int h = m_preview->ShowRuler ? RulerDepth : 5;
    // The ruler moves against the scroll value inside its panel: scrolled by 100 pixels it starts
    // at 38 - 100 = -62. Its length is the page width less 3, the same as the white sheet in
    // PaintPage.
    m_hRuler->setGeometry(RulerDepth - m_scrollBox->horizontalScrollBar()->value(), 0,
                          size.width() - 3, h);
    m_vRuler->setGeometry(0, -m_scrollBox->verticalScrollBar()->value(), h, size.height() - 3);
    m_paintBox->update();
}

void TPrintPreviewForm::PaintPage(QPainter& p) {
    const QSize box = m_paintBox->size();
    // Takes off the 10 pixels LayOut adds beside the page. A page 800 pixels wide has a box of 810
    // and a white sheet of 797, since 3 more pixels are kept for the shadow.
    const int w = box.width() - 10;
    const int h = box.height();
    p.fillRect(m_paintBox->rect(), palette().color(QPalette::Dark));
    // Same size as the sheet but moved by 3 pixels and painted first, so only a strip at the right
    // and bottom stays visible.
    if (m_preview && m_preview->DrawShadow)
        p.fillRect(QRect(3, 3, w - 3, h - 3), Qt::gray);
    const QRect page(0, 0, w - 3, h - 3);
    p.fillRect(page, Qt::white);
    if (m_rendition) {
        // Save and restore keep the clip, and whatever the player does to the painter, away from
        // the guide lines drawn afterwards.
        p.save();
        p.setClipRect(page);
        TEMFParser player(&p);
        player.LoadMetaFile(*m_rendition);
        // Stretches the metafile to the sheet: 797 pixels for a rendition 2000 wide gives a factor
        // of 0.3985. Both factors have to be set before Execute draws.
        player.ConverterX = double(page.width()) / m_rendition->width();
        player.ConverterY = double(page.height()) / m_rendition->height();
        player.Execute();
        p.restore();
    }
    if (!m_preview)
        return;
    if (bGrid->isChecked()) {
        // A pen of width 0 is cosmetic in Qt and stays one pixel wide under any scale.
        p.setPen(QPen(Qt::gray, 0));
        const int hUnit = m_hRuler->LongUnit();
        // Starts one unit in and stops before the end, so no line falls on the sheet's edges: a
        // unit of 10 and a length of 210 give lines at 10 to 200. The unit must be above zero or
        // the loop would not advance.
        for (int v = hUnit; v < m_hRuler->Scale().Length(); v += hUnit) {
            // The ruler is as long as the sheet, so its pixel position serves directly as the
            // sheet's x and the grid meets the ruler marks.
            const int x = m_hRuler->UnitToPix(v);
            p.drawLine(x, 0, x, page.height());
        }
        const int vUnit = m_vRuler->LongUnit();
        for (int v = vUnit; v < m_vRuler->Scale().Length(); v += vUnit) {
            const int y = m_vRuler->UnitToPix(v);
            p.drawLine(0, y, page.width(), y);
        }
    }
    if (bMargins->isChecked()) {
        TqzPrinter& printer = *m_preview->Printer();
        const TqzPageSettings* s = printer.PageSettings();
        const QSize paper = PaperSize();
        // Pixels per tenth of a millimetre; the lower bound of 1 prevents a division by zero. With
        // w = 840 and paper 2100 wide the factor is 0.4, so a left margin of 200 is drawn at x =
        // 80.
        const double rx = double(w) / qMax(1, paper.width());
        const double ry = double(h) / qMax(1, paper.height());
        const TqzMargins* m = s->Margins();
        auto vline = [&](int x) { p.drawLine(x, 0, x, page.height()); };
        auto hline = [&](int y) { p.drawLine(0, y, page.width(), y); };
        p.setPen(QPen(Qt::green, 0));
        vline(int(std::nearbyint(rx * m->Left())));
        // Measured back from the right edge and past the 3 shadow pixels: with the same numbers,
        // 840 - 80 - 3 = 757.
        vline(w - int(std::nearbyint(rx * m->Right())) - 3);
        hline(int(std::nearbyint(ry * m->Top())));
        hline(h - int(std::nearbyint(ry * m->Bottom())) - 3);
        p.setPen(QPen(Qt::blue, 0));
        hline(int(std::nearbyint(ry * m->HeaderFromEdge())));
        hline(h - int(std::nearbyint(ry * m->FooterFromEdge())) - 3);
        const QRect offset = printer.GetOffset();
        p.setPen(QPen(Qt::red, 0));
        // Only the left and top limits of the printing area are drawn.
        vline(int(std::nearbyint(rx * offset.left())));
        hline(int(std::nearbyint(ry * offset.top())));
    }
}

// The order matters: RenderPage settles the page number, UpdateState shows it, and LayOut uses the
// paper size of that page and asks for a repaint.
void TPrintPreviewForm::Refresh() {
    RenderPage();
    UpdateState();
    LayOut();
}

void TPrintPreviewForm::ZoomIn() {
    // Leaves a fitting mode first; otherwise LayOut would fit the page again and the new
    // percentage would have no effect.
    m_preview->Zoom = tzZoomPercent;
    m_preview->SetZoomPercent(ZoomInPercent(m_preview->ZoomPercent()));
    LayOut();
}

void TPrintPreviewForm::ZoomOut() {
    // Right click, wheel and the minus key call this without looking at the button, so the limit
    // is checked here.
    if (!bZoomOut->isEnabled())
        return;
    m_preview->Zoom = tzZoomPercent;
    m_preview->SetZoomPercent(ZoomOutPercent(m_preview->ZoomPercent()));
    LayOut();
}

void TPrintPreviewForm::PageWidth() {
    // Only the mode is set; LayOut works out the size, and does so again whenever the window is
    // resized.
    m_preview->Zoom = tzPageWidth;
    LayOut();
}

void TPrintPreviewForm::WholePage() {
    m_preview->Zoom = tzWholePage;
    LayOut();
}

void TPrintPreviewForm::GoToPage(int page) {
    // The number may be provisional: RenderPage replaces it with the clamped one before it is
    // used.
    m_preview->SetCurrentPreviewPage(page);
    Refresh();
}

// Depends on the button state from the last UpdateState, which keeps keys and repeat ticks from
// running past the first page.
void TPrintPreviewForm::Prior() {
    if (bPrior->isEnabled())
        GoToPage(m_preview->CurrentPreviewPage() - 1);
}

void TPrintPreviewForm::Next() {
    if (bNext->isEnabled())
        GoToPage(m_preview->CurrentPreviewPage() + 1);
}

void TPrintPreviewForm::Last() {
    GoToPage(m_preview->CheckedPrinter().NumberOfPages());
}

void TPrintPreviewForm::StartRepeat(TTimerDirection direction) {
    m_direction = direction;
    // start with an argument also resets the interval, which an earlier hold may have left at 100.
    m_timer->start(500);
}

void TPrintPreviewForm::StopRepeat() {
    m_timer->stop();
}

void TPrintPreviewForm::ToggleRulers() {
    // Flips the stored setting and makes the button follow it, the reverse of ToggleGrid and
    // ToggleMargins, which copy the button's state.
    m_preview->ShowRuler = !m_preview->ShowRuler;
    bRulers->setChecked(m_preview->ShowRuler);
    // Hidden rulers still leave a strip of 5 pixels around the page; LayOut uses the same two
    // depths.
    const int depth = m_preview->ShowRuler ? RulerDepth : 5;
    m_hPanel->setFixedHeight(depth);
    m_vPanel->setFixedWidth(depth);
    m_corner->setVisible(m_preview->ShowRuler);
    m_hRuler->setVisible(m_preview->ShowRuler);
    m_vRuler->setVisible(m_preview->ShowRuler);
    bRulers->setToolTip(TranslateText(m_preview->ShowRuler ? QStringLiteral("Hide ruler")
                                                           : QStringLiteral("Show ruler")));
    LayOut();
}

void TPrintPreviewForm::ToggleGrid() {
    m_preview->ShowGrid = bGrid->isChecked();
    bGrid->setToolTip(TranslateText(m_preview->ShowGrid ? QStringLiteral("Hide grid")
                                                        : QStringLiteral("Show grid")));
    // The grid is drawn over the page at paint time, so a repaint is enough and nothing is
    // rendered again.
    m_paintBox->update();
}

void TPrintPreviewForm::ToggleMargins() {
    m_preview->ShowMargins = bMargins->isChecked();
    bMargins->setToolTip(TranslateText(m_preview->ShowMargins ? QStringLiteral("Hide margins")
                                                              : QStringLiteral("Show margins")));
    // Needed for the colour legend in the status bar, which appears and disappears with the
    // margins.
    UpdateState();
    m_paintBox->update();
}

// The right button zooms out. The left button goes first to a special object under the pointer and
// zooms in when there is none.
void TPrintPreviewForm::ClickPage(QPoint point, Qt::MouseButton button) {
    if (button == Qt::RightButton) {
        ZoomOut();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    RunShowingErrors([&] {
        TqzPrinter& printer = m_preview->CheckedPrinter();
        const QSize paper = PaperSize();
        // Only the width carries the 10 extra pixels beside the page, so the height is used as it
        // is.
        const int w = qMax(1, m_paintBox->width() - 10);
        const int h = qMax(1, m_paintBox->height());
        // Converts box pixels to the units of PaperSize, tenths of a millimetre despite the
        // variable's name. With paper 2100 wide and w = 840, a click at x = 420 gives 1050.
        const QPoint mm(int(std::nearbyint(double(point.x()) * paper.width() / w)),
                        int(std::nearbyint(double(point.y()) * paper.height() / h)));
        if (printer.NumberOfPages() > 0) {
            TqzPage* page = printer.Pages().Items(m_preview->CurrentPreviewPage() - 1);
            for (int i = 0; i < page->SpecialPageObjectsCount(); ++i)
                if (page->SpecialPageObject(i)->Contains(mm)) {
                    page->SpecialPageObject(i)->Click();
                    // Renders again in case the click changed the document. The return leaves the
                    // lambda at once, so the first matching object gets the click, the zoom is
                    // skipped and the loop does not go on with a page that may be outdated.
                    Refresh();
                    return;
                }
        }
        ZoomIn();
    });
}

// Tells the owner's handler, if one is set, what was produced: the page range for a print job, the
// file for a PDF, the files one per line for JPG.
void TPrintPreviewForm::Report(TPrintType type, const QString& text) {
    if (m_preview && m_preview->OnPrint)
        m_preview->OnPrint(m_preview, type, text);
}

void TPrintPreviewForm::PrintCommand() {
    // Window events can arrive while PrintDoc runs, and this keeps a second print command from
    // starting inside the first.
    if (m_printing)
        return;
    TqzPrinter& printer = m_preview->CheckedPrinter();
    TPrintFromPreview dialog(printer, TPrintFromPreview::pkPrint, this);
    dialog.setWindowTitle(TranslateText(QStringLiteral("Print")));
    const bool ok = RunPrintDialog ? RunPrintDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    printer.SetCopies(dialog.Copies());
    printer.Collate = dialog.Collate();
    // Range 0 prints the whole document, expressed as an empty page list; 1 prints the page on
    // screen; anything else takes the text typed in the dialog.
    switch (dialog.PrintRange()) {
    case 0:
        printer.PagesToPrint.clear();
        break;
    case 1:
        printer.PagesToPrint = QString::number(m_preview->CurrentPreviewPage());
        break;
    default:
        printer.PagesToPrint = dialog.PagesText();
    }
    // Set after the dialog, so a cancelled dialog leaves the window free to close.
    m_printing = true;
    m_closeAfterPrint = false;
    // A destructor does the clean-up so that it also happens after the early return on abort and
    // when PrintDoc throws. Without it the window would refuse to close from then on.
    struct TDone {
        TPrintPreviewForm* form;
        ~TDone() {
            // Cleared before the close is queued, because closeEvent refuses while it is set. The
            // zero timer fires from the event loop, once PrintCommand has returned.
            form->m_printing = false;
            // A close asked for while printing happens now that the job has ended.
            if (form->m_closeAfterPrint)
                QTimer::singleShot(0, form, &QWidget::close);
        }
    } done{this};
    printer.PrintDoc();
    // An aborted job gets a warning and is not passed to Report, so the handler does not take it
    // for a finished one.
    if (printer.Aborted()) {
        ShowWarning(TranslateText(QStringLiteral(
            "Printing was aborted; the printer received only part of the document.")));
        return;
    }
    Report(ptPrint, printer.PagesToPrint);
}

// Runs the options dialog and then the file dialog; cancelling either one returns an empty string,
// which callers take as the end of the command.
QString TPrintPreviewForm::AskExportTarget(TPrintFromPreview& dialog, const QString& filter,
                                           const QString& suffix) {
    const bool ok = RunPrintDialog ? RunPrintDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return QString();
    const QString file =
        AskFileName ? AskFileName(dialog.windowTitle(), filter, suffix)
                    : QFileDialog::getSaveFileName(this, dialog.windowTitle(), QString(), filter);
    // The suffix is compared without case and added when missing: a.PDF stays as it is, while
    // report.v2 becomes report.v2.pdf.
    if (file.isEmpty() || file.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return file;
    return file + QLatin1Char('.') + suffix;
}

// The mail flag does not change the export, only the type passed to Report; sending is left to the
// handler.
void TPrintPreviewForm::PdfCommand(bool mail) {
    TqzPrinter& printer = m_preview->CheckedPrinter();
    TPrintFromPreview dialog(printer, TPrintFromPreview::pkPdf, this);
    const QString target =
        AskExportTarget(dialog, QStringLiteral("Adobe PDF (*.pdf)"), QStringLiteral("pdf"));
    if (target.isEmpty())
        return;
    TqzPdfExportOptions options = PdfOptionsFromPrinter(printer);
    options.PageOrientation = true;
    // An empty string stands for the whole document, as in PrintCommand.
    options.Pages = dialog.PrintRange() == 0   ? QString()
                    : dialog.PrintRange() == 1 ? QString::number(m_preview->CurrentPreviewPage())
                                               : dialog.PagesText();
    ExportPdf(printer, target, options);
    if (dialog.OpenDocument())
        OpenDocumentFile(target);
    Report(mail ? ptPdfMail : ptPdf, target);
}

void TPrintPreviewForm::JpgCommand(bool mail) {
    TqzPrinter& printer = m_preview->CheckedPrinter();
    TPrintFromPreview dialog(printer, TPrintFromPreview::pkJpg, this);
    const QString target =
        AskExportTarget(dialog, QStringLiteral("JPEG (*.jpg)"), QStringLiteral("jpg"));
    if (target.isEmpty())
        return;
    // For the current page the range is the letter C, and the page number itself goes to
    // ExportJpeg as a separate argument.
    const QString pages = dialog.PrintRange() == 0   ? QString()
                          : dialog.PrintRange() == 1 ? QStringLiteral("C")
                                                     : dialog.PagesText();
    const QStringList written = ExportJpeg(printer, target, pages, m_preview->CurrentPreviewPage());
    // The export can return several files and the first one is opened. The check for an empty list
    // is needed because first() requires an element.
    if (dialog.OpenDocument() && !written.isEmpty())
        OpenDocumentFile(written.first());
    Report(mail ? ptJpgMail : ptJpg, written.join(QLatin1Char('\n')));
}

void TPrintPreviewForm::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Control combinations not listed here fall through to the plain keys below, so Ctrl+Home acts
    // like Home.
    if (ctrl) {
        switch (event->key()) {
        case Qt::Key_E:
            RunShowingErrors([&] { PdfCommand(); });
            return;
        case Qt::Key_H:
            WholePage();
            return;
        case Qt::Key_W:
            PageWidth();
            return;
        case Qt::Key_P:
            // The shortcut bypasses the button, so the case of no installed printer has to be
            // checked again.
            if (bPrint->isEnabled())
                RunShowingErrors([&] { PrintCommand(); });
            return;
        }
    }
    QScrollBar* hs = m_scrollBox->horizontalScrollBar();
    QScrollBar* vs = m_scrollBox->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_PageUp:
        RunShowingErrors([&] { Prior(); });
        return;
    case Qt::Key_PageDown:
        RunShowingErrors([&] { Next(); });
        return;
    case Qt::Key_End:
        if (bLast->isEnabled())
            RunShowingErrors([&] { Last(); });
        return;
    case Qt::Key_Home:
        if (bFirst->isEnabled())
            RunShowingErrors([&] { First(); });
        return;
    case Qt::Key_Left:
        // Two single steps per key press; the scroll bar itself keeps the value within its range.
        hs->setValue(hs->value() - 2 * hs->singleStep());
        return;
    case Qt::Key_Right:
        hs->setValue(hs->value() + 2 * hs->singleStep());
        return;
    case Qt::Key_Up:
        vs->setValue(vs->value() - 2 * vs->singleStep());
        return;
    case Qt::Key_Down:
        vs->setValue(vs->value() + 2 * vs->singleStep());
        return;
    case Qt::Key_Plus:
        if (bZoomIn->isEnabled())
            ZoomIn();
        return;
    case Qt::Key_Minus:
        ZoomOut();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Receives the events of the scroll box, its viewport and the paint box. Returning true ends their
// handling there; otherwise the scroll area would react to the same arrow key or wheel turn a
// second time.
bool TPrintPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt reports 120 for one notch of a common wheel. Whole notches count: 240 gives 2 steps,
        // while 60 gives 0 and is swallowed without effect.
        const int steps = wheel->angleDelta().y() / 120;
        if (steps == 0)
            return true;
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One zoom step per notch, each starting from the percentage the step before has
            // stored.
            for (int i = 0; i < qAbs(steps); ++i)
                steps > 0 ? ZoomIn() : ZoomOut();
        } else {
            QScrollBar* vs = m_scrollBox->verticalScrollBar();
            // Turning the wheel away from the user gives positive steps and must lower the scroll
            // value to move up.
            vs->setValue(vs->value() - steps * 10 * vs->singleStep());
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPrintPreviewForm::closeEvent(QCloseEvent* event) {
    if (m_printing) {
        // The job runs inside this window's print command: the window stays until it ends,
        // whichever way, so nothing reaches the printer half-done without a word.
        event->ignore();
        // A further close request during the same job is refused without asking again.
        if (m_closeAfterPrint)
            return;
        // Set before the question, whose event loop could deliver another close request. It stays
        // set whatever the answer: with No the job finishes first, with Yes it is aborted, and in
        // both cases the window closes afterwards.
        m_closeAfterPrint = true;
        if (Interaction().Ask(
                TDialogKind::Question, TranslateText(QStringLiteral("Question")),
                TranslateText(QStringLiteral("The report is being printed. Abort printing?")),
                TDialogButtons::YesNo, mrNo) == mrYes)
            m_preview->CheckedPrinter().Abort();
        return;
    }
    QDialog::closeEvent(event);
}

void TPrintPreviewForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The fitting zoom modes depend on the view size, so the page is measured again.
    LayOut();
}

void TPrintPreviewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Adds the maximized flag to the present state instead of replacing the other flags.
    if (m_preview && m_preview->Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    LayOut();
    // With the focus on the scroll box, keys reach the event filter rather than a toolbar button.
    m_scrollBox->setFocus();
}

void InstallPrintPreviewWindow() {
    // A modal window lives on the stack until exec returns. A modeless one must outlive this call,
    // so it is created on the heap and deletes itself when closed. Both work on the caller's
    // preview object, not on a copy.
    SetPreviewWindowFactory([](TqzPrintPreview& preview, bool modal) {
        if (modal) {
            TPrintPreviewForm form(&preview);
            form.exec();
            return;
        }
        auto* form = new TPrintPreviewForm(&preview);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    });
}
