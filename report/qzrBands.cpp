/*
 * Lays out a report page as a tree of bands and printables and prints it record by record.
 * TqzrPage::Prepare sorts and arranges the tree, and Check and Print work on the lists it builds,
 * so it has to run first. Print then walks the bands: looping bands step their dataset, call the
 * script events and print their controls. They all share the page's vertical position, which each
 * band moves down by its advance height. When something does not fit, TqzrPage::NewPage closes the
 * sheet with the repeating footers and opens the next with the repeating headers. Measures are in
 * tenths of a millimetre, with screen pixels kept as a second copy.
 */
#include "qzrBands.h"

#include "core/qzLog.h"
#include "qzrText.h"
#include "stream/qzClassRegistry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) {
    return int(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

// Falls back to 96 when there is no GUI application or no screen, as in a console process. The
// lower bound of 1 keeps the division in ScreenPixToMM defined.
int ScreenPPI() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen())
            return qMax(1, int(screen->logicalDotsPerInch()));
    return 96;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// 254 tenths of a millimetre make one inch. At 96 dpi 400 becomes 151 pixels.
int MMToScreenPix(int value) {
    return RoundEven(value / 254.0 * ScreenPPI());
}

// Not an exact inverse of MMToScreenPix: at 96 dpi 10 becomes 4 pixels, and 4 pixels come back as
// 11.
int ScreenPixToMM(int value) {
    return RoundEven(double(value) / ScreenPPI() * 254);
}

QFont TqzrFont::ToQFont() const {
    QFont font(m_name);
    // Qt rejects point sizes of zero or less, so the smallest size handed over is 1.
    font.setPointSize(qMax(1, m_size));
    return font;
}

// ---------------------------------------------------------------- the printable base

TqzrPrintable::TqzrPrintable(QObject* owner) : TComponent(owner), m_font(new TqzrFont(this)) {
    SetMMHeight(400);
}

// The millimetre value is taken exactly and the pixel twin follows from it, whether or not the
// component is loading.
void TqzrPrintable::SetMM(int& mm, int& pixel, int value) {
    mm = value;
    pixel = MMToScreenPix(value);
}

// During loading the millimetres stay untouched, so a value already read is not replaced by one
// rounded through pixels (10 would turn into 11 at 96 dpi).
void TqzrPrintable::SetPixel(int& pixel, int& mm, int value) {
    // Only a changed pixel value moves the MM twin: the MM values are the ones printed.
    if (!IsLoading() && pixel != value)
        mm = ScreenPixToMM(value);
    pixel = value;
}

// Only a band takes the printable into its child list. Any other parent is just remembered, and
// GetBand climbs through it when it is itself a printable.
void TqzrPrintable::SetParentComponent(TComponent* parent) {
    m_parent = parent;
    if (auto* band = qobject_cast<TqzrCustomBand*>(parent))
        band->AddChild(this);
}

// Climbs the parent components, passing through printables that hold other printables, up to the
// nearest band. Raises when the chain ends or meets another kind of parent first.
TqzrCustomBand* TqzrPrintable::GetBand() const {
    for (QObject* p = m_parent; p;) {
        if (auto* band = qobject_cast<TqzrCustomBand*>(p))
            return band;
        auto* printable = qobject_cast<TqzrPrintable*>(p);
        p = printable ? printable->ParentComponent() : nullptr;
    }
    throw EReportError(QStringLiteral("Control %1 is not on a band.").arg(Name()));
}

TqzrPage* TqzrPrintable::GetPage() const {
    return GetBand()->GetPage();
}

// The lowest position a printable may reach, measured from the top of the paper, with room kept
// for the repeating footers. A printable height of 2770, a top margin of 100 and footers of 150
// give 2720.
int TqzrPrintable::MaxY() const {
    TqzrPage* page = GetPage();
    const TqzPageSettings* s = page->Printer().PageSettings();
    return s->PrintableHeight() + s->Margins()->Top() - page->FootersHeight();
}

// An empty name returns before GetPage is called, so a control without a handler does not raise
// here when it is on no page.
void TqzrPrintable::RunScriptEvent(const QString& procName) {
    if (procName.isEmpty())
        return;
    if (TqzrReport* report = GetPage()->Report())
        report->RunScriptProcedure(procName, this);
}

