#pragma once

// Rich-text printables: RTF read by a small reader of ours into a QTextDocument (fonts, sizes,
// bold, italic, underline, colours, paragraphs and their alignment; table cells as tabs),
// laid out at the printer's resolution and continued over pages by document position. Text
// that is not RTF, or RTF that cannot be read, prints as plain text.

#include "qzrText.h"

class QTextDocument;

// Fills doc from RTF; false with a reason (doc then undefined) when rtf is not readable RTF.
bool ReadRtf(const QByteArray& rtf, QTextDocument& doc, QString* error = nullptr);

class TqzrCustomRich : public TqzrPrintable {
    Q_OBJECT
    Q_PROPERTY(bool AutoSizeBand READ AutoSizeBand WRITE SetAutoSizeBand)
    Q_PROPERTY(TqzrFrameSides::TFrameBorder Frame READ Frame WRITE SetFrame)
    Q_PROPERTY(TqzrPen* Pen READ Pen)
    Q_CLASSINFO("default:AutoSizeBand", "false")
public:
    explicit TqzrCustomRich(QObject* owner = nullptr);
    ~TqzrCustomRich() override;
    bool AutoSizeBand() const { return m_autoSizeBand; }
    void SetAutoSizeBand(bool value) { m_autoSizeBand = value; }
    TFrameBorder Frame() const { return m_frame; }
    void SetFrame(TFrameBorder value) { m_frame = value; }
    TqzrPen* Pen() const { return m_pen; }
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList& value) { m_lines = value; }
    void LoadFromFile(const QString& fileName);

    void PrepareForPrint() override;
    bool HasMoreToPrint() override;
    // False when the last Print placed no line: a fresh page will not hold it either.
    bool MadeProgress() override { return m_progress; }
    void Print(int ofsX, int ofsY) override;

protected:
    QStringList m_lines;

private:
    bool m_autoSizeBand = false;
    TFrameBorder m_frame;
    TqzrPen* m_pen;
    std::unique_ptr<QTextDocument> m_document;
    int m_position = 0; // where the text left for the next page starts
    bool m_progress = true;
};

class TqzrRich : public TqzrCustomRich {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
public:
    Q_INVOKABLE explicit TqzrRich(QObject* owner = nullptr) : TqzrCustomRich(owner) {}
};

class TqzrDBRich : public TqzrRich {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Dataset READ Dataset WRITE SetDataset)
public:
    Q_INVOKABLE explicit TqzrDBRich(QObject* owner = nullptr) : TqzrRich(owner) {}
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& value) { m_dataField = value; }
    QString Dataset() const { return m_dataset; }
    void SetDataset(const QString& value) { m_dataset = value; }
    void Prepare() override;
    void PrepareForPrint() override;

private:
    QString m_dataField, m_dataset;
    QPointer<TqzrDataset> m_data;
};

void RegisterReportRichClasses();
