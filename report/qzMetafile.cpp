/*
 * Turns QPainter calls into a flat run of byte records and decodes that run back into TqzRecord
 * values one at a time. Painting on a page goes through its engine, which serializes each state
 * change or drawing call into a scratch buffer and hands it to Append, where a five-byte header is
 * put in front. The reader walks the same bytes and vets the counts inside pens, brushes, fonts,
 * paths and point lists before Qt's stream readers see them. Text records carry no font and depend
 * on the last TextFont record before them, so a page has to be read from its start and in order.
 */
#include "report/qzMetafile.h"

#include <QDataStream>
#include <QGradient>
#include <QIODevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QRegion>
#include <QTextItem>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Stored records and pages are read back by later versions: pin the stream format.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;
constexpr quint32 PageMagic = 0x515A5047; // "QZPG"
// Load accepts exactly this number, so raising it makes pages saved earlier unreadable unless Load
// learns to take both.
constexpr quint16 PageVersion = 1;
// kind (1 byte) and payload length (4 bytes) before every payload.
constexpr int RecordHeaderSize = 5;

// Qt's list reader reserves what a list's count claims before reading a single item: a
// damaged count must not reach it. The count (32 bits, the stream's byte order) is looked at
// first and must fit in the bytes that are left.
bool ListFits(QDataStream& s, qsizetype itemSize) {
    // Peeking leaves the count in the stream, so the list reader that runs afterwards still finds
    // it.
    const QByteArray head = s.device()->peek(sizeof(quint32));
    if (head.size() != sizeof(quint32))
        return false;
    // Peeked bytes are raw: the swapping that the stream's own operators do has to be done by hand
    // here.
    const quint32 count = s.byteOrder() == QDataStream::BigEndian
                              ? qFromBigEndian<quint32>(head.constData())
                              : qFromLittleEndian<quint32>(head.constData());
    // The bytes available still include the count itself, hence the subtraction. Three points of
    // 16 bytes need 48, so at least 52 must be available. The product is taken in 64 bits because
    // a large count would wrap in 32.
    return qint64(count) * itemSize <= s.device()->bytesAvailable() - qint64(sizeof(quint32));
}

// NaN and infinity come out of a stream as ordinary doubles and leave its status at Ok, so they
// need a test of their own.
bool Finite(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// A path in the format Qt writes it. Qt's own reader goes through as many elements as the
// count claims, whatever the data holds, and takes any element kind: a damaged count costs
// gigabytes. Here the count must fit in the bytes left and every element must be one a path
// can hold; false on anything else.
bool ReadPath(QDataStream& s, QPainterPath& path) {
    // One element is a 4-byte type and two 8-byte coordinates, 20 bytes in all: a count of 5 needs
    // 100 bytes. As a 64-bit constant it also keeps the product below from overflowing.
    constexpr qint64 ElementSize = sizeof(qint32) + 2 * sizeof(double);
    path = QPainterPath();
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok || count < 0 ||
        count * ElementSize > s.device()->bytesAvailable())
        return false;
    if (count == 0)
        return true; // an empty path is written as its count alone
    // Reads one element. A stream's error status sticks, so after one short read every later call
    // fails as well.
    auto element = [&s](qint32& type, QPointF& point) {
        double x = 0, y = 0;
        s >> type >> x >> y;
        point = QPointF(x, y);
        return s.status() == QDataStream::Ok && std::isfinite(x) && std::isfinite(y);
    };
    // The index counts stored elements, not segments: a curve takes up three of them.
    for (qint32 i = 0; i < count; ++i) {
        qint32 type = 0;
        QPointF point;
        if (!element(type, point))
            return false;
        switch (type) {
        case QPainterPath::MoveToElement:
            path.moveTo(point);
            break;
        case QPainterPath::LineToElement:
            path.lineTo(point);
            break;
        case QPainterPath::CurveToElement: {
            // The first control point; the second and the end follow as data elements.
            QPointF control, end;
            qint32 t1 = 0, t2 = 0;
            // All three elements of a curve must lie within the count. With a count of 4, a curve
            // starting at index 1 is accepted; one starting at index 2 has only two elements left
            // and is refused, before the fields behind the list could be read as points.
            if (count - i < 3 || !element(t1, control) || !element(t2, end) ||
                t1 != QPainterPath::CurveToDataElement || t2 != QPainterPath::CurveToDataElement)
                return false;
            path.cubicTo(point, control, end);
            // The loop's own increment accounts for the first of the three elements, so two are
            // added here.
            i += 2;
            break;
        }
        // A curve data element with no curve before it ends up here, as does any number outside
        // Qt's element types.
        default:
            return false;
        }
    }
    // The stored start index is read only to reach the fill rule behind it; the rebuilt path works
    // out its own from the moveTo calls.
    qint32 start = 0, fillRule = 0;
    s >> start >> fillRule;
    if (s.status() != QDataStream::Ok ||
        (fillRule != Qt::OddEvenFill && fillRule != Qt::WindingFill))
        return false;
    path.setFillRule(Qt::FillRule(fillRule));
    return true;
}