// Finds the side page that holds the left edge, makes it the printer's canvas and returns the
// position within it. With paper 2100 wide, a margin of 100 and a left of 2300, the edge lies at
// 2400: side page 1, position 300.
int TqzrPrintable::CheckSidePage(int ofsX) const {
    TqzPrinter& printer = GetPage()->Printer();
    const TqzPageSettings* s = printer.PageSettings();
    const int paperWidth = qMax(1, s->PaperWidth());
    const int left = s->Margins()->Left() + m_mmLeft + ofsX;
    const int side = left / paperWidth;
    if (side != printer.CanvasIndex())
        printer.SetCanvasIndex(side);
    return left - side * paperWidth;
}

// Although const, this can switch the printer's canvas through CheckSidePage. The top is relative
// to the page's current vertical position, so the result holds only until that position moves.
QRect TqzrPrintable::PrintRect(int ofsX, int ofsY) const {
    TqzPrinter& printer = GetPage()->Printer();
    const int x = CheckSidePage(ofsX);
    const int y = GetPage()->YPos() + ofsY + m_mmTop;
    return QRect(printer.MMToPixH(x), printer.MMToPixV(y), printer.MMToPixH(m_mmWidth),
                 printer.MMToPixV(m_mmHeight));
}

// ---------------------------------------------------------------- bands

TqzrCustomBand::TqzrCustomBand(QObject* owner) : TComponent(owner) {}

// Follows the same rule as TqzrPrintable::SetPixel: the millimetres change only for a new pixel
// value set outside loading.
void TqzrCustomBand::SetHeight(int value) {
    if (!IsLoading() && m_height != value)
        m_mmHeight = ScreenPixToMM(value);
    m_height = value;
}

void TqzrCustomBand::SetMMHeight(int value) {
    m_mmHeight = value;
    m_height = MMToScreenPix(value);
}

// A band joins the list of its parent band or page. Under any other parent, such as a printable
// used as a frame, it is only remembered, and GetPage still finds the way up.
void TqzrCustomBand::SetParentComponent(TComponent* parent) {
    m_parent = parent;
    if (auto* band = qobject_cast<TqzrCustomBand*>(parent))
        band->AddChild(this);
    else if (auto* page = qobject_cast<TqzrPage*>(parent))
        page->AddBand(this);
}

void TqzrCustomBand::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TComponent* child : m_children)
        proc(child);
}

// A band whose parent is not a band has level 1, and each enclosing band adds one.
int TqzrCustomBand::Level() const {
    auto* band = qobject_cast<TqzrCustomBand*>(m_parent);
    return band ? band->Level() + 1 : 1;
}

// Bands and printables may alternate on the way up. Raises when the chain ends before a page is
// found.
TqzrPage* TqzrCustomBand::GetPage() const {
    for (QObject* p = m_parent; p;) {
        if (auto* page = qobject_cast<TqzrPage*>(p))
            return page;
        if (auto* band = qobject_cast<TqzrCustomBand*>(p))
            p = band->ParentComponent();
        else if (auto* printable = qobject_cast<TqzrPrintable*>(p)) // a band in a frame
            p = printable->ParentComponent();
        else
            p = nullptr;
    }
    throw EReportError(Name() + QStringLiteral(" is not on a page."));
}

