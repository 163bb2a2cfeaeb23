/*
 * Fills the table of picture kinds, then hands the four picture actions to the action registry.
 * PictureKindOf accepts an extension only once it is in that table, so this has to run before
 * pictures are loaded or encoded.
 */
#include "PictureActions.h"

#include "ActionAquireImage.h"
#include "ActionCaptureImage.h"
#include "ActionResizeImage.h"
#include "ActionWatermark.h"
#include "PictureFiles.h"
#include "flow/FlowRegistry.h"

void RegisterPictureActions() {
    RegisterPictureKind(QStringLiteral("png"), QStringLiteral("PNG file"));
    RegisterPictureKind(QStringLiteral("bmp"), QStringLiteral("Bitmap file"));
    RegisterPictureKind(QStringLiteral("jpg"), QStringLiteral("JPG file"));
    // A row of its own, because lookup compares whole extensions; QtFormat sends both spellings to
    // "jpeg".
    RegisterPictureKind(QStringLiteral("jpeg"), QStringLiteral("JPEG file"));
    RegisterPictureKind(QStringLiteral("ico"), QStringLiteral("Icon file"));
    RegisterPictureKind(QStringLiteral("pcx"), QStringLiteral("PCX file"));
    RegisterPictureKind(QStringLiteral("tga"), QStringLiteral("TGA file"));
    RegisterPictureKind(QStringLiteral("tiff"), QStringLiteral("TIFF file"));
    RegisterPictureKind(QStringLiteral("wmf"), QStringLiteral("Metafile"));
    RegisterAction<TResizeImageAction>();
    RegisterAction<TWatermarkAction>();
    RegisterAction<TAquireImageAction>();
    RegisterAction<TCaptureImageAction>();
}