// Qt's readers of pens, brushes and fonts reserve what a list inside them claims (a dash
// pattern, gradient stops, font families) before reading a single item of it. This walks the
// same format without building anything and checks every such count against the bytes that
// are left; false when one claims more, or the data ends early.
class TClaimCheck {
public:
    // The check runs on a stream of its own, so the caller's stream stays at the start of the
    // payload for the real reader. Both must use the same version, because the layout walked here
    // depends on it.
    explicit TClaimCheck(const QByteArray& payload) : m_in(payload) {
        m_in.setVersion(StreamVersion);
    }

    // style, cosmetic flag, width; brush; miter limit; dash pattern; dash offset, default width
    bool Pen() { return Skip(2 + 1 + 8) && Brush() && Skip(8) && FixedList(8) && Skip(8 + 1); }

    // The style byte decides which optional part follows the colour; the transform closes every
    // brush. A solid brush takes 1 + 11 + 72 = 84 bytes.
    bool Brush() {
        quint8 style = 0;
        m_in >> style;
        if (!Skip(ColorSize))
            return false;
        if (style == Qt::TexturePattern) {
            // A texture has no length in front of it that could be skipped, so it is decoded and
            // thrown away just to get past it.
            QImage texture; // the picture reader has an allocation limit of its own
            m_in >> texture;
        } else if (style == Qt::LinearGradientPattern || style == Qt::RadialGradientPattern ||
                   style == Qt::ConicalGradientPattern) {
            qint32 type = 0;
            m_in >> type; // then spread, coordinate and interpolation mode; the stops
            // A gradient stop is an 8-byte position and an 11-byte colour, so ten stops need 190
            // bytes after their count.
            if (!Skip(3 * 4) || !FixedList(8 + ColorSize))
                return false;
            constexpr int Point = 2 * 8;
            // The geometry takes 32 bytes for a linear gradient, 48 for a radial one and 24 for
            // anything else, which is sized as conical.
            if (!Skip(type == QGradient::LinearGradient   ? 2 * Point
                      : type == QGradient::RadialGradient ? 2 * Point + 8 + 8
                                                          : Point + 8))
                return false;
        }
        return Skip(9 * 8); // the brush's transform
    }

    // family, style name; size, hints, weight, flags, stretch, spacing; the families
    bool Font() { return String() && String() && Skip(31) && StringList(); }

private:
    static constexpr int ColorSize = 1 + 5 * 2;

    // Fails once the stream has failed, so the chained calls above stop at the first problem. The
    // length is compared in 64 bits before it is narrowed for skipRawData.
    bool Skip(qint64 bytes) {
        return m_in.status() == QDataStream::Ok && bytes <= m_in.device()->bytesAvailable() &&
               m_in.skipRawData(int(bytes)) == bytes;
    }
    // smallestItem is the fewest bytes one item can take up. The count is handed back so that the
    // caller can walk or skip the items.
    bool Count(qint64 smallestItem, quint32& count) {
        m_in >> count;
        return m_in.status() == QDataStream::Ok &&
               qint64(count) * smallestItem <= m_in.device()->bytesAvailable();
    }
    // For items that all have the same size: a dash pattern of four doubles is a count and then 32
    // bytes to skip.
    bool FixedList(qint64 itemSize) {
        quint32 count = 0;
        return Count(itemSize, count) && Skip(qint64(count) * itemSize);
    }
    // Strings are stored as a length in bytes and then two bytes per UTF-16 unit. The length
    // 0xFFFFFFFF marks a null string, with no characters behind it.
    bool String() {
        quint32 bytes = 0;
        m_in >> bytes;
        // An odd length fails Qt's reader, which then reads the next list's count from a
        // failed stream: a count it never set.
        return bytes == 0xFFFFFFFF ? m_in.status() == QDataStream::Ok
                                   : bytes % 2 == 0 && Skip(bytes);
    }
    // Even an empty string costs its 4-byte length, which gives the lower bound for the count:
    // 1000 strings claimed with 100 bytes left fail before the loop starts.
    bool StringList() {
        quint32 count = 0;
        if (!Count(4, count))
            return false;
        for (quint32 i = 0; i < count; ++i)
            if (!String())
                return false;
        return true;
    }