// Rebuilds m_controls from the children and decides the band's kind. One child band is enough to
// make it a container, and printables lying directly on a container are then left out. So
// m_controls holds either bands alone or printables alone, and the static casts in the other
// methods depend on that.
void TqzrCustomBand::Arrange() {
    m_controls.clear();
    m_header = m_footer = nullptr;
    m_subBands = std::any_of(m_children.begin(), m_children.end(), [](TComponent* c) {
        return qobject_cast<TqzrCustomBand*>(c) != nullptr;
    });
    if (!m_subBands) {
        QList<TqzrPrintable*> printables;
        for (TComponent* c : m_children)
            if (auto* p = qobject_cast<TqzrPrintable*>(c))
                printables.append(p);
        const TSortOrder order = m_sort;
        // The sort is stable: printables at the same position keep their order in the child list.
        std::stable_sort(
            printables.begin(), printables.end(), [order](TqzrPrintable* a, TqzrPrintable* b) {
                if (order == soLeftTop)
                    return a->Left() != b->Left() ? a->Left() < b->Left() : a->Top() < b->Top();
                return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
            });
        for (TqzrPrintable* p : printables)
            m_controls.append(p);
        return;
    }
    QList<TqzrCustomBand*> bands;
    for (TComponent* c : m_children)
        if (auto* b = qobject_cast<TqzrCustomBand*>(c))
            bands.append(b);
    std::stable_sort(bands.begin(), bands.end(),
                     [](TqzrCustomBand* a, TqzrCustomBand* b) { return a->Top() < b->Top(); });
    // Header and footer are kept apart from m_controls because PrintControls prints them before
    // and after the other bands, wherever they were placed. A second one of either kind ends the
    // operation with an error.
    for (TqzrCustomBand* band : bands) {
        band->Arrange();
        if (band->BandType() == btHeader) {
            if (m_header)
                ReportError(QStringLiteral("Več headerjev na enem bandu."), true);
            m_header = band;
        } else if (band->BandType() == btFooter) {
            if (m_footer)
                ReportError(QStringLiteral("Več footerjev na enem bandu."), true);
            m_footer = band;
        } else {
            m_controls.append(band);
        }
    }
}

// Verifies the pairing of group bands in both directions: a group base needs a group of the same
// dataset somewhere below it, and a group needs a base of the same dataset above it. Uses the
// lists filled by Arrange.
void TqzrCustomBand::Check() {
    // A lambda cannot name itself, so it receives itself as the first argument in order to search
    // nested bands.
    auto findGroup = [this](auto&& self, const TqzrCustomBand* band) -> bool {
        for (TComponent* c : band->m_controls) {
            auto* child = qobject_cast<TqzrCustomBand*>(c);
            if (!child)
                continue;
            if (child->BandType() == btGroup && SameName(child->Dataset(), m_dataset))
                return true;
            if (child->SubBands() && self(self, child))
                return true;
        }
        return false;
    };
    if (m_bandType == btGroupBase) {
        if (!m_subBands)
            ReportError(QStringLiteral("Band %1 is GroupBase band. You can't put controls on "
                                       "GroupBase band.")
                            .arg(Name()),
                        true);
        else if (!findGroup(findGroup, this))
            ReportError(QStringLiteral("Band %1 is GroupBase band. You must put Group band on "
                                       "GroupBase band.")
                            .arg(Name()),
                        true);
    }
    // Climbs through directly nested bands and stops at the first matching base or at the first
    // parent that is not a band.
    if (m_bandType == btGroup) {
        bool found = false;
        for (auto* p = qobject_cast<TqzrCustomBand*>(m_parent); p && !found;
             p = qobject_cast<TqzrCustomBand*>(p->ParentComponent()))
            found = p->BandType() == btGroupBase && SameName(p->Dataset(), m_dataset);
        if (!found)
            ReportError(QStringLiteral("Band %1 is Group band. You must put Group band on "
                                       "GroupBase band.")
                            .arg(Name()),
                        true);
    }
    if (m_subBands)
        for (TComponent* c : m_controls)
            static_cast<TqzrCustomBand*>(c)->Check();
}

// Resets the state of one run before going down the tree. CheckPageBreak relies on the printed
// count starting at zero, and PrintRows asks for the first label again after this.
void TqzrCustomBand::Prepare() {
    m_printedCount = 0;
    m_firstLabelQuestionAsked = false;
    if (!m_subBands) {
        for (TComponent* c : m_controls)
            static_cast<TqzrPrintable*>(c)->Prepare();
        return;
    }
    if (m_header)
        m_header->Prepare();
    for (TComponent* c : m_controls)
        static_cast<TqzrCustomBand*>(c)->Prepare();
    if (m_footer)
        m_footer->Prepare();
}

// A printable is listed once, so it gets one RecordStep for each record however often it
// registers.
void TqzrCustomBand::AddNotify(TqzrPrintable* printable) {
    if (!m_notifyList.contains(printable))
        m_notifyList.append(printable);
}

