#include "report/qzEMFParser.h"

#include "core/qzInteraction.h"
#include "report/qzMetafile.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

TEMFParser::TEMFParser(QPainter* canvas) : m_canvas(canvas) {}

TEMFParser::~TEMFParser() = default;

void TEMFParser::LoadMetaFile(const TqzMetafile& metafile) {
    m_data = metafile.Data();
    m_dpiY = metafile.DpiY();
    m_loaded = true;
}

void TEMFParser::Execute() {
    if (!m_loaded)
        throw EMetafileError(QStringLiteral("Metafile not loaded"));
    CurRec = 0;
    m_base = m_canvas->worldTransform();
    m_mapping = QTransform(ConverterX, 0, 0, ConverterY, OffsetX, OffsetY);
    m_recorded = QTransform();

    // The record starts from a fresh painter's state, whatever the canvas had before, and
    // leaves the canvas as it found it, also when a record raises.
    m_canvas->save();
    struct TRestore {
        QPainter* canvas;
        ~TRestore() { canvas->restore(); }
    } restore{m_canvas};
    m_canvas->setWorldTransform(m_mapping * m_base);
    m_pen = QPen();
    ApplyPen();
    m_canvas->setBrush(Qt::NoBrush);
    m_canvas->setBrushOrigin(0, 0);
    m_canvas->setFont(QFont());
    m_fontSet = false;
    m_canvas->setBackground(Qt::white);
    m_canvas->setBackgroundMode(Qt::TransparentMode);
    m_canvas->setClipping(false);
    m_noClip = true;
    m_canvas->setOpacity(1);
    m_canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);

    TqzRecordReader reader(m_data);
    TqzRecord record;
    while (reader.Next(record)) {
        ++CurRec;
        Play(record);
    }
    if (reader.Damaged())
        throw EMetafileError(QStringLiteral("Damaged page record (record %1)").arg(CurRec + 1));
}

void TEMFParser::ApplyPen() {
    QPen pen = m_pen;
    // A hairline stays one device pixel at any scale, so thin rules never vanish or thicken.
    if ((ConverterX != 1 || ConverterY != 1) && !pen.isCosmetic() && pen.widthF() <= 1)
        pen.setCosmetic(true);
    m_canvas->setPen(pen);
}

void TEMFParser::Play(const TqzRecord& r) {
    QPainter* c = m_canvas;
    switch (TqzRecordKind(r.kind)) {
    case TqzRecordKind::Pen:
        m_pen = r.pen;
        ApplyPen();
        break;
    case TqzRecordKind::Brush:
        c->setBrush(r.brush);
        break;
    case TqzRecordKind::BrushOrigin:
        c->setBrushOrigin(r.point);
        break;
    case TqzRecordKind::Font:     // every text run names its own font
    case TqzRecordKind::TextFont: // (the reader hands it to the runs)
        break;
    case TqzRecordKind::Background:
        c->setBackground(r.brush);
        break;
    case TqzRecordKind::BackgroundMode:
        c->setBackgroundMode(Qt::BGMode(r.mode));
        break;
    case TqzRecordKind::Transform:
        m_recorded = r.transform;
        c->setWorldTransform(m_recorded * m_mapping * m_base);
        break;
    case TqzRecordKind::ClipPath:
        m_noClip = Qt::ClipOperation(r.mode) == Qt::NoClip;
        if (m_noClip)
            c->setClipping(false);
        else
            c->setClipPath(r.path, Qt::ClipOperation(r.mode));
        break;
    case TqzRecordKind::ClipEnabled:
        // Enabling after the clip was removed must not bring the old clip back.
        c->setClipping(r.flag && !m_noClip);
        break;
    case TqzRecordKind::Hints:
        c->setRenderHints(QPainter::RenderHints(~0), false);
        c->setRenderHints(QPainter::RenderHints(r.mode), true);
        break;
    case TqzRecordKind::CompositionMode:
        c->setCompositionMode(QPainter::CompositionMode(r.mode));
        break;
    case TqzRecordKind::Opacity:
        c->setOpacity(r.value);
        break;
    case TqzRecordKind::Path:
        c->drawPath(r.path);
        break;
    case TqzRecordKind::Rects:
        c->drawRects(r.rects.data(), int(r.rects.size()));
        break;
    case TqzRecordKind::Lines:
        c->drawLines(r.lines.data(), int(r.lines.size()));
        break;
    case TqzRecordKind::Points:
        c->drawPoints(r.polygon);
        break;
    case TqzRecordKind::Ellipse:
        c->drawEllipse(r.rect);
        break;
    case TqzRecordKind::Polygon:
        switch (QPaintEngine::PolygonDrawMode(r.mode)) {
        case QPaintEngine::PolylineMode:
            c->drawPolyline(r.polygon);
            break;
        case QPaintEngine::WindingMode:
            c->drawPolygon(r.polygon, Qt::WindingFill);
            break;
        case QPaintEngine::ConvexMode:
            c->drawConvexPolygon(r.polygon);
            break;
        default:
            c->drawPolygon(r.polygon, Qt::OddEvenFill);
            break;
        }
        break;
    case TqzRecordKind::Pixmap:
    case TqzRecordKind::Image:
        c->drawImage(r.rect, r.image, r.source);
        break;
    case TqzRecordKind::TiledPixmap:
        c->drawTiledPixmap(r.rect, QPixmap::fromImage(r.image), r.point);
        break;
    case TqzRecordKind::Text: {
        QString text = r.text;
        if (OnParseText)
            OnParseText(this, text);
        if (text.isEmpty())
            break;
        // Point sizes were laid out at the page's resolution; the canvas converts them at
        // its own, so the size is restated for it and the mapping does the scaling.
        // Runs mostly share one font: it is restated and set only when it changes.
        if (!m_fontSet || r.font != m_recordFont ||
            r.font.resolveMask() != m_recordFont.resolveMask()) {
            m_recordFont = r.font;
            QFont font = r.font;
            const int canvasDpi = c->device() ? c->device()->logicalDpiY() : m_dpiY;
            if (font.pointSizeF() > 0 && canvasDpi > 0 && canvasDpi != m_dpiY)
                font.setPointSizeF(font.pointSizeF() * m_dpiY / canvasDpi);
            c->setFont(font);
            m_fontSet = true;
        }
        c->drawText(r.point, text);
        break;
    }
    default:
        NotImplemented(r.kind);
        break;
    }
}

void TEMFParser::NotImplemented(quint8 kind) {
    const QString text = QStringLiteral("Not implemented: ") + RecordKindName(kind);
    switch (NotImplementedAction) {
    case niaException:
        throw EMetafileError(text);
    case niaMessage:
        Interaction().ShowMessage(TDialogKind::Warning, QStringLiteral("Warning"), text);
        break;
    case niaNone:
        break;
    }
}
