/*
 * Fills in and draws the text, shapes and frames of a report page. Preparation compiles
 * expressions, looks up datasets and sorts a frame's children; then, for each printing,
 * PrepareForPrint turns a label's data into its caption and Print draws that caption on the canvas
 * of the page's printer. The data-bound labels differ mainly in how they get the caption, while
 * TqzrLabel::Print does the drawing for them. A frame takes its children through the same steps,
 * phase by phase. Labels can also be chained: printing one moves the label linked to it, so the
 * linked one should print later.
 */
#include "qzrText.h"

#include "core/qzFormat.h"
#include "core/qzLog.h"
#include "core/qzUtils.h"
#include "qzrBarcode.h"
#include "qzrGraph.h"
#include "qzrMemo.h"
#include "qzrPicture.h"
#include "qzrRich.h"
#include "stream/qzClassRegistry.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Red sits in the lowest byte: 255 gives pure red and 16711680 pure blue. Bits above the lower 24
// are ignored.
QColor ColorFromStored(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A clear brush ignores its colour and leaves what lies behind visible.
QBrush TqzrBrush::ToQBrush() const {
    return m_style == bsClear ? QBrush(Qt::NoBrush) : QBrush(ColorFromStored(m_color));
}

QPen TqzrPen::ToQPen() const {
    // The enum value is the index, so the order must follow TPenStyle: psDashDot is 3 and picks
    // Qt::DashDotLine. A style added to the enum needs an entry at the same place here.
    static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                          Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    QPen pen(ColorFromStored(m_color));
    pen.setStyle(styles[m_style]);
    // Width 0 is allowed by SetWidth and gives Qt's cosmetic pen, one pixel wide at any scale.
    pen.setWidth(m_width);
    return pen;
}

// ---------------------------------------------------------------- shared helpers

QString FormatValue(const QString& mask, const Variant& value) {
    // Tested before the types, so a missing value prints as a zero in the mask's form and not as
    // blank text.
    if (value.IsNull() || value.IsEmpty())
        return mask.isEmpty() ? QStringLiteral("0") : FormatFloat(mask, 0);
    if (value.IsNumeric())
        return mask.isEmpty() ? value.ToString() : FormatFloat(mask, value.ToDouble());
    if (value.IsDate())
        return mask.isEmpty() ? DateToStr(value.ToDateTime())
                              : FormatDateTime(mask, value.ToDateTime());
    const QString text = value.ToString();
    if (mask.isEmpty())
        return text;
    // A number is tried before a date, so text that reads as both is formatted as a number. The
    // exception only means "not a number" and leads on to the date; text that is neither is
    // returned unchanged.
    try {
        return FormatFloat(mask, TolerantStrToFloat(text));
    } catch (const Exception&) {
    }
    TDateTime date = 0;
    if (TryStrToDateTime(text, date))
        return FormatDateTime(mask, date);
    return text;
}

// QPainter::drawText expects the baseline, so the ascent is added: y 100 with an ascent of 12
// draws at 112. The metrics are taken for the canvas's device because font sizes in pixels depend
// on its resolution.
void DrawTextAt(QPainter& canvas, int x, int y, const QString& text) {
    const QFontMetrics fm(canvas.font(), canvas.device());
    canvas.drawText(QPoint(x, y + fm.ascent()), text);
}

namespace {

// A tab becomes eight spaces wherever it stands; there is no alignment to tab stops.
QString ExpandTabs(QString text) {
    return text.replace(QLatin1Char('\t'), QStringLiteral("        "));
}

} // namespace

void DrawJustifiedText(QPainter& canvas, const QString& text, const QRect& r) {
    const QFontMetrics fm(canvas.font(), canvas.device());
    const QStringList words = text.split(QLatin1Char(' '));
    auto plain = [&] { DrawTextAt(canvas, r.left(), r.top(), ExpandTabs(text)); };
    // Besides leaving a single word alone, this keeps gaps at 1 or more for the divisions below.
    if (words.size() < 2)
        return plain();
    int used = 0;
    for (const QString& w : words)
        used += fm.horizontalAdvance(w);
    const int free = r.width() - used;
    const int gaps = int(words.size()) - 1;
    // Whole pixels only: a width of 100 with four words taking 59 leaves 41 for 3 gaps, so 13, 13
    // and 15, and the last word ends exactly at the right edge.
    const int gap = free / gaps;
    const int lastGap = free % gaps + gap;
    if (fm.horizontalAdvance(QStringLiteral("WW")) < gap)
        return plain();
    int x = r.left();
    for (int i = 0; i < words.size(); ++i) {
        DrawTextAt(canvas, x, r.top(), words[i]);
        // Gap number gaps - 1 is the one before the last word. The advance after the last word is
        // not used.
        x += fm.horizontalAdvance(words[i]) + (i == gaps - 1 ? lastGap : gap);
    }
}

void DrawFrame(QPainter& canvas, const QRect& r, TFrameBorder sides, const TqzrPen& pen) {
    if (!sides)
        return;
    canvas.save();
    canvas.setPen(pen.ToQPen());
    // Computed from the width because QRect::right() and bottom() are one pixel less than left +
    // width and top + height. The right and bottom lines therefore lie just outside r, and a
    // caller that wants them elsewhere adjusts r.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(),
              bottom = r.top() + r.height();
    if (sides & TqzrFrameSides::fbTop)
        canvas.drawLine(left, top, right, top);
    if (sides & TqzrFrameSides::fbRight)
        canvas.drawLine(right, top, right, bottom);
    if (sides & TqzrFrameSides::fbBottom)
        canvas.drawLine(right, bottom, left, bottom);
    if (sides & TqzrFrameSides::fbLeft)
        canvas.drawLine(left, bottom, left, top);
    canvas.restore();
}

void RegisterExpressionDatasets(TqzrPrintable* printable, const TqzRPNExpr& expr) {
    TqzrPage* page = printable->GetPage();
    for (int i = 0; i < expr.Count(); ++i) {
        const TRPNObject* item = expr.Item(i);
        // Other items, such as operators and constants, read no records and need no stepping.
        if (item->ObjectType() != otDataField && !item->IsAggregate())
            continue;
        const QString text = item->GetString();
        // "Orders.Total" registers "Orders"; text without a point is taken whole. Repeats are not
        // filtered here, so a dataset used by two items is passed on twice.
        page->RegisterRecordStep(printable, text.section(QLatin1Char('.'), 0, 0));
    }
}

std::unique_ptr<TqzRPNExpr> PrintableExpression(TqzrPrintable* printable, const QString& text) {
    try {
        return printable->GetPage()->NewExpression(text);
    } catch (const EReportError&) {
        // Already a report error, so it goes on unchanged; other exceptions are rewrapped below
        // with the printable's name in front.
        throw;
    } catch (const Exception& e) {
        throw EReportError(printable->Name() + QStringLiteral(": ") + e.Message());
    }
}

// The printable must be on a page, as the page is used without a check; it is the page's report
// that may be null.
TqzrReport* PrintableReport(const TqzrPrintable* printable) {
    return printable->GetPage()->Report();
}

TqzrDataset* PrintableDataset(const TqzrPrintable* printable, const QString& name) {
    if (name.isEmpty())
        return nullptr;
    TqzrReport* report = PrintableReport(printable);
    return report ? report->FindDataset(name) : nullptr;
}

// The text must hold one byte per character: toLatin1 gives those bytes back, so the two
// characters C3 A9 become one "é". Characters above U+00FF have no such byte and are lost.
QString DecodeUtf8Field(const QString& text) {
    return QString::fromUtf8(text.toLatin1());
}

// ---------------------------------------------------------------- labels

TqzrLabel::TqzrLabel(QObject* owner)
    : TqzrPrintable(owner), m_brush(new TqzrBrush(this)), m_pen(new TqzrPen(this)) {
    // Brush and pen have this label as their QObject parent and are deleted with it, so they need
    // no cleanup in the destructor.
    SetWidth(65);
    SetHeight(17);
}

// Unhooks the label from both neighbours. Each test checks that the neighbour still points here,
// so one that has been linked elsewhere meanwhile keeps its new link.
TqzrLabel::~TqzrLabel() {
    if (m_link && m_link->m_linkParent == this)
        m_link->m_linkParent = nullptr;
    if (m_linkParent && m_linkParent->m_link == this)
        m_linkParent->m_link = nullptr;
}

// The found label's current name wins over the stored one, so a renamed target is written out
// under its new name.
QString TqzrLabel::LinkLabelName() const {
    return m_link ? m_link->Name() : m_linkName;
}

void TqzrLabel::SetLinkLabelName(const QString& value) {
    // Forgetting the found label makes the next LinkLabel() search by the new name.
    m_link = nullptr;
    m_linkName = value;
}

// Climbs to the topmost QObject parent and takes the first other label below it whose name
// matches, ignoring case. A hit is kept, and the target's m_linkParent is set as well, hence the
// const_cast. A miss is not remembered, so the search is repeated at the next call, when the
// target may have been loaded.
TqzrLabel* TqzrLabel::LinkLabel() const {
    if (!m_link && !m_linkName.isEmpty()) {
        QObject* root = const_cast<TqzrLabel*>(this);
        while (root->parent())
            root = root->parent();
        for (auto* label : root->findChildren<TqzrLabel*>())
            if (label != this && label->Name().compare(m_linkName, Qt::CaseInsensitive) == 0) {
                m_link = label;
                label->m_linkParent = const_cast<TqzrLabel*>(this);
                break;
            }
    }
    return m_link;
}

void TqzrLabel::SetLinkLabel(TqzrLabel* label) {
    // Linking a label to itself is ignored silently; the two refusals below raise.
    if (label == this)
        return;
    // Follows the chain onward from the new target. With A linked to B and B to C, linking C to A
    // visits B, then C, and is refused.
    for (TqzrLabel* l = label ? label->LinkLabel() : nullptr; l; l = l->LinkLabel())
        if (l == this)
            throw EReportError(QStringLiteral("Circural references."));
    // A label has one parent at most, since two would both set its position. Both checks come
    // before the old link is undone, so a refusal leaves the present link in place.
    if (label && label->m_linkParent && label->m_linkParent != this)
        throw EReportError(QStringLiteral("Label %1 is already linked by %2")
                               .arg(label->Name(), label->m_linkParent->Name()));
    // Must run before m_link changes, because LinkLabel() would then return the new label. It also
    // releases a target so far known only by name.
    if (TqzrLabel* old = LinkLabel())
        old->m_linkParent = nullptr;
    m_link = label;
    // Clearing the name along with the pointer matters: a name left behind would let LinkLabel()
    // find the old target again.
    m_linkName = label ? label->Name() : QString();
    if (label) {
        label->m_linkParent = this;
        MoveLinked();
    }
}

void TqzrLabel::SetLinkDistanceMM(int value) {
    m_linkDistanceMM = value;
    // During loading the linked label may not exist yet and positions may still change, so nothing
    // is moved.
    if (!IsLoading())
        MoveLinked();
}

// Left 100, width 50 and distance 5 put the linked label at 155, on the same top. Only the direct
// link is moved here; the next one in a chain follows when the linked label prints.
void TqzrLabel::MoveLinked() {
    if (TqzrLabel* link = LinkLabel()) {
        link->SetMMLeft(MMLeft() + MMWidth() + m_linkDistanceMM);
        link->SetMMTop(MMTop());
    }
}

void TqzrLabel::Print(int ofsX, int ofsY) {
    TqzPrinter& printer = GetPage()->Printer();
    QPainter& canvas = *printer.Canvas();
    canvas.save();
    canvas.setFont(Font()->ToQFont());
    // Text is drawn in black; m_pen applies to the frame only.
    canvas.setPen(ColorFromStored(0));
    const QRect base = PrintRect(ofsX, ofsY);
    int left = base.left(), top = base.top();
    // The offsets widen the box to the right and downward; left and top stay where they are.
    int right = left + base.width() + printer.MMToPixH(m_mmOffsetH);
    int bottom = top + base.height() + printer.MMToPixV(m_mmOffsetV);
    const QFontMetrics fm(canvas.font(), canvas.device());
    const QString text = m_caption;
    const int textWidth = fm.horizontalAdvance(text);
    const int textHeight = fm.height();
    // The fill covers just the text's own size, not the whole box.
    auto writeText = [&](int x, int y) {
        if (!m_brush->Clear())
            canvas.fillRect(QRect(x, y, textWidth, textHeight), m_brush->ToQBrush());
        DrawTextAt(canvas, x, y, text);
    };
    if (m_autoSize) {
        switch (m_alignment) {
        case taLeftJustify:
        case taJustify:
            // The stored width follows the caption, and right with it, so the frame below fits the
            // text and MoveLinked places the linked label after its real end.
            SetMMWidth(printer.PixToMMH(textWidth));
            right = left + printer.MMToPixH(MMWidth());
            writeText(left, top);
            break;
        case taRightJustify:
            // Here the stored width stays as it is: the text keeps its right end and grows to the
            // left. Centred text likewise grows to both sides of the middle.
            writeText(right - textWidth, top);
            break;
        case taCenter:
            writeText(left + printer.MMToPixH(MMWidth() / 2) - textWidth / 2, top);
            break;
        }
    } else if (m_wordWrap) {
        int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
        // Justified text falls to left alignment when wrapped.
        flags |= m_alignment == taRightJustify ? Qt::AlignRight
                 : m_alignment == taCenter     ? Qt::AlignHCenter
                                               : Qt::AlignLeft;
        // A QRect made from two points includes both, hence the - 1.
        QRect r(QPoint(left, top), QPoint(right - 1, bottom - 1));
        // Measured with height 0 so that the result is the height the wrapped text needs at this
        // width.
        const int h = canvas.boundingRect(QRect(left, top, r.width(), 0), flags, text).height();
        // Text as high as the box or higher stays at the top. Otherwise, for a box of 100 and text
        // of 40, centring moves the top down by 30 and bottom layout by 60.
        if (h < r.height()) {
            if (m_layout == tlCenter)
                r.setTop(r.top() + (r.height() - h) / 2);
            else if (m_layout == tlBottom)
                r.setTop(r.bottom() + 1 - h);
        }
        // Filled after r has been moved, so the space above centred or bottom text is not painted.
        if (!m_brush->Clear())
            canvas.fillRect(r, m_brush->ToQBrush());
        canvas.drawText(r, flags | Qt::AlignTop, text);
    } else {
        // The box already includes the offset, so subtracting it again cancels it for bottom and
        // right: a base width of 100, offset 5 and text 30 give 105 - 30 - 5 = 70, and the text
        // ends at 100.
        const int y = m_layout == tlCenter   ? top + (bottom - top) / 2 - textHeight / 2
                      : m_layout == tlBottom ? bottom - textHeight - printer.MMToPixV(m_mmOffsetV)
                                             : top + printer.MMToPixV(m_mmOffsetV);
        const int x =
            m_alignment == taRightJustify ? right - textWidth - printer.MMToPixH(m_mmOffsetH)
            : m_alignment == taCenter     ? left + printer.MMToPixH(MMWidth() / 2) - textWidth / 2
                                          : left + printer.MMToPixH(m_mmOffsetH);
        // Text of a fixed-size label is cut at the box; the auto-sized branch draws without a
        // clip.
        canvas.setClipRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        writeText(x, y);
        canvas.setClipping(false);
    }
    canvas.restore();
    // Drawn after restore so that the text's clip can't cut the lines. With left 10 and right 60
    // the adjusted width is 50, which DrawFrame turns back into a right line at 60.
    DrawFrame(canvas, QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(0, 0, -1, -1),
              m_frame, *m_pen);
    // Comes last because auto-sizing may have changed the width.
    MoveLinked();
}

TqzrExprLabel::TqzrExprLabel(QObject* owner) : TqzrLabel(owner) {}
TqzrExprLabel::~TqzrExprLabel() = default;

// A fresh expression is compiled at each Prepare, so no aggregate state is carried over from an
// earlier one. A compile error is raised here, whereas PrepareForPrint prints it.
void TqzrExprLabel::Prepare() {
    m_expr = PrintableExpression(this, m_expression);
    RegisterExpressionDatasets(this, *m_expr);
}

// Feeds the current record to the expression's aggregates; without a compiled expression there is
// nothing to feed.
void TqzrExprLabel::RecordStep() {
    if (m_expr)
        m_expr->DoAggregate();
}

void TqzrExprLabel::PrepareForPrint() {
    Log().Write(QStringLiteral("qzReport"),
                QStringLiteral("PrepareForPrint Name=%1, Expression=%2").arg(Name(), m_expression));
    try {
        // Covers a label that was not prepared. Its datasets are not registered on this path, so
        // it gets no record steps from here.
        if (!m_expr)
            m_expr = PrintableExpression(this, m_expression);
        m_value = m_expr->GetValue();
    } catch (const Exception& e) {
        // The message becomes the value and is printed in the label's place, so one bad expression
        // doesn't end the report.
        m_value = Variant(e.Message());
    }
    SetCaption(FormatValue(m_mask, m_value));
}

// The caption was computed in PrepareForPrint, so resetting after the drawing affects only later
// prints.
void TqzrExprLabel::Print(int ofsX, int ofsY) {
    TqzrLabel::Print(ofsX, ofsY);
    if (m_resetAfterPrint && m_expr)
        m_expr->Reset();
}

void TqzrSysLabel::PrepareForPrint() {
    switch (m_sysData) {
    case sdDate:
        SetCaption(m_mask.isEmpty() ? DateToStr(Date()) : FormatDateTime(m_mask, Date()));
        break;
    case sdTime:
        // The clock is read at each preparation, so labels on different pages can show different
        // times.
        SetCaption(m_mask.isEmpty() ? TimeToStr(Time()) : FormatDateTime(m_mask, Time()));
        break;
    case sdPageNumber:
        SetCaption(QString::number(GetPage()->PageNumber()));
        break;
    case sdPageCount:
        // The printer's text hook puts the final count in place of this run.
        SetCaption(QStringLiteral("[PageCount]"));
        break;
    case qzDetailNumber: {
        TqzrCustomBand* band = GetBand();
        // Only loop and group bands count details; on other bands the label prints empty.
        const bool loops = band->BandType() == TqzrCustomBand::btLoop ||
                           band->BandType() == TqzrCustomBand::btGroup;
        SetCaption(loops ? QString::number(band->DetailNum()) : QString());
        break;
    }
    }
}

// The caption follows the variable until it is given a text of its own. With name and caption
// "Label1", setting "Total" shows "Total"; setting "Tax" then returns it to "Label1" and on to
// "Tax". A caption such as "Sum:" matches neither test and stays. During loading the new name is
// not copied to the caption.
void TqzrVarLabel::SetVariable(const QString& value) {
    if (Caption() == m_variable && !m_variable.isEmpty())
        SetCaption(Name());
    m_variable = value;
    if (Caption() == Name() && !IsLoading())
        SetCaption(value);
}

void TqzrVarLabel::PrepareForPrint() {
    TqzrReport* report = PrintableReport(this);
    // Raised, not printed as a caption the way the expression and field labels show their errors.
    if (!report)
        throw EReportError(QStringLiteral("Can't find variable with name %1.").arg(m_variable));
    SetCaption(FormatValue(m_mask, report->Variables()->VarByName(m_variable)->Value()));
}

// Keeps the caption in step with the field name by the same rule as TqzrVarLabel::SetVariable.
void TqzrDBText::SetDataField(const QString& value) {
    if (Caption() == m_dataField && !m_dataField.isEmpty())
        SetCaption(Name());
    m_dataField = value;
    if (Caption() == Name() && !IsLoading())
        SetCaption(value);
}

void TqzrDBText::Prepare() {
    // Looked up once per Prepare, so a dataset name set later takes effect at the next one. The
    // QPointer turns null if the dataset is destroyed, which PrepareForPrint checks.
    m_data = PrintableDataset(this, m_dataset);
}

void TqzrDBText::PrepareForPrint() {
    if (!m_data) {
        SetCaption(QStringLiteral("Dataset not assigned"));
        return;
    }
    try {
        QString text;
        // A null field stays blank here and is not turned into 0 as FormatValue would do.
        if (!m_data->NullValue(m_dataField)) {
            text = m_data->DisplayText(m_dataField, m_mask);
            if (m_encoding == enUTF8)
                text = DecodeUtf8Field(text);
        }
        // Stands in for a null field as well as for one whose text is empty.
        if (text.isEmpty() && !m_emptyValue.isEmpty())
            text = m_emptyValue;
        SetCaption(text);
    } catch (const Exception& e) {
        SetCaption(e.Message());
    }
}

// ---------------------------------------------------------------- shape

TqzrShape::TqzrShape(QObject* owner)
    : TqzrPrintable(owner), m_brush(new TqzrBrush(this)), m_pen(new TqzrPen(this)) {}

// The tip is at p and the two other corners lie size away at angle ± h, with y growing downward.
// Angle 0 and size 20 give corners at (+18, +11) and (+18, -10), because ceil rounds toward
// positive values on both sides; the head points left.
void DrawArrowHead(QPainter& canvas, QPoint p, int size, double angle) {
    const double h = std::tan(0.5); // width equals length: tan(W / L / 2)
    const double t = angle * M_PI / 180.0;
    const QPoint w1(p.x() + int(std::ceil(size * std::cos(t + h))),
                    p.y() + int(std::ceil(size * std::sin(t + h))));
    const QPoint w2(p.x() + int(std::ceil(size * std::cos(t - h))),
                    p.y() + int(std::ceil(size * std::sin(t - h))));
    const QPoint points[] = {p, w1, w2};
    canvas.drawPolygon(points, 3);
}

void TqzrShape::DrawShape(QPainter& canvas, const QRect& r, int arrow, int roundCorner) const {
    const int left = r.left(), top = r.top(), right = r.left() + r.width(),
              bottom = r.top() + r.height();
    const bool start = m_startLine == atArrow, end = m_endLine == atArrow;
    // The slope of the falling diagonal in degrees, 45 for a square; a box without width would
    // divide by zero and is set to 90.
    const double a =
        right != left ? std::atan(double(bottom - top) / (right - left)) * 180 / M_PI : 90.0;
    switch (m_shape) {
    case ostRectangle:
        canvas.drawRect(r);
        break;
    case ostHorizLine: {
        const int y = top + (bottom - top) / 2;
        canvas.drawLine(left, y, right, y);
        // The angle runs from the tip back along the line: 0 at the left end and 180 at the right,
        // so both heads point outward.
        if (start)
            DrawArrowHead(canvas, QPoint(left, y), arrow, 0);
        if (end)
            DrawArrowHead(canvas, QPoint(right, y), arrow, 180);
        break;
    }
    case ostVertLine: {
        const int x = left + (right - left) / 2;
        canvas.drawLine(x, top, x, bottom);
        if (start)
            DrawArrowHead(canvas, QPoint(x, top), arrow, 90);
        if (end)
            DrawArrowHead(canvas, QPoint(x, bottom), arrow, 270);
        break;
    }
    case ostEllipse:
        canvas.drawEllipse(r);
        break;
    case ostRoundRect:
        // roundCorner is the corner's full size while Qt takes radii, hence the half: 25 gives a
        // radius of 12.5.
        canvas.drawRoundedRect(r, roundCorner / 2.0, roundCorner / 2.0);
        break;
    case ostDiagonalLine:
        canvas.drawLine(left, top, right, bottom);
        // On this shape the start head is at the bottom right and the end head at the top left. In
        // a square they get 225 and 45, both leading back into the line.
        if (start)
            DrawArrowHead(canvas, QPoint(right, bottom), arrow, a + 180);
        if (end)
            DrawArrowHead(canvas, QPoint(left, top), arrow, a);
        break;
    case ostMirrorDiagonalLine:
        canvas.drawLine(left, bottom, right, top);
        // The rising line mirrors the angle: in a square 315 leads up and right from the bottom
        // left, 135 down and left from the top right.
        if (start)
            DrawArrowHead(canvas, QPoint(left, bottom), arrow, 360 - a);
        if (end)
            DrawArrowHead(canvas, QPoint(right, top), arrow, 180 - a);
        break;
    }
}

void TqzrShape::Print(int ofsX, int ofsY) {
    // Stretches the shape from its top to the band's bottom: an advance height of 200 and a top of
    // 50 give 150. This has to precede PrintRect, and the new height stays stored in the shape.
    if (AlignToBandBottom)
        SetMMHeight(GetBand()->MMAdvanceHeight() - MMTop());
    TqzPrinter& printer = GetPage()->Printer();
    QPainter& canvas = *printer.Canvas();
    const QRect r = PrintRect(ofsX, ofsY);
    canvas.save();
    canvas.setPen(m_pen->ToQPen());
    canvas.setBrush(m_brush->ToQBrush());
    // The arrow size is a fixed length converted to the printer's pixels; the corner size is a
    // quarter of the shape's own width.
    DrawShape(canvas, r, printer.MMToPixV(20), Width() / 4);
    canvas.restore();
}

// ---------------------------------------------------------------- frame

namespace {

// Membership goes by ParentComponent, not by QObject parent, so the whole object tree is searched
// from its root and filtered.
QList<TComponent*> ChildrenOf(const TComponent* parent) {
    QObject* root = const_cast<TComponent*>(parent);
    while (root->parent())
        root = root->parent();
    QList<TComponent*> children;
    for (QObject* o : root->findChildren<QObject*>()) {
        if (auto* p = qobject_cast<TqzrPrintable*>(o); p && p->ParentComponent() == parent)
            children.append(p);
        else if (auto* b = qobject_cast<TqzrCustomBand*>(o); b && b->ParentComponent() == parent)
            children.append(b);
    }
    return children;
}

} // namespace

// Searches afresh, so it also works before Prepare has filled m_ordered.
void TqzrFrame::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TComponent* c : ChildrenOf(this))
        proc(c);
}