// Sub-bands are asked first, so the innermost band of the dataset takes the printable. For a group
// inside a group base of the same dataset that is the group, the band that actually steps the
// records.
bool TqzrCustomBand::RegisterRecordStep(TqzrPrintable* printable, const QString& datasetName) {
    if (m_subBands)
        for (TComponent* c : m_controls)
            if (static_cast<TqzrCustomBand*>(c)->RegisterRecordStep(printable, datasetName))
                return true;
    if (!SameName(m_dataset, datasetName))
        return false;
    AddNotify(printable);
    return true;
}

void TqzrCustomBand::RunScriptEvent(const QString& procName) {
    if (procName.isEmpty())
        return;
    if (TqzrReport* report = GetPage()->Report())
        report->RunScriptProcedure(procName, this);
}

// A container starts with an advance of 0 because its sub-bands have already moved the page
// position themselves. Adding its own height would leave a gap.
void TqzrCustomBand::PrintWithEvents(int ofsX, int ofsY) {
    m_mmAdvanceHeight = m_subBands ? 0 : m_mmHeight;
    RunScriptEvent(m_onBeforePrint);
    PrintBand(ofsX, ofsY);
}

void TqzrCustomBand::DoPrinted() {
    RunScriptEvent(m_onPrinted);
}

// A container's own height does not count, only the sum of the bands in m_controls: two of 50 and
// 80 give 130.
int TqzrCustomBand::TotalHeight() const {
    if (!m_subBands)
        return m_mmHeight;
    int total = 0;
    for (TComponent* c : m_controls)
        total += static_cast<TqzrCustomBand*>(c)->TotalHeight();
    return total;
}

// A limit below 1 means no limit. With a limit of 3 this turns true once the printer has 4 pages,
// and the printing loops then stop.
bool TqzrCustomBand::MaxPagesReached() const {
    const TqzrPage* page = GetPage();
    return page->MaxPages() >= 1 && page->MaxPages() < page->Printer().NumberOfPages();
}

// The event runs even while the band is switched off, so a script can switch it on again for a
// later record. Nothing here restores the flag.
bool TqzrCustomBand::DoPrint() {
    // The script may switch the band off for this record.
    RunScriptEvent(m_onPrint);
    return m_enabled;
}

// Starts with the band itself and climbs. NewPage prints such footers, so a page break asked for
// inside one would call NewPage again from within itself.
bool TqzrCustomBand::InsideRepeatedFooter() const {
    for (const TqzrCustomBand* b = this; b; b = qobject_cast<TqzrCustomBand*>(b->ParentComponent()))
        if (b->BandType() == btFooter && b->PrintOnEveryPage())
            return true;
    return false;
}

// Called before a band prints. A requested break is skipped while nothing has been printed, which
// avoids an empty first page, and a looping band breaks only between its passes, not before the
// first.
void TqzrCustomBand::CheckPageBreak(int ofsY) {
    TqzrPage* page = GetPage();
    TqzrReport* report = page->Report();
    if (m_breakPage && report && report->SomethingPrinted()) {
        const bool loops =
            m_bandType == btLoop || m_bandType == btGroup || m_bandType == btGroupBase;
        if (!loops || m_printedCount >= 1)
            page->NewPage();
        return;
    }
    if (InsideRepeatedFooter() || m_subBands)
        return;
    // With paper 2970 high, a bottom margin of 100, footers of 150 and a band of 200, the band
    // still fits at position 2520 and breaks from 2521 on.
    const TqzPageSettings* s = page->Printer().PageSettings();
    const int bottom = s->PaperHeight() - s->Margins()->Bottom();
    const int footers = page->FootersHeight();
    // A band taller than the page prints across the bottom rather than breaking for ever.
    if (footers + m_mmHeight < bottom && page->YPos() + m_mmHeight + footers + ofsY > bottom)
        page->NewPage();
}

// Runs before the controls of a record are printed, so that registered printables have taken in
// the record by the time they print.
void TqzrCustomBand::NotifyPrintables() {
    for (TqzrPrintable* p : m_notifyList)
        p->RecordStep();
}

// A band marked as zero height leaves the position alone, so the next band starts at the same
// height.
void TqzrCustomBand::AdvanceYPos() {
    if (!m_zeroHeight)
        GetPage()->YPosAdvance(m_mmAdvanceHeight);
}

