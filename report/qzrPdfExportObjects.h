#pragma once

// The PDF edit field of a stored page: in the preview a sky-blue box with its text, in a PDF
// an interactive text field of the document's form, on paper nothing.

#include "report/qzPrinter.h"

#include <QColor>
#include <QFont>
#include <QRectF>

#include <vector>

enum TAlignment { taLeftJustify, taRightJustify, taCenter, taJustify };

// One text field of a PDF's form, in points from the page's top left corner.
struct TqzPdfField {
    QString Name;
    int Page = 1; // 1-based page of the PDF
    QRectF Rect;
    bool Multiline = false;
    QString Text;
    TAlignment Alignment = taLeftJustify;
    QFont Font;
    QColor Color = Qt::black;
};

// Collects the form fields of a PDF as its pages are rendered.
class TqzPdfFieldSink {
public:
    // The PDF page being rendered (1-based); field names carry it.
    int PageCount = 0;
    std::vector<TqzPdfField> Fields;
};

class TPdfEditExportObject : public TSpecialPageObject {
public:
    void Print(const TqzRenderSender& sender, TqzPrinter& printer, QPainter& canvas) override;
    // Asks for the field's text (the preview's click); a cancelled question keeps it.
    void Click() override;

    QString Name;
    bool Multiline = false;
    QString Text;
    TAlignment Alignment = taLeftJustify;
    bool WordWrap = false;
    QFont Font;
    QColor FontColor = Qt::black;
};

// The preview's look of a field: sky blue.
QColor PdfEditBackground();
