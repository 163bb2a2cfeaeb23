/*
 * Source, destination, size and flip settings are plain properties with unchecked setters, which
 * Execute and its callbacks read. Scaling and flipping are independent switches, and with both off
 * a picture is still loaded and encoded again for its target. TargetSize can be called without a
 * run and depends only on the two lengths and the aspect switch. One progress member is handed to
 * the picture loop and drawn by PaintProgress.
 */
#pragma once

// Scales and flips every picture in a folder that matches a mask and writes it, under its
// name, into the destination folder.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

#include <QSize>

class TResizeImageAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination: String; NewWidth, NewHeight: Integer; "
                                    "Resize, KeepAspectRatio, FlipH, FlipV: Boolean")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(int NewWidth READ NewWidth WRITE SetNewWidth)
    Q_PROPERTY(int NewHeight READ NewHeight WRITE SetNewHeight)
    Q_PROPERTY(bool Resize READ Resize WRITE SetResize)
    Q_PROPERTY(bool KeepAspectRatio READ KeepAspectRatio WRITE SetKeepAspectRatio)
    Q_PROPERTY(bool FlipH READ FlipH WRITE SetFlipH)
    Q_PROPERTY(bool FlipV READ FlipV WRITE SetFlipV)
public:
    // Q_INVOKABLE lets Qt create the action through its meta-object.
    Q_INVOKABLE explicit TResizeImageAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    int NewWidth() const { return m_newWidth; }
    void SetNewWidth(int value) { m_newWidth = value; }
    int NewHeight() const { return m_newHeight; }
    void SetNewHeight(int value) { m_newHeight = value; }
    // When false, the pictures keep their size, and NewWidth, NewHeight and KeepAspectRatio have
    // no effect on the output.
    bool Resize() const { return m_resize; }
    void SetResize(bool value) { m_resize = value; }
    bool KeepAspectRatio() const { return m_keepAspectRatio; }
    void SetKeepAspectRatio(bool value) { m_keepAspectRatio = value; }
    bool FlipH() const { return m_flipH; }
    void SetFlipH(bool value) { m_flipH = value; }
    bool FlipV() const { return m_flipV; }
    void SetFlipV(bool value) { m_flipV = value; }

    // The size a picture of the given size is scaled to.
    QSize TargetSize(const QSize& picture) const;
    // Refers to the member itself, so the reference is valid only while the action exists.
    const TActionProgress& Progress() const { return m_progress; }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 28; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    QString m_destination;
    // Under KeepAspectRatio only one of these two lengths is used for a given picture, the one for
    // its longer side.
    int m_newWidth = 300;
    int m_newHeight = 300;
    bool m_resize = false;
    bool m_keepAspectRatio = false;
    bool m_flipH = false;
    bool m_flipV = false;
    TActionProgress m_progress;
};
