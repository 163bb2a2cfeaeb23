#pragma once

// Multi-line printables: lines of the template or of a dataset field, wrapped at blanks to
// the printable's width, and with AutoSizeBand continued over as many pages as they need.

#include "qzrText.h"

class QFontMetrics;

// Wraps lines to maxWidth pixels: CR LF cuts a line, a line too wide is split at the last
// blank or tab that keeps it inside (or the first one when none does); the blank is dropped.
// A word wider than maxWidth stays whole.
void WrapMemoLines(QStringList& lines, const QFontMetrics& metrics, int maxWidth);
// The height of a line for a text height and a spacing in tenths of it.
int MemoLineHeight(int textHeight, int lineSpacing);

class TqzrCustomMemo : public TqzrPrintable {
    Q_OBJECT
    Q_PROPERTY(TqzrLabel::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSizeBand READ AutoSizeBand WRITE SetAutoSizeBand)
    Q_PROPERTY(int AutoSizeBandOffset READ AutoSizeBandOffset WRITE SetAutoSizeBandOffset)
    Q_PROPERTY(int LineSpacing READ LineSpacing WRITE SetLineSpacing)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TqzrFrameSides::TFrameBorder Frame READ Frame WRITE SetFrame)
    Q_PROPERTY(TqzrBrush* Brush READ Brush)
    Q_PROPERTY(TqzrPen* Pen READ Pen)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AutoSizeBand", "false")
    Q_CLASSINFO("default:AutoSizeBandOffset", "0")
    Q_CLASSINFO("default:LineSpacing", "1")
    Q_CLASSINFO("default:WordWrap", "false")
public:
    explicit TqzrCustomMemo(QObject* owner = nullptr);
    TqzrLabel::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TqzrLabel::TAlignment value) { m_alignment = value; }
    bool AutoSizeBand() const { return m_autoSizeBand; }
    void SetAutoSizeBand(bool value) { m_autoSizeBand = value; }
    int AutoSizeBandOffset() const { return m_autoSizeBandOffset; }
    void SetAutoSizeBandOffset(int value) { m_autoSizeBandOffset = value; }
    int LineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(int value) { m_lineSpacing = qBound(0, value, 65535); }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value) { m_wordWrap = value; }
    TFrameBorder Frame() const { return m_frame; }
    void SetFrame(TFrameBorder value) { m_frame = value; }
    TqzrBrush* Brush() const { return m_brush; }
    TqzrPen* Pen() const { return m_pen; }
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList& value) { m_lines = value; }
    const QStringList& LeftLines() const { return m_leftLines; }
    // The height of one printed line in tenths of a millimetre: the font's line on the page
    // being drawn (the screen's before one exists) with the line spacing.
    int MMLineHeight() const;

    void PrepareForPrint() override;
    bool HasMoreToPrint() override { return m_autoSizeBand && !m_leftLines.isEmpty(); }
    // Whether the last Print placed a line: a memo that places none on a fresh page never
    // will, and the band ends the report instead of breaking pages for ever.
    bool MadeProgress() override { return m_printedLines > 0; }
    void Print(int ofsX, int ofsY) override;

protected:
    QStringList m_lines;
    QStringList m_leftLines;

private:
    void DrawLine(QPainter& canvas, const QString& line, const QRect& r) const;

    TqzrLabel::TAlignment m_alignment = TqzrLabel::taLeftJustify;
    bool m_autoSizeBand = false;
    int m_autoSizeBandOffset = 0;
    int m_lineSpacing = 1;
    bool m_wordWrap = false;
    TFrameBorder m_frame;
    TqzrBrush* m_brush;
    TqzrPen* m_pen;
    int m_printedLines = 0;
};

class TqzrMemo : public TqzrCustomMemo {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
public:
    Q_INVOKABLE explicit TqzrMemo(QObject* owner = nullptr) : TqzrCustomMemo(owner) {}
};

class TqzrDBMemo : public TqzrCustomMemo {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Dataset READ Dataset WRITE SetDataset)
    Q_PROPERTY(TqzrDBText::TEncoding Encoding READ Encoding WRITE SetEncoding)
    Q_CLASSINFO("default:Encoding", "enDefault")
public:
    Q_INVOKABLE explicit TqzrDBMemo(QObject* owner = nullptr) : TqzrCustomMemo(owner) {}
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& value) { m_dataField = value; }
    QString Dataset() const { return m_dataset; }
    void SetDataset(const QString& value) { m_dataset = value; }
    TqzrDBText::TEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TqzrDBText::TEncoding value) { m_encoding = value; }
    void Prepare() override;
    void PrepareForPrint() override;

private:
    QString m_dataField, m_dataset;
    TqzrDBText::TEncoding m_encoding = TqzrDBText::enDefault;
    QPointer<TqzrDataset> m_data;
};

void RegisterReportMemoClasses();