// A container passes the work on to its sub-bands. A band with printables prints them itself and
// goes on over as many pages as they need.
void TqzrCustomBand::PrintControls(int ofsX, int ofsY) {
    if (m_subBands) {
        if (m_header)
            m_header->PrintWithEvents(0, 0);
        for (TComponent* c : m_controls)
            static_cast<TqzrCustomBand*>(c)->PrintWithEvents(ofsX, ofsY);
        if (m_footer)
            m_footer->PrintWithEvents(0, 0);
        ++m_printedCount;
        return;
    }
    TqzrPage* page = GetPage();
    if (TqzrReport* report = page->Report())
        report->SetSomethingPrinted(true);
    QList<TqzrPrintable*> printables;
    for (TComponent* c : m_controls)
        printables.append(static_cast<TqzrPrintable*>(c));
    // The work goes in passes over all printables: every print event has run before the first
    // PrepareForPrint, and Enabled is read only afterwards. A script of one printable can
    // therefore still switch off another, even an earlier one.
    for (TqzrPrintable* p : printables) {
        p->RunScriptEvent(p->OnPrint());
        p->DoPrint();
    }
    for (TqzrPrintable* p : printables)
        p->PrepareForPrint();
    QList<TqzrPrintable*> toPrint;
    for (TqzrPrintable* p : printables)
        if (p->Enabled())
            toPrint.append(p);
    // Repeats until no enabled printable has anything left; each further page prints only the
    // unfinished ones. The first round does not count as a fresh page, because the band may have
    // started near the bottom, where placing nothing is no failure.
    bool freshPage = false;
    for (;;) {
        for (TqzrPrintable* p : toPrint)
            p->Print(ofsX, ofsY);
        QList<TqzrPrintable*> more;
        for (TqzrPrintable* p : printables)
            if (p->HasMoreToPrint() && p->Enabled())
                more.append(p);
        if (more.isEmpty())
            break;
        // On a fresh page a printable that placed nothing will never fit: give up.
        if (freshPage && std::none_of(more.begin(), more.end(),
                                      [](TqzrPrintable* p) { return p->MadeProgress(); }))
            ReportError(QStringLiteral("Band %1 does not fit on a page.").arg(Name()), true);
        page->NewPage();
        freshPage = true;
        toPrint = more;
    }
    // Runs once after the last page of the band, not once for each page, and also for printables
    // that were switched off.
    for (TqzrPrintable* p : printables) {
        p->DoPrinted();
        p->RunScriptEvent(p->OnPrinted());
    }
    ++m_printedCount;
}

// The page's lists work as stacks: an inner band's header lies after those of the bands around it,
// so NewPage prints headers from the outside in and footers from the inside out.
void TqzrCustomBand::PushHeaderAndFooter() {
    TqzrPage* page = GetPage();
    if (m_header && m_header->PrintOnEveryPage())
        page->Headers().append(m_header);
    if (m_footer && m_footer->PrintOnEveryPage())
        page->Footers().append(m_footer);
}

// Removes the last entries, so each call has to match its push, with inner bands popping before
// outer ones. The nesting of PrintBand calls gives that order.
void TqzrCustomBand::PopHeaderAndFooter() {
    TqzrPage* page = GetPage();
    if (m_header && m_header->PrintOnEveryPage() && !page->Headers().isEmpty())
        page->Headers().removeLast();
    if (m_footer && m_footer->PrintOnEveryPage() && !page->Footers().isEmpty())
        page->Footers().removeLast();
}

TqzrBand::TqzrBand(QObject* owner) : TqzrCustomBand(owner) {}
TqzrBand::~TqzrBand() = default;

void TqzrBand::Check() {
    if (BandType() == btGroup && m_groupExpr.isEmpty())
        throw EReportError(QStringLiteral("Can't use group band if GroupExpr not assigned."));
    TqzrCustomBand::Check();
}

// The group expression is prepared once here and then evaluated again for each record through
// GroupValue.
void TqzrBand::Prepare() {
    TqzrCustomBand::Prepare();
    m_expr.reset();
    if (!m_groupExpr.isEmpty())
        m_expr = GetPage()->NewExpression(m_groupExpr);
}

// Values are compared as text. Without an expression the result is the same empty text for every
// record, so the group never changes.
QString TqzrBand::GroupValue() {
    return m_expr ? m_expr->GetValue().ToString() : QString();
}

