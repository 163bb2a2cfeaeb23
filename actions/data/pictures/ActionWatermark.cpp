/*
 * Execute gives the picture loop a callback that names the target and one that loads a picture and
 * the watermark, works out the corner offset and lets TWatermarkTransform blend them. The result
 * is encoded for the target. Paths are expanded and the opacity is limited once, before the loop
 * starts.
 */
#include "ActionWatermark.h"

#include "EnWatermark.h"
#include "PictureFileLoop.h"
#include "PictureFiles.h"
#include "flow/actions/ActionCommon.h"

TWatermarkAction::TWatermarkAction(QObject* owner) : TFlowAction(owner) {}

void TWatermarkAction::Execute() {
    TFlowProject* project = GetProject();
    const TProgressIdleOnExit idle(m_progress, this, false);
    const QString destination = project->ReplaceVariables(m_destination);
    const QString watermark = project->ReplaceVariables(m_watermark);
    // An opacity below nothing counts as nothing.
    const auto opacity = quint8(std::clamp(m_opacity, 0, 100));
    // A destination with a picture extension is taken as one file, and every source picture then
    // gets that same target.
    const bool oneFile = !PictureExtension(destination).isEmpty();

    TPictureFileLoop loop;
    loop.Source = project->ReplaceVariables(m_source);
    // Work reads the watermark file again for each picture, so the loop is told of it.
    loop.ReadEveryTime << watermark;
    loop.TargetOf = [&destination, oneFile](const QString& file) {
        return oneFile ? destination : PictureInFolder(destination, file);
    };
    loop.Work = [this, &watermark, opacity](const QString& file, const QString& target) {
        const QImage picture = LoadPicture(file);
        const QImage mark = LoadPicture(watermark);
        TWatermarkTransform transform;
        // The transform holds just a pointer, so mark must live until Apply has returned.
        transform.Watermark = &mark;
        transform.Opacity = opacity;
        // Negative when the watermark is larger: 120 pixels on a 100-pixel-wide picture give -20,
        // and Apply then skips the watermark's first 20 columns.
        const int right = picture.width() - mark.width();
        const int bottom = picture.height() - mark.height();
        switch (m_position) {
        case wpTopLeft:
            transform.Offset = QPoint(0, 0);
            break;
        case wpTopRight:
            transform.Offset = QPoint(right, 0);
            break;
        case wpBottomLeft:
            transform.Offset = QPoint(0, bottom);
            break;
        case wpBottomRight:
            transform.Offset = QPoint(right, bottom);
            break;
        }
        return EncodePicture(transform.Apply(picture), target);
    };
    RunPictureFileLoop(this, m_progress, loop);
}

void TWatermarkAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TWatermarkAction::GetCaption() const {
    return QStringLiteral("Watermark");
}
QString TWatermarkAction::GetCategory() const {
    return QStringLiteral("Images");
}
QString TWatermarkAction::GetHint() const {
    return QStringLiteral(
        "Draw watermark on all images from source folder and save images to destination folder.");
}
QString TWatermarkAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Destination: %s", {m_destination}),
                                  ActionText("Watermark: %s", {m_watermark})});
}
