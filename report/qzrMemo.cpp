/*
 * Wraps memo text to the printed width and draws it line by line, either cut off at a fixed
 * rectangle or stretching its band across pages. PrepareForPrint copies m_lines to m_leftLines,
 * and Print wraps that copy in place, so the copy must be made before the first Print and not
 * again between pages of one text. In auto-size mode each drawn line is removed, and what remains
 * is continued by the next Print. The database memo refills m_lines from its field first and then
 * follows the same path.
 */
#include "qzrMemo.h"

#include "stream/qzClassRegistry.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

void WrapMemoLines(QStringList& lines, const QFontMetrics& metrics, int maxWidth) {
    auto tooWide = [&](const QString& text) { return metrics.horizontalAdvance(text) > maxWidth; };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const qsizetype crlf = line.indexOf(QLatin1String("\r\n"));
        if (crlf >= 0) {
            lines[i] = line.left(crlf);
            lines.insert(i + 1, line.mid(crlf + 2));
            --i; // the same line again
            continue;
        }
        qsizetype previous = -1, at = -1;
        for (qsizetype p = 0; p + 1 < line.size() && at < 0; ++p) {
            if (line[p] != QLatin1Char(' ') && line[p] != QLatin1Char('\t'))
                continue;
            if (tooWide(line.left(p)))
                at = previous >= 0 ? previous : p;
            previous = p;
        }
        // The scan tests the text before each blank, so the last word needs this extra check. With
        // room for 7 equal characters, "aaa bbb ccc" passes at blanks 3 and 7, is too wide as a
        // whole, and breaks at 7. The blank is dropped and the rest is examined in the next round.
        // A word without blanks stays overlong.
        if (at < 0 && previous >= 0 && tooWide(line))
            at = previous;
        if (at >= 0) {
            lines[i] = line.left(at);
            lines.insert(i + 1, line.mid(at + 1));
        }
    }
}

int MemoLineHeight(int textHeight, int lineSpacing) {
    // Spacing counts in tenths of the text height: height 15 with spacing 2 gives 15 + 3 = 18.
    return textHeight + int(std::lround(textHeight * lineSpacing / 10.0));
}

TqzrCustomMemo::TqzrCustomMemo(QObject* owner)
    : TqzrPrintable(owner), m_brush(new TqzrBrush(this)), m_pen(new TqzrPen(this)) {}

int TqzrCustomMemo::MMLineHeight() const {
    TqzrPage* page = GetPage();
    QPainter* canvas = page ? page->Printer().Canvas() : nullptr;
    if (!canvas) {
        const QFontMetrics fm(Font()->ToQFont());
        return ScreenPixToMM(MemoLineHeight(fm.height(), m_lineSpacing));
    }
    const QFontMetrics fm(Font()->ToQFont(), canvas->device());
    return page->Printer().PixToMMV(MemoLineHeight(fm.height(), m_lineSpacing));
}

void TqzrCustomMemo::PrepareForPrint() {
    m_leftLines = m_lines;
}

void TqzrCustomMemo::DrawLine(QPainter& canvas, const QString& line, const QRect& r) const {
    if (m_alignment == TqzrLabel::taJustify) {
        DrawJustifiedText(canvas, line, r);
        return;
    }
    int flags = Qt::TextExpandTabs | Qt::AlignTop;
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    flags |= m_alignment == TqzrLabel::taRightJustify ? Qt::AlignRight
             : m_alignment == TqzrLabel::taCenter     ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
    canvas.drawText(r, flags, line);
}

void TqzrCustomMemo::Print(int ofsX, int ofsY) {
    TqzrPage* page = GetPage();
    TqzPrinter& printer = page->Printer();
    QPainter& canvas = *printer.Canvas();
    canvas.save();
    canvas.setFont(Font()->ToQFont());
    canvas.setPen(Qt::black);
    const QFontMetrics fm(canvas.font(), canvas.device());
    const int lh = MemoLineHeight(fm.height(), m_lineSpacing);
    QRect r = PrintRect(ofsX, ofsY);
    WrapMemoLines(m_leftLines, fm, r.width());
    const bool hadLines = !m_leftLines.isEmpty();
    m_printedLines = 0;
    auto frame = [&](const QRect& area) {
        // Undoes the save at the top of Print, so the frame is drawn without the memo's font and
        // pen. Every way out must restore exactly once.
        canvas.restore();
        DrawFrame(canvas, area, m_frame, *m_pen);
    };
    if (!m_autoSizeBand) {
        QRect t = r;
        for (const QString& line : std::as_const(m_leftLines)) {
            // With height 70 and lines of 20, three are drawn; a fourth would end at 80.
            if (t.top() + lh >= r.top() + r.height())
                break;
            t.setHeight(lh);
            DrawLine(canvas, line, t);
            t.moveTop(t.top() + lh);
            ++m_printedLines;
        }
        return frame(r);
    }
    int y = printer.MMToPixV(page->YPos());
    int top = r.top() - lh;
    while (!m_leftLines.isEmpty()) {
        top += lh;
        const QRect t(r.left(), top, r.width(), lh);
        // Checked before takeFirst, so the line that does not fit stays in m_leftLines.
        if (printer.PixToMMV(top + lh) > MaxY()) {
            const TqzPageSettings* s = printer.PageSettings();
            r.setBottom(printer.MMToPixV(s->PrintableHeight() + s->Margins()->Top()) - 1);
            return frame(r); // the rest waits for the next page
        }
        DrawLine(canvas, m_leftLines.takeFirst(), t);
        y += lh;
        ++m_printedLines;
    }
    TqzrCustomBand* band = GetBand();
    int g = 0;
    bool update = true;
    if (hadLines) {
        y += printer.MMToPixV(m_autoSizeBandOffset) + int(std::lround(m_lineSpacing * lh / 10.0));
        g = printer.PixToMMV(y) + MMTop() - page->YPos();
    } else {
        y = r.top() + printer.MMToPixV(MMHeight());
        // An empty memo alone in its band leaves g at 0, which collapses the advance height and
        // skips the frame. Beside other children it keeps its own height and leaves the band
        // alone.
        if (band->Children().size() > 1) {
            g = printer.PixToMMV(y) + MMTop() - page->YPos();
            update = false;
        }
    }
    r.setBottom(y - 1);
    if (update) {
        // The first memo to get here may also shrink the band; after that, one whose text is no
        // longer than the advance height changes nothing.
        if (band->MMAdvanceHeight() == band->MMHeight() ||
            printer.PixToMMV(y) - page->YPos() > band->MMAdvanceHeight())
            band->SetMMAdvanceHeight(g);
    }
    canvas.restore();
    if (g > 0)
        DrawFrame(canvas, r, m_frame, *m_pen);
}

void TqzrDBMemo::Prepare() {
    m_data = PrintableDataset(this, m_dataset);
}

void TqzrDBMemo::PrepareForPrint() {
    if (m_data) {
        try {
            QString text =
                m_data->NullValue(m_dataField) ? QString() : m_data->DisplayText(m_dataField, {});
            if (m_encoding == TqzrDBText::enUTF8)
                text = DecodeUtf8Field(text);
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            // Splitting an empty string would give one empty line, and Print would then treat the
            // memo as having text.
            m_lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        } catch (const Exception& e) {
            m_lines = QStringList{e.Message()};
        }
    }
    // Has to come last, as it copies the m_lines just filled.
    TqzrCustomMemo::PrepareForPrint();
}

void RegisterReportMemoClasses() {
    RegisterClass<TqzrMemo>();
    RegisterClass<TqzrDBMemo>();
}
