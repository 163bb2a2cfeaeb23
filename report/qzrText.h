#pragma once

// The printables that put text and simple drawings on a page: labels and their data-bound
// kinds, the shape and the frame that prints what is placed in it; and the drawing and
// formatting helpers every printable kind shares.

#include "qzrBands.h"

#include <QColor>
#include <QPointer>
#include <QRect>

class QPainter;

// Colours are stored as templates store them: 0x00BBGGRR.
QColor ColorFromStored(int value);

class TqzrBrush : public QObject {
    Q_OBJECT
public:
    enum TBrushStyle { bsSolid, bsClear };
    Q_ENUM(TBrushStyle)

private:
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TBrushStyle Style READ Style WRITE SetStyle)
    Q_CLASSINFO("default:Color", "16777215")
    Q_CLASSINFO("default:Style", "bsSolid")

public:
    using QObject::QObject;
    int Color() const { return m_color; }
    void SetColor(int value) { m_color = value; }
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle value) { m_style = value; }
    bool Clear() const { return m_style == bsClear; }
    QBrush ToQBrush() const;

private:
    int m_color = 0xFFFFFF;
    TBrushStyle m_style = bsSolid;
};

class TqzrPen : public QObject {
    Q_OBJECT
public:
    enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
    Q_ENUM(TPenStyle)

private:
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TPenStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("default:Color", "0")
    Q_CLASSINFO("default:Style", "psSolid")
    Q_CLASSINFO("default:Width", "1")

public:
    using QObject::QObject;
    int Color() const { return m_color; }
    void SetColor(int value) { m_color = value; }
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle value) { m_style = value; }
    int Width() const { return m_width; }
    void SetWidth(int value) { m_width = qMax(0, value); }
    QPen ToQPen() const;

private:
    int m_color = 0;
    TPenStyle m_style = psSolid;
    int m_width = 1;
};

// The sides of a printable's frame.
class TqzrFrameSides : public QObject {
    Q_OBJECT
public:
    enum TFrameSide { fbLeft = 1, fbTop = 2, fbRight = 4, fbBottom = 8 };
    Q_DECLARE_FLAGS(TFrameBorder, TFrameSide)
    Q_FLAG(TFrameBorder)
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TqzrFrameSides::TFrameBorder)
using TFrameBorder = TqzrFrameSides::TFrameBorder;

// ---------------------------------------------------------------- shared helpers

// A value as printed with a mask: numbers through FormatFloat, dates through FormatDateTime,
// texts read as a number or a date first when a mask is given; null counts as 0.
QString FormatValue(const QString& mask, const Variant& value);
// One line spread to both edges of r: the gaps between words share the free width, the
// remainder going to the last gap. Too sparse a line (a gap wider than "WW") or a single word
// is drawn as it is.
void DrawJustifiedText(QPainter& canvas, const QString& text, const QRect& r);
// The chosen sides of r with the pen, top, right, bottom, left.
void DrawFrame(QPainter& canvas, const QRect& r, TFrameBorder sides, const TqzrPen& pen);
// Text whose top-left corner is at (x, y) (not its baseline).
void DrawTextAt(QPainter& canvas, int x, int y, const QString& text);
// Every item of a compiled expression that reads records names the dataset before its first
// point; the printable is stepped once per record of the band iterating that dataset.
void RegisterExpressionDatasets(TqzrPrintable* printable, const TqzRPNExpr& expr);
// An expression of the report compiled for a printable; a compile error is raised as the
// report's error with the printable's name.
std::unique_ptr<TqzRPNExpr> PrintableExpression(TqzrPrintable* printable, const QString& text);
// The report the printable prints for (its page's), or nullptr.
TqzrReport* PrintableReport(const TqzrPrintable* printable);
// The report's dataset of that name; none for an empty name or a printable outside a report.
TqzrDataset* PrintableDataset(const TqzrPrintable* printable, const QString& name);

// ---------------------------------------------------------------- labels

class TqzrLabel : public TqzrPrintable {
    Q_OBJECT
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter, taJustify };
    Q_ENUM(TAlignment)
    enum TTextLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TTextLayout)

private:
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(int MMOffsetH READ MMOffsetH WRITE SetMMOffsetH)
    Q_PROPERTY(int MMOffsetV READ MMOffsetV WRITE SetMMOffsetV)
    Q_PROPERTY(QString LinkLabel READ LinkLabelName WRITE SetLinkLabelName)
    Q_PROPERTY(int LinkDistanceMM READ LinkDistanceMM WRITE SetLinkDistanceMM)
    Q_PROPERTY(TqzrFrameSides::TFrameBorder Frame READ Frame WRITE SetFrame)
    Q_PROPERTY(TqzrBrush* Brush READ Brush)
    Q_PROPERTY(TqzrPen* Pen READ Pen)
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:Layout", "tlTop")
    Q_CLASSINFO("default:WordWrap", "false")
    Q_CLASSINFO("default:MMOffsetH", "0")
    Q_CLASSINFO("default:MMOffsetV", "0")
    Q_CLASSINFO("default:LinkDistanceMM", "0")