// Prints the records of a band without sub-bands as rows of columns. The position moves down once
// for each row: 7 records in 3 columns give rows of 3, 3 and 1. For a group it stops at the first
// record with another group value and leaves the dataset there for the caller.
void TqzrBand::PrintRows(TqzrDataset* dataset, bool group) {
    TqzrPage* page = GetPage();
    TqzPrinter& printer = page->Printer();
    const TqzPageSettings* s = printer.PageSettings();
    m_detailNum = 1;
    const QString groupValue = group ? GroupValue() : QString();
    auto sameGroup = [&] { return !group || GroupValue() == groupValue; };
    int startColumn = 0;
    while (!dataset->Eof() && sameGroup()) {
        if (MaxPagesReached())
            return;
        m_mmAdvanceHeight = MMHeight();
        const int columnWidth =
            (s->PaperWidth() - s->Margins()->Left() - s->Margins()->Right()) / Columns();
        CheckPageBreak(0);
        // Asks once in a run. FirstLabel is cleared beforehand, so only a value set by the time
        // UserInput returns takes effect below.
        if (!group && Columns() > 0 && FirstLabelQuestion() && !m_firstLabelQuestionAsked) {
            m_firstLabelQuestionAsked = true;
            SetFirstLabel(0);
            if (TqzrReport* report = page->Report())
                report->UserInput(this, 1);
        }
        // Labels count from 1. With 3 columns and first label 8, two whole rows are skipped and
        // printing starts in column 1, the second one of the third row. Clearing FirstLabel makes
        // the skip happen once.
        if (!group && FirstLabel() > 0) {
            for (int i = 0; i < (FirstLabel() - 1) / Columns(); ++i)
                AdvanceYPos();
            startColumn = (FirstLabel() - 1) % Columns();
            SetFirstLabel(0);
        }
        // The column moves on only after a printed record, so a record switched off by the script
        // leaves no hole in the row.
        for (int column = startColumn; column < Columns() && sameGroup();) {
            if (DoPrint()) {
                NotifyPrintables();
                PrintControls(column * columnWidth, 0);
                DoPrinted();
                ++m_detailNum;
                ++column;
            }
            // The dataset moves on even for a record that was not printed. Without the break a
            // plain loop would go on filling the row after the last record.
            dataset->Next();
            if (dataset->Eof())
                break;
        }
        startColumn = 0;
        AdvanceYPos();
    }
}