void TqzrFrame::Prepare() {
    m_ordered = ChildrenOf(this);
    m_bands = std::any_of(m_ordered.begin(), m_ordered.end(),
                          [](TComponent* c) { return qobject_cast<TqzrCustomBand*>(c); });
    // One band among the children makes this a frame of bands: printables placed directly in it
    // are then left out of m_ordered and are neither prepared nor printed by the frame.
    if (m_bands) {
        QList<TqzrCustomBand*> bands;
        for (TComponent* c : m_ordered)
            if (auto* b = qobject_cast<TqzrCustomBand*>(c))
                bands.append(b);
        // Stable, so bands with the same top keep the order in which they were found.
        std::stable_sort(bands.begin(), bands.end(),
                         [](TqzrCustomBand* a, TqzrCustomBand* b) { return a->Top() < b->Top(); });
        m_ordered.clear();
        for (TqzrCustomBand* b : bands)
            m_ordered.append(b);
        for (TqzrCustomBand* b : bands)
            b->Arrange();
        for (TqzrCustomBand* b : bands)
            b->Prepare();
        return;
    }
    QList<TqzrPrintable*> printables;
    // The cast holds because ChildrenOf returns printables and bands only, and bands were ruled
    // out above.
    for (TComponent* c : m_ordered)
        printables.append(static_cast<TqzrPrintable*>(c));
    const auto order = m_sort;
    std::stable_sort(
        printables.begin(), printables.end(), [order](TqzrPrintable* a, TqzrPrintable* b) {
            // For A at left 10, top 50 and B at left 20, top 5, soLeftTop gives A, B; otherwise
            // the top decides and gives B, A.
            if (order == TqzrCustomBand::soLeftTop)
                return a->Left() != b->Left() ? a->Left() < b->Left() : a->Top() < b->Top();
            return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
        });
    m_ordered.clear();
    for (TqzrPrintable* p : printables) {
        m_ordered.append(p);
        p->Prepare();
    }
}