public:
    Q_INVOKABLE explicit TqzrLabel(QObject* owner = nullptr);
    ~TqzrLabel() override;

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value) { m_autoSize = value; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value) { m_alignment = value; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value) { m_caption = value; }
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout value) { m_layout = value; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value) { m_wordWrap = value; }
    int MMOffsetH() const { return m_mmOffsetH; }
    void SetMMOffsetH(int value) { m_mmOffsetH = value; }
    int MMOffsetV() const { return m_mmOffsetV; }
    void SetMMOffsetV(int value) { m_mmOffsetV = value; }
    TFrameBorder Frame() const { return m_frame; }
    void SetFrame(TFrameBorder value) { m_frame = value; }
    TqzrBrush* Brush() const { return m_brush; }
    TqzrPen* Pen() const { return m_pen; }
    int LinkDistanceMM() const { return m_linkDistanceMM; }
    void SetLinkDistanceMM(int value);

    // The linked label is kept by name while a template is read (the stream knows no
    // references) and found among the owner's components when first needed.
    QString LinkLabelName() const;
    void SetLinkLabelName(const QString& value);
    TqzrLabel* LinkLabel() const;
    // Refuses itself, a chain that leads back here ("Circural references.") and a label
    // another label already links ("Label X is already linked by Y"); the refusal is raised.
    void SetLinkLabel(TqzrLabel* label);
    TqzrLabel* LinkParent() const { return m_linkParent; }

    void Print(int ofsX, int ofsY) override;

protected:
    // Moves the linked label to this label's right edge plus the gap.
    void MoveLinked();

private:
    bool m_autoSize = true;
    TAlignment m_alignment = taLeftJustify;
    QString m_caption;
    TTextLayout m_layout = tlTop;
    bool m_wordWrap = false;
    int m_mmOffsetH = 0;
    int m_mmOffsetV = 0;
    TFrameBorder m_frame;
    TqzrBrush* m_brush;
    TqzrPen* m_pen;
    int m_linkDistanceMM = 0;
    mutable QString m_linkName;
    mutable QPointer<TqzrLabel> m_link;
    QPointer<TqzrLabel> m_linkParent;
};

class TqzrExprLabel : public TqzrLabel {
    Q_OBJECT
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(bool ResetAfterPrint READ ResetAfterPrint WRITE SetResetAfterPrint)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
    Q_CLASSINFO("default:ResetAfterPrint", "false")
public:
    Q_INVOKABLE explicit TqzrExprLabel(QObject* owner = nullptr);
    ~TqzrExprLabel() override;
    QString Expression() const { return m_expression; }
    void SetExpression(const QString& value) { m_expression = value; }
    bool ResetAfterPrint() const { return m_resetAfterPrint; }
    void SetResetAfterPrint(bool value) { m_resetAfterPrint = value; }
    QString Mask() const { return m_mask; }
    void SetMask(const QString& value) { m_mask = value; }
    const Variant& Value() const { return m_value; }

    void Prepare() override;
    void RecordStep() override;
    void PrepareForPrint() override;
    void Print(int ofsX, int ofsY) override;

private:
    QString m_expression;
    bool m_resetAfterPrint = false;
    QString m_mask;
    Variant m_value;
    std::unique_ptr<TqzRPNExpr> m_expr;
};

class TqzrSysLabel : public TqzrLabel {
    Q_OBJECT
public:
    enum TSysData { sdDate, sdTime, sdPageNumber, sdPageCount, qzDetailNumber };
    Q_ENUM(TSysData)

private:
    Q_PROPERTY(TSysData SysData READ SysData WRITE SetSysData)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)

public:
    Q_INVOKABLE explicit TqzrSysLabel(QObject* owner = nullptr) : TqzrLabel(owner) {}
    TSysData SysData() const { return m_sysData; }
    void SetSysData(TSysData value) { m_sysData = value; }
    QString Mask() const { return m_mask; }
    void SetMask(const QString& value) { m_mask = value; }
    void PrepareForPrint() override;

private:
    TSysData m_sysData = sdDate;
    QString m_mask;
};

class TqzrVarLabel : public TqzrLabel {
    Q_OBJECT
    Q_PROPERTY(QString Variable READ Variable WRITE SetVariable)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
public:
    Q_INVOKABLE explicit TqzrVarLabel(QObject* owner = nullptr) : TqzrLabel(owner) {}
    QString Variable() const { return m_variable; }
    void SetVariable(const QString& value);
    QString Mask() const { return m_mask; }
    void SetMask(const QString& value) { m_mask = value; }
    void PrepareForPrint() override;

private:
    QString m_variable;
    QString m_mask;
};