// Stops at once when the page limit is reached. Otherwise the band type decides between looping
// over records and printing once, separately for containers and for bands with printables.
void TqzrBand::PrintBand(int ofsX, int ofsY) {
    if (MaxPagesReached())
        return;
    TqzrPage* page = GetPage();
    TqzrReport* report = page->Report();
    // A conditional loop is settled here as a loop or a single print. The result replaces the band
    // type, so later calls no longer make the choice.
    if (BandType() == btConditionalLoop)
        SetBandType(report && report->PrintAllRecords() ? btLoop : btOnce);
    if (SubBands()) {
        // Pushed before the records are printed, so that a page break within them repeats this
        // band's header and footer.
        PushHeaderAndFooter();
        switch (BandType()) {
        case btLoop:
        case btGroup: {
            m_detailNum = 1;
            TqzrDataset* dataset = report->DatasetByName(Dataset());
            const bool group = BandType() == btGroup;
            // The group value is taken from the record current on entry; the loop ends when a
            // record gives another one.
            const QString groupValue = group ? GroupValue() : QString();
            while (!dataset->Eof() && (!group || GroupValue() == groupValue)) {
                if (MaxPagesReached())
                    break;
                if (DoPrint()) {
                    CheckPageBreak(ofsY);
                    NotifyPrintables();
                    PrintControls(ofsX, ofsY);
                    DoPrinted();
                    ++m_detailNum;
                }
                // Steps even when the band was switched off; otherwise the same record would be
                // tested for ever.
                dataset->Next();
            }
            AdvanceYPos();
            break;
        }
        // This loop does not step the dataset itself: the group band inside does. For groups A, A,
        // B and no expression on the base, the first pass prints both A records and stops at B,
        // and the second pass prints B. That is why a switched-off band leaves the loop rather
        // than trying again on an unmoved record.
        case btGroupBase: {
            TqzrDataset* dataset = report->DatasetByName(Dataset());
            const QString groupValue = GroupValue();
            while (!dataset->Eof() && (!m_expr || GroupValue() == groupValue)) {
                if (MaxPagesReached() || !DoPrint())
                    break;
                CheckPageBreak(ofsY);
                PrintControls(ofsX, ofsY);
                DoPrinted();
            }
            AdvanceYPos();
            break;
        }
        default:
            if (DoPrint()) {
                CheckPageBreak(ofsY);
                // Done after the page break check, since a new page resets the position. With
                // paper 2970, a bottom margin of 100 and a height of 150 the footer starts at
                // 2720.
                if (BandType() == btFooter && AlignToBottom()) {
                    const TqzPageSettings* s = page->Printer().PageSettings();
                    page->SetYPos(s->PaperHeight() - s->Margins()->Bottom() - TotalHeight());
                }
                PrintControls(ofsX, ofsY);
                DoPrinted();
                AdvanceYPos();
            }
        }
        PopHeaderAndFooter();
        return;
    }
    switch (BandType()) {
    case btLoop:
        PrintRows(report->DatasetByName(Dataset()), false);
        break;
    case btGroup:
        PrintRows(report->DatasetByName(Dataset()), true);
        break;
    // A group base without sub-bands has nothing that could step the records, so it prints
    // nothing; Check reports this layout as an error.
    case btGroupBase:
        break;
    default:
        m_mmAdvanceHeight = MMHeight();
        if (DoPrint()) {
            CheckPageBreak(ofsY);
            if (BandType() == btFooter && AlignToBottom()) {
                const TqzPageSettings* s = page->Printer().PageSettings();
                page->SetYPos(s->PaperHeight() - s->Margins()->Bottom() - MMHeight());
            }
            PrintControls(ofsX, ofsY);
            DoPrinted();
            AdvanceYPos();
        }
    }
}

// ---------------------------------------------------------------- the page

TqzrPage::TqzrPage(QObject* owner)
    : TComponent(owner), m_font(new TqzrFont(this)), m_pageSettings(new TqzPageSettings(this)) {
    // Margins start at 10 mm on each side.
    TqzMargins* margins = m_pageSettings->Margins();
    margins->SetLeft(100);
    margins->SetTop(100);
    margins->SetRight(100);
    margins->SetBottom(100);
}

TqzrPage::~TqzrPage() = default;

TqzPrinter& TqzrPage::Printer() const {
    if (!m_report)
        throw EReportError(QStringLiteral("%1 is not on a report.").arg(Name()));
    return m_report->Printer();
}

void TqzrPage::SetParentComponent(TComponent* parent) {
    if (auto* form = qobject_cast<TqzrPageForm*>(parent))
        form->AddPage(this);
}

void TqzrPage::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TqzrCustomBand* band : m_children)
        proc(band);
}

void TqzrPageForm::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TqzrPage* page : m_pages)
        proc(page);
}

// Counts only the footers currently in the repeating list, so the room kept free at the bottom
// grows and shrinks as bands push and pop theirs.
int TqzrPage::FootersHeight() const {
    int total = 0;
    for (const TqzrCustomBand* band : m_footers)
        total += band->MMHeight();
    return total;
}

int TqzrPage::PageNumber() const {
    return Printer().CurrentPage() / m_sidePages;
}

void TqzrPage::Check() {
    for (TqzrCustomBand* band : m_bands)
        band->Check();
}

// Sorts a copy and leaves the child order as it was. All bands are arranged before the first one
// is prepared, because RegisterRecordStep searches the arranged controls of the whole page.
void TqzrPage::Prepare() {
    m_bands = m_children;
    std::stable_sort(m_bands.begin(), m_bands.end(),
                     [](TqzrCustomBand* a, TqzrCustomBand* b) { return a->Top() < b->Top(); });
    for (TqzrCustomBand* band : m_bands)
        band->Arrange();
    for (TqzrCustomBand* band : m_bands)
        band->Prepare();
}

// The first band that accepts the printable ends the search. When no band uses the dataset, the
// call has no effect.
void TqzrPage::RegisterRecordStep(TqzrPrintable* printable, const QString& datasetName) {
    for (TqzrCustomBand* band : m_bands)
        if (band->RegisterRecordStep(printable, datasetName))
            return;
}