    QDataStream m_in;
};

} // namespace

// The two tables follow the order of TqzRecordKind, so a new kind needs a name at the matching
// place and a wider bound below. Kind 33 gives "Rects"; 20 lies between the ranges and gives
// "Record20".
QString RecordKindName(quint8 kind) {
    static const char* const Names[] = {
        "Pen",       "Brush",    "BrushOrigin", "Font",  "Background",      "BackgroundMode",
        "Transform", "ClipPath", "ClipEnabled", "Hints", "CompositionMode", "Opacity"};
    static const char* const DrawNames[] = {"Path",    "Rects",   "Lines",   "Points",
                                            "Ellipse", "Polygon", "Pixmap",  "TiledPixmap",
                                            "Image",   "Text",    "TextFont"};
    if (kind >= 1 && kind <= 12)
        return QString::fromLatin1(Names[kind - 1]);
    if (kind >= 32 && kind <= 42)
        return QString::fromLatin1(DrawNames[kind - 32]);
    return QStringLiteral("Record%1").arg(kind);
}

// ---------------------------------------------------------------- recording engine

class TqzMetafileEngine : public QPaintEngine {
public:
    // AllFeatures tells QPainter that the engine copes with everything, so that it does not
    // emulate gradients, transforms and the like before the calls arrive here.
    explicit TqzMetafileEngine(TqzMetafile* page) : QPaintEngine(AllFeatures), m_page(page) {}

