#pragma once

// A page record: a paint device that keeps what a QPainter draws on it as a compact display
// list (state changes and drawing calls, text runs as text with their font), to be replayed
// later at another scale or with its texts changed. See docs/report-pages.md.

#include <QBrush>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <memory>
#include <vector>

class QDataStream;
class TqzMetafileEngine;

// The kinds of record; the numbers are stored, so new kinds take new numbers.
enum class TqzRecordKind : quint8 {
    Pen = 1,
    Brush,
    BrushOrigin,
    Font,
    Background,
    BackgroundMode,
    Transform,
    ClipPath,    // path and operation
    ClipEnabled, // flag
    Hints,
    CompositionMode,
    Opacity,
    Path = 32,
    Rects,
    Lines,
    Points,
    Ellipse,
    Polygon, // points and mode (odd-even, winding, convex, polyline)
    Pixmap,  // target, picture, source
    TiledPixmap,
    Image,
    Text,     // baseline point and text, in the last text font
    TextFont, // the font of the text runs that follow
};

// The name of a kind, as the not-implemented policy reports it.
QString RecordKindName(quint8 kind);

// One decoded record: the fields its kind uses are set, the rest stay empty.
struct TqzRecord {
    quint8 kind = 0;
    QPen pen;
    QBrush brush;
    QFont font;
    QPointF point;
    QTransform transform;
    QPainterPath path;
    QRectF rect;
    QRectF source;
    QPolygonF polygon;
    std::vector<QRectF> rects;
    std::vector<QLineF> lines;
    QImage image;
    QString text;
    qint32 mode = 0; // background mode, clip operation, polygon mode, hints, composition
    bool flag = false;
    double value = 0;
};

class TqzMetafile : public QPaintDevice {
public:
    // size in pixels at dpiX x dpiY pixels per inch.
    TqzMetafile(QSize size = QSize(1, 1), int dpiX = 96, int dpiY = 96);
    ~TqzMetafile() override;
    TqzMetafile(const TqzMetafile& other);
    TqzMetafile& operator=(const TqzMetafile& other);

    QPaintEngine* paintEngine() const override;

    QSize Size() const { return m_size; }
    int Width() const { return m_size.width(); }
    int Height() const { return m_size.height(); }
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }

    // The recorded bytes; empty until something was drawn.
    const QByteArray& Data() const { return m_data; }
    bool IsEmpty() const { return m_data.isEmpty(); }
    int RecordCount() const { return m_count; }
    void Clear();

    // The record with its size and resolution, for the swap file and saved pages.
    void Save(QDataStream& out) const;
    // Reads what Save wrote; false (and an empty record) on damaged or foreign data.
    bool Load(QDataStream& in);

    // Used by the recording engine.
    void Append(TqzRecordKind kind, const QByteArray& payload);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    QByteArray m_data;
    int m_count = 0;
    mutable std::unique_ptr<TqzMetafileEngine> m_engine;
};

// Walks the records of a page one at a time.
class TqzRecordReader {
public:
    explicit TqzRecordReader(const QByteArray& data);
    ~TqzRecordReader();
    // False at the end. A record of a kind this reader does not know is returned with its
    // kind only; a damaged record ends the walk and sets Damaged().
    bool Next(TqzRecord& record);
    bool Damaged() const { return m_damaged; }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_damaged = false;
    QFont m_font; // the text font in force
};