class TqzrDBText : public TqzrLabel {
    Q_OBJECT
public:
    enum TEncoding { enDefault, enUTF8 };
    Q_ENUM(TEncoding)

private:
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Dataset READ Dataset WRITE SetDataset)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
    Q_PROPERTY(TEncoding Encoding READ Encoding WRITE SetEncoding)
    Q_PROPERTY(QString EmptyValue READ EmptyValue WRITE SetEmptyValue)
    Q_CLASSINFO("default:Encoding", "enDefault")

public:
    Q_INVOKABLE explicit TqzrDBText(QObject* owner = nullptr) : TqzrLabel(owner) {}
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& value);
    QString Dataset() const { return m_dataset; }
    void SetDataset(const QString& value) { m_dataset = value; }
    QString Mask() const { return m_mask; }
    void SetMask(const QString& value) { m_mask = value; }
    TEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TEncoding value) { m_encoding = value; }
    QString EmptyValue() const { return m_emptyValue; }
    void SetEmptyValue(const QString& value) { m_emptyValue = value; }
    void Prepare() override;
    void PrepareForPrint() override;

private:
    QString m_dataField, m_dataset, m_mask, m_emptyValue;
    TEncoding m_encoding = enDefault;
    QPointer<TqzrDataset> m_data;
};

// 8-bit text of a field taken as UTF-8 bytes.
QString DecodeUtf8Field(const QString& text);

// ---------------------------------------------------------------- shape and frame

class TqzrShape : public TqzrPrintable {
    Q_OBJECT
public:
    enum TShapeType {
        ostRectangle,
        ostHorizLine,
        ostVertLine,
        ostEllipse,
        ostRoundRect,
        ostDiagonalLine,
        ostMirrorDiagonalLine
    };
    Q_ENUM(TShapeType)
    enum TArrowType { atNone, atArrow };
    Q_ENUM(TArrowType)

private:
    Q_PROPERTY(TShapeType Shape READ Shape WRITE SetShape)
    Q_PROPERTY(TArrowType StartLine READ StartLine WRITE SetStartLine)
    Q_PROPERTY(TArrowType EndLine READ EndLine WRITE SetEndLine)
    Q_PROPERTY(bool AlignToBandBottom READ AlignToBottomOfBand WRITE SetAlignToBottomOfBand)
    Q_PROPERTY(TqzrBrush* Brush READ Brush)
    Q_PROPERTY(TqzrPen* Pen READ Pen)
    Q_CLASSINFO("default:Shape", "ostRectangle")
    Q_CLASSINFO("default:StartLine", "atNone")
    Q_CLASSINFO("default:EndLine", "atNone")
    Q_CLASSINFO("default:AlignToBandBottom", "false")

public:
    Q_INVOKABLE explicit TqzrShape(QObject* owner = nullptr);
    TShapeType Shape() const { return m_shape; }
    void SetShape(TShapeType value) { m_shape = value; }
    TArrowType StartLine() const { return m_startLine; }
    void SetStartLine(TArrowType value) { m_startLine = value; }
    TArrowType EndLine() const { return m_endLine; }
    void SetEndLine(TArrowType value) { m_endLine = value; }
    bool AlignToBottomOfBand() const { return AlignToBandBottom; }
    void SetAlignToBottomOfBand(bool value) { AlignToBandBottom = value; }
    TqzrBrush* Brush() const { return m_brush; }
    TqzrPen* Pen() const { return m_pen; }

    void Print(int ofsX, int ofsY) override;
    // The shape in r with arrow heads of size arrow; roundCorner is the rounded rectangle's
    // corner size.
    void DrawShape(QPainter& canvas, const QRect& r, int arrow, int roundCorner) const;

private:
    TShapeType m_shape = ostRectangle;
    TArrowType m_startLine = atNone;
    TArrowType m_endLine = atNone;
    TqzrBrush* m_brush;
    TqzrPen* m_pen;
};

// An arrow head at p of length and width size, pointing against angle (degrees).
void DrawArrowHead(QPainter& canvas, QPoint p, int size, double angle);

class TqzrFrame : public TqzrPrintable {
    Q_OBJECT
    Q_PROPERTY(TqzrCustomBand::TSortOrder Sort READ Sort WRITE SetSort)
    Q_CLASSINFO("default:Sort", "soTopLeft")
public:
    Q_INVOKABLE explicit TqzrFrame(QObject* owner = nullptr) : TqzrPrintable(owner) {}
    TqzrCustomBand::TSortOrder Sort() const { return m_sort; }
    void SetSort(TqzrCustomBand::TSortOrder value) { m_sort = value; }

    void GetChildren(const std::function<void(TComponent*)>& proc) const override;
    void AddChild(TComponent* child) { m_children.append(child); }

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;

private:
    TqzrCustomBand::TSortOrder m_sort = TqzrCustomBand::soTopLeft;
    QList<TComponent*> m_children;
    QList<TComponent*> m_ordered;
    bool m_bands = false;
};

// Every printable class of the report library, for the class registry.
void RegisterReportPrintableClasses();