    // Neither begin nor end touches the records: a second painter on the same page adds to what
    // the first one drew.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // QPainter reports changed state here before the drawing call that needs it. Each dirty flag
    // becomes a record of its own, so unchanged properties cost nothing and the order of state and
    // drawing is kept.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        // The transform goes first: a clip set in the same step is in its coordinates.
        if (dirty & DirtyTransform)
            Put(TqzRecordKind::Transform, [&](QDataStream& s) { s << state.transform(); });
        if (dirty & DirtyPen)
            Put(TqzRecordKind::Pen, [&](QDataStream& s) { s << state.pen(); });
        if (dirty & DirtyBrush)
            Put(TqzRecordKind::Brush, [&](QDataStream& s) { s << state.brush(); });
        if (dirty & DirtyBrushOrigin)
            Put(TqzRecordKind::BrushOrigin, [&](QDataStream& s) { s << state.brushOrigin(); });
        if (dirty & DirtyFont)
            Put(TqzRecordKind::Font, [&](QDataStream& s) { s << state.font(); });
        if (dirty & DirtyBackground)
            Put(TqzRecordKind::Background, [&](QDataStream& s) { s << state.backgroundBrush(); });
        if (dirty & DirtyBackgroundMode)
            Put(TqzRecordKind::BackgroundMode,
                [&](QDataStream& s) { s << qint32(state.backgroundMode()); });
        if (dirty & DirtyClipPath)
            Put(TqzRecordKind::ClipPath,
                [&](QDataStream& s) { s << qint32(state.clipOperation()) << state.clipPath(); });
        if (dirty & DirtyClipRegion) {
            // A region is stored as a path under the same kind as a path clip, so whoever replays
            // the page has one form of clip to handle.
            QPainterPath path;
            path.addRegion(state.clipRegion());
            Put(TqzRecordKind::ClipPath,
                [&](QDataStream& s) { s << qint32(state.clipOperation()) << path; });
        }
        if (dirty & DirtyClipEnabled)
            Put(TqzRecordKind::ClipEnabled, [&](QDataStream& s) { s << state.isClipEnabled(); });
        // Flags and enums are written as qint32, the type of the mode field that they are read
        // back into.
        if (dirty & DirtyHints)
            Put(TqzRecordKind::Hints, [&](QDataStream& s) { s << qint32(state.renderHints()); });
        if (dirty & DirtyCompositionMode)
            Put(TqzRecordKind::CompositionMode,
                [&](QDataStream& s) { s << qint32(state.compositionMode()); });
        if (dirty & DirtyOpacity)
            Put(TqzRecordKind::Opacity, [&](QDataStream& s) { s << state.opacity(); });
    }

    void drawPath(const QPainterPath& path) override {
        Put(TqzRecordKind::Path, [&](QDataStream& s) { s << path; });
    }
    // The count goes first because the reader loops on it. Integer rectangles arrive here too:
    // Qt's base class converts them.
    void drawRects(const QRectF* rects, int count) override {
        Put(TqzRecordKind::Rects, [&](QDataStream& s) {
            s << qint32(count);
            for (int i = 0; i < count; ++i)
                s << rects[i];
        });
    }
    void drawLines(const QLineF* lines, int count) override {
        Put(TqzRecordKind::Lines, [&](QDataStream& s) {
            s << qint32(count);
            for (int i = 0; i < count; ++i)
                s << lines[i];
        });
    }
    // A QPolygonF is streamed as a 32-bit count and then the points, which is the layout ListFits
    // expects on the way back.
    void drawPoints(const QPointF* points, int count) override {
        Put(TqzRecordKind::Points,
            [&](QDataStream& s) { s << QPolygonF(QList<QPointF>(points, points + count)); });
    }
    void drawEllipse(const QRectF& rect) override {
        Put(TqzRecordKind::Ellipse, [&](QDataStream& s) { s << rect; });
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        Put(TqzRecordKind::Polygon, [&](QDataStream& s) {
            s << qint32(mode) << QPolygonF(QList<QPointF>(points, points + count));
        });
    }
    // Both rectangles are written before the picture, so the reader can refuse bad ones without
    // decoding it. The pixmap is stored as an image, the only picture type a decoded record holds.
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        Put(TqzRecordKind::Pixmap,
            [&](QDataStream& s) { s << target << source << pixmap.toImage(); });
    }
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap,
                         const QPointF& offset) override {
        Put(TqzRecordKind::TiledPixmap,
            [&](QDataStream& s) { s << target << offset << pixmap.toImage(); });
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        Put(TqzRecordKind::Image, [&](QDataStream& s) { s << target << source << image; });
    }
    void drawTextItem(const QPointF& point, const QTextItem& item) override {
        // Runs mostly share their font: it is written when it changes, not with every run.
        const QFont font = item.font();
        // Fonts can compare equal and still differ in which attributes were set explicitly, so the
        // resolve masks are compared as well. Runs in fonts A, A, B give TextFont, Text, Text,
        // TextFont, Text.
        if (!m_hasFont || font != m_font || font.resolveMask() != m_font.resolveMask()) {
            m_font = font;
            m_hasFont = true;
            Put(TqzRecordKind::TextFont, [&](QDataStream& s) { s << font; });
        }
        Put(TqzRecordKind::Text, [&](QDataStream& s) { s << point << item.text(); });
    }

private:
    // Serializes one payload and appends it. The version is set before write runs, since it
    // governs how every item is encoded; Append copies the bytes, so the scratch buffer is free
    // again for the next record.
    template <class Fn> void Put(TqzRecordKind kind, Fn&& write) {
        m_scratch.clear();
        QDataStream out(&m_scratch, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        write(out);
        m_page->Append(kind, m_scratch);
    }

    // Not owned: the page owns this engine.
    TqzMetafile* m_page;
    QByteArray m_scratch;
    QFont m_font;
    // Needed because the first run's font may equal a default-constructed one, in which case the
    // comparison alone would leave out its TextFont record.
    bool m_hasFont = false;
};

// ---------------------------------------------------------------- the page record

TqzMetafile::TqzMetafile(QSize size, int dpiX, int dpiY)
    : m_size(size.expandedTo(QSize(1, 1))), m_dpiX(qMax(1, dpiX)), m_dpiY(qMax(1, dpiY)) {}

// Defined here, where the engine's type is complete, because the unique_ptr has to be able to
// delete it.
TqzMetafile::~TqzMetafile() = default;

