/*
 * The settings are plain properties that Execute reads: source and destination, the watermark
 * file, the corner and the opacity. Setters store what they are given; the opacity is brought into
 * range only during a run. One progress member is passed to the picture loop and drawn by
 * PaintProgress.
 */
#pragma once

// Blends a watermark picture into every picture in a folder that matches a mask.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

namespace WatermarkTypes {
// Needed for Q_ENUM_NS, through which Qt can turn the corner names into values and back.
Q_NAMESPACE
enum TWatermarkPosition { wpTopLeft, wpTopRight, wpBottomLeft, wpBottomRight };
Q_ENUM_NS(TWatermarkPosition)
} // namespace WatermarkTypes
using namespace WatermarkTypes;

class TWatermarkAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination, Watermark: String; "
                                    "Position: TWatermarkPosition; Opacity: Integer")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(QString Watermark READ Watermark WRITE SetWatermark)
    Q_PROPERTY(WatermarkTypes::TWatermarkPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Opacity READ Opacity WRITE SetOpacity)
public:
    Q_INVOKABLE explicit TWatermarkAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    // An output folder, or one output file when it has an extension.
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    QString Watermark() const { return m_watermark; }
    void SetWatermark(const QString& text) { m_watermark = text; }
    // The corner the watermark is set flush into, with no margin.
    TWatermarkPosition Position() const { return m_position; }
    void SetPosition(TWatermarkPosition value) { m_position = value; }
    int Opacity() const { return m_opacity; }
    // Keeps any int; Execute clamps it to 0 to 100 before narrowing it to quint8, where 300 would
    // otherwise turn into 44.
    void SetOpacity(int value) { m_opacity = value; }

    const TActionProgress& Progress() const { return m_progress; }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 78; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    QString m_destination;
    QString m_watermark;
    TWatermarkPosition m_position = wpTopLeft;
    // Percent of the watermark's colour: at 40 the picture keeps 60. On a black-and-white picture
    // the opacity plays no part.
    int m_opacity = 40;
    TActionProgress m_progress;
};