void TqzrFrame::Print(int ofsX, int ofsY) {
    if (m_bands) {
        TqzrPage* page = GetPage();
        // Printing the inner bands may move the page's vertical position; it is put back
        // afterwards so that they don't shift what follows the frame.
        const int yPos = page->YPos();
        for (TComponent* c : m_ordered)
            static_cast<TqzrCustomBand*>(c)->PrintWithEvents(MMLeft(), MMTop());
        page->SetYPos(yPos);
        return;
    }
    QList<TqzrPrintable*> printables;
    for (TComponent* c : m_ordered)
        printables.append(static_cast<TqzrPrintable*>(c));
    // Each phase covers all children before the next begins, so what DoPrint changes in one child
    // is in place before another takes its value.
    for (TqzrPrintable* p : printables)
        p->DoPrint();
    for (TqzrPrintable* p : printables)
        p->PrepareForPrint();
    // Tested after DoPrint, which can therefore still switch a child on or off. A disabled child
    // is just not drawn; the other phases run for it too.
    for (TqzrPrintable* p : printables)
        if (p->Enabled())
            p->Print(ofsX + MMLeft(), ofsY + MMTop());
    for (TqzrPrintable* p : printables)
        p->DoPrinted();
}

// A new printable class of this file needs a line here; barcodes, pictures, memos, graphs and rich
// text register through their own functions.
void RegisterReportPrintableClasses() {
    RegisterClass<TqzrLabel>();
    RegisterClass<TqzrExprLabel>();
    RegisterClass<TqzrSysLabel>();
    RegisterClass<TqzrVarLabel>();
    RegisterClass<TqzrDBText>();
    RegisterClass<TqzrShape>();
    RegisterClass<TqzrFrame>();
    RegisterReportBarcodeClasses();
    RegisterReportPictureClasses();
    RegisterReportMemoClasses();
    RegisterReportGraphClasses();
    RegisterReportRichClasses();
}