// The engine is left out on purpose, as it points at the page it records for. The copy creates its
// own when it is first painted on; the record bytes are shared until one side changes.
TqzMetafile::TqzMetafile(const TqzMetafile& other)
    : QPaintDevice(), m_size(other.m_size), m_dpiX(other.m_dpiX), m_dpiY(other.m_dpiY),
      m_data(other.m_data), m_count(other.m_count) {}

// An engine that already exists is kept: it points at this object, not at the one assigned from.
TqzMetafile& TqzMetafile::operator=(const TqzMetafile& other) {
    m_size = other.m_size;
    m_dpiX = other.m_dpiX;
    m_dpiY = other.m_dpiY;
    m_data = other.m_data;
    m_count = other.m_count;
    return *this;
}

// Created on first use and kept for later painters. Qt declares this method const although
// recording changes the page, hence the cast.
QPaintEngine* TqzMetafile::paintEngine() const {
    if (!m_engine)
        m_engine = std::make_unique<TqzMetafileEngine>(const_cast<TqzMetafile*>(this));
    return m_engine.get();
}

int TqzMetafile::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        // Pixels to millimetres through inches: 960 pixels at 96 per inch are 10 inches, or 254
        // mm.
        return qRound(m_size.width() * 25.4 / m_dpiX);
    case PdmHeightMM:
        return qRound(m_size.height() * 25.4 / m_dpiY);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return m_dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return m_dpiY;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The same ratio of 1, in the fixed-point scale Qt uses for fractional ratios.
        return int(devicePixelRatioFScale());
    }
    return 0;
}

// Drops the records only; the size and resolution stay.
void TqzMetafile::Clear() {
    m_data.clear();
    m_data.squeeze();
    m_count = 0;
}

// The length is copied byte by byte in the machine's own order, and Next copies it back the same
// way, so the two must change together. An ellipse, whose rectangle is four doubles, adds 1 + 4 +
// 32 = 37 bytes.
void TqzMetafile::Append(TqzRecordKind kind, const QByteArray& payload) {
    const quint32 length = quint32(payload.size());
    char header[RecordHeaderSize];
    header[0] = char(kind);
    std::memcpy(header + 1, &length, sizeof length);
    m_data.append(header, RecordHeaderSize);
    m_data.append(payload);
    ++m_count;
}

// The field order and types must match Load. These outer fields follow the settings of the
// caller's stream, while the payloads inside the byte array are already encoded in the pinned
// version.
void TqzMetafile::Save(QDataStream& out) const {
    out << PageMagic << PageVersion << qint32(m_size.width()) << qint32(m_size.height())
        << qint32(m_dpiX) << qint32(m_dpiY) << qint32(m_count) << m_data;
}

bool TqzMetafile::Load(QDataStream& in) {
    quint32 magic = 0;
    quint16 version = 0;
    qint32 w = 0, h = 0, dx = 0, dy = 0, count = 0;
    QByteArray data;
    in >> magic >> version >> w >> h >> dx >> dy >> count >> data;
    // Everything was read into locals first. Clearing before the checks is what leaves an empty
    // record when they fail.
    Clear();
    // A resolution of zero must not get through, because metric divides by it. The records
    // themselves are not looked at here; Next finds damage inside them.
    if (in.status() != QDataStream::Ok || magic != PageMagic || version != PageVersion || w <= 0 ||
        h <= 0 || dx <= 0 || dy <= 0 || count < 0)
        return false;
    m_size = QSize(w, h);
    m_dpiX = dx;
    m_dpiY = dy;
    m_data = data;
    m_count = count;
    return true;
}

// ---------------------------------------------------------------- reading records

TqzRecordReader::TqzRecordReader(const QByteArray& data) : m_data(data) {}

TqzRecordReader::~TqzRecordReader() = default;