// The environment and the variable lookup are set before the expression is prepared. The lookup
// holds a plain pointer to the report, so the expression must not be evaluated after the report is
// gone.
std::unique_ptr<TqzRPNExpr> TqzrPage::NewExpression(const QString& expression) {
    auto expr = std::make_unique<TqzRPNExpr>();
    if (m_report) {
        expr->SetEnvironment(m_report->ExprEnvironment());
        TqzrReport* report = m_report;
        expr->SetOnFindVariable([report](TqzRPNExpr* sender, const QString& name, Variant& value) {
            Q_UNUSED(sender);
            report->FindReportVariable(nullptr, name, value);
        });
    }
    expr->SetExpression(expression);
    expr->Prepare();
    return expr;
}

// Builds and prepares the expression again on each call. For a value needed at every record, keep
// the result of NewExpression as TqzrBand does.
Variant TqzrPage::CalculateExpression(const QString& expression) {
    return NewExpression(expression)->GetValue();
}

// Prints the header, the other bands in order of their top, then the footer, starting at the top
// margin of the printer's current page.
void TqzrPage::Print() {
    Log().Write(QStringLiteral("qzReport"),
                QStringLiteral("Print. Subject=%1, Keywords=%2").arg(m_subject, m_keywords));
    TqzPrinter& printer = Printer();
    if (!m_background.isEmpty()) {
        printer.SetBackground(m_background);
        printer.PrintBackground = true;
    }
    TqzrCustomBand* header = nullptr;
    TqzrCustomBand* footer = nullptr;
    QList<TqzrCustomBand*> bands;
    for (TqzrCustomBand* band : m_bands) {
        if (band->BandType() == TqzrCustomBand::btHeader) {
            if (header)
                ReportError(QStringLiteral("Več headerjev na enem bandu."), true);
            header = band;
        } else if (band->BandType() == TqzrCustomBand::btFooter) {
            if (footer)
                ReportError(QStringLiteral("Več footerjev na enem bandu."), true);
            footer = band;
        } else {
            bands.append(band);
        }
    }
    m_yPos = printer.PageSettings()->Margins()->Top();
    // Repeating bands are listed before anything prints, so that a break in the very first band
    // already finds them. Their ordinary print on this page still comes from the calls below.
    if (header && header->PrintOnEveryPage())
        m_headers.append(header);
    if (footer && footer->PrintOnEveryPage())
        m_footers.append(footer);
    // The page itself is the first side page, so a setting of 3 adds two.
    for (int i = 1; i < m_sidePages; ++i)
        printer.AddSidePage();
    if (header)
        header->PrintWithEvents(0, 0);
    for (TqzrCustomBand* band : bands)
        band->PrintWithEvents(0, 0);
    if (footer)
        footer->PrintWithEvents(0, 0);
    m_headers.clear();
    m_footers.clear();
}

// The order matters: footers go onto the old sheet before the printer moves on, and the position
// is back at the top margin before the script and the headers run.
void TqzrPage::NewPage() {
    m_toNewPage = true;
    // The destructor clears the flag on every way out, including an error raised while a footer, a
    // script or a header runs.
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{m_toNewPage};
    for (qsizetype i = m_footers.size() - 1; i >= 0; --i)
        m_footers.at(i)->PrintWithEvents(0, 0);
    if (m_report)
        m_report->PageStarted();
    TqzPrinter& printer = Printer();
    printer.NewPage();
    for (int i = 1; i < m_sidePages; ++i)
        printer.AddSidePage();
    m_yPos = printer.PageSettings()->Margins()->Top();
    if (!m_onNewPage.isEmpty() && m_report)
        m_report->RunScriptProcedure(m_onNewPage, this);
    // Goes through a copy, because a header with sub-bands can push and pop entries in m_headers
    // while it prints.
    for (TqzrCustomBand* band : QList<TqzrCustomBand*>(m_headers))
        band->PrintWithEvents(0, 0);
}

// Has to run before a page text that names these classes is read.
void RegisterReportPageClasses() {
    RegisterClass<TqzrPageForm>();
    RegisterClass<TqzrPage>();
    RegisterClass<TqzrBand>();
    RegisterReportPrintableClasses();
}
