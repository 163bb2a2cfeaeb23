/*
 * Renders an editable text field of a stored page according to the kind of output the sender
 * names. For a PDF it draws nothing and adds a field description to the sender's sink; for the
 * printer kind it paints the text in a box; on paper it leaves the place blank. A click changes
 * the text that later renderings use.
 */
#include "report/qzrPdfExportObjects.h"

#include "core/qzInteraction.h"

#include <QPainter>

#include <cmath>

namespace {
// 254 tenths of a millimetre make one inch, or 72 points: 100 gives 28.35 and rounds to 28.
int Points(int tenthsOfMillimetre) {
    return int(std::nearbyint(tenthsOfMillimetre / 254.0 * 72));
}
} // namespace

QColor PdfEditBackground() {
    return QColor(166, 202, 240);
}

void TPdfEditExportObject::Click() {
    QString text = Text;
    if (Interaction().InputQuery(Name, Name, text))
        Text = text;
}

void TPdfEditExportObject::Print(const TqzRenderSender& sender, TqzPrinter& printer,
                                 QPainter& canvas) {
    switch (sender.Kind) {
    case TqzRenderSender::rsPdf: {
        if (!sender.Pdf)
            return;
        TqzPdfField field;
        // The page number tells apart a field repeated on several pages: "Note" becomes "Note3" on
        // page 3.
        field.Name = Name + QString::number(sender.Pdf->PageCount);
        field.Page = sender.Pdf->PageCount;
        const int left = Points(Left), top = Points(Top);
        field.Rect = QRectF(left, top, Points(Width), Points(Height));
        field.Multiline = Multiline;
        field.Text = Text;
        field.Alignment = Alignment;
        field.Font = Font;
        field.Color = FontColor;
        sender.Pdf->Fields.push_back(field);
        break;
    }
    case TqzRenderSender::rsPrinter: {
        const QRect box(QPoint(printer.MMToPixH(Left), printer.MMToPixV(Top)),
                        QPoint(printer.MMToPixH(Left + Width), printer.MMToPixV(Top + Height)));
        canvas.save();
        if (printer.PrintBackground)
            canvas.fillRect(box, PdfEditBackground());
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(FontColor);
        canvas.setFont(Font);
        int flags = Qt::TextExpandTabs | Qt::AlignTop;
        if (WordWrap)
            flags |= Qt::TextWordWrap;
        // Justified text has no flag of its own here and is drawn left-aligned.
        flags |= Alignment == taRightJustify ? Qt::AlignRight
                 : Alignment == taCenter     ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
        canvas.drawText(box, flags, Text);
        canvas.restore();
        break;
    }
    case TqzRenderSender::rsPaper:
        break; // paper leaves the field empty
    }
}
