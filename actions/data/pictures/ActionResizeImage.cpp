/*
 * Execute expands the variables in source and destination, then hands a loop object with two
 * callbacks to RunPictureFileLoop: one names the target for a source file, the other loads,
 * scales, flips and encodes it. TargetSize supplies the scaled size while a picture is loaded.
 * m_progress is shared between the loop and PaintProgress.
 */
#include "ActionResizeImage.h"

#include "EnWatermark.h"
#include "PictureFileLoop.h"
#include "PictureFiles.h"
#include "flow/actions/ActionCommon.h"
#include "flow/qzFlowUtils.h"

#include <QCoreApplication>

TResizeImageAction::TResizeImageAction(QObject* owner) : TFlowAction(owner) {}

// With the aspect ratio kept, the longer side takes its requested length and the other follows;
// the second requested length is ignored. For 300 x 100, a 1200 x 800 picture has r = 4 and
// becomes 300 x 200. A square picture goes by NewHeight.
QSize TResizeImageAction::TargetSize(const QSize& picture) const {
    int width = m_newWidth, height = m_newHeight;
    if (m_keepAspectRatio) {
        if (picture.height() < picture.width()) {
            const double r = double(picture.width()) / m_newWidth;
            // Rounding can reach 0: a 2000 x 3 picture at width 300 gives 0.45, hence 0, which the
            // check below refuses.
            height = RoundHalfEven(picture.height() / r);
        } else {
            const double r = double(picture.height()) / m_newHeight;
            width = RoundHalfEven(picture.width() / r);
        }
    }
    // A side of no pixels leaves no picture to write.
    if (width < 1 || height < 1)
        throw Exception(ActionText("Invalid image size %d x %d.", {width, height}));
    return QSize(width, height);
}

void TResizeImageAction::Execute() {
    TFlowProject* project = GetProject();
    const TProgressIdleOnExit idle(m_progress, this, false);
    const QString destination = project->ReplaceVariables(m_destination);
    TPictureFileLoop loop;
    loop.Source = project->ReplaceVariables(m_source);
    loop.TargetOf = [&destination](const QString& file) {
        return PictureInFolder(destination, file);
    };
    // Captures this, while TargetOf captures a local by reference, so loop must not outlive
    // Execute.
    loop.Work = [this](const QString& file, const QString& target) {
        QImage image = m_resize
                           ? LoadPicture(file, [this](const QSize& s) { return TargetSize(s); })
                           : LoadPicture(file);
        if (m_flipH || m_flipV)
            image = image.mirrored(m_flipH, m_flipV);
        return EncodePicture(image, target);
    };
    RunPictureFileLoop(this, m_progress, loop);
}

void TResizeImageAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    m_progress.Paint(this, canvas, rect);
}

QString TResizeImageAction::GetCaption() const {
    return QStringLiteral("Resize image");
}
QString TResizeImageAction::GetCategory() const {
    return QStringLiteral("Images");
}
QString TResizeImageAction::GetHint() const {
    return QStringLiteral(
        "Resize all images from source folder and save resized images to destination folder.");
}
QString TResizeImageAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Source: %s", {m_source}), ActionText("Destination: %s", {m_destination}),
               ActionText("Resize to: %d x %d", {m_newWidth, m_newHeight}),
               ActionText("Keey aspect ratio: %s",
                          {m_keepAspectRatio ? QStringLiteral("True") : QStringLiteral("False")})});
}