// False means either the end or damage, and Damaged() tells the two apart. Once damaged, the
// reader stays so. The array passed to the constructor is held by reference and must outlive the
// reader.
bool TqzRecordReader::Next(TqzRecord& r) {
    if (m_damaged || m_pos >= m_data.size())
        return false;
    quint32 length = 0;
    if (m_data.size() - m_pos < RecordHeaderSize) {
        m_damaged = true;
        return false;
    }
    const quint8 kind = quint8(m_data[m_pos]);
    std::memcpy(&length, m_data.constData() + m_pos + 1, sizeof length);
    // The header check above keeps the difference from going negative. Comparing what is left with
    // the length avoids adding a large claimed length to the position.
    if (quint64(m_data.size() - m_pos - RecordHeaderSize) < length) {
        m_damaged = true;
        return false;
    }
    // Borrows the bytes instead of copying them, which is enough because the payload is used only
    // during this call.
    const QByteArray payload =
        QByteArray::fromRawData(m_data.constData() + m_pos + RecordHeaderSize, length);
    // The position moves past the whole record before decoding, so an unknown kind or spare bytes
    // at a payload's end do not disturb the next one.
    m_pos += RecordHeaderSize + length;

    // Callers may reuse one record for the whole walk, so the fields of the previous one are
    // wiped.
    r = TqzRecord();
    r.kind = kind;
    QDataStream s(payload);
    s.setVersion(StreamVersion);
    qint32 n = 0;
    switch (TqzRecordKind(kind)) {
    case TqzRecordKind::Pen:
        // A failed check is turned into a stream error, so that it takes the same way out as a
        // short read, at the end of this function.
        if (!TClaimCheck(payload).Pen())
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.pen;
        break;
    case TqzRecordKind::Brush:
    case TqzRecordKind::Background:
        if (!TClaimCheck(payload).Brush())
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.brush;
        break;
    case TqzRecordKind::BrushOrigin:
        s >> r.point;
        break;
    case TqzRecordKind::Font:
        if (!TClaimCheck(payload).Font())
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.font;
        break;
    case TqzRecordKind::BackgroundMode:
    case TqzRecordKind::Hints:
    case TqzRecordKind::CompositionMode:
        s >> r.mode;
        break;
    case TqzRecordKind::Transform:
        s >> r.transform;
        break;
    case TqzRecordKind::ClipPath:
        // The operation comes off first, leaving the stream at the element count where ReadPath
        // starts.
        s >> r.mode;
        if (!ReadPath(s, r.path))
            s.setStatus(QDataStream::ReadCorruptData);
        break;
    case TqzRecordKind::ClipEnabled:
        s >> r.flag;
        break;
    case TqzRecordKind::Opacity:
        s >> r.value;
        break;
    case TqzRecordKind::Path:
        if (!ReadPath(s, r.path))
            s.setStatus(QDataStream::ReadCorruptData);
        break;
    case TqzRecordKind::Rects:
        s >> n;
        // The count needs no check up front: the vector grows by one item per read and the loop
        // stops at the first failed one. A negative count reads nothing.
        for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            QRectF rect;
            s >> rect;
            r.rects.push_back(rect);
        }
        break;
    case TqzRecordKind::Lines:
        s >> n;
        for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            QLineF line;
            s >> line;
            r.lines.push_back(line);
        }
        break;
    case TqzRecordKind::Points:
        if (!ListFits(s, sizeof(double) * 2))
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.polygon;
        break;
    case TqzRecordKind::Ellipse:
        s >> r.rect;
        break;
    case TqzRecordKind::Polygon:
        // The mode has to be read first, because ListFits takes the next four bytes for the point
        // count.
        s >> r.mode;
        if (!ListFits(s, sizeof(double) * 2))
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.polygon;
        break;
    case TqzRecordKind::Pixmap:
    case TqzRecordKind::Image:
        s >> r.rect >> r.source;
        // Qt's picture drawing reads outside the picture for a rectangle that is not finite.
        if (!Finite(r.rect) || !Finite(r.source))
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.image;
        break;
    case TqzRecordKind::TiledPixmap:
        s >> r.rect >> r.point;
        if (!Finite(r.rect) || !std::isfinite(r.point.x()) || !std::isfinite(r.point.y()))
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> r.image;
        break;
    case TqzRecordKind::TextFont:
        if (!TClaimCheck(payload).Font())
            s.setStatus(QDataStream::ReadCorruptData);
        else
            s >> m_font;
        // The font stays in the reader for the Text records that follow, until the next TextFont
        // replaces it.
        r.font = m_font;
        break;
    case TqzRecordKind::Text:
        s >> r.point >> r.text;
        r.font = m_font;
        break;
    default:
        return true; // unknown: the kind alone, for the player's policy
    }
    // The one exit for short payloads and failed checks. The caller's record may be half filled by
    // then and is not to be used.
    if (s.status() != QDataStream::Ok) {
        m_damaged = true;
        return false;
    }
    return true;
}
